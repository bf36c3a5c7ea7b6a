#!/usr/bin/env bash
# What a hostile frame costs to refuse, and a frame at the pixel limit to
# accept, with the web edition's pictures and with nubra:
#   - each file of tools/make_hostile_frames through nubra and through
#     brixola-pages: wall time, peak memory (/usr/bin/time's %M) and status;
#   - four valid 8192 x 8192 scans published with `brixola-cli publish --web`
#     (empty caches), and the same through brixola-pages alone;
#   - how long the pictures take to give up when stopped in the middle of
#     one 8192 x 8192 frame (brixola-pages --stop-after), at several points.
# Usage: bench/hostile_frames_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target nubra brixola-pages brixola-cli make_sample_frames make_hostile_frames >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_hostile_frames" "$work/hostile"
nubra=$(realpath "$build/normaliser/nubra")
pages=$(realpath "$build/webpages/brixola-pages")
cli=$(realpath "$build/builder/brixola-cli")

# measure OUT CMD...: "seconds peak-MB status" of one run.
measure() {
  local status=0
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || status=$?
  awk -v s="$status" '/^[0-9]/ {printf "%8.2f s %8.0f MB  status %d", $1, $2 / 1024, s}' "$work/time"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %-34s %s\n' "hostile file (bytes)" "nubra" "brixola-pages"
for f in "$work"/hostile/*.png; do
  printf '%-34s %-34s %s\n' "$(basename "$f") ($(stat -c %s "$f"))" \
    "$(measure "$nubra" "$work/out.png" "$f" 16 240 g)" \
    "$(measure "$pages" --scratch "$work/pages" "$f")"
done

"$build/tools/make_sample_frames" "$work/big" 4 8192x8192 --manga
mapfile -t big < <(ls "$work"/big/frame-*.png)
echo
echo "four valid 8192 x 8192 frames ($(du -ck "${big[@]}" | tail -1 | cut -f1) KiB):"
printf '%-34s %s\n' "brixola-pages --jobs 2" "$(measure "$pages" --jobs 2 --scratch "$work/pages-big" "${big[@]}")"
printf '%-34s %s\n' "brixola-cli publish --web" \
  "$(XDG_CACHE_HOME="$work/cache" measure "$cli" publish --web --out "$work/publication" "${big[@]}")"
printf '%-34s %s\n' "nubra, one frame" "$(measure "$nubra" "$work/out.png" "${big[0]}" 16 240 g)"

echo
echo "stopped during one 8192 x 8192 frame (brixola-pages --jobs 1):"
for ms in 100 300 600 1000 1500 2000 3000; do
  "$pages" --jobs 1 --scratch --stop-after "$ms" "$work/pages-stop-$ms" "${big[0]}" >/dev/null 2>"$work/err" || true
  printf '  stop after %5d ms: %s\n' "$ms" "$(grep -m1 '^stopped' "$work/err" || echo 'finished before the stop')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
