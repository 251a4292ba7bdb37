#!/usr/bin/env bash
# Pictures of the main window for the README: runs `tavrin --demo` under a virtual X server
# (1600 x 900, so the window shows at 100 %) in English and in Chinese, and lets the program save
# its own window picture. Usage: tools/screenshot.sh [path/to/tavrin] [output folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tavrin="$(realpath "${1:-$root/build/app/tavrin}")"
out="$(realpath -m "${2:-$root/docs/manual/pictures}")"
mkdir -p "$out"
export LSAN_OPTIONS="suppressions=$root/tools/lsan-desktop.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for lang in en cn; do
  work="$(mktemp -d)"
  # config.ini in the working directory picks the language, as it does for users.
  printf '[config]\nlan=%s\n' "$([ "$lang" = cn ] && echo 1 || echo 0)" >"$work/config.ini"
  (cd "$work" && XDG_RUNTIME_DIR="$work" xvfb-run -a -s "-screen 0 1600x900x24" \
    "$tavrin" --demo --screenshot "$out/main-window-$lang.png")
  rm -rf "$work"
done
echo "pictures in $out"
