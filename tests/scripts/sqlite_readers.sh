#!/usr/bin/env bash
# The database of the whole download (--sqlite) written by the real program
# on a generated download with a UTF-8 author added, and read by the sqlite3
# shell, Python's sqlite3 with pandas and R's DBI/RSQLite. Exit 77 when a
# tool is missing.
set -u
: "${WOSDB:?}" "${WOSGEN:?}" "${SRC:?}"
[[ -x "$WOSDB" && -x "$WOSGEN" ]] || exit 77
command -v sqlite3 >/dev/null || exit 77
/usr/bin/python3 -c 'import sqlite3, pandas' 2>/dev/null || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
name='Müller-Łukasiewicz, Zoë'
"$WOSGEN" --records 300 --seed 21 --out "$work/data.txt" || exit 1
printf 'PT J\r\nAU %s\r\nAF %s\r\nTI Ünïcode\r\nPY 2020\r\nC1 [%s] Univ Zürich, Zürich, Switzerland\r\nER\r\n' \
  "$name" "$name" "$name" >>"$work/data.txt"
(cd "$work" && timeout 600 "$WOSDB" --sqlite </dev/null >run.log 2>&1)
if [ ! -f "$work/wos.sqlite" ] || [ -e "$work/wos.sqlite.partial" ]; then
  echo "FAIL - the run wrote no wos.sqlite"; tail -3 "$work/run.log"
  exit 1
fi

# The sqlite3 shell: every table, the join, the name.
for t in core au af em cs csau cr de id wc wc10 institutions shares pairs meta; do
  sqlite3 "$work/wos.sqlite" "SELECT count(*) FROM \"$t\"" >/dev/null || { echo "FAIL - sqlite3: $t"; status=1; }
done
rows=$(sqlite3 "$work/wos.sqlite" "SELECT count(*) FROM core JOIN au ON au.nr = core.nr AND au.aunr = 1 JOIN cs ON cs.nr = core.nr")
[ "${rows:-0}" -gt 0 ] || { echo "FAIL - sqlite3: empty join"; status=1; }
got=$(sqlite3 "$work/wos.sqlite" "SELECT au FROM au WHERE au LIKE 'M%ller-%'")
[ "$got" = "$name" ] || { echo "FAIL - sqlite3: name '$got'"; status=1; }
[ -z "$(sqlite3 "$work/wos.sqlite" 'PRAGMA foreign_key_check')" ] || { echo "FAIL - sqlite3: foreign keys"; status=1; }

/usr/bin/python3 "$SRC/tests/scripts/sqlite_readers.py" "$work" "$name" || status=1
if command -v Rscript >/dev/null && Rscript -e 'library(RSQLite)' >/dev/null 2>&1; then
  Rscript "$SRC/tests/scripts/sqlite_readers.R" "$work" "$name" || status=1
fi
exit $status
