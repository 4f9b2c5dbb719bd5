#!/usr/bin/env bash
# Times the whole unattended run with and without the database of the whole
# download (--sqlite), side by side on the same generated download.
#
#   bench/run_sqlite.sh [BUILD_DIR] [RECORDS] [RUNS]   (defaults build-bench, 100000, 5)
#
# wosgen makes the download once; the runs alternate (without, with) on a
# warm page cache, each in a folder holding only data.txt; the medians and
# their ratio are printed with the size of the database.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build-bench"}
records=${2:-100000}
runs=${3:-5}

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" >/dev/null
else
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j6 --target sqlite_bench wosgen >/dev/null
bench="$build/bench/sqlite_bench"

work=$(mktemp -d -t sqlite-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/wosgen" --records "$records" --seed 5 --out "$work/data.txt"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

plain=() with=() rss_plain=0 rss_with=0
for _ in $(seq "$runs"); do
  for mode in plain with; do
    rm -rf "$work/run" && mkdir "$work/run" && cp "$work/data.txt" "$work/run/"
    args=("$work/run")
    [ "$mode" = with ] && args+=(--sqlite)
    read -r _ secs _ kib _ status < <("$bench" "${args[@]}")
    [ "$status" = 0 ] || { echo "run failed ($mode)"; exit 1; }
    if [ "$mode" = plain ]; then
      plain+=("$secs"); [ "$kib" -gt "$rss_plain" ] && rss_plain=$kib
    else
      with+=("$secs"); [ "$kib" -gt "$rss_with" ] && rss_with=$kib
      db_bytes=$(stat -c %s "$work/run/wos.sqlite")
    fi
  done
done
t_plain=$(printf '%s\n' "${plain[@]}" | median)
t_with=$(printf '%s\n' "${with[@]}" | median)
printf 'records %s  download %s bytes  database %s bytes\n' "$records" \
  "$(stat -c %s "$work/data.txt")" "$db_bytes"
printf 'without --sqlite: median %ss of %s (%s)  peak RSS %s KiB\n' "$t_plain" "$runs" "${plain[*]}" "$rss_plain"
printf 'with --sqlite:    median %ss of %s (%s)  peak RSS %s KiB\n' "$t_with" "$runs" "${with[*]}" "$rss_with"
awk -v a="$t_plain" -v b="$t_with" 'BEGIN { printf "ratio with/without: %.3f (goal: at most 1.30)\n", b / a }'
