#!/usr/bin/env bash
# Installs every Debian package the project needs. Non-interactive and idempotent:
# packages already present are left alone, so a second run does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # clang and its runtime for the libFuzzer targets (TMK_FUZZ)
  clang libclang-rt-14-dev
  # Qt 6 (core, widgets, network, dbus, test, linguist, http server for tests)
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-httpserver-dev qt6-websockets-dev qt6-translations-l10n libgl-dev
  # libraries
  libssl-dev zlib1g-dev libarchive-dev nlohmann-json3-dev libfaiss-dev
  # an optimised BLAS for FAISS's index training (takes over libblas.so.3 through alternatives)
  libopenblas0-pthread
  libgtest-dev libgmock-dev libbenchmark-dev
  # outside programs the application runs
  ffmpeg libchromaprint-tools xdg-utils
  # fonts so Chinese renders, and a virtual display for screenshots
  fonts-noto-cjk fonts-noto-core xvfb x11-utils imagemagick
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
