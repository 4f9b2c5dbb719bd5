#!/usr/bin/env bash
# Builds and runs the index benchmark (bench/index_bench.cc) in a scratch
# folder that is removed afterwards.
#   bench/run_index.sh [build_dir] [keys]
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$src/build-bench}"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target index_bench >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/bench/index_bench" "$scratch" "${2:-2000000}"
