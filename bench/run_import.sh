#!/usr/bin/env bash
# Times the whole import of generated downloads against dd copying as many
# bytes as the import writes, side by side.
#
#   bench/run_import.sh [BUILD_DIR] [RECORDS...]     (default 10000 100000)
#
# For each size: wosgen makes the download; import_bench runs the import
# (median of 3 on a warm page cache) and reports its peak resident set; the
# bytes of every file the import leaves (all but data.txt) are copied with
# dd (median of 3) from a file of that size.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
runs=3

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" >/dev/null
else
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j8 --target import_bench wosgen >/dev/null
bench="$build/bench/import_bench"

work=$(mktemp -d -t import-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

printf '%-9s %10s %12s %9s %9s %7s %10s\n' records download written import dd ratio peak_rss
for n in "${sizes[@]}"; do
  dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir"
  "$build/wosgen" --records "$n" --seed 5 --out "$dir/data.txt"
  cp "$dir/data.txt" "$work/data.txt"
  cat "$dir/data.txt" >/dev/null
  import_times=() rss=0
  for _ in $(seq $runs); do
    find "$dir" -mindepth 1 ! -name data.txt -delete
    read -r _ secs _ kib _ status < <("$bench" "$dir")
    [ "$status" = 0 ] || { echo "import failed"; exit 1; }
    import_times+=("$secs")
    [ "$kib" -gt "$rss" ] && rss=$kib
  done
  written=$(find "$dir" -type f ! -name data.txt -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
  head -c "$written" /dev/urandom >"$work/source.bin"
  cat "$work/source.bin" >/dev/null
  dd_times=()
  for _ in $(seq $runs); do
    rm -f "$work/copy.bin"
    start=$(date +%s.%N)
    dd if="$work/source.bin" of="$work/copy.bin" bs=64K status=none
    end=$(date +%s.%N)
    dd_times+=("$(seconds "$start" "$end")")
  done
  t_import=$(printf '%s\n' "${import_times[@]}" | median)
  t_dd=$(printf '%s\n' "${dd_times[@]}" | median)
  printf '%-9s %10s %12s %8ss %8ss %7s %7s MB\n' "$n" "$(stat -c %s "$work/data.txt")" \
    "$written" "$t_import" "$t_dd" \
    "$(awk -v a="$t_import" -v b="$t_dd" 'BEGIN { printf "%.1f", a / b }')" \
    "$((rss / 1024))"
  rm -f "$work/source.bin" "$work/copy.bin"
done
