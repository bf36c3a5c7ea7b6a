#!/usr/bin/env bash
# Median time per frame of nubra against ImageMagick's convert doing the same
# work (fit to 240, grey, 16-colour palette without dithering, PNG out), on
# generated frames of a typical scan size and on small ones.
# Usage: bench/nubra_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
command -v convert >/dev/null || {
  echo "installing imagemagick for the comparison"
  ${SUDO:-$([ "$(id -u)" -eq 0 ] || echo sudo)} apt-get install -y -qq imagemagick >/dev/null
}
[ -x "$build/normaliser/nubra" ] || bash scripts/build.sh "$build"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_sample_frames" "$work/scan" "$runs" 1200x1700
"$build/tools/make_sample_frames" "$work/small" "$runs" 240x240
nubra=$(realpath "$build/normaliser/nubra")

# median of the numbers on standard input
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# bench NAME FIT: times each tool over every frame of $work/NAME.
bench() {
  local name=$1 fit=$2 f start end
  : >"$work/t_nubra"
  : >"$work/t_convert"
  for f in "$work/$name"/frame-*.png; do
    cp "$f" "$work/0.png"
    start=$(date +%s%N)
    (cd "$work" && "$nubra" 0.png 0.png 16 240 g >/dev/null)
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$work/t_nubra"

    start=$(date +%s%N)
    convert "$f" -resize "$fit" -grayscale Average +dither -colors 16 "PNG8:$work/im.png"
    end=$(date +%s%N)
    echo $(((end - start) / 1000)) >>"$work/t_convert"
  done
  printf '%-10s %-9s %12.1f %14.1f\n' "$name" "$(identify -format '%wx%h' "$work/0.png")" \
    "$(median <"$work/t_nubra" | awk '{print $1/1000}')" \
    "$(median <"$work/t_convert" | awk '{print $1/1000}')"
}

printf '%-10s %-9s %12s %14s\n' frames result "nubra ms" "convert ms"
bench scan '240x340!'
bench small '240x240!'
