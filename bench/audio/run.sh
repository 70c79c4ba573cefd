#!/usr/bin/env bash
# Audio method benchmarks.
#   (a) comparison phase: audio-compare-bench, the engine's scorer against a plain scalar loop
#       of the same formula on the same synthetic fingerprints, every sampled score compared
#       bit for bit;
#   (c) memory with the size filter off: audio-memory-bench, the engine over 20,000 synthetic
#       2-minute fingerprints in a private cache; peak resident memory (goal: under 1 GiB) and
#       pairs per second, stopped after BUDGET seconds of comparisons (0: every pair);
#   (b) fingerprint phase: a first run (empty cache) of `vizeru-cli detect --method audio`
#       over N generated 30 s clips, against a bare `fpcalc` loop over the same clips (one
#       after the other, the arguments the engine uses). Reported per clip.
#   bench/audio/run.sh                 all three
#   BENCH=a bench/audio/run.sh         one of them (BENCH=c FILES=20000 BUDGET=60 for (c))
#   BUILD_DIR=build CLIPS=200 REPEAT=3 bench/audio/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
CLIPS=${CLIPS:-200}
REPEAT=${REPEAT:-3}
BENCH=${BENCH:-abc}
FILES=${FILES:-20000}
BUDGET=${BUDGET:-60}

cmake --build "$BUILD_DIR" --target vizeru-cli audio-compare-bench audio-memory-bench bundle_tools >/dev/null
echo "machine: $(nproc) cores; $(uptime)"

if [[ $BENCH == *a* ]]; then
  echo "== (a) comparison phase"
  "$BUILD_DIR/bin/audio-compare-bench" 120 600 200
  echo "load: $(uptime)"
fi

if [[ $BENCH == *c* ]]; then
  echo "== (c) memory, size filter off, $FILES fingerprints of 2 minutes"
  "$BUILD_DIR/bin/audio-memory-bench" "$FILES" 120 "$BUDGET"
  echo "load: $(uptime)"
fi

if [[ $BENCH == *b* ]]; then
  echo "== (b) fingerprint phase, $CLIPS clips of 30 s"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/clips"
  for i in $(seq 1 "$CLIPS"); do
    f1=$((200 + i * 7 % 500)); f2=$((700 + i * 13 % 900)); r=$((1 + i % 5))
    ffmpeg -v error -y -f lavfi -i "testsrc=size=64x48:rate=5:duration=30" -f lavfi \
      -i "aevalsrc='0.4*sin(2*PI*($f1+100*sin(0.$r*t))*t)+0.3*sin(2*PI*$f2*t)*gt(sin($r*t),0)':s=44100:d=30" \
      -c:v libx264 -c:a aac -shortest "$work/clips/clip$i.mp4"
  done
  echo "clips made; load: $(uptime)"
  fpcalc=$(command -v fpcalc)
  for run in $(seq 1 "$REPEAT"); do
    start=$(date +%s.%N)
    for f in "$work/clips"/*.mp4; do
      "$fpcalc" -json -raw -length 0 -chunk 120 -overlap -ignore-errors "$f" >/dev/null 2>&1
    done
    bare=$(echo "$(date +%s.%N) - $start" | bc)
    rm -rf "$work/home"; mkdir -p "$work/home"
    start=$(date +%s.%N)
    HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
      "$BUILD_DIR/bin/vizeru-cli" detect "$work/clips" --method audio --formats .mp4 --json >/dev/null
    ours=$(echo "$(date +%s.%N) - $start" | bc)
    printf 'run %d: bare fpcalc loop %.3f s (%.1f ms/clip), vizeru first run %.3f s (%.1f ms/clip), ratio %.2f; load: %s\n' \
      "$run" "$bare" "$(echo "$bare * 1000 / $CLIPS" | bc -l)" "$ours" "$(echo "$ours * 1000 / $CLIPS" | bc -l)" \
      "$(echo "$ours / $bare" | bc -l)" "$(uptime | sed 's/.*load average: //')"
  done
fi
