#!/usr/bin/env bash
# Real readers of the network files of whole runs: python-igraph, networkx,
# pandas, R igraph, R network and R's read.csv, and a strict reader of the
# VOSviewer layout; the CSV lists are checked against a recomputation from
# the tables (dbfread). Exit 77 when a program or tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
for tool in "${WOSDB:-}" "${WOSGEN:-}" "$py"; do
  [[ -n "$tool" && -x "$tool" ]] || { echo "missing: ${tool:-WOSDB/WOSGEN}"; exit 77; }
done
"$py" -c 'import igraph, networkx, pandas, dbfread' 2>/dev/null ||
  { echo "python3-igraph, -networkx, -pandas or -dbfread missing"; exit 77; }
command -v Rscript >/dev/null || { echo "Rscript missing"; exit 77; }
Rscript -e 'library(igraph); library(network)' >/dev/null 2>&1 ||
  { echo "r-cran-igraph or r-cran-network missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # folder, then the source of its download
  mkdir -p "$work/$1"
  cp "$2" "$work/$1/data.txt"
  (cd "$work/$1" && "$WOSDB" </dev/null >run.log 2>&1) || true
  "$py" "$here/network_readers.py" "$work/$1" "$here/network_readers.R"
}
"$WOSGEN" --records 400 --institutions 50 --seed 41 --noise --out "$work/gen.txt" >/dev/null ||
  { echo "wosgen cannot make a download"; exit 77; }
run generated "$work/gen.txt"
# Above the limit of the analysis: the networks are written all the same.
"$WOSGEN" --records 1500 --institutions 1100 --seed 42 --out "$work/limit.txt" >/dev/null
run limit "$work/limit.txt"
[[ ! -f "$work/limit/matrix.dbf" ]] || { echo "the limit run made a matrix"; exit 1; }
# Labels that need care in every format: quotes, commas and semicolons,
# "&", "<", a backslash, a Latin-1 byte, UTF-8, a control byte, no name.
printf '%b' 'FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n' \
  'PT J\r\nAU A, B\r\nC1 [A, B] Univ "Q" <X>, Dept, Paris, France.\r\n' \
  '   [A, B] Inst A;B & C, Lab, Lyon, France.\r\n   [A, B] Z\xfcrich Univ, Zurich, Switzerland.\r\n' \
  'ER\r\n\r\nPT J\r\nAU C, D\r\nC1 [C, D] Univ "Q" <X>, Dept, Paris, France.\r\n' \
  '   [C, D] Back\\slash Inst, Rome, Italy.\r\n   [C, D] K\xc3\xb8benhavn Univ, Copenhagen, Denmark.\r\n' \
  '   [C, D] Tab\x01Inst, Oslo, Norway.\r\n   [C, D] No comma here\r\n' \
  'ER\r\n\r\nEF\r\n' >"$work/awkward.txt"
run awkward "$work/awkward.txt"
if [[ -n "${SAMPLES:-}" && -d "$SAMPLES" ]]; then
  for sample in "$SAMPLES"/*.txt; do
    run "sample_$(basename "$sample" .txt)" "$sample"
  done
fi
echo "network readers: all files read as written"
