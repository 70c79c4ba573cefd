#!/usr/bin/env bash
# Figures for the scan pages, offscreen:
#   (a) the scan results page over 50,000 files: time from the push to the first paint of its
#       file list (goal: under 0.5 s);
#   (b) a scan of 50,000 real (empty) files through the scan page: count updates on the start
#       button, the longest event-loop stall, and the time until the results page was painted.
#   (c) with TREE=DIR, a scan of that tree through the scan page (python3 bench/scan/make_tree.py
#       DIR 1000000 makes a 1,000,000-entry one): the same figures; the goal is no stall over 50 ms.
# Usage: bench/gui/run.sh [BUILD_DIR]   (default build, built with the benchmarks on)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
cmake --build "$BUILD_DIR" --target vizeru-gui-bench >/dev/null
export QT_QPA_PLATFORM=offscreen
"$BUILD_DIR/bin/vizeru-gui-bench" results "${FILES:-50000}"
"$BUILD_DIR/bin/vizeru-gui-bench" scan "${FILES:-50000}"
if [ -n "${TREE:-}" ]; then
  "$BUILD_DIR/bin/vizeru-gui-bench" scan-tree "$TREE"
fi
