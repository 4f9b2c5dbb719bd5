#!/usr/bin/env bash
# Times the rewrite of a 200 MB download against cp of the same file.
#
#   bench/run_rewrite.sh [BUILD_DIR] [MEGABYTES]
#
# Builds rewrite_bench (and uses wosgen when it can make a download), runs
# each of the two 5 times on a warm page cache and prints the medians, their
# ratio and the peak resident set of the rewrite.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
megabytes=${2:-200}
runs=5

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" >/dev/null  # picks up new *_bench.cc files
else
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j8 --target rewrite_bench >/dev/null
bench="$build/bench/rewrite_bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/rewrite-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
target=$((megabytes * 1000 * 1000))

# A download from the generator when it is built and works, else synthetic
# records of the same shape: tagged lines, continuation lines, long abstract
# and address lines that the rewrite has to cut, LF line ends.
make_download() {
  local gen="$build/wosgen"
  if cmake --build "$build" -j8 --target wosgen >/dev/null 2>&1 &&
     "$gen" --records 1000 --seed 1 --out "$work/probe.txt" 2>/dev/null &&
     [ -s "$work/probe.txt" ]; then
    local per=$(( $(stat -c %s "$work/probe.txt") / 1000 + 1 ))
    "$gen" --records $((target / per + 1)) --seed 7 --out "$work/data.txt"
    rm -f "$work/probe.txt"
    echo "download: wosgen"
    return
  fi
  awk -v target="$target" 'BEGIN {
    srand(7); size = 0; n = 0
    words = "cosine network citation journal science impact analysis map " \
            "institution university field factor structure indicator"
    nw = split(words, w, " ")
    while (size < target) {
      n++
      rec = "PT J\nAU Author" n ", A\n   Other, B\nAF Author" n ", Alpha\n"
      rec = rec "TI A study of " w[n % nw + 1] " and " w[(n * 7) % nw + 1] "\n"
      rec = rec "   in the " w[(n * 3) % nw + 1] " of science\nSO JOURNAL " n % 97 "\n"
      rec = rec "C1 [Author" n ", A; Other, B] Univ Amsterdam, Amsterdam Sch Commun Res, " \
                "Kloveniersburgwal 48, NL-1012 CX Amsterdam, Netherlands.\n"
      ab = "AB"
      len = 400 + int(rand() * 1600)
      while (length(ab) < len) ab = ab " " w[int(rand() * nw) + 1]
      rec = rec ab "\nCR SMITH J, 1999, SCIENTOMETRICS, V" n % 90 ", P1\n"
      rec = rec "   JONES K, 2001, J DOC, V57, P" n % 500 "\nPY 2007\nER\n\n"
      printf "%s", rec
      size += length(rec)
    }
    print "EF"
  }' > "$work/data.txt"
  echo "download: synthetic"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_download
echo "size: $(stat -c %s "$work/data.txt") bytes"
cat "$work/data.txt" > /dev/null  # warm the page cache
"$bench" "$work" > /dev/null

# Wall time of one command, in seconds.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

rewrite_times=() cp_times=() dd_times=() rss=0
for _ in $(seq $runs); do
  rm -f "$work/data2.txt"  # a first run finds no data2.txt to remove
  read -r _ secs _ kib < <("$bench" "$work")
  rewrite_times+=("$secs")
  [ "$kib" -gt "$rss" ] && rss=$kib
  cp_times+=("$(timed cp "$work/data.txt" "$work/copy.txt")")
  rm -f "$work/copy.txt"
  # A plain read/write copy in 64 KiB blocks: the floor for a program that
  # passes every byte through its own memory (cp may copy inside the kernel).
  dd_times+=("$(timed dd if="$work/data.txt" of="$work/copy.txt" bs=64k status=none)")
  rm -f "$work/copy.txt"
done

rewrite_median=$(printf '%s\n' "${rewrite_times[@]}" | median)
cp_median=$(printf '%s\n' "${cp_times[@]}" | median)
dd_median=$(printf '%s\n' "${dd_times[@]}" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'rewrite median:    %.3f s (runs: %s)\n' "$rewrite_median" "${rewrite_times[*]}"
printf 'cp median:         %.3f s\n' "$cp_median"
printf 'dd bs=64k median:  %.3f s\n' "$dd_median"
printf 'rewrite / cp:      %s\n' "$(ratio "$rewrite_median" "$cp_median")"
printf 'rewrite / dd:      %s\n' "$(ratio "$rewrite_median" "$dd_median")"
printf 'rewrite peak RSS:  %d KiB\n' "$rss"
