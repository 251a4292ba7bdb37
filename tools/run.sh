#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool on the built-in virtual processor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build build
if [ -x build/app/tavrin ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1600x900x24" build/app/tavrin --demo "$@"
  fi
  exec build/app/tavrin --demo "$@"
elif [ -x build/cli/tavrin-cli ]; then
  exec build/cli/tavrin-cli --device sim info "$@"
else
  # The desktop tool and the command-line tool are not built yet: show the device link at work.
  cmake -S . -B build -DTAVRIN_BUILD_TESTS=ON >/dev/null
  cmake --build build
  exec ctest --test-dir build -R 'LinkFixture|SocketTransport|DspDeviceQueue|ReplyAssembler' --output-on-failure
fi
