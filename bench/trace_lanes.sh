#!/usr/bin/env bash
# Where a build waits: reads the trace lines that `brixola-cli --verbose`
# writes to standard error and prints how long the build ran with each mix
# of nubra runs, vexmo runs and frames being read and hashed, longest first.
# A cold preview that keeps both cores busy spends its time at "nubra 2".
# Usage: brixola-cli preview --verbose ... 2>trace.txt; bench/trace_lanes.sh trace.txt
set -euo pipefail
awk '
  /^trace / {
    t = $2; what = "";
    for (i = 6; i <= NF; ++i) what = what (i > 6 ? " " : "") $i;
    k = "";
    if (what ~ /^start nubra/) { k = "n"; d = 1 }
    else if (what ~ /^end nubra/) { k = "n"; d = -1 }
    else if (what ~ /^start vexmo/) { k = "v"; d = 1 }
    else if (what ~ /^end vexmo/) { k = "v"; d = -1 }
    else if (what ~ /^read frame/) { k = "r"; d = 1 }
    else if (what ~ /^frame [0-9]+ read/) { k = "r"; d = -1 }
    if (k == "") next;
    mix = sprintf("nubra %d, vexmo %d, reading %d", c["n"], c["v"], c["r"]);
    spent[mix] += t - last; last = t; c[k] += d;
  }
  END {
    for (m in spent) printf "%10.1f ms  %s\n", spent[m], m;
    printf "%10.1f ms  in all, to the last tool run\n", last;
  }' "$1" | sort -rn
