#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [CMAKE_OPTIONS...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=$1
shift
cmake -S "$top" -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
