#!/usr/bin/env bash
# How long a preview takes with brixola-cli, from its start to the first page
# handed over (the command ends right after printing it), on scanned-manga
# frames of 1000 to 1700 x 1000 to 2600 pixels (make_sample_frames --manga):
#   - one nubra at a time (--jobs 1) against the default (one per processor),
#     each with an empty frame cache, and their ratio;
#   - the same frames again after one frame was moved in the list, with the
#     cache the default run filled.
# Every figure is the median of RUNS runs. The sizes of the movies left in the
# work folder are compared between the kinds of run (their names, and the
# links inside the movies, follow the second the program started; the tests
# compare the bytes).
# Usage: bench/preview_speed_bench.sh [BUILD_DIR] [FRAMES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-110}
runs=${3:-3}
. bench/scans.sh
prepare_scans "$build" "$count"
# The list after moving frame 5 to the end.
moved=("${frames[@]:0:5}" "${frames[@]:6}" "${frames[5]}")

# run NAME CACHE ARGS...: one preview; its wall time and the CPU time of the
# program and its tools (user + system), in ms, appended to $work/t.NAME and
# $work/c.NAME. On a shared machine the wall time mostly measures waiting for
# a core.
run() {
  local name=$1 cache=$2
  shift 2
  XDG_CACHE_HOME="$cache" /usr/bin/time -f '%e %U %S' -o "$work/time" "$cli" preview "$@" >/dev/null 2>&1
  awk '{print int($1 * 1000)}' "$work/time" >>"$work/t.$name"
  awk '{print int(($2 + $3) * 1000)}' "$work/time" >>"$work/c.$name"
  # The movies of this run (pages of earlier runs stay behind, their movies do not).
  (cd "$work/program/temp" && stat -c %s -- *.swf | sort -n) >"$work/sizes.$name"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for i in $(seq "$runs"); do
  rm -rf "$work/cache1" "$work/cacheN"
  run one "$work/cache1" --jobs 1 "${frames[@]}"
  run default "$work/cacheN" "${frames[@]}"
  run moved "$work/cacheN" "${moved[@]}"
  cmp -s "$work/sizes.one" "$work/sizes.default" || { echo "--jobs 1 and the default left different files" >&2; exit 1; }
done
run moved-fresh "$work/cache-fresh" --jobs 1 "${moved[@]}"
cmp -s "$work/sizes.moved" "$work/sizes.moved-fresh" || { echo "cached and fresh builds left different files" >&2; exit 1; }

one=$(median <"$work/t.one")
default=$(median <"$work/t.default")
size=$(du -cb "$work/program/temp"/*.swf | tail -1 | cut -f1)
echo "$count scanned-manga frames on $(nproc) processors, median of $runs runs ($((size / 1024)) KiB of movies)"
echo "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %10s %10s\n' "preview" "wall ms" "cpu ms"
printf '%-44s %10d %10d\n' "--jobs 1, empty frame cache" "$one" "$(median <"$work/c.one")"
printf '%-44s %10d %10d\n' "default jobs, empty frame cache" "$default" "$(median <"$work/c.default")"
printf '%-44s %10.2f\n' "wall-time ratio --jobs 1 / default" "$(echo "$one $default" | awk '{print $1 / $2}')"
printf '%-44s %10d %10d\n' "again after moving one frame (cache filled)" "$(median <"$work/t.moved")" \
  "$(median <"$work/c.moved")"
