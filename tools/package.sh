#!/usr/bin/env bash
# Installs what is missing, builds the release programs and makes the Debian package
# build-pkg/tavrin_VERSION_ARCH.deb (install it with: sudo apt install ./build-pkg/tavrin_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF \
  "${launcher[@]}" "$@" >/dev/null
cmake --build build-pkg
(cd build-pkg && cpack -G DEB)
ls -1 build-pkg/tavrin_*.deb
