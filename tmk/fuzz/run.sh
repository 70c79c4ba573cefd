#!/usr/bin/env bash
# Runs both fuzz targets for SECONDS each (default 120), seeded from the sample hashes, with a
# corpus kept in WORK_DIR (default $TMPDIR/tmk-fuzz). Usage: tmk/fuzz/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-tmk-fuzz}
SECONDS_EACH=${2:-120}
WORK=${WORK_DIR:-${TMPDIR:-/tmp}/tmk-fuzz}
mkdir -p "$WORK/tmk-seeds" "$WORK/tmk-corpus" "$WORK/list-seeds" "$WORK/list-corpus"
SAMPLES=../shared/fixtures/tmk-samples/hashes
cp "$SAMPLES/chair-19-sd-bar.tmk" "$WORK/tmk-seeds/full.tmk"
head -c 1200 "$SAMPLES/doorknob-hd-no-bar.tmk" >"$WORK/tmk-seeds/prefix.tmk"
printf 'a.tmk\n/x y/z.tmk\n a b \n' >"$WORK/list-seeds/simple.txt"
printf 'a\r\n\nb\n' >"$WORK/list-seeds/bad.txt"

# rss_limit guards against unbounded allocation; -max_len lets whole hash files through.
"$BUILD_DIR/bin/fuzz_tmk_reader" "$WORK/tmk-corpus" "$WORK/tmk-seeds" -max_total_time="$SECONDS_EACH" \
  -max_len=270000 -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$WORK/"
"$BUILD_DIR/bin/fuzz_list_file" "$WORK/list-corpus" "$WORK/list-seeds" -max_total_time="$SECONDS_EACH" \
  -max_len=16384 -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$WORK/"
