#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh                 plain build in build/
#   SANITIZE=asan scripts/test.sh   AddressSanitizer + UBSan build in build-asan/
#   SANITIZE=tsan scripts/test.sh   ThreadSanitizer build in build-tsan/ (engine and worker tests)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

case "${SANITIZE:-}" in
  asan) export BUILD_DIR=build-asan; extra=(-DVIZERU_SANITIZE=ON -DVIZERU_BUILD_BENCH=OFF)
        export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ;;
  tsan) export BUILD_DIR=build-tsan; extra=(-DVIZERU_TSAN=ON -DVIZERU_BUILD_BENCH=OFF)
        # die_after_fork=0: QProcess (unzip in the model installer, ffmpeg and the package
        # builder in the tests) forks the multi-threaded process, which ThreadSanitizer otherwise
        # refuses outright.
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp" ;;
  *)    export BUILD_DIR=build; extra=() ;;
esac
scripts/build.sh "${extra[@]}"

# Tests never see the real home folder, and widgets need no display.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$TMPDIR"
export QT_QPA_PLATFORM=offscreen
label=()
[ "${SANITIZE:-}" = tsan ] && label=(-L concurrency)
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" "${label[@]}"
