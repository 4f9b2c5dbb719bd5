#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) into a build directory (default: build-fuzz under the repo).
#
#   tests/fuzz/build_fuzz.sh [out_dir]
#   build-fuzz/table_fuzz -max_total_time=600 build-fuzz/table_corpus tests/fuzz/corpus/table
#   build-fuzz/merge_fuzz -max_total_time=600 build-fuzz/merge_corpus tests/fuzz/corpus/merge
#   build-fuzz/command_line_fuzz -max_total_time=600 build-fuzz/command_line_corpus \
#     tests/fuzz/corpus/command_line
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
# The merge of downloads and the check of input files, in memory.
merge_sources=(
  "$src/app/merge_downloads.cc" "$src/app/input_check.cc" "$src/services/input_files.cc"
  "$src/services/mem_file_system.cc" "$src/services/error.cc" "$src/services/value.cc"
  "$src/services/file_name.cc"
)
"$cxx" "${flags[@]}" -o "$out/merge_fuzz" "$src/tests/fuzz/merge_fuzz.cc" "${merge_sources[@]}"
echo "built $out/merge_fuzz"
# The command line; the version as CMakeLists.txt gives it.
version=$(sed -n 's/^project(wosdb VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
"$cxx" "${flags[@]}" -DWOSDB_VERSION="\"$version\"" -o "$out/command_line_fuzz" \
  "$src/tests/fuzz/command_line_fuzz.cc" "$src/app/command_line.cc" "$src/services/input_files.cc" \
  "$src/services/error.cc" "$src/services/value.cc" "$src/services/file_name.cc"
echo "built $out/command_line_fuzz"
