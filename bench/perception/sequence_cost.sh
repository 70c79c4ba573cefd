#!/usr/bin/env bash
# What the frame sequences cost: video-hash CPU time with and without -s over N clips of the
# visual benchmark's library (made by run.sh: N/2 re-encoded copies and their originals),
# alternating the two runs clip by clip so
# that both see the same load; the sequence files' size against the hashes'; and the time to
# verify every pair the query program reports at the given thresholds (seq-match, which reads
# only the sequences of those pairs).
# Usage: bench/perception/sequence_cost.sh [BUILD_DIR] [N] [C1] [C2]   (defaults: build, 300, 0.7, 0.7)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
N=${2:-300}
C1=${3:-0.7}
C2=${4:-0.7}
case "$(uname -m)" in aarch64|arm64) ARCH=arm64 ;; *) ARCH=x86_64 ;; esac
TOOLS=$BUILD_DIR/bin/tools/hash/linux/$ARCH
RUN=$BUILD_DIR/bin/tmk-run
SEQ_MATCH=$BUILD_DIR/bin/seq-match
CLIPS=${CLIPS:-${WORK_DIR:-${TMPDIR:-/tmp}/visual-bench}/clips-2000}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
FFMPEG=$(command -v ffmpeg)
echo "== $N clips of $CLIPS, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
plain=0 with=0 i=0
for clip in $(for c in $(seq 0 $((N / 2 - 1))); do echo "$CLIPS/clip-$((c * 9)).mp4 $CLIPS/copy-$c.mp4"; done); do
  i=$((i + 1))
  a=$("$RUN" "$TOOLS/video-hash" -f "$FFMPEG" -i "$clip" -o "$OUT/p$i.tmk")
  b=$("$RUN" "$TOOLS/video-hash" -f "$FFMPEG" -i "$clip" -o "$OUT/s$i.tmk" -s "$OUT/s$i.seq")
  plain=$(awk -v t="$plain" -v r="$a" 'BEGIN { split(r, f, /[ =]/); print t + f[4] }')
  with=$(awk -v t="$with" -v r="$b" 'BEGIN { split(r, f, /[ =]/); print t + f[4] }')
done
echo "video-hash CPU (hasher and its ffmpeg): without -s ${plain} s, with -s ${with} s" \
     "($(awk -v a="$plain" -v b="$with" 'BEGIN { printf "%+.1f", 100 * (b - a) / a }') %)"
echo "sizes: .tmk $(cat "$OUT"/s*.tmk | wc -c) bytes, .seq $(cat "$OUT"/s*.seq | wc -c) bytes"
ls "$OUT"/s*.tmk >"$OUT/all.txt"
"$TOOLS/hash-query" --c1 "$C1" --c2 "$C2" "$OUT/all.txt" "$OUT/all.txt" >"$OUT/pairs.txt"
pairs=$(wc -l <"$OUT/pairs.txt")
awk '{ a = $3; b = $4; sub(/\.tmk$/, ".seq", a); sub(/\.tmk$/, ".seq", b); print a; print b }' "$OUT/pairs.txt" \
  | xargs -r -n 1000 "$RUN" "$SEQ_MATCH" >"$OUT/verify-time"
awk '{ a = $3; b = $4; sub(/\.tmk$/, ".seq", a); sub(/\.tmk$/, ".seq", b); print a; print b }' "$OUT/pairs.txt" \
  | xargs -r -n 1000 "$SEQ_MATCH" >"$OUT/verified.txt" || true
# Pairs are named by hash number: an original's copy comes right after it (s1 and s2, s3 and s4, ...).
true_pairs() { awk '{ match($1, /s[0-9]+\.seq/); a = substr($1, RSTART + 1, RLENGTH - 5); match($2, /s[0-9]+\.seq/);
                     b = substr($2, RSTART + 1, RLENGTH - 5); if ((a % 2 == 1 && b == a + 1) || (b % 2 == 1 && a == b + 1)) n++ }
                   END { print n + 0 }'; }
echo "query at $C1/$C2: $pairs pairs ($(awk '{ print $3, $4 }' "$OUT/pairs.txt" | sed 's/\.tmk/.seq/g' | true_pairs) of copies);" \
     "kept after verification: $(grep -c 'accepted=1' "$OUT/verified.txt" || true)" \
     "($(grep 'accepted=1' "$OUT/verified.txt" | true_pairs) of copies)"
echo "verification:" \
     "$(awk '{ split($0, f, /[ =]/); w += f[2]; c += f[4] } END { printf "%.3f s wall, %.3f s CPU", w, c }' "$OUT/verify-time")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
