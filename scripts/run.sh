#!/usr/bin/env bash
# Installs what is missing, builds, and normalises a generated sample comic
# with nubra, printing where the frames went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build

out=build/sample
rm -rf "$out"
build/tools/make_sample_frames "$out" 8
for f in "$out"/frame-*.png; do
  (cd "$out" && ../normaliser/nubra "$(basename "$f")" "$(basename "$f")" 16 240 g >/dev/null)
done
echo "Normalised sample frames are in $(pwd)/$out"
