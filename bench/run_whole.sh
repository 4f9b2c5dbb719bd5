#!/usr/bin/env bash
# Whole unattended runs (import and analysis) on generated downloads against
# dd writing as many bytes as all the files the run leaves, side by side.
#
#   bench/run_whole.sh [BUILD_DIR] [RECORDS...]   (default build, 50000)
#
# Environment: INSTITUTIONS (wosgen --institutions, default the generator's),
# RUNS (default 3), WOSDB_ARGS (given to wosdb), SCRATCH (a folder for the
# runs, default under $TMPDIR). For each size: the download is made once;
# then RUNS times in turn a run of `wosdb < /dev/null` in a fresh folder
# (wall time, peak resident set) and `dd if=/dev/zero` of the bytes of every
# file that run left, including data.txt's copy-free rewrite and the tables;
# the medians and their ratio are printed, with the time per record.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$src/build"}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50000)
runs=${RUNS:-3}
read -r -a extra <<< "${WOSDB_ARGS:-}"
gen_opts=()
[ -n "${INSTITUTIONS:-}" ] && gen_opts=(--institutions "$INSTITUTIONS")

work=$(mktemp -d "${SCRATCH:-${TMPDIR:-/tmp}}/whole-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %9s %10s %8s %8s %7s %9s %9s\n' records download written run dd ratio us/record peak_MB
for n in "${sizes[@]}"; do
  "$build/wosgen" --records "$n" --seed 5 "${gen_opts[@]}" --out "$work/data.txt"
  size=$(stat -c %s "$work/data.txt")
  runs_t=() dd_t=() peak=0 written=0
  for _ in $(seq "$runs"); do
    rm -rf "$work/run" "$work/dd.bin" && mkdir "$work/run"
    cp "$work/data.txt" "$work/run/data.txt"
    sync
    read -r secs kib < <(cd "$work/run" && /usr/bin/time -f '%e %M' \
      "$build/wosdb" "${extra[@]}" < /dev/null 2>&1 >/dev/null | tail -1)
    runs_t+=("$secs")
    [ "$kib" -gt "$peak" ] && peak=$kib
    written=$(find "$work/run" -type f ! -name data.txt -printf '%s\n' |
              awk '{ s += $1 } END { printf "%.0f", s }')
    [ "$written" -gt 0 ] || { echo "the run wrote nothing (is $build/wosdb built?)" >&2; exit 1; }
    rm -rf "$work/run"
    sync
    start=$(date +%s.%N)
    dd if=/dev/zero of="$work/dd.bin" bs=64K count="$written" iflag=count_bytes status=none
    end=$(date +%s.%N)
    dd_t+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    rm -f "$work/dd.bin"
  done
  t=$(printf '%s\n' "${runs_t[@]}" | median)
  d=$(printf '%s\n' "${dd_t[@]}" | median)
  awk -v n="$n" -v size="$size" -v w="$written" -v t="$t" -v d="$d" -v p="$peak" 'BEGIN {
    printf "%-8d %8.1fM %9.2fG %7.2fs %7.2fs %7.2f %9.1f %9.1f\n",
      n, size / 1e6, w / 1e9, t, d, t / d, t / n * 1e6, p / 1024 }'
  echo "  runs: ${runs_t[*]}  dd: ${dd_t[*]}"
done
