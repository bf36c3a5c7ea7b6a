#!/usr/bin/env bash
# What the web edition's page pictures add to a publish, with brixola-cli on
# scanned-manga frames of 1000 to 1700 x 1000 to 2600 pixels
# (make_sample_frames --manga):
#   - a publish without the web edition, and with it, each with empty caches;
#   - the same two again into the same folder with the caches they filled.
# The pictures are made on worker threads while the frames are normalised
# and the movies made, so what they add is the difference of the two.
# Every figure is the median of RUNS runs: wall time, the CPU time of the
# program and its tools (user + system), and the time to the point where
# the window asks for the publication's folder.
# Usage: bench/publish_web_bench.sh [BUILD_DIR] [FRAMES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-110}
runs=${3:-3}
. bench/scans.sh
prepare_scans "$build" "$count"

# run NAME CACHE OUT ARGS...: one publish into OUT; its wall and CPU time in
# ms appended to $work/t.NAME and $work/c.NAME, and in $work/f.NAME the time
# from the start of the build to where the window would ask for the
# publication's folder (from the trace of --verbose): what the author waits
# before choosing, while the pictures go on.
run() {
  local name=$1 cache=$2 out=$3
  shift 3
  XDG_CACHE_HOME="$cache" /usr/bin/time -f '%e %U %S' -o "$work/time" \
    "$cli" publish --verbose --out "$out" "$@" "${frames[@]}" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{print int($1 * 1000)}' "$work/time" >>"$work/t.$name"
  awk '{print int(($2 + $3) * 1000)}' "$work/time" >>"$work/c.$name"
  awk '/folder is asked for/ {print int($2)}' "$work/err" >>"$work/f.$name"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for i in $(seq "$runs"); do
  rm -rf "$work/cache-plain" "$work/cache-web" "$work/out-plain" "$work/out-web"
  run plain "$work/cache-plain" "$work/out-plain"
  run web "$work/cache-web" "$work/out-web" --web
  run plain-cached "$work/cache-plain" "$work/out-plain"
  run web-cached "$work/cache-web" "$work/out-web" --web
done
pictures=$(find "$work/out-web/web/pages" -type f | wc -l)
bytes=$(du -sk "$work/out-web/web/pages" | cut -f1)

printf 'publish of %d scanned pages, %d run(s) each, medians (load average before: %s, after: %s)\n' \
  "${#frames[@]}" "$runs" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %10s %10s %14s\n' "" "wall ms" "CPU ms" "to folder ms"
for name in plain web plain-cached web-cached; do
  printf '%-34s %10s %10s %14s\n' "$name" "$(median <"$work/t.$name")" "$(median <"$work/c.$name")" \
    "$(median <"$work/f.$name")"
done
printf 'web/pages: %d pictures, %d KiB\n' "$pictures" "$bytes"
