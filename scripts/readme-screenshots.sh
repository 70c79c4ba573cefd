#!/usr/bin/env bash
# The README gallery: builds and runs the screen programs offscreen, picks a few pages and
# panels from what they draw, reduces them to a small palette and writes them to
# docs/screenshots/ (the whole review set stays with scripts/screenshots.sh).
#   scripts/readme-screenshots.sh
#   BUILD_DIR=build-gui scripts/readme-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  BUILD_DIR=$BUILD_DIR scripts/build.sh
fi
command -v pngquant >/dev/null || { echo "pngquant is missing (scripts/setup.sh installs it)" >&2; exit 1; }
cmake --build "$BUILD_DIR" --target vizeru-screens results-screens

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The programs keep their settings and caches in a private home, never the real one.
export HOME="$scratch/home" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen
unset XDG_DATA_HOME
mkdir -p "$HOME" "$TMPDIR"
shots="$scratch/shots"
"$BUILD_DIR/bin/vizeru-screens" "$shots" >/dev/null
"$BUILD_DIR/bin/results-screens" "$shots" >/dev/null

out=docs/screenshots
rm -rf "$out"
mkdir -p "$out"
# source name (as the screen programs write it) -> gallery name
picks=(
  "800x600-light-en-1-scan              scan-light-en"
  "800x600-dark-zh-1-scan               scan-dark-zh"
  "800x600-light-en-3-results           results-light-en"
  "800x600-dark-zh-3-results            results-dark-zh"
  "detection-light-en-1050x860-top      detection-light-en"
  "detection-light-en-thumbnails        detection-thumbnails-light-en"
  "method-sizeMatch-light-en            detection-size-light-en"
  "method-hashMatch-dark-en             detection-hash-dark-en"
  "method-audioMatch-light-zh           detection-audio-light-zh"
  "method-videoTmkPdqf-light-en         detection-visual-light-en"
  "method-videoTmkPdqf-dark-zh          detection-visual-dark-zh"
  "method-clipMatch-dark-en             detection-semantic-dark-en"
  "method-clipMatch-light-zh            detection-semantic-light-zh"
  "panel-audioMatch-light-en            panel-audio-light-en"
  "panel-audioMatch-light-zh            panel-audio-light-zh"
  "panel-videoTmkPdqf-light-en          panel-visual-light-en"
  "panel-videoTmkPdqf-dark-zh           panel-visual-dark-zh"
  "panel-clipMatch-light-en             panel-semantic-light-en"
  "panel-clipMatch-light-zh             panel-semantic-light-zh"
  "keep-light-en-1050x860               keep-light-en"
  "keep-dark-zh-800x600                 keep-dark-zh"
  "choosing-light-en                    choosing-light-en"
  "choosing-dark-zh                     choosing-dark-zh"
  "compare-light-en                     compare-light-en"
  "compare-dark-zh                      compare-dark-zh"
)
for pick in "${picks[@]}"; do
  read -r src dst <<<"$pick"
  if [ ! -s "$shots/$src.png" ]; then
    echo "missing screenshot: $src" >&2
    exit 1
  fi
  # 96 colours without dithering keep text and the score bars sharp at a third of the size
  # (the gradient buttons show faint bands).
  pngquant --force --strip --speed 1 --nofs --output "$out/$dst.png" 96 "$shots/$src.png"
done
du -ch "$out"/*.png | tail -n 1
