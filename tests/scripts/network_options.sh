#!/usr/bin/env bash
# The network options on the real command line: a thesaurus that is
# missing, empty, binary or has a line without a tab, and values out of
# range, each refused with a clear message, exit status 2 and nothing
# written; a sound thesaurus and thresholds reach the network files.
set -euo pipefail
for tool in "${WOSDB:-}" "${WOSGEN:-}"; do
  [[ -n "$tool" && -x "$tool" ]] || { echo "missing: ${tool:-WOSDB/WOSGEN}"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$WOSGEN" --records 120 --institutions 20 --seed 51 --out download.txt >/dev/null ||
  { echo "wosgen cannot make a download"; exit 77; }
: >empty.txt
printf 'A\tB\n\0\1\2\n' >binary.txt
printf '# comment\nA\tB\nUniv A  Univ B\n' >notab.txt
failures=0
refuse() {  # expected message part, then the options
  local want=$1; shift
  rm -rf run && mkdir run && cp download.txt run/data.txt
  local status=0
  (cd run && "$WOSDB" "$@" </dev/null >out.txt 2>err.txt) || status=$?
  local left
  left=$(cd run && ls | grep -v -x -e data.txt -e out.txt -e err.txt || true)
  if [[ $status -ne 2 ]] || ! grep -qF -- "$want" run/err.txt || [[ -n "$left" ]]; then
    echo "FAIL: $*: status $status, message: $(head -1 run/err.txt), written: $left"
    failures=$((failures + 1))
  fi
}
refuse "cannot read the thesaurus" --thesaurus=../missing.txt
refuse "holds no name to replace" --thesaurus=../empty.txt
refuse "line 2: not a text file" --thesaurus=../binary.txt
refuse "line 3: no tab between the name and the name to use instead" --thesaurus=../notab.txt
for bad in --min-publications=0 --top=-1 --min-shared=0 --max-institutions=-2 --top=x; do
  refuse "for '${bad%%=*}'" "$bad"
done

# A sound thesaurus merging the first two names, and the thresholds.
rm -rf run && mkdir run && cp download.txt run/data.txt
(cd run && "$WOSDB" </dev/null >/dev/null 2>&1) || true
first=$(sed -n 2p run/institutions_nodes.csv | cut -d, -f2)
second=$(sed -n 3p run/institutions_nodes.csv | cut -d, -f2)
printf 'label\treplace by\n%s\tMerged Name\n%s\tMerged Name\n' "$first" "$second" >good.txt
rm -rf run && mkdir run && cp download.txt run/data.txt
(cd run && "$WOSDB" --thesaurus=../good.txt --min-publications=2 --min-shared=2 </dev/null >/dev/null 2>&1) ||
  { echo "FAIL: the run with a sound thesaurus"; failures=$((failures + 1)); }
if ! grep -q ',Merged Name,' run/institutions_nodes.csv || grep -q ",$first," run/institutions_nodes.csv; then
  echo "FAIL: the thesaurus did not merge $first and $second"; failures=$((failures + 1))
fi
if awk -F, 'NR > 1 && $4 < 2 { bad = 1 } END { exit !bad }' run/institutions_nodes.csv ||
   awk -F, 'NR > 1 && $5 < 2 { bad = 1 } END { exit !bad }' run/institutions_edges.csv; then
  echo "FAIL: a node or edge below the thresholds"; failures=$((failures + 1))
fi
grep -q "min-publications 2, top all, min-shared 2, max-institutions no limit, thesaurus ../good.txt" \
  run/institutions.graphml run/audit.txt || { echo "FAIL: settings not named"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "network options: all cases as expected"
exit $((failures > 0))
