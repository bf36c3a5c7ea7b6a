#!/usr/bin/env bash
# Where a preview's time goes: one preview of a 110-frame comic of scan-sized
# frames (make_sample_frames), built with the real tools.
# Usage: bench/builder_bench.sh [BUILD_DIR] [FRAMES] [WxH|mixed]
# (mixed: the square, wide and tall shapes that make_sample_frames cycles through)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-110}
size=${3:-1200x1700}
cmake --build "$build" --target builder_bench make_sample_frames >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$size" = mixed ]; then
  "$build/tools/make_sample_frames" "$work" "$count" >/dev/null
else
  "$build/tools/make_sample_frames" "$work" "$count" "$size" >/dev/null
fi
"$build/builder/builder_bench" "$work"/frame-*.png
