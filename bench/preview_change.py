#!/usr/bin/env python3
"""How far the window's preview is from the export: for each picture, the change that
`lumivell-retouch --preview` shows (against its own working copy at distortion 0) beside the
full-size result's change, area-averaged to the preview's size.

    python3 bench/preview_change.py build/release/src/cli/lumivell-retouch PICTURE...

Prints, per picture and over all of them, mean |preview change - averaged full change| divided by
mean |averaged full change|, over every pixel and colour, and the mean full change itself (in
8-bit steps).  Exit status 1 when a picture's figure is above a third, or when the preview changes
a picture the export leaves alone.  The retouch runs at the
start values; the area averages are ImageMagick's -scale, kept at 16 bits.  The full-size
pictures are made by lumivell-retouch too (the original at distortion 0), so that both come from
the same decoder.  Needs ImageMagick's convert and identify.
"""
import os
import subprocess
import sys
import tempfile

LIMIT = 1 / 3


def retouch(program, picture, output, *options):
    subprocess.run([program, "--quiet", "--strip", "--overwrite", "--jobs", "1", *options, "-o", output,
                    picture], check=True)


def size_of(path):
    width, height = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True,
                                   text=True).stdout.split()
    return int(width), int(height)


def samples(path, width, height):
    """The picture's RGB samples at width x height (area-averaged when it is larger), 0 to 255."""
    ppm = subprocess.run(["convert", path, "-alpha", "off", "-colorspace", "sRGB", "-scale",
                          f"{width}x{height}!", "-depth", "16", "ppm:-"], check=True,
                         capture_output=True).stdout
    # P6 header: magic, width, height, largest value, each followed by one white-space byte.
    fields = []
    at = 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    at += 1
    if fields[0] != b"P6" or (int(fields[1]), int(fields[2])) != (width, height) or int(fields[3]) != 65535:
        raise ValueError(f"{path}: unexpected PPM header {fields}")
    data = ppm[at:at + width * height * 6]
    return [int.from_bytes(data[i:i + 2], "big") / 257 for i in range(0, len(data), 2)]


def measure(program, picture, folder):
    """(sum |preview change - full change|, sum |full change|, sample count) of one picture."""
    paths = {name: os.path.join(folder, name + ".png") for name in ("preview", "preview0", "full", "full0")}
    retouch(program, picture, paths["preview"], "--preview")
    retouch(program, picture, paths["preview0"], "--preview", "--distortion", "0")
    retouch(program, picture, paths["full"])
    retouch(program, picture, paths["full0"], "--distortion", "0")
    width, height = size_of(paths["preview"])
    preview, preview0, full, full0 = (samples(paths[name], width, height)
                                      for name in ("preview", "preview0", "full", "full0"))
    difference = 0.0
    change = 0.0
    for p, p0, f, f0 in zip(preview, preview0, full, full0):
        full_change = f - f0
        difference += abs((p - p0) - full_change)
        change += abs(full_change)
    return difference, change, len(preview), (width, height)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program = sys.argv[1]
    total_difference = total_change = total_count = 0
    beyond = False
    with tempfile.TemporaryDirectory(prefix="lumivell-preview-change-") as folder:
        for picture in sys.argv[2:]:
            difference, change, count, size = measure(program, picture, folder)
            name = f"{os.path.basename(picture)}: preview {size[0]} x {size[1]}"
            if not change:
                # No skin found: the preview must change nothing either.
                beyond |= difference > 0
                print(f"{name}: no full-size change; mean preview change {difference / count:.3f}")
            else:
                beyond |= difference / change > LIMIT
                print(f"{name}: {difference / change:.3f} (mean full change {change / count:.3f})")
            total_difference += difference
            total_change += change
            total_count += count
    if len(sys.argv) > 3 and total_change:
        print(f"all: {total_difference / total_change:.3f} (mean full change {total_change / total_count:.3f})")
    sys.exit(1 if beyond else 0)


if __name__ == "__main__":
    main()
