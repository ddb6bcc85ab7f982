#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [CMAKE_OPTIONS...] [-- TARGET...]
# Without targets it builds everything the configuration enables.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1
shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
# A new tree is generated for Ninja where it is installed: it compiles a program's files while the
# libraries below it are still being compiled, where make waits for each library in turn.  A tree
# keeps the generator it was made with.
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  options=(-G Ninja "${options[@]}")
fi
cmake -S "$top" -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
