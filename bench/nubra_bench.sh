#!/usr/bin/env bash
# Median time per frame of the whole nubra process against ImageMagick's
# convert doing the same work (fit to 240, grey, 16-colour palette without
# dithering, PNG out), on scanned-manga pages of 1200 x 1700 and on small
# frames. nubra runs as the builder starts it (glibc's allocator tunables in
# its environment) and, for comparison, without them. convert is left out
# when ImageMagick is not installed (scripts/setup.sh installs it).
# Usage: bench/nubra_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
[ -x "$build/normaliser/nubra" ] || bash scripts/build.sh "$build"
# ImageMagick's own program, not a wrapper of the same name.
convert=""
for c in convert-im6.q16 magick convert; do
  if command -v "$c" >/dev/null; then convert=$(command -v "$c"); break; fi
done
tunables=$(sed -n 's/.*kToolTunables = "\(.*\)";/\1/p' builder/platform/posix_process.h)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_sample_frames" "$work/scan" "$runs" 1200x1700 --manga
"$build/tools/make_sample_frames" "$work/small" "$runs" 240x240
nubra=$(realpath "$build/normaliser/nubra")

# Runs are timed by bash itself ($EPOCHREALTIME, in microseconds once its
# decimal point is dropped): a `date` process, or a subshell, around each run
# would add its own start to every figure.
# median of the numbers on standard input
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
ms() { median <"$1" | awk '{print $1 / 1000}'; }

# bench NAME FIT: times each tool over every frame of $work/NAME, taking
# turns frame by frame so that the machine's load falls on all alike.
bench() {
  local name=$1 fit=$2 f start end
  : >"$work/t_nubra"
  : >"$work/t_plain"
  : >"$work/t_convert"
  for f in "$work/$name"/frame-*.png; do
    cp "$f" "$work/0.png"
    start=${EPOCHREALTIME/[.,]/}
    GLIBC_TUNABLES="$tunables" "$nubra" "$work/0.png" "$work/0.png" 16 240 g >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    echo $((10#$end - 10#$start)) >>"$work/t_nubra"

    cp "$f" "$work/1.png"
    start=${EPOCHREALTIME/[.,]/}
    "$nubra" "$work/1.png" "$work/1.png" 16 240 g >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    echo $((10#$end - 10#$start)) >>"$work/t_plain"
    cmp -s "$work/0.png" "$work/1.png" || { echo "nubra's output depends on the tunables" >&2; exit 1; }

    if [ -n "$convert" ]; then
      start=${EPOCHREALTIME/[.,]/}
      "$convert" "$f" -resize "$fit" -grayscale Average +dither -colors 16 "PNG8:$work/im.png"
      end=${EPOCHREALTIME/[.,]/}
      echo $((10#$end - 10#$start)) >>"$work/t_convert"
    fi
  done
  local n p c ratio
  n=$(ms "$work/t_nubra")
  p=$(ms "$work/t_plain")
  c="-"
  ratio="-"
  if [ -n "$convert" ]; then
    c=$(ms "$work/t_convert")
    ratio=$(echo "$n $c" | awk '{printf "%.2f", $1 / $2}')
  fi
  printf '%-8s %-10s %10s %15s %11s %16s\n' "$name" "$(file -b "$work/0.png" | grep -o '[0-9]* x [0-9]*' | tr -d ' ')" \
    "$n" "$p" "$c" "$ratio"
}

echo "median of $runs frames each; convert: ${convert:-not installed}"
printf '%-8s %-10s %10s %15s %11s %16s\n' frames result "nubra ms" "w/o tunables ms" "convert ms" "nubra / convert"
bench scan '240x340!'
bench small '240x240!'
