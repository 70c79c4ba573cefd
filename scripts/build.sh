#!/usr/bin/env bash
# Configures and builds the project. BUILD_DIR and extra CMake arguments may be given:
#   scripts/build.sh                       -> build/
#   BUILD_DIR=build-asan scripts/build.sh -DVIZERU_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$BUILD_DIR"
