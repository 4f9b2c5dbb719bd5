#!/usr/bin/env bash
# Set-up, build and every test: the plain build, then the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer, then the tests that
# run threads (files written behind, the feeds of the import's threads,
# whole runs of the program) built with ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-asan -DWOS_SANITIZE=ON
ctest --test-dir build-asan --output-on-failure -j "$jobs"

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
scripts/build.sh build-tsan -DWOS_TSAN=ON
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'WriteBehind|RewriteAhead|LineFeedTest|LineWindowTest|BesideTheLineStage|AppendedBesideTheStage|BuiltBeside|WrittenBeside|MadeBeside|CancelTest|NetworksAhead|^script_(golden|threads)'
