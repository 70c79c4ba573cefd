#!/usr/bin/env bash
# Detection page benchmark: opens the page on 20,000 size groups of 3 files, scrolls it,
# deletes a file, and prints the times and the memory (goals: open < 300 ms, a scroll step
# < 16 ms, < 250 MB). The analysis cache holds one entry a file, as after a hash run, so the
# opening also measures the cache figures. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#   bench/results/run.sh
#   BUILD_DIR=build-results BENCH_GROUPS=20000 BENCH_FILES=3 BENCH_STEPS=300 BENCH_CACHE_ENTRIES=60000 bench/results/run.sh
# Frames in the group cards: BENCH_THUMBNAILS=off leaves them out; BENCH_CLIPS=K makes every
# file a real short clip (K different ones; use it with fewer groups, e.g. BENCH_GROUPS=1000).
# BENCH_HASH_RUN=50000 instead measures the page while a hash run reads that many files of one
# size: the longest event-loop stall from Start Detection until the groups are shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" --target results-bench >/dev/null
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
unset XDG_DATA_HOME
if [ -n "${BENCH_HASH_RUN:-}" ]; then
  exec "$BUILD_DIR/bin/results-bench" --hash-run "$BENCH_HASH_RUN"
fi
"$BUILD_DIR/bin/results-bench" --groups "${BENCH_GROUPS:-20000}" --files "${BENCH_FILES:-3}" --steps "${BENCH_STEPS:-300}" \
  --cache-entries "${BENCH_CACHE_ENTRIES:-60000}" --thumbnails "${BENCH_THUMBNAILS:-on}" --clips "${BENCH_CLIPS:-0}"
