#!/usr/bin/env bash
# Sets up the machine, builds Lumivell and starts it: the window when a display is reachable,
# otherwise lumivell-retouch on the sample photograph.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/install-deps.sh" run
build="$top/build/release"
# Only the two programs, with the pictures and catalogue they load; no tests, benchmarks or tools.
"$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DLUMIVELL_BUILD_TESTS=OFF \
  -DLUMIVELL_BUILD_BENCH=OFF -DLUMIVELL_BUILD_TOOLS=OFF -- lumivell lumivell-retouch

window="$build/src/app/lumivell"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 && [ -x "$window" ]; then
  # The window finds its interface pictures in the build tree when no copy is in the working folder.
  exec "$window"
fi

mkdir -p "$top/out"
result="$top/out/sample-astronaut-retouched.png"
"$build/src/cli/lumivell-retouch" --overwrite "$top/data/sample-astronaut.png" -o "$result"
echo "Retouched the sample photograph: $result"
if [ -x "$window" ]; then
  echo "No display here. Start the window under a desktop session with: bash scripts/run.sh"
  echo "or without one through a virtual display: xvfb-run -a bash scripts/run.sh"
else
  echo "The window program is not built yet; lumivell-retouch --help shows the command-line tool:"
  echo "  $build/src/cli/lumivell-retouch --help"
fi
