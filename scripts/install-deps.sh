#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Lumivell needs.
set -euo pipefail

packages=(
  build-essential cmake pkg-config gettext
  libgtk2.0-dev libexiv2-dev libpng-dev liblcms2-dev libjpeg-dev librsvg2-common
  libopencv-core-dev libopencv-imgproc-dev libopencv-objdetect-dev opencv-data
  libdlib-dev libdlib-data
  libgtest-dev libbenchmark-dev
  xvfb xauth x11-utils libxtst-dev desktop-file-utils
  gimp libgimp2.0-dev
)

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
