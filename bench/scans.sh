# Sourced by the benchmarks that run brixola-cli on scanned-manga frames of
# 1000 to 1700 x 1000 to 2600 pixels (make_sample_frames --manga).
# prepare_scans BUILD_DIR COUNT: builds brixola-cli and make_sample_frames,
# makes $work (removed at exit) with COUNT scans in $work/scans and a copy of
# the program in $work/program; sets $cli and the array $frames.
prepare_scans() {
  local build=$1 count=$2
  cmake --build "$build" --target brixola-cli make_sample_frames >/dev/null
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$build/tools/make_sample_frames" "$work/scans" "$count" 1200x1700 1000x1400 1700x2600 1100x1000 1300x1800 --manga
  mkdir -p "$work/program"
  cp "$build/builder/brixola-cli" "$work/program/"
  cli="$work/program/brixola-cli"
  mapfile -t frames < <(ls "$work"/scans/frame-*.png)
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
