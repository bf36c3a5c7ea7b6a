#!/usr/bin/env bash
# Installs what building, running and testing brixola needs on Debian 12:
# Debian packages (only those missing, so a prepared machine is quick) and the
# pinned npm packages (the Flash emulator Ruffle and the browser driver).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgd-dev libpng-dev zlib1g-dev libjpeg-dev libdeflate-dev libxxhash-dev
  # OpenSSL: the builder benchmark compares the frame hash with its SHA-256.
  libssl-dev
  libgtest-dev
  # The web edition's page pictures: WebP, and the XXH3 hash in their names;
  # its benchmark measures AVIF and JPEG (libjpeg-turbo) against them.
  libwebp-dev libxxhash-dev libavif-dev libturbojpeg0-dev
  qt6-base-dev libgl-dev
  # Qt's own translations: the standard dialogs in Japanese.
  qt6-translations-l10n
  fonts-ipafont-gothic xvfb xauth time
  chromium
  # nginx: a browser test serves a web edition with the lines the docs give
  # a host, and checks what a second visit costs.
  nginx
  # ImageMagick: the nubra benchmark compares nubra with its convert.
  imagemagick
  # The icon's PNG sizes are rendered at build time; the package test
  # validates the desktop entry and the AppStream data.
  librsvg2-bin desktop-file-utils appstream
  # The package test checks the package with lintian.
  lintian
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules/@ruffle-rs/ruffle ] || [ ! -d node_modules/playwright-core ] ||
   [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "setup: installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
fi
