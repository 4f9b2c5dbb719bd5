#!/usr/bin/env bash
# Writes sample tables with the store (a gtest of store_tests) and reads them
# back with the Python readers dbfread and python-dbf. Exit 77 = skipped.
set -uo pipefail
python=/usr/bin/python3
[ -x "$python" ] || { echo "skipped: no $python"; exit 77; }
"$python" -c "import dbf, dbfread" 2>/dev/null || { echo "skipped: dbf/dbfread missing"; exit 77; }
store_tests="${STORE_TESTS:-$(dirname "${WOSDB:-.}")/tests/store_tests}"
[ -x "$store_tests" ] || { echo "skipped: store_tests not built at $store_tests"; exit 77; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
WOS_READER_DIR="$dir" "$store_tests" --gtest_filter=ReaderTables.WriteSamples >"$dir/gen.log" 2>&1 \
  || { cat "$dir/gen.log"; echo "FAIL: writing the sample tables"; exit 1; }
[ -f "$dir/expected.json" ] || { echo "FAIL: no expected.json written"; exit 1; }
"$python" "${SRC:-$(dirname "$0")/../..}/tests/scripts/dbf_readers.py" "$dir"
