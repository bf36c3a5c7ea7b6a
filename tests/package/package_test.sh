#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION MAKE_SAMPLE_FRAMES SWFDUMP ENTRY_SHOT TOOL...
#
# Makes the Debian package of BUILD_DIR, installs it with apt-get, and checks
# the installed programs as a user meets them: the desktop entry and the
# AppStream data validate, the package depends on what the programs and the
# tools inside them load, brixola-cli previews, serves and publishes a comic
# as an ordinary user without writing anything under /usr, brixola opens the
# PNG files of its command line, and removing the package leaves none of its
# files. The package is removed at the end whatever happens.
set -euo pipefail

build=$(realpath "$1")
version=$2
make_frames=$3
swfdump=$4
entry_shot=$5
shift 5
tools=("$@")
app_id=org.brixola.brixola
user=nobody
group=$(id -gn "$user")

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the package test installs brixola with apt-get and needs root (run it as root or with sudo)"
  exit 77
fi
for program in cpack apt-get dpkg-deb setpriv xvfb-run desktop-file-validate appstreamcli lintian; do
  command -v "$program" >/dev/null || { echo "FAIL: $program is missing (scripts/setup.sh installs it)"; exit 1; }
done
if dpkg-query -W -f='${Status}' brixola 2>/dev/null | grep -q "ok installed"; then
  echo "FAIL: a brixola package is installed already; this test installs and removes its own, so remove that one first"
  exit 1
fi

failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
quietly() { "$@" >/dev/null 2>&1; }
# An ordinary user with a home of its own in the scratch folder and nothing
# else from our environment.
as_user() {
  setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
}

work=$(mktemp -d /tmp/brixola-package.XXXXXX)
chmod 755 "$work"
home=$work/home
served_pid=""
cleanup() {
  [ -n "$served_pid" ] && kill "$served_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' brixola 2>/dev/null | grep -q "ok installed"; then
    echo "removing the package"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 brixola >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # so that the package goes also when the test is stopped

echo "== making the package"
if ! (cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$work"/deb/brixola_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $work/deb"; exit 1; }
deb=${debs[0]}
chmod -R a+rX "$work/deb"
dpkg-deb -f "$deb" Package Version Section Maintainer Depends
field() { dpkg-deb -f "$deb" "$1"; }
check "version $version" test "$(field Version)" = "$version"
check "section graphics" test "$(field Section)" = graphics
check "a maintainer with an address" grep -qE '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<<"$(field Maintainer)"

# Debian's checks of a package: an error fails the test, warnings are shown.
# As an ordinary user, since lintian unpacks what it is given.
echo "== lintian"
setpriv --reuid="$user" --regid="$group" --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$work" LANG=C.UTF-8 lintian --no-cfg "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
check "lintian reports no error" test -z "$(grep '^E: ' "$work/lintian.log")"

echo "== installing it"
mkdir -p "$home"
chown "$user:$group" "$home"
# The user's own frames: the PNG check opens them for reading and update.
"$make_frames" "$work/frames" 8 >/dev/null
chown -R "$user:$group" "$work/frames"
frames=("$work"/frames/*.png)
[ ${#frames[@]} -ge 4 ] || { echo "FAIL: no sample frames"; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 \
  "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; echo "FAIL: apt-get install"; exit 1; }
dpkg -L brixola >"$work/files"
while read -r f; do [ -d "$f" ] || echo "$f"; done <"$work/files" >"$work/plain-files"
marker=$work/installed
touch "$marker"
sleep 1

echo "== installed files"
check "brixola and brixola-cli in /usr/bin" test -x /usr/bin/brixola -a -x /usr/bin/brixola-cli
check "desktop entry validates" desktop-file-validate /usr/share/applications/$app_id.desktop
check "AppStream data validates" appstreamcli validate --no-net /usr/share/metainfo/$app_id.metainfo.xml
check "desktop entry's Exec is the installed program" \
  grep -qx 'Exec=brixola %F' /usr/share/applications/$app_id.desktop
check "desktop entry's icon is installed" \
  grep -qx "Icon=$app_id" /usr/share/applications/$app_id.desktop
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for size in 48 256; do
  icon=/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
  check "icon $size px" test -f "$icon" -a "$(png_size "$icon" 2>/dev/null)" = "${size}x$size"
done
check "scalable icon" test -f /usr/share/icons/hicolor/scalable/apps/$app_id.svg
check "the desktop entry's icon is found in the icon theme at 48 px" grep -q '^icon .* 48x48' \
  <(QT_QPA_PLATFORM=offscreen "$entry_shot" /usr/share/applications/$app_id.desktop "$work/entry.png" 2>&1)
for page in brixola brixola-cli; do
  check "manual page $page(1)" test -f /usr/share/man/man1/$page.1.gz
  if command -v man >/dev/null; then
    check "$page(1) reads without warnings" test -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w \
      -l /usr/share/man/man1/$page.1.gz 2>&1 >/dev/null)"
  fi
done
check "Ruffle in the data folder" test -f /usr/share/brixola/ruffle/ruffle.js -a \
  -n "$(find /usr/share/brixola/ruffle -name '*.wasm')"
# The copyright file, in Debian's machine-readable format, gives the
# project's licence and those of the Ruffle files beside it.
copyright=/usr/share/doc/brixola/copyright
check "copyright file" test -f $copyright
check "copyright file in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' $copyright
check "copyright: brixola under MIT" grep -qzP '\nFiles: \*\nCopyright: 2026 The brixola developers\nLicense: MIT\n' $copyright
check "copyright: Ruffle's files under MIT or Apache-2.0" \
  grep -qzP '\nFiles: usr/share/brixola/ruffle/\*\nCopyright: [^\n]*Ruffle[^\n]*\nLicense: MIT or Apache-2.0\n' $copyright
for licence in MIT Apache-2.0; do
  check "copyright: the $licence licence's stanza" grep -qx "License: $licence" $copyright
done
check "copyright: MIT's terms" grep -q 'Permission is hereby granted, free of charge' $copyright
check "copyright: Apache-2.0's text in common-licenses" grep -q '/usr/share/common-licenses/Apache-2.0' $copyright
check "changelog" test "$(zcat /usr/share/doc/brixola/changelog.gz | head -1)" = "brixola ($version) unstable; urgency=medium"
check "nothing but the programs in /usr/bin" test -z "$(grep '^/usr/bin/' "$work/plain-files" |
  grep -vx -e /usr/bin/brixola -e /usr/bin/brixola-cli)"

# Every library that the programs, and the tools they write into the work
# folder, load directly comes from a package that this one depends on.
depends=$(field Depends)
library_package() {  # the package that holds the library with this name
  local path
  path=$(ldconfig -p | awk -v lib="$1" '$1 == lib && /x86-64/ { print $NF; exit }')
  [ -n "$path" ] || return 1
  local p out
  for p in "$path" "$(realpath "$path")" "/usr$path" "${path#/usr}"; do
    out=$(dpkg -S "$p" 2>/dev/null | grep -v '^diversion') && { echo "${out%%:*}"; return 0; }
  done
  return 1
}
missing=""
for program in /usr/bin/brixola /usr/bin/brixola-cli "${tools[@]}"; do
  for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    package=$(library_package "$lib") || { missing+=" $lib(no package)"; continue; }
    echo "$depends" | tr ',|' '\n\n' | sed 's/ *(.*//; s/ //g' | grep -qx "$package" ||
      missing+=" $(basename "$program"):$lib($package)"
  done
done
check "the package depends on every library loaded${missing:+ (missing:$missing)}" test -z "$missing"

echo "== brixola-cli as an ordinary user"
cache=$home/.cache/brixola/temp
if page=$(as_user /usr/bin/brixola-cli preview "${frames[@]}" 2>"$work/preview.log"); then
  check "preview page in the user's cache" test "$(dirname "$page")" = "$cache" -a -f "$page"
  movies=("$cache"/*.swf)
  check "preview movies are SWF" test -f "${movies[0]}" -a "$(head -c3 "${movies[0]}")" = FWS
  check "a preview movie reads back" quietly "$swfdump" "${movies[0]}"
  check "only pages and movies stay in the cache" \
    test -z "$(find "$cache" -mindepth 1 ! -name '*.html' ! -name '*.swf')"
else
  cat "$work/preview.log"
  check "brixola-cli preview" false
fi

# A served preview: the browser (a script here) gets the address; the page
# and Ruffle come from the program; an interrupt ends it and empties the
# cache.
cat >"$home/browser" <<'SCRIPT'
#!/bin/sh
echo "$1" > "$HOME/url"
SCRIPT
chmod 755 "$home/browser"
# Started directly (not through a function), so that $! is the program.
setpriv --reuid="$user" --regid="$group" --clear-groups \
  env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 BROWSER="$home/browser %s" \
  /usr/bin/brixola-cli preview --open "${frames[@]}" >"$work/served.log" 2>&1 &
served_pid=$!
for _ in $(seq 600); do
  [ -s "$home/url" ] || ! kill -0 "$served_pid" 2>/dev/null && break
  sleep 0.5
done
url=$(cat "$home/url" 2>/dev/null || true)
http_status() {  # http_status HOST:PORT PATH: the status code of a GET
  local host=${1%:*} port=${1#*:} line
  exec 3<>"/dev/tcp/$host/$port" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: %s\r\n\r\n' "$2" "$1" >&3
  read -r line <&3 || true
  exec 3<&-
  echo "$line" | cut -d' ' -f2
}
if [[ $url =~ ^http://(127\.0\.0\.1:[0-9]+)(/.*)$ ]]; then
  address=${BASH_REMATCH[1]}
  check "served first page" test "$(http_status "$address" "${BASH_REMATCH[2]}")" = 200
  check "served Ruffle from the data folder" test "$(http_status "$address" /_ruffle/ruffle.js)" = 200
else
  cat "$work/served.log"
  check "the browser got the served preview's address ($url)" false
fi
kill -TERM "$served_pid" 2>/dev/null || true
served_status=0
wait "$served_pid" || served_status=$?
served_pid=""
check "served preview ends when interrupted" test "$served_status" -eq 0
check "served preview leaves the cache empty" test -z "$(ls -A "$cache")"

as_user mkdir "$home/comic"
if as_user /usr/bin/brixola-cli publish --out "$home/comic" "${frames[@]}" >"$work/publish.log" 2>&1; then
  check "published movies and pages" test -n "$(ls "$home"/comic/flash/*.swf)" -a -f "$home/comic/flash/mob.html"
  check "published mobile data" test -f "$home/comic/docomo/docomo.html" -a -f "$home/comic/docomo/data0.zpk"
  check "default.ini in the user's configuration" test "$(cat "$home/.config/brixola/default.ini")" = "$home/comic"
  check "publishing leaves the cache empty" test -z "$(ls -A "$cache")"
else
  cat "$work/publish.log"
  check "brixola-cli publish" false
fi

# Root may write into /usr/bin; an installed program still must not.
root_home=$work/root-home
mkdir -p "$root_home"
if page=$(env -i PATH=/usr/bin:/bin HOME="$root_home" LANG=C.UTF-8 /usr/bin/brixola-cli preview "${frames[@]}" 2>/dev/null); then
  check "root's preview goes to root's cache" test "$(dirname "$page")" = "$root_home/.cache/brixola/temp"
else
  check "brixola-cli preview as root" false
fi

echo "== brixola with two PNG files on its command line"
# In the order given, which is not the order of their names.
as_user xvfb-run -a env BRIXOLA_GRAB_WINDOW="$home/window.png" \
  /usr/bin/brixola "${frames[2]}" "${frames[0]}" >"$work/window.log" 2>&1 || true
cat "$work/window.log"
check "the window listed both files in their order" \
  test "$(grep '^frame ' "$work/window.log")" = "$(printf 'frame 0 "%s"\nframe 1 "%s"' "${frames[2]}" "${frames[0]}")"
check "the window leaves the cache empty" test -z "$(ls -A "$cache")"

check "nothing written under /usr$(find /usr -xdev -newer "$marker" -printf ' %p' | head -c 400)" \
  test -z "$(find /usr -xdev -newer "$marker" -print -quit)"

echo "== removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 brixola >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; check "apt-get remove" false; }
left=$(while read -r f; do [ -e "$f" ] || [ -L "$f" ] && echo "$f"; done <"$work/plain-files" || true)
check "none of the package's files remain${left:+: $left}" test -z "$left"
check "its data folder is gone" test ! -e /usr/share/brixola

echo "== $failures failed checks"
[ "$failures" -eq 0 ]
