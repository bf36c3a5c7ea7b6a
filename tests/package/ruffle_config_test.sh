#!/usr/bin/env bash
# ruffle_config_test.sh SOURCE_DIR GENERATOR
#
# No package without its player: configures the source without Ruffle's
# files (BRIXOLA_RUFFLE_DIR an empty folder) into scratch build folders and
# checks that the default configuration and one for /usr are refused with a
# message that says what to do, as are files too small or otherwise unfit
# to be Ruffle's, and that -DBRIXOLA_RUFFLE=OFF configures,
# says so, and then makes neither a package nor an installation.
set -uo pipefail

source=$1
generator=$2
work=$(mktemp -d /tmp/brixola-ruffle-config.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"

failures=0
check() {  # check DESCRIPTION COMMAND...: runs the command, counts a failure
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
# configure NAME OPTION...: configures into $work/build, every time from the
# same defaults that the options then change (one folder, so that the
# compiler is probed once); its output (wrapped lines joined) in
# $work/NAME.log, its status in $status.
configure() {
  local name=$1
  shift
  cmake -S "$source" -B "$work/build" -G "$generator" -DBRIXOLA_TESTS=OFF -DBRIXOLA_GUI=OFF \
    -DBRIXOLA_RUFFLE=ON -DBRIXOLA_RUFFLE_DIR="$work/empty" -DCMAKE_INSTALL_PREFIX=/usr/local \
    "$@" >"$work/$name.raw" 2>&1
  status=$?
  tr -s ' \n' '  ' <"$work/$name.raw" >"$work/$name.log"
}
says() { grep -qF -- "$2" "$work/$1.log" || { echo "--- $1 does not say: $2"; cat "$work/$1.raw"; false; }; }

# Ruffle's files present but one kind missing (no WebAssembly) is refused too.
mkdir "$work/partial"
for f in ruffle.js core.ruffle.0123.js LICENSE_APACHE LICENSE_MIT; do echo x >"$work/partial/$f"; done
configure partial -DBRIXOLA_RUFFLE_DIR="$work/partial"
check "partial: refused" test "$status" -ne 0
check "partial: names what is missing" says partial "is missing: no *.wasm in $work/partial."

# Every kind there, but files that cannot be Ruffle: empty or a few bytes
# (an interrupted download, a placeholder), and WebAssembly that is not.
# Each is refused, named with its size.
# Their licences and version are in order, so nothing else refuses them.
for d in tiny notwasm; do
  mkdir "$work/$d"
  echo x >"$work/$d/LICENSE_APACHE"
  echo "Copyright (c) 2024 Ruffle LLC" >"$work/$d/LICENSE_MIT"
  echo '{"version": "0.0.1"}' >"$work/$d/package.json"
done
for f in core.ruffle.0123.js x.wasm; do echo x >"$work/tiny/$f"; done
: >"$work/tiny/ruffle.js"
for f in ruffle.js core.ruffle.0123.js; do head -c 8192 /dev/zero | tr '\0' ';' >"$work/notwasm/$f"; done
head -c 2000000 /dev/zero >"$work/notwasm/x.wasm"
configure tiny -DBRIXOLA_RUFFLE_DIR="$work/tiny"
check "tiny: refused" test "$status" -ne 0
check "tiny: says it is damaged" says tiny "is damaged in $work/tiny:"
check "tiny: names the empty loader" says tiny "ruffle.js holds 0 bytes, a script of Ruffle at least 8192"
check "tiny: names the short core" says tiny "core.ruffle.0123.js holds 2 bytes"
check "tiny: names the short WebAssembly" says tiny "x.wasm holds 2 bytes, Ruffle's WebAssembly at least 1048576"
check "tiny: says what to do" says tiny "Run \`npm ci\` in $source again"
configure notwasm -DBRIXOLA_RUFFLE_DIR="$work/notwasm"
check "notwasm: refused" test "$status" -ne 0
check "notwasm: names the file" says notwasm "x.wasm is not WebAssembly (it does not begin with \\0asm)."
check "notwasm: takes the scripts" test "$(grep -c 'holds' "$work/notwasm.log")" -eq 0

# A row: name, whether the configuration goes on, its options, then what it
# must say (one or more texts).
while IFS='|' read -r name outcome options messages; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the options are words
  configure "$name" $options
  if [ "$outcome" = refused ]; then
    check "$name: refused" test "$status" -ne 0
  else
    check "$name: configured" test "$status" -eq 0
  fi
  IFS='|' read -r -a texts <<<"$messages"
  for text in "${texts[@]}"; do
    check "$name: says \"$text\"" says "$name" "$text"
  done
done <<'ROWS'
default|refused||Ruffle, the Flash emulator that previews play in, is missing: no ruffle.js, core.ruffle.*.js, *.wasm, LICENSE_* in|Run `npm ci` in|or configure with -DBRIXOLA_RUFFLE=OFF for a development build without it
for-usr|refused|-DCMAKE_INSTALL_PREFIX=/usr|Ruffle, the Flash emulator that previews play in, is missing
off-for-usr|refused|-DBRIXOLA_RUFFLE=OFF -DCMAKE_INSTALL_PREFIX=/usr|A build for /usr is one to install or package, and brixola is not packaged without Ruffle
off|configured|-DBRIXOLA_RUFFLE=OFF|Ruffle left out (-DBRIXOLA_RUFFLE=OFF): previews open as files instead of playing in the browser, and this build cannot be packaged or installed.
ROWS

# The last configuration, without Ruffle, neither packages nor installs:
# both refuse before anything is built.
if [ -f "$work/build/CPackConfig.cmake" ]; then
  (cd "$work/build" && cpack -G DEB -B "$work/deb") >"$work/cpack.raw" 2>&1
  cpack_status=$?
  tr -s ' \n' '  ' <"$work/cpack.raw" >"$work/cpack.log"
  check "off: cpack refused" test "$cpack_status" -ne 0
  check "off: cpack says why" says cpack "brixola is not packaged without Ruffle"
  check "off: no package made" test -z "$(find "$work/deb" -name '*.deb' 2>/dev/null)"
  cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.raw" 2>&1
  install_status=$?
  tr -s ' \n' '  ' <"$work/install.raw" >"$work/install.log"
  check "off: installation refused" test "$install_status" -ne 0
  check "off: installation says why" says install "brixola is not installed or packaged without Ruffle"
  check "off: nothing installed" test ! -e "$work/prefix"
else
  check "off: a build folder to package" false
fi

echo "== $failures failed checks"
[ "$failures" -eq 0 ]
