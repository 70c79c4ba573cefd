#!/usr/bin/env bash
# Runs the three fuzz targets for SECONDS each (default 120), seeded from the sample hashes, with a
# corpus kept in WORK_DIR (default $TMPDIR/tmk-fuzz). Usage: tmk/fuzz/run.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-tmk-fuzz}
SECONDS_EACH=${2:-120}
WORK=${WORK_DIR:-${TMPDIR:-/tmp}/tmk-fuzz}
mkdir -p "$WORK/tmk-seeds" "$WORK/tmk-corpus" "$WORK/list-seeds" "$WORK/list-corpus" "$WORK/seq-seeds" \
  "$WORK/seq-corpus"
SAMPLES=../shared/fixtures/tmk-samples/hashes
cp "$SAMPLES/chair-19-sd-bar.tmk" "$WORK/tmk-seeds/full.tmk"
head -c 1200 "$SAMPLES/doorknob-hd-no-bar.tmk" >"$WORK/tmk-seeds/prefix.tmk"
printf 'a.tmk\n/x y/z.tmk\n a b \n' >"$WORK/list-seeds/simple.txt"
printf 'a\r\n\nb\n' >"$WORK/list-seeds/bad.txt"
# A frame sequence of a real clip, made by the hasher of the same build when it has one.
HASHER=$BUILD_DIR/bin/tools/hash/linux/$(uname -m | sed 's/aarch64/arm64/')/video-hash
if [ -x "$HASHER" ]; then
  "$HASHER" -f "$(command -v ffmpeg)" -i ../shared/fixtures/tmk-samples/videos/pattern-hd-no-bar.mp4 \
    -o "$WORK/seed.tmk" -s "$WORK/seq-seeds/pattern.seq"
fi
printf 'TMKS\1\0\0\0\17\0\0\0\17\0\0\0\1\0\0\0\17\0\0\0\1\2\3\4\5\6\7\10\10\7\6\5\4\3\2\1\40' >"$WORK/seq-seeds/one.seq"

# rss_limit guards against unbounded allocation; -max_len lets whole hash files through.
"$BUILD_DIR/bin/fuzz_tmk_reader" "$WORK/tmk-corpus" "$WORK/tmk-seeds" -max_total_time="$SECONDS_EACH" \
  -max_len=270000 -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$WORK/"
"$BUILD_DIR/bin/fuzz_sequence_reader" "$WORK/seq-corpus" "$WORK/seq-seeds" -max_total_time="$SECONDS_EACH" \
  -max_len=65536 -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$WORK/"
"$BUILD_DIR/bin/fuzz_list_file" "$WORK/list-corpus" "$WORK/list-seeds" -max_total_time="$SECONDS_EACH" \
  -max_len=16384 -rss_limit_mb=512 -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$WORK/"
