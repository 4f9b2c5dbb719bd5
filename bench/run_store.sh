#!/usr/bin/env bash
# Builds and runs the table store benchmark (bench/store_bench.cc).
#   bench/run_store.sh [build_dir] [records]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target store_bench >/dev/null
"$build/bench/store_bench" "${2:-2000000}"
