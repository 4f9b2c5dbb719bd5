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

# A name holding a double quote: the Pajek readers get it back whole
# (python-igraph and R igraph; networkx reads no lone double quote at all).
mkdir quote
printf 'FN Test\r\nVR 1.0\r\nPT J\r\nTI One\r\nC1 Univ"Name, Dept, Leiden, Netherlands.\r\n   Other Univ, Dept, Delft, Netherlands.\r\nER\r\nPT J\r\nTI Two\r\nC1 Univ"Name, Lab, Leiden, Netherlands.\r\n   Other Univ, Lab, Delft, Netherlands.\r\nER\r\nEF\r\n' >quote/data.txt
(cd quote && "$WOSDB" </dev/null >run.log 2>&1) || { cat quote/run.log; echo "wosdb failed on the quoted name"; exit 1; }
tail -c +3 quote/cosine.dat >quote/cosine.net
got=$("$py" -c 'import igraph, sys; print("|".join(igraph.Graph.Read_Pajek(sys.argv[1]).vs["id"]))' quote/cosine.net)
[[ $got == 'OtherUniv|Univ"name' ]] || { echo "python-igraph read the labels as: $got"; exit 1; }
echo "cosine.dat: python-igraph reads the quoted name back"
if command -v Rscript >/dev/null && Rscript -e 'library(igraph)' >/dev/null 2>&1; then
  got=$(Rscript -e 'library(igraph); cat(V(read_graph(commandArgs(TRUE)[1], format = "pajek"))$id, sep = "|")' quote/cosine.net 2>/dev/null)
  [[ $got == 'OtherUniv|Univ"name' ]] || { echo "R igraph read the labels as: $got"; exit 1; }
  echo "cosine.dat: R igraph reads the quoted name back"
fi

# Not exec: the trap removes the work folder when the clients have ended.
"$py" "$here/analysis_clients.py" "$work"
