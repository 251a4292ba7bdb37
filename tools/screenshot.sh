#!/usr/bin/env bash
# The pictures of the user manual and the README: runs `tavrin --demo` under a virtual X
# server (1600 x 900, so the window shows at 100 %) in English and in Chinese, once per picture,
# and lets the program save its own window, or the window a menu item opens.
# Usage: tools/screenshot.sh [path/to/tavrin] [output folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tavrin="$(realpath "${1:-$root/build/app/tavrin}")"
out="$(realpath -m "${2:-$root/docs/manual/pictures}")"
mkdir -p "$out"
rm -f "$out"/*.png.new
export LSAN_OPTIONS="suppressions=$root/tools/lsan-desktop.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# picture name and the menu item that opens its window (none: the main window). English only
# where the Chinese picture would tell the reader nothing new.
shots_both=(
  "main-window:"
)
shots_en=(
  "scene-list:scene_item_load_scene"
  "update-window:option_item_firmware_upgrade"
  "time-alignment:option_item_time_alignment"
  "about:option_item_about"
  "mixer:advance_item_mixer"
  "noise-threshold:advance_item_noise_threshold"
  "power-off-delay:advance_item_poweroff_delay"
  "karaoke:advance_item_ktv"
  "auto-calibration:advance_item_autocal"
)

shoot() {  # language, picture, item
  local lang=$1 name=$2 item=$3 work
  work="$(mktemp -d)"
  # config.ini in the working directory picks the language, as it does for users.
  printf '[config]\nlan=%s\n' "$([ "$lang" = cn ] && echo 1 || echo 0)" >"$work/config.ini"
  local open=()
  [ -n "$item" ] && open=(--open "$item")
  # The installer's tools need installer mode; the other pictures show the window without it.
  [[ "$item" == advance_item_* ]] && open+=(--advanced)
  (cd "$work" && XDG_RUNTIME_DIR="$work" xvfb-run -a -s "-screen 0 1600x900x24" \
    "$tavrin" --demo --screenshot "$out/$name-$lang.png" "${open[@]}")
  rm -rf "$work"
  # A picture that was not written is a window that no longer opens: say which.
  [ -s "$out/$name-$lang.png" ] || { echo "screenshot.sh: no picture $name-$lang.png (item '$item')" >&2; return 1; }
}

for s in "${shots_both[@]}"; do
  for lang in en cn; do shoot "$lang" "${s%%:*}" "${s#*:}"; done
done
for s in "${shots_en[@]}"; do shoot en "${s%%:*}" "${s#*:}"; done
echo "pictures in $out"
