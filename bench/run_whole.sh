#!/usr/bin/env bash
# Whole unattended runs (import and analysis) on generated downloads against
# dd writing as many bytes as all the files the run leaves, side by side:
# each turn runs `wosdb --threads 1`, `wosdb` with the default threads (the
# machine's cores) and dd, in that order.
#
#   bench/run_whole.sh [BUILD_DIR] [RECORDS...]   (default build, 50000)
#
# Environment: INSTITUTIONS (wosgen --institutions, default the generator's),
# RUNS (default 3), WOSDB_ARGS (given to wosdb), SCRATCH (a folder for the
# runs, default under $TMPDIR), CORES (runs limited to the first CORES cores
# with taskset, e.g. 2; the default threads are then that many). For each size: the download is made once;
# then RUNS turns, each in fresh folders (wall time, peak resident set) and
# `dd if=/dev/zero` of the bytes of every file the run left, including
# data.txt's copy-free rewrite and the tables; the medians and their ratios
# are printed, with the time per record of each setting.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$src/build"}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50000)
runs=${RUNS:-3}
read -r -a extra <<< "${WOSDB_ARGS:-}"
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "0-$((CORES - 1))")
gen_opts=()
[ -n "${INSTITUTIONS:-}" ] && gen_opts=(--institutions "$INSTITUTIONS")

work=$(mktemp -d "${SCRATCH:-${TMPDIR:-/tmp}}/whole-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-8s %9s %9s %8s %8s %7s %8s %8s %8s %8s %8s\n' records download written \
  run_1 run_N dd ratio_1 ratio_N us/rec_1 us/rec_N peak_MB
for n in "${sizes[@]}"; do
  "$build/wosgen" --records "$n" --seed 5 "${gen_opts[@]}" --out "$work/data.txt"
  size=$(stat -c %s "$work/data.txt")
  one_t=() all_t=() dd_t=() peak=0 written=0
  for _ in $(seq "$runs"); do
    for threads in 1 default; do
      rm -rf "$work/run" "$work/dd.bin" && mkdir "$work/run"
      cp "$work/data.txt" "$work/run/data.txt"
      sync
      opt=()
      [ "$threads" = default ] || opt=(--threads "$threads")
      read -r secs kib < <(cd "$work/run" && "${pin[@]}" /usr/bin/time -f '%e %M' \
        "$build/wosdb" "${opt[@]}" "${extra[@]}" < /dev/null 2>&1 >/dev/null | tail -1)
      if [ "$threads" = default ]; then all_t+=("$secs"); else one_t+=("$secs"); fi
      [ "$kib" -gt "$peak" ] && peak=$kib
      written=$(find "$work/run" -type f ! -name data.txt -printf '%s\n' |
                awk '{ s += $1 } END { printf "%.0f", s }')
      [ "$written" -gt 0 ] || { echo "the run wrote nothing (is $build/wosdb built?)" >&2; exit 1; }
    done
    rm -rf "$work/run"
    sync
    start=$(date +%s.%N)
    dd if=/dev/zero of="$work/dd.bin" bs=64K count="$written" iflag=count_bytes status=none
    end=$(date +%s.%N)
    dd_t+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    rm -f "$work/dd.bin"
  done
  t1=$(printf '%s\n' "${one_t[@]}" | median)
  tn=$(printf '%s\n' "${all_t[@]}" | median)
  d=$(printf '%s\n' "${dd_t[@]}" | median)
  awk -v n="$n" -v size="$size" -v w="$written" -v t1="$t1" -v tn="$tn" -v d="$d" -v p="$peak" 'BEGIN {
    printf "%-8d %8.1fM %8.2fG %7.2fs %7.2fs %6.2fs %8.2f %8.2f %8.1f %8.1f %8.1f\n",
      n, size / 1e6, w / 1e9, t1, tn, d, t1 / d, tn / d, t1 / n * 1e6, tn / n * 1e6, p / 1024 }'
  echo "  --threads 1: ${one_t[*]}  default: ${all_t[*]}  dd: ${dd_t[*]}"
done
