#!/usr/bin/env bash
# Figures for the TMK+PDQF programs:
#   (a) video-hash on a generated 60 s 720p H.264 clip against a bare ffmpeg decode with the same
#       arguments to /dev/null (goal: at most 1.15x);
#   (b) hash-query and hash-query-faiss, 200 needles against 10,000 synthetic hashes, with the
#       page cache of those files dropped first and then warm: wall time and bytes read (goal:
#       under 3 s and under 40 MB);
#   (c) level-2 pairs per second on one core (goal: at least 2,000).
# Usage: bench/tmk/run.sh [BUILD_DIR]     (default build-tmk, built with the benchmarks on)
# Inputs are generated once into WORK_DIR (default $TMPDIR/tmk-bench); RUNS sets the repeats.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/tmk/common.sh
source bench/tmk/common.sh "$@"
RUNS=${RUNS:-3}
FFMPEG=${FFMPEG:-/usr/bin/ffmpeg}
SAMPLES=../shared/fixtures/tmk-samples/hashes
mkdir -p "$WORK"

for f in "$BIN/tmk-run" "$BIN/tmk-synth" "$BIN/tmk-level2" "$TOOLS/video-hash" "$TOOLS/hash-query"; do
  [ -x "$f" ] || { echo "missing $f: build with BUILD_DIR=$BUILD_DIR scripts/build.sh first" >&2; exit 1; }
done

# "wall_s=.. rchar=.. read_bytes=.. exit=.." of one run; stops on a failed run.
measure() {
  local line
  line=$("$BIN/tmk-run" "$@" 2>/dev/null)
  case "$line" in *exit=0) echo "$line" ;; *) echo "failed: $* -> $line" >&2; exit 1 ;; esac
}
mb() { awk -v b="$1" 'BEGIN {printf "%.1f MB", b/1e6}'; }

echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $("$FFMPEG" -version | head -1 | cut -d' ' -f1-3)"

# (a) ---------------------------------------------------------------------------------------
CLIP=$WORK/clip-720p-60s.mp4
if [ ! -s "$CLIP" ]; then
  echo "making $CLIP ..."
  "$FFMPEG" -nostdin -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=60" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -y "$CLIP"
fi
decode=() hash=()
for _ in $(seq "$RUNS"); do
  decode+=("$(measure "$FFMPEG" -loglevel warning -hide_banner -stats -nostdin -i "$CLIP" -s 64:64 -an \
    -f rawvideo -c:v rawvideo -pix_fmt rgb24 -r 15 -y /dev/null | field wall_s)")
  hash+=("$(measure "$TOOLS/video-hash" -f "$FFMPEG" -i "$CLIP" -o "$WORK/clip.tmk" | field wall_s)")
done
d=$(printf '%s\n' "${decode[@]}" | median)
h=$(printf '%s\n' "${hash[@]}" | median)
echo "(a) 60 s 720p H.264 clip, median of $RUNS: ffmpeg decode to /dev/null ${d} s," \
  "video-hash ${h} s, ratio $(awk -v h="$h" -v d="$d" 'BEGIN {printf "%.3f", h/d}') (goal <= 1.15)"
echo "    runs: decode ${decode[*]} / video-hash ${hash[*]}"

# (b) ---------------------------------------------------------------------------------------
QUERY=$WORK/query-10000
if [ ! -s "$QUERY/haystack.txt" ]; then
  echo "making 10,000 + 200 synthetic hashes in $QUERY ..."
  rm -rf "$QUERY" && mkdir -p "$QUERY"
  "$BIN/tmk-synth" "$QUERY" 10000 200 50 >/dev/null
fi
NEEDLES=$QUERY/needles.txt
HAYSTACK=$QUERY/haystack.txt
for program in hash-query hash-query-faiss; do
  [ -x "$TOOLS/$program" ] || continue
  pairs=$("$TOOLS/$program" --c1 0.7 --c2 0.7 "$NEEDLES" "$HAYSTACK" | wc -l)
  cat "$NEEDLES" "$HAYSTACK" | xargs -d '\n' "$BIN/tmk-synth" --evict
  cold=$(measure "$TOOLS/$program" --c1 0.7 --c2 0.7 "$NEEDLES" "$HAYSTACK")
  warm=$(measure "$TOOLS/$program" --c1 0.7 --c2 0.7 "$NEEDLES" "$HAYSTACK")
  echo "(b) $program, 200 needles x 10,000 hashes, c1 = c2 = 0.7, $pairs pairs printed:"
  echo "    cold cache: $(echo "$cold" | field wall_s) s, read() $(mb "$(echo "$cold" | field rchar)")," \
    "from disk $(mb "$(echo "$cold" | field read_bytes)")"
  echo "    warm cache: $(echo "$warm" | field wall_s) s, read() $(mb "$(echo "$warm" | field rchar)")" \
    "(goal < 3 s, < 40 MB)"
done

# (c) ---------------------------------------------------------------------------------------
echo "(c) $("$BIN/tmk-level2" "$SAMPLES"/*.tmk --seconds 3)"
echo "    $("$BIN/tmk-level2" "$SAMPLES"/*.tmk --seconds 3 --baseline)"
