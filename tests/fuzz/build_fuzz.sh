#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) into a build directory (default: build-fuzz under the repo).
#
#   tests/fuzz/build_fuzz.sh [out_dir]
#   build-fuzz/table_fuzz -max_total_time=600 build-fuzz/table_corpus tests/fuzz/corpus/table
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$src/build-fuzz}"
mkdir -p "$out"
cxx="${CXX_FUZZ:-clang++}"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$src" -I"$src/tests")
store_sources=(
  "$src/services/value.cc" "$src/services/error.cc" "$src/services/mem_file_system.cc"
  "$src/services/file_name.cc"
  "$src"/store/*.cc
)
"$cxx" "${flags[@]}" -o "$out/table_fuzz" "$src/tests/fuzz/table_fuzz.cc" "${store_sources[@]}"
echo "built $out/table_fuzz"
# Index files: build-fuzz/index_fuzz build-fuzz/index_corpus tests/fuzz/corpus/index
"$cxx" "${flags[@]}" -o "$out/index_fuzz" "$src/tests/fuzz/index_fuzz.cc" "${store_sources[@]}"
echo "built $out/index_fuzz"
