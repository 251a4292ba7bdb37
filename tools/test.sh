#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every
# test, then runs the tests that exercise threads once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=address,undefined >/dev/null
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
# The hidraw tests need umockdev's preload library; where the kernel or the sandbox refuses it
# they skip, and the run says so here rather than passing in silence.
if grep -q "hidraw test bed unavailable" build-test/Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "NOTE: the hidraw tests were SKIPPED: $(grep -m1 -o 'hidraw test bed unavailable.*' build-test/Testing/Temporary/LastTest.log)" >&2
elif ! grep -q "Hidraw" build-test/Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "NOTE: the hidraw tests were not built (umockdev's development files missing)" >&2
fi

# The threaded rooms have no Qt; a build without the UI keeps this pass short. Clang, because the
# command queue tells ThreadSanitizer about its fences only when the compiler says it sanitizes.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=thread -DTAVRIN_BUILD_UI=OFF \
  -DTAVRIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 300 -L threads
