#!/usr/bin/env bash
# The whole import of generated downloads (CR LF and LF line ends, bytes 254
# and 255, non-ASCII bytes, very long lines) run by the real program, and
# every table and text file read back with dbfread. Exit 77 when a tool is
# missing.
set -u
: "${WOSDB:?}" "${WOSGEN:?}" "${SRC:?}"
[[ -x "$WOSDB" && -x "$WOSGEN" ]] || exit 77
/usr/bin/python3 -c 'import dbfread' 2>/dev/null || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run() {  # run NAME WOSGEN-OPTIONS...
  local name=$1
  shift
  local dir=$work/$name
  mkdir -p "$dir"
  "$WOSGEN" "$@" --out "$dir/data.txt" || { echo "FAIL - $name: wosgen"; status=1; return; }
  if ! (cd "$dir" && timeout 600 "$WOSDB" </dev/null >run.log 2>&1); then
    echo "FAIL - $name: wosdb ended with an error"; tail -5 "$dir/run.log"; status=1
  fi
  /usr/bin/python3 "$SRC/tests/scripts/import_readers.py" "$dir" || status=1
}

run crlf --records 300 --seed 11
run lf --records 300 --seed 12 --lf
run noise --records 250 --seed 13 --noise
run bom --records 40 --seed 14 --bom --noise --lf
exit $status
