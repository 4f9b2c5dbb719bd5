#!/usr/bin/env bash
# Real readers of the analysis exports of a whole run: igraph's Pajek reader
# on cosine.dat, PSPP on matrix.txt with labels.sps, and a strict reader of
# the DL layout on coocc.dat. Exit 77 when a program or tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
for tool in "${WOSDB:-}" "${WOSGEN:-}" "$py"; do
  [[ -n "$tool" && -x "$tool" ]] || { echo "missing: ${tool:-WOSDB/WOSGEN}"; exit 77; }
done
command -v pspp >/dev/null || { echo "pspp missing"; exit 77; }
"$py" -c 'import igraph' 2>/dev/null || { echo "python3-igraph missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$WOSGEN" --records 200 --institutions 30 --seed 3 --out data.txt >/dev/null ||
  { echo "wosgen cannot make a download"; exit 77; }
"$WOSDB" </dev/null >run.log 2>&1 || { cat run.log; echo "wosdb failed"; exit 1; }
for f in coocc.dat cosine.dat labels.sps matrix.txt words.txt matrix.dbf; do
  [[ -f $f ]] || { echo "no $f after the run"; exit 1; }
done
exec "$py" "$here/analysis_clients.py" "$work"
