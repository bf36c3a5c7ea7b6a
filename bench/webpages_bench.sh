#!/usr/bin/env bash
# The web edition's page pictures on scanned-manga frames
# (make_sample_frames --manga, the sizes preview_speed_bench.sh uses):
# bytes and similarity of WebP and AVIF against JPEG quality 85 on the
# first SAMPLES frames, then the time to make the pictures of all the
# frames cold and from the cache, in colour and in grey.
# Usage: bench/webpages_bench.sh [BUILD_DIR] [FRAMES] [SAMPLES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-110}
samples=${3:-12}
cmake --build "$build" --target webpages_bench make_sample_frames >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/make_sample_frames" "$work/scans" "$count" 1200x1700 1000x1400 1700x2600 1100x1000 1300x1800 --manga >/dev/null
echo "$count scanned-manga frames on $(nproc) processors"
"$build/webpages/webpages_bench" "$samples" "$work"/scans/frame-*.png
"$build/webpages/webpages_bench" --grey "$samples" "$work"/scans/frame-*.png
