#!/usr/bin/env bash
# lumivell-retouch beside libvips on whole files: a 24-megapixel portrait (4000 x 6016, the sample
# photograph scaled up) as JPEG and as PNG, and a 100-megapixel JPEG, each retouched at the start
# values and blurred by `vips gaussblur IN OUT 3`, the two runs alternating.  Prints for each the
# median wall-clock and processor seconds (user + system) and the peak memory, and the ratios the
# file work aims at:
#   JPEG -> JPEG and PNG -> PNG: at most vips gaussblur's time;
#   peak memory: 24-megapixel JPEG at most 100 MB, 100-megapixel JPEG at most 300 MB;
#   the default threads at most 0.7 of --threads 1 (wall clock, 24-megapixel JPEG, both run on the
#   same two cores, CORES=0,1 unless set, through taskset where it is installed).
# On a shared machine the wall clock counts other programs' work too: compare processor seconds,
# and repeat.
#
#   [CORES=2,3] bash bench/files_vs_vips.sh [path/to/lumivell-retouch] [repeats, default 5]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
retouch="${1:-$here/build/release/src/cli/lumivell-retouch}"
repeats="${2:-5}"
[ -x "$retouch" ] || { echo "no lumivell-retouch at $retouch (build it first)" >&2; exit 1; }
if ! command -v vips >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y libvips-tools
fi

work="$(mktemp -d -t lumivell-files-XXXXXX)"
trap 'rm -rf "$work"' EXIT
sample="$here/data/sample-astronaut.png"
vips resize "$sample" "$work/p24.v" 7.8125 --vscale 11.75
vips copy "$work/p24.v" "$work/p24.jpg[Q=92]"
vips copy "$work/p24.v" "$work/p24.png"
vips resize "$sample" "$work/p100.v" 16 --vscale 24
vips copy "$work/p100.v" "$work/p100.jpg[Q=92]"
rm -f "$work"/*.v

# One run: prints "wall processor peak_kilobytes".
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

# The median of each column of the lines read.
medians() {
  sort -n -k1 "$1" | awk '{ w[NR] = $1 } END { print w[int((NR + 1) / 2)] }' | tr '\n' ' '
  sort -n -k2 "$1" | awk '{ p[NR] = $2 } END { print p[int((NR + 1) / 2)] }' | tr '\n' ' '
  sort -n -k3 "$1" | awk '{ m[NR] = $3 } END { print m[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# "ok" or "over" for a figure against its bound.
verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "ok" : "over") }'; }

run_pair() { # name input output-suffix [lumivell options...]
  local name=$1 input=$2 suffix=$3
  shift 3
  : >"$work/$name.lumivell"
  : >"$work/$name.vips"
  for _ in $(seq "$repeats"); do
    measure "$retouch" --overwrite -q "$@" "$input" -o "$work/out-l.$suffix" >>"$work/$name.lumivell"
    measure vips gaussblur "$input" "$work/out-v.$suffix" 3 >>"$work/$name.vips"
  done
  read -r lw lp lm <<<"$(medians "$work/$name.lumivell")"
  read -r vw vp vm <<<"$(medians "$work/$name.vips")"
  printf '%-22s lumivell %6.2f s wall %6.2f s cpu %5d MB | vips gaussblur %6.2f s wall %6.2f s cpu %5d MB | time ratio wall %s cpu %s\n' \
    "$name" "$lw" "$lp" $((lm / 1024)) "$vw" "$vp" $((vm / 1024)) \
    "$(ratio "$lw" "$vw")" "$(ratio "$lp" "$vp")"
  eval "${name}_wall_ratio=$(ratio "$lw" "$vw"); ${name}_cpu_ratio=$(ratio "$lp" "$vp"); ${name}_memory=$lm"
}

echo "lumivell-retouch against vips gaussblur IN OUT 3, medians of $repeats alternating runs, $(nproc) cores"
run_pair "jpeg24" "$work/p24.jpg" jpg
run_pair "png24" "$work/p24.png" png
echo "png sizes: lumivell $(stat -c %s "$work/out-l.png") bytes, vips $(stat -c %s "$work/out-v.png") bytes"
run_pair "jpeg100" "$work/p100.jpg" jpg
: >"$work/one-thread"
: >"$work/default-threads"
cores="${CORES:-0,1}"
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$cores"); else cores="all"; fi
for _ in $(seq "$repeats"); do
  measure "${pin[@]}" "$retouch" --overwrite -q --threads 1 "$work/p24.jpg" -o "$work/out-1.jpg" >>"$work/one-thread"
  measure "${pin[@]}" "$retouch" --overwrite -q "$work/p24.jpg" -o "$work/out-d.jpg" >>"$work/default-threads"
done
read -r ow op om <<<"$(medians "$work/one-thread")"
read -r dw dp dm <<<"$(medians "$work/default-threads")"
printf '%-22s default %6.2f s wall %6.2f s cpu %5d MB | --threads 1 %6.2f s wall %6.2f s cpu %5d MB\n' \
  "jpeg24 on cores $cores" "$dw" "$dp" $((dm / 1024)) "$ow" "$op" $((om / 1024))
echo
threads_ratio=$(ratio "$dw" "$ow")
jpeg24_mb=$((jpeg24_memory / 1024))
jpeg100_mb=$((jpeg100_memory / 1024))
echo "targets:"
printf '  jpeg24 time / vips gaussblur:    cpu %s wall %s (<= 1)   %s\n' "$jpeg24_cpu_ratio" "$jpeg24_wall_ratio" \
  "$(verdict "$jpeg24_cpu_ratio" 1)"
printf '  png24 time / vips gaussblur:     cpu %s wall %s (<= 1)   %s\n' "$png24_cpu_ratio" "$png24_wall_ratio" \
  "$(verdict "$png24_cpu_ratio" 1)"
printf '  jpeg24 peak memory:              %d MB (<= 100)          %s\n' "$jpeg24_mb" "$(verdict "$jpeg24_mb" 100)"
printf '  jpeg100 peak memory:             %d MB (<= 300)          %s\n' "$jpeg100_mb" "$(verdict "$jpeg100_mb" 300)"
printf '  default / --threads 1, wall:     %s (<= 0.7)              %s\n' "$threads_ratio" "$(verdict "$threads_ratio" 0.7)"
