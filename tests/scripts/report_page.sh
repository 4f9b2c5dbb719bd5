#!/usr/bin/env bash
# report.html of whole runs, read by a strict HTML reader and the table
# readers (python3-dbfread) and drawn by a real browser (chromium):
#   - a run on a generated download with an institution named with markup;
#   - a run above the institution limit.
# Exit 77 when a program or tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
for tool in "${WOSDB:-}" "${WOSGEN:-}" "$py"; do
  [[ -n "$tool" && -x "$tool" ]] || { echo "missing: ${tool:-WOSDB/WOSGEN}"; exit 77; }
done
"$py" -c 'import dbfread' 2>/dev/null || { echo "python3-dbfread missing"; exit 77; }
browser=$(command -v chromium || true)
[[ -n "$browser" ]] || { echo "chromium missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/limit"
"$WOSGEN" --records 300 --institutions 80 --seed 5 --out "$work/run/data.txt" >/dev/null ||
  { echo "wosgen cannot make a download"; exit 77; }
"$WOSGEN" --records 2000 --institutions 1100 --seed 26 --out "$work/limit/data.txt" >/dev/null
# Not exec: the trap removes the work folder when the reader has ended.
"$py" "$here/report_page.py" "$WOSDB" "$browser" "$work"
