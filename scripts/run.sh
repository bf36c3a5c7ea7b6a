#!/usr/bin/env bash
# Installs what is missing, builds, and starts brixola. On a machine without
# a display it builds a preview of a generated sample comic with brixola-cli
# instead and prints where the pages are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/builder/app/brixola
fi

echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the window cannot open."
echo "Building a preview of a sample comic with brixola-cli instead."
out=build/sample
rm -rf "$out"
build/tools/make_sample_frames "$out" 8
if ! page=$(build/builder/brixola-cli preview "$out"/frame-*.png); then
  echo "brixola-cli could not build the preview; its messages are above." >&2
  exit 1
fi
echo "Sample frames: $(pwd)/$out"
echo "Preview pages: $(dirname "$page")"
echo "First page:    $page"
