#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite twice: an optimised build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build.  Any failure or sanitizer report fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

release="$top/build/release"
sanitize="$top/build/sanitize"
# The tests and what they run; the benchmarks and the developer tools are built by hand when wanted.
suite=(-DLUMIVELL_BUILD_TESTS=ON -DLUMIVELL_BUILD_BENCH=OFF -DLUMIVELL_BUILD_TOOLS=OFF)

# The sanitizer tree is built beside the optimised tree and its suite, at the lowest priority, so that
# it takes only the processor time they leave: while the build links and while the tests wait for
# their X servers, GIMP and the programs they start.  Its output follows the optimised suite's.  Line
# tables are all the sanitizers' reports need; full debug information would double the compile time.
mkdir -p "$top/build"
log="$top/build/sanitize-build.log"
set -m # the build gets a process group of its own, to be stopped whole if the optimised suite fails
nice -n 19 "$top/scripts/build.sh" "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DLUMIVELL_SANITIZE=ON "${suite[@]}" \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 >"$log" 2>&1 &
building=$!
set +m
trap 'kill -- -$building 2>/dev/null || true' EXIT

"$top/scripts/build.sh" "$release" -DCMAKE_BUILD_TYPE=Release "${suite[@]}"
ctest --test-dir "$release" --output-on-failure -j"$(nproc)"
built=0
wait $building || built=$?
trap - EXIT
cat "$log"
[ $built -eq 0 ] || exit $built

ctest --test-dir "$sanitize" --output-on-failure -j"$(nproc)"
