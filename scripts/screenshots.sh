#!/usr/bin/env bash
# Captures every page and dialog in both themes and both languages at 800×600 and 1050×860
# into screenshots/, on a private Xvfb display.
#   scripts/screenshots.sh            uses (and if needed builds) build/
#   BUILD_DIR=build-gui scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  BUILD_DIR=$BUILD_DIR scripts/build.sh
fi
cmake --build "$BUILD_DIR" --target vizeru-screens

display=90
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  xdpyinfo -display ":$display" >/dev/null 2>&1 && break
  sleep 0.1
done

mkdir -p screenshots
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$BUILD_DIR/bin/vizeru-screens" screenshots

# The detection page: both themes and languages at both sizes, groups of every detail kind,
# the progress rows of an audio and a visual perception run, and a mode card's hover help.
cmake --build "$BUILD_DIR" --target results-screens
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$BUILD_DIR/bin/results-screens" screenshots

# The semantic settings panel in every state of its status line, with a running download.
cmake --build "$BUILD_DIR" --target semantic-screens
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$BUILD_DIR/bin/semantic-screens" screenshots
