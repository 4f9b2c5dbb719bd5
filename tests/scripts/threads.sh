#!/usr/bin/env bash
# Whole unattended runs with --threads 1, 2 (data.txt counted beside), 3
# (files also written behind) and the default end byte for byte alike: every file of the folder (table header dates masked), the
# standard output and error and the exit status; on generated downloads
# (line ends, noise, one above the institution limit) and on the sample
# downloads when they are there.
set -u
: "${WOSDB:?}" "${WOSGEN:?}"
py=/usr/bin/python3
[ -x "$py" ] || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
passes=0

# The names of the files that differ between two folders.
same_files() { "$py" "$(dirname "$0")/same_files.py" "$1" "$2"; }

# Standard error and output without the progress lines (a stage shows them
# when it runs longer than a second, which depends on the load).
settled() {
  grep -Ev '^[A-Z][^:]*: [0-9]+( of [0-9]+)?( [a-z]+)?( \([0-9]+%\))?$' "$1"
}

# run NAME DOWNLOAD THREADS...: a run per setting, each in the same folder
# (the console shows its name) and then kept aside; each compared with the
# first.
run() {
  local name=$1 download=$2
  shift 2
  local at="$work/$name/folder" n=0
  for threads in "$@"; do
    n=$((n + 1))
    mkdir -p "$at"
    cp "$download" "$at/data.txt"
    local opt=()
    [ "$threads" = default ] || opt=(--threads "$threads")
    (cd "$at" && "$WOSDB" "${opt[@]}" </dev/null >"$work/$name/out" 2>"$work/$name/err")
    echo $? >"$work/$name/status"
    local kept="$work/$name/run$n"
    mkdir "$kept"
    mv "$at" "$work/$name/out" "$work/$name/err" "$work/$name/status" "$kept/"
    [ "$n" -eq 1 ] && continue
    local first="$work/$name/run1" what="$name: --threads $threads against $1"
    if ! diff=$(same_files "$first/folder" "$kept/folder"); then
      echo "FAIL: $what: $diff differ"; fails=$((fails + 1))
    elif ! cmp -s "$first/status" "$kept/status" ||
         ! cmp -s <(settled "$first/out") <(settled "$kept/out") ||
         ! cmp -s <(settled "$first/err") <(settled "$kept/err"); then
      echo "FAIL: $what: output or status differ"; fails=$((fails + 1))
    else
      passes=$((passes + 1))
    fi
  done
}

"$WOSGEN" --records 3000 --institutions 60 --seed 5 --out "$work/plain.txt" >/dev/null || exit 77
"$WOSGEN" --records 800 --lf --noise --bom --seed 8 --out "$work/noisy.txt" >/dev/null || exit 77
"$WOSGEN" --records 2000 --institutions 1100 --seed 3 --out "$work/limit.txt" >/dev/null || exit 77
run plain "$work/plain.txt" 1 2 3 default
run noisy "$work/noisy.txt" 1 2 3 default
run limit "$work/limit.txt" 1 2 3 default
if [ -d "${SAMPLES:-}" ]; then
  for sample in "$SAMPLES"/*.txt; do
    [ -f "$sample" ] && run "sample_$(basename "$sample" .txt)" "$sample" 1 3
  done
fi

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
