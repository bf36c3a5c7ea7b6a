#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package
# build/brixola_VERSION_ARCH.deb; prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
rm -f build/brixola_*.deb
(cd build && cpack -G DEB >/dev/null)
ls "$(pwd)"/build/brixola_*.deb
