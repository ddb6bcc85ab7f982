#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite twice: an optimised build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build.  Any failure or sanitizer report fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run_suite() {
  local dir=$1
  shift
  "$top/scripts/build.sh" "$dir" "$@"
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
}

# The tests and what they run; the benchmarks and the developer tools are built by hand when wanted.
run_suite "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DLUMIVELL_BUILD_TESTS=ON -DLUMIVELL_BUILD_BENCH=OFF \
  -DLUMIVELL_BUILD_TOOLS=OFF
# Line tables are all the sanitizers' reports need, and full debug information doubles the compile time.
run_suite "$top/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DLUMIVELL_SANITIZE=ON -DLUMIVELL_BUILD_TESTS=ON \
  -DLUMIVELL_BUILD_BENCH=OFF -DLUMIVELL_BUILD_TOOLS=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
