#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and tool
# tests in a normal build and again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the end-to-end tests in a real browser,
# then the Debian package, installed and removed again (as root only).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

bash scripts/build.sh build
bash scripts/build.sh build-asan -DBRIXOLA_SANITIZE=ON

status=0
echo "== tests"
(cd build && ctest --output-on-failure -j"$(nproc)" -LE 'e2e|package') || status=1
echo "== tests under sanitizers"
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -LE 'e2e|package') || status=1
if (cd build && ctest -N -L e2e | grep -q 'Total Tests: [1-9]'); then
  echo "== end-to-end tests"
  (cd build && ctest --output-on-failure -L e2e) || status=1
fi
echo "== package test"
if [ "$(id -u)" -eq 0 ]; then
  (cd build && ctest --output-on-failure -L package) || status=1
else
  echo "package test skipped: it installs the package with apt-get, which needs root"
fi
exit $status
