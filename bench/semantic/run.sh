#!/usr/bin/env bash
# Semantic method benchmarks:
#   (a) embedding time per clip with 8 frames: a package built from the test model, unpacked
#       and prepared, run over generated 30 s clips through the application's runner;
#   (b) the scoring phase for 5,000 files (duration pre-filter, norms once, cosine per pair).
#   bench/semantic/run.sh          both
#   BENCH=b FILES=20000 bench/semantic/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BENCH=${BENCH:-ab}
FILES=${FILES:-5000}
CLIPS=${CLIPS:-4}
cmake --build "$BUILD_DIR" --target semantic-bench >/dev/null
bench="$BUILD_DIR/bin/semantic-bench"
echo "load: $(uptime)"

if [[ $BENCH == *a* ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  model-package/build.sh --test-model --base-url http://127.0.0.1 "$work/site" >/dev/null
  unzip -q "$work"/site/clip/packages/*.zip -d "$work/pkg"
  pkg=$(ls -d "$work"/pkg/*/)
  clips=()
  sources=(testsrc2 mandelbrot smptehdbars cellauto life rgbtestsrc)
  for i in $(seq 1 "$CLIPS"); do
    src=${sources[$(( (i - 1) % ${#sources[@]} ))]}
    ffmpeg -v error -y -f lavfi -i "$src=size=1280x720:rate=30" -t 30 -pix_fmt yuv420p "$work/clip$i.mp4"
    clips+=("$work/clip$i.mp4")
  done
  (cd "$BUILD_DIR/bin" && ./semantic-bench embed "${pkg%/}" "${clips[@]}")
fi
if [[ $BENCH == *b* ]]; then
  "$bench" score "$FILES"
fi
echo "load: $(uptime)"
