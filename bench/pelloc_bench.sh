#!/usr/bin/env bash
# Times pelloc on a comic of 110 normalised frames and reports its peak
# memory. The frames are drawn by tools/make_sample_frames (its default mix of
# scans, wide and tall strips) and normalised by the real nubra at 64 colours
# and 240 pixels, as a publication does.
#
#   bash bench/pelloc_bench.sh [BUILD_DIR] [RUNS]
#
# Then the same runs again with fsync and fdatasync made no-ops (a small
# library preloaded, built here with cc), which shows what syncing costs.
#
# Needs /usr/bin/time (Debian package "time"), cc, and a build with the
# targets pelloc, nubra and make_sample_frames.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
frames=110

for t in packer/pelloc normaliser/nubra tools/make_sample_frames; do
  [ -x "$build/$t" ] || { echo "missing $build/$t: cmake --build $build --target pelloc nubra make_sample_frames" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 1; }
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_sample_frames" "$work/src" "$frames"
mkdir "$work/comic"
for ((i = 0; i < frames; i++)); do
  cp "$work/src/$(printf 'frame-%03d.png' $((i + 1)))" "$work/comic/$i.png"
  (cd "$work/comic" && "$build/normaliser/nubra" "$i.png" "$i.png" 64 240 c >/dev/null)
done

# The mix of frame shapes, from pelloc's own "N.png:w=.. h=.." lines.
out=$(cd "$work/comic" && "$build/packer/pelloc")
echo "$out" | awk -F'[:=h ]+' '/^[0-9]+\.png:w=/ {
    w = $3; h = $4
    if (w >= 248 && h >= 248) e++; else if (w >= 248) wide++; else if (h >= 248) tall++; else single++
  } END { printf "frames: %d single, %d wide, %d tall, %d too large\n", single, wide, tall, e }'
gifs=$(ls "$work/comic" | grep -c '\.gif$')
chunks=$(ls "$work/comic" | grep -c '^data.*\.zpk$')
echo "output: $gifs GIF strips, merge $(stat -c %s "$work/comic/merge") bytes, $chunks chunk(s)"

printf 'int fsync(int fd) { (void)fd; return 0; }\nint fdatasync(int fd) { (void)fd; return 0; }\n' >"$work/nosync.c"
cc -shared -fPIC -O2 -o "$work/nosync.so" "$work/nosync.c"

# runs LABEL PRELOAD: times pelloc RUNS times, LD_PRELOAD=PRELOAD.
runs_of() {
  local label=$1 preload=$2 r secs kib times=()
  echo "$label"
  echo "run  seconds  cpu-seconds  peak-RSS-KiB"
  for ((r = 1; r <= runs; r++)); do
    (cd "$work/comic" && rm -f ./*.gif eft.bin merge data*.zpk &&
      LD_PRELOAD=$preload /usr/bin/time -f '%e %M %U %S' -o "$work/time.txt" "$build/packer/pelloc" >/dev/null)
    read -r secs kib user sys < "$work/time.txt"
    cpu=$(echo "$user $sys" | awk '{printf "%.2f", $1 + $2}')
    printf '%3d  %7s  %11s  %12s\n' "$r" "$secs" "$cpu" "$kib"
    times+=("$secs $kib $cpu")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ s[NR] = $1; if ($2 > m) m = $2 }
    END { printf "median %.3f s, peak memory %d KiB (%.1f MiB)\n", s[int((NR + 1) / 2)], m, m / 1024 }'
  printf '%s\n' "${times[@]}" | awk '{print $3}' | sort -n | awk '{ c[NR] = $1 }
    END { printf "median CPU %.2f s\n", c[int((NR + 1) / 2)] }'
}
runs_of "as built:" ""
runs_of "fsync and fdatasync made no-ops:" "$work/nosync.so"
