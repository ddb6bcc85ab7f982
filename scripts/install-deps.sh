#!/usr/bin/env bash
# Installs the Debian packages Lumivell needs: scripts/install-deps.sh [run]
# "run" installs only what building and running the window and lumivell-retouch need; without it,
# also what the tests, the benchmarks and the GIMP plug-in need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config gettext
  libgtk2.0-dev libexiv2-dev libpng-dev liblcms2-dev libjpeg-dev librsvg2-common
  libopencv-core-dev libopencv-imgproc-dev libopencv-objdetect-dev opencv-data
  libdlib-dev libdlib-data
  # dlib's CMake package links BLAS and LAPACK by their development files' names.
  libblas-dev liblapack-dev
  x11-utils
)
test_packages=(
  libgtest-dev libbenchmark-dev
  xvfb xauth libxtst-dev desktop-file-utils
  gimp libgimp2.0-dev
)
[ "${1:-}" = run ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y "${missing[@]}"
