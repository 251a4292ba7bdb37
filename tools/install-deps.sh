#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Does nothing (and needs no network) when they are all present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev llvm
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-svg-dev
  libqt6svg6 libqt6uitools6 qt6-l10n-tools libgl-dev libqt6opengl6-dev
  libhidapi-dev libcjson-dev libudev-dev umockdev libumockdev-dev libnlopt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick fonts-noto-cjk fonts-dejavu-core
  scdoc groff-base gzip dpkg-dev desktop-file-utils appstream time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
