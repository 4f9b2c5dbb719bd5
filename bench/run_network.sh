#!/usr/bin/env bash
# Builds the network benchmark, makes a download of 100,000 records with
# 20,000 institutions, runs wosdb on it once (import, institution names,
# network step, limit stop) and then bench/network_bench.cc on its tables.
#   bench/run_network.sh [build_dir] [records] [institutions] [runs]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
records="${2:-100000}"; institutions="${3:-20000}"; runs="${4:-5}"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target wosdb wosgen network_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/wosgen" --records "$records" --institutions "$institutions" --seed 9 --out "$work/data.txt" >/dev/null
(cd "$work" && /usr/bin/time -f "whole run: %e s, peak RSS %M KB" "$build/wosdb" </dev/null >/dev/null)
"$build/bench/network_bench" "$work" "$runs"
