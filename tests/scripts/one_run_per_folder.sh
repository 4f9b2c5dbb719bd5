#!/usr/bin/env bash
# Two wosdb processes started at once in one folder, twenty times: exactly
# one runs (status 0); the other stops at once with its message on standard
# error, nothing on standard output and status 4, and the folder ends byte
# for byte as after a single run. Three runs at once in three folders each
# end as a single run does.
set -u
: "${WOSDB:?}" "${WOSGEN:?}"
py=/usr/bin/python3
[ -x "$py" ] || exit 77

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$WOSGEN" --records 3000 --institutions 40 --seed 11 --out "$work/data.txt" >/dev/null || exit 77
mkdir "$work/single"
cp "$work/data.txt" "$work/single/"
(cd "$work/single" && "$WOSDB" </dev/null >/dev/null 2>&1) || { echo "FAIL: single run"; exit 1; }

# The names of the files that differ between two folders.
same_files() { "$py" "$(dirname "$0")/same_files.py" "$1" "$2"; }

fails=0
passes=0
for trial in $(seq 1 20); do
  run="$work/trial$trial"
  mkdir "$run"
  cp "$work/data.txt" "$run/"
  (cd "$run" && exec "$WOSDB" </dev/null >"$work/out1" 2>"$work/err1") &
  first=$!
  (cd "$run" && exec "$WOSDB" </dev/null >"$work/out2" 2>"$work/err2") &
  second=$!
  wait "$first"; s1=$?
  wait "$second"; s2=$?
  if [ "$s1" -eq 0 ] && [ "$s2" -eq 4 ]; then busy=2
  elif [ "$s1" -eq 4 ] && [ "$s2" -eq 0 ]; then busy=1
  else echo "FAIL: trial $trial: statuses $s1 and $s2"; fails=$((fails + 1)); continue
  fi
  if ! grep -qF "another run is using this folder" "$work/err$busy" || [ -s "$work/out$busy" ]; then
    echo "FAIL: trial $trial: the stopped run said '$(cat "$work/err$busy")' and wrote $(wc -c <"$work/out$busy") bytes"
    fails=$((fails + 1)); continue
  fi
  if ! differ=$(same_files "$work/single" "$run"); then
    echo "FAIL: trial $trial: differs from a single run: $differ"; fails=$((fails + 1)); continue
  fi
  passes=$((passes + 1))
  rm -rf "$run"
done

pids=()
for k in 1 2 3; do
  mkdir "$work/apart$k"
  cp "$work/data.txt" "$work/apart$k/"
  (cd "$work/apart$k" && exec "$WOSDB" </dev/null >/dev/null 2>&1) &
  pids+=($!)
done
for k in 1 2 3; do
  if ! wait "${pids[$((k - 1))]}"; then
    echo "FAIL: run $k of three in separate folders: status $?"; fails=$((fails + 1))
  elif ! differ=$(same_files "$work/single" "$work/apart$k"); then
    echo "FAIL: run $k of three in separate folders differs: $differ"; fails=$((fails + 1))
  else
    passes=$((passes + 1))
  fi
done

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
