#!/bin/bash
# The bytes lumivell-retouch writes, as sha256 sums: run it before and after a change that must not
# change any output, and compare the two lists (diff).  The inputs are made from the sample
# photograph: a JPEG, a PNG, an RGBA PNG with a varying alpha, a JPEG stored turned (EXIF), and two
# mask pictures.
#
#   bash bench/same_bytes.sh build/release/src/cli/lumivell-retouch > before.sha256
#   ... change, build ...
#   bash bench/same_bytes.sh build/release/src/cli/lumivell-retouch | diff before.sha256 -
#
# The window's Export Full Size is held to lumivell-retouch's pixels by tests/app/export_test.cpp.
set -euo pipefail

retouch=$(realpath "${1:?usage: same_bytes.sh path/to/lumivell-retouch}")
source_folder=$(cd "$(dirname "$0")/.." && pwd)
sample="$source_folder/data/sample-astronaut.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

vips copy "$sample" astronaut.png
vips jpegsave "$sample" astronaut.jpg --Q 90 --strip
# The JPEG stored turned: an EXIF block saying orientation 6 (shown turned a quarter clockwise).
python3 - astronaut.jpg turned.jpg <<'EOF'
import struct, sys
jpeg = open(sys.argv[1], 'rb').read()
tiff = b'MM\0\x2a' + struct.pack('>IH', 8, 1) + struct.pack('>HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('>I', 0)
exif = b'Exif\0\0' + tiff
open(sys.argv[2], 'wb').write(jpeg[:2] + b'\xff\xe1' + struct.pack('>H', len(exif) + 2) + exif + jpeg[2:])
EOF
# An alpha channel that runs from 0 to 255 across the picture.
vips xyz ramp.v 512 512
vips extract_band ramp.v ramp_x.v 0
vips linear ramp_x.v alpha.v 0.5 0 --uchar
vips bandjoin "$sample alpha.v" rgba.png
# Masks: a white square forced to skin, another forced away from it.
vips black black.v 512 512
vips linear black.v white.v 1 255 --uchar
vips embed white.v add_square.v 100 100 512 512 --extend black
vips extract_area add_square.v add.png 0 0 150 150
vips embed white.v remove_square.v 300 300 512 512 --extend black
vips extract_area remove_square.v remove.png 0 0 400 400
rm -f ./*.v

declare -A option_sets=(
    [defaults]=""
    [preview]="--preview"
    [faces]="--faces"
    [masks]="--add-mask add.png --remove-mask remove.png"
    [selection]="--selection out/%s-selection.png"
    [settings]="--threshold 30 --smoothing 25 --distortion 12"
    [speed-up]="--speed-up 3 --smoothing 14"
    [strip]="--strip --quality 80"
    [preview-masks]="--preview --add-mask add.png --remove-mask remove.png --selection out/%s-selection.png"
)

for set in $(printf '%s\n' "${!option_sets[@]}" | sort); do
    for threads in 1 2; do
        for input in astronaut.jpg astronaut.png rgba.png turned.jpg; do
            suffix=${input##*.}
            rm -rf out && mkdir out
            # shellcheck disable=SC2086
            "$retouch" -q --threads "$threads" ${option_sets[$set]} -o "out/%s.$suffix" "$input" 2> messages.txt ||
                echo "exit status $? for $set, $threads threads, $input"
            # Selections go to out/ too; the pattern names them after the input.
            for output in out/*; do
                echo "$(sha256sum < "$output" | cut -c1-64)  $set threads=$threads $input -> ${output#out/}"
            done
            echo "$(sha256sum < messages.txt | cut -c1-64)  $set threads=$threads $input -> messages"
        done
    done
done
# A PNG written as JPEG, which carries the profile but no EXIF.
rm -rf out && mkdir out
"$retouch" -q -o out/astronaut.jpg astronaut.png
echo "$(sha256sum < out/astronaut.jpg | cut -c1-64)  png-to-jpeg astronaut.png -> astronaut.jpg"
# An RGBA PNG written as JPEG, flattened over white, and what is said about it.
"$retouch" -o out/rgba.jpg rgba.png 2> messages.txt
echo "$(sha256sum < out/rgba.jpg | cut -c1-64)  rgba-to-jpeg rgba.png -> rgba.jpg"
sed "s|$work|WORK|g" messages.txt | sed 's/^/said: /'
# What is said about pictures that fail: a cut-off file, a missing one, and an output that exists.
head -c 20000 astronaut.jpg > cut.jpg
cp astronaut.png exists.png
"$retouch" -j 1 -o "out/%s.jpg" cut.jpg missing.png 2> messages.txt || echo "exit status $? for failures"
"$retouch" -o exists.png astronaut.png 2>> messages.txt || echo "exit status $? for an existing output"
sed "s|$work|WORK|g" messages.txt | sed 's/^/said: /'
