#!/usr/bin/env bash
# Time and output size of vexmo for a segment of five normalised 240 x 240
# frames and for one normalised 240 x 3000 frame (median of RUNS runs each),
# then for a segment of four scanned-manga pages normalised to 256 grey
# levels (about 40 KB of movie) with the pictures
# compressed on one thread (VEXMO_THREADS=1) and on one per processor, and
# the sizes of our movies for the reference library's own inputs next to the
# sizes of its movies.
# Usage: bench/vexmo_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
runs=${2:-21}
for t in segmenter/vexmo normaliser/nubra tools/make_sample_frames; do
  [ -x "$build/$t" ] || { cmake -S . -B "$build" -G Ninja >/dev/null && cmake --build "$build" -j2 --target vexmo nubra make_sample_frames >/dev/null; }
done
vexmo=$(realpath "$build/segmenter/vexmo")
nubra=$(realpath "$build/normaliser/nubra")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# median of the numbers on standard input
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# segment NAME COUNT WxH [--manga]: normalised frames 0.png.. with the control pictures.
segment() {
  local dir="$work/$1" i=0 f
  mkdir -p "$dir"
  "$build/tools/make_sample_frames" "$dir/raw" "$2" "${@:3}"
  for f in "$dir"/raw/frame-*.png; do
    cp "$f" "$dir/$i.png"
    (cd "$dir" && "$nubra" "$i.png" "$i.png" "${colours:-16}" 240 g >/dev/null)
    i=$((i + 1))
  done
  cp tests/data/reference-movies/a/{loading,next_btn,prev_btn}.png "$dir/"
}

# bench NAME ARGS...: median wall time and median CPU time (user + system)
# of vexmo in ms, and the movie's size. On a loaded machine the wall time
# mostly measures waiting for a core; the CPU time is the tool's own.
bench() {
  local name=$1
  shift
  : >"$work/t"
  for _ in $(seq "$runs"); do
    { TIMEFORMAT='%3R %3U %3S'; time (cd "$work/$name" && "$vexmo" "$@" >/dev/null); } 2>>"$work/t"
  done
  printf '%-22s %10.1f %10.1f %12d\n' "$name" \
    "$(awk '{print $1 * 1000}' "$work/t" | median)" \
    "$(awk '{print ($2 + $3) * 1000}' "$work/t" | median)" \
    "$(stat -c %s "$work/$name/out.swf")"
}

segment five 5 240x240
segment tall 1 240x3000
# 256 grey levels keep the screentone: about 40 KB of movie.
colours=256 segment four 4 1200x1700 1000x1400 --manga
printf '%-22s %10s %10s %12s\n' segment "wall ms" "cpu ms" "out.swf"
bench five next.swf.html 0.png 1.png 2.png 3.png 4.png
bench tall ./ 0.png
export VEXMO_THREADS=1
bench four next.swf.html 0.png 1.png 2.png 3.png
one=$(awk '{print $1 * 1000}' "$work/t" | median)
cp "$work/four/out.swf" "$work/four-one.swf"
unset VEXMO_THREADS
bench four next.swf.html 0.png 1.png 2.png 3.png
many=$(awk '{print $1 * 1000}' "$work/t" | median)
cmp -s "$work/four-one.swf" "$work/four/out.swf" || { echo "the movies of one and of several threads differ" >&2; exit 1; }
printf 'four: one thread, then one per processor (%d); wall-time ratio default / one thread: %.2f\n' \
  "$(nproc)" "$(echo "$many $one" | awk '{print $1 / $2}')"

echo
printf '%-22s %12s %12s\n' "reference input" "ours" "reference"
for case in a b c; do
  mkdir -p "$work/ref-$case"
  cp tests/data/reference-movies/$case/*.png "$work/ref-$case/"
  read -r -a words <"tests/data/reference-movies/$case/command.txt"
  (cd "$work/ref-$case" && "$vexmo" "${words[@]:1}" >/dev/null)
  printf '%-22s %12d %12d\n' "$case: ${words[*]:1}" "$(stat -c %s "$work/ref-$case/out.swf")" \
    "$(stat -c %s "$root/tests/data/reference-movies/$case/out.swf")"
done
