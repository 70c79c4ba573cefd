#!/usr/bin/env bash
# Installs every Debian package the project needs. Non-interactive and idempotent:
# packages already present are left alone, so a second run does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # clang and its runtime for the libFuzzer targets (scripts/fuzz.sh)
  clang libclang-rt-14-dev
  # Qt 6 (core, widgets, network, dbus, test, linguist, http server for tests)
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n libgl-dev
  # Qt's window-system input for tests (a real mouse wheel delivered through the window)
  qt6-base-private-dev
  # libraries
  libssl-dev zlib1g-dev libarchive-dev nlohmann-json3-dev libfaiss-dev
  # an optimised BLAS for FAISS's index training (takes over libblas.so.3 through alternatives)
  libopenblas0-pthread
  libgtest-dev libgmock-dev libbenchmark-dev
  # outside programs the application runs
  ffmpeg libchromaprint-tools xdg-utils
  # the model package builder's test model (for /usr/bin/python3)
  python3-onnx zip unzip
  # fonts so Chinese renders, and a virtual display for screenshots
  fonts-noto-cjk fonts-noto-core xvfb x11-utils imagemagick
  # palette reduction of the README screenshots (scripts/readme-screenshots.sh)
  pngquant
)

missing=()
# The machine image may carry its own Node.js build (with npm); Debian's would conflict.
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs npm)
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# ONNX Runtime for Node, for the model package builder and the application's own copy of its
# native binding (tools/clip/…/onnx-native). Its post-install download cannot run here and is
# not needed: the registry package already carries every platform's binaries.
npm_dir=${VIZERU_MODEL_NPM_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build/model-package-npm}
wanted=$(sed -n 's/.*"onnxruntime-node": *"\([^"]*\)".*/\1/p' "$(dirname "$0")/../model-package/npm/package.json")
have=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$npm_dir/node_modules/onnxruntime-node/package.json" 2>/dev/null | head -n1 || true)
if [ "$have" != "$wanted" ]; then
  mkdir -p "$npm_dir"
  cp "$(dirname "$0")/../model-package/npm/package.json" "$npm_dir/package.json"
  (cd "$npm_dir" && ONNXRUNTIME_NODE_INSTALL=skip npm install --no-audit --no-fund --omit=dev)
fi
