#!/usr/bin/env bash
# Installs a build tree into a temporary DESTDIR and checks what desktops, udev, man, bash and the
# package system will read from it; then builds the Debian package from the same tree.
# Usage: check_install.sh BUILD_DIR CMAKE CPACK
set -uo pipefail

build=$1
cmake=$2
cpack=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dest=$tmp/root
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {
  echo "-- $*"
}

app=org.tavrin.Tavrin
rule=usr/lib/udev/rules.d/70-tavrin.rules
desktop=usr/share/applications/$app.desktop
icon=usr/share/icons/hicolor/scalable/apps/$app.svg
metainfo=usr/share/metainfo/$app.metainfo.xml
man=usr/share/man/man1/tavrin-cli.1.gz
appman=usr/share/man/man1/tavrin.1.gz
manual=usr/share/doc/tavrin/manual/index.md
completion=usr/share/bash-completion/completions/tavrin-cli
programs=(usr/bin/tavrin usr/bin/tavrin-cli usr/bin/tavrin-sim)
files=("${programs[@]}" "$rule" "$desktop" "$icon" "$metainfo" "$man" "$appman" "$manual" "$completion")

check "install into DESTDIR"
if ! DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
fi
for f in "${files[@]}"; do
  [ -f "$dest/$f" ] || fail "not installed: /$f"
done
for p in "${programs[@]}"; do
  [ -x "$dest/$p" ] || fail "not executable: /$p"
done

check "desktop entry"
if out=$(desktop-file-validate "$dest/$desktop" 2>&1) && [ -z "$out" ]; then :; else
  fail "desktop-file-validate: $out"
fi
exec_line=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$dest/$desktop" | sort -u)
for e in $exec_line; do
  [ -x "$dest/usr/bin/$e" ] || fail "the desktop entry starts '$e', which is not installed in /usr/bin"
done
icon_name=$(sed -n 's/^Icon=//p' "$dest/$desktop")
[ "$icon_name" = "$app" ] || fail "the desktop entry's icon is '$icon_name', the installed icon is $app"

check "icon"
grep -q '<svg[^>]*viewBox="0 0 128 128"' "$dest/$icon" || fail "the icon is not a square SVG"

check "AppStream metadata"
if ! out=$(appstreamcli validate --no-net "$dest/$metainfo" 2>&1); then
  fail "appstreamcli validate: $out"
fi
grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" "$dest/$metainfo" ||
  fail "the metainfo does not launch $app.desktop"
grep -q '<image>https://[^<]*main-window-en.png</image>' "$dest/$metainfo" ||
  fail "the metainfo lacks the README's screenshot"

check "udev rule"
# The seat's uaccess tag is turned into an access list by 73-seat-late.rules; later rules are too late.
if [[ $(basename "$rule") =~ ^([0-9]+)- ]] && ((10#${BASH_REMATCH[1]} < 73)); then :; else
  fail "the rule $(basename "$rule") does not sort before 73-seat-late.rules"
fi
if command -v udevadm >/dev/null && udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --resolve-names=never "$dest/$rule" >"$tmp/verify.log" 2>&1 || fail "udevadm verify: $(cat "$tmp/verify.log")"
fi
# udevadm verify came after the udev of Debian 12, so the rule is also read here the way udev reads
# it: comma-separated KEY[{attribute}] OPERATOR "value" pairs, match keys only with == or !=.
match_only=" ACTION DEVPATH KERNEL KERNELS SUBSYSTEM SUBSYSTEMS DRIVER DRIVERS ATTRS TAGS TEST PROGRAM RESULT CONST "
assign_only=" OWNER GROUP MODE SECLABEL RUN LABEL GOTO IMPORT OPTIONS SYMLINK "
other=" NAME ATTR SYSCTL ENV TAG "
pair_re='^[[:space:]]*([A-Z_]+)(\{([^}]+)\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"]*)"[[:space:]]*(,?)(.*)$'
grants=0
n=0
while IFS= read -r line || [ -n "$line" ]; do
  n=$((n + 1))
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  declare -A seen=()
  rest=$line
  while [[ -n ${rest//[[:space:]]/} ]]; do
    if ! [[ $rest =~ $pair_re ]]; then
      fail "rule line $n: cannot read '$rest'"
      break
    fi
    key=${BASH_REMATCH[1]} attr=${BASH_REMATCH[3]} op=${BASH_REMATCH[4]} value=${BASH_REMATCH[5]}
    sep=${BASH_REMATCH[6]} rest=${BASH_REMATCH[7]}
    if [[ $match_only == *" $key "* ]]; then
      [[ $op == "==" || $op == "!=" ]] || fail "rule line $n: $key only matches, '$op' given"
    elif [[ $assign_only == *" $key "* ]]; then
      [[ $op != "==" && $op != "!=" ]] || fail "rule line $n: $key cannot be matched"
    elif [[ $other != *" $key "* ]]; then
      fail "rule line $n: unknown key $key"
    fi
    [[ -z $sep && -n ${rest//[[:space:]]/} ]] && fail "rule line $n: missing comma before '$rest'"
    seen["$key${attr:+{$attr\}}$op"]=$value
  done
  if [[ ${seen[SUBSYSTEM==]:-} == hidraw && ${seen[ATTRS{idVendor}==]:-} == 0483 &&
    ${seen[ATTRS{idProduct}==]:-} == 5750 && ${seen[TAG+=]:-} == uaccess ]]; then
    grants=1
  fi
  unset seen
done <"$dest/$rule"
((grants)) || fail "no rule tags the hidraw node of 0483:5750 with uaccess"

check "installed programs run"
cli=$dest/usr/bin/tavrin-cli
"$cli" --help >"$tmp/help.txt" 2>&1 || fail "tavrin-cli --help: $(cat "$tmp/help.txt")"
"$dest/usr/bin/tavrin-sim" --help >/dev/null 2>&1 || fail "tavrin-sim --help"
# The commands as the usage lists them: "info", "read", ..., "scene list", ...
mapfile -t commands < <(sed -n 's/^  \([a-z][a-z-]*\)\( \(list\|load\|save\|delete\)\)\{0,1\}.*/\1\2/p' "$tmp/help.txt" | sort -u)
((${#commands[@]} >= 12)) || fail "could not read the commands from tavrin-cli --help"

# A working directory without the marker, the marker in the user's configuration folder: the
# debug log goes to the user's state folder.
mkdir -p "$tmp/home/.config/tavrin" "$tmp/work"
: >"$tmp/home/.config/tavrin/savelog.ini"
(cd "$tmp/work" && HOME=$tmp/home XDG_CONFIG_HOME= XDG_STATE_HOME= TAVRIN_CLOCK_SCALE=0.01 \
  "$cli" --device sim info >"$tmp/info.txt" 2>&1) || fail "tavrin-cli --device sim info: $(cat "$tmp/info.txt")"
[ -s "$tmp/home/.local/state/tavrin/save.log" ] || fail "no debug log in the user's state folder"
[ -e "$tmp/work/save.log" ] && fail "the debug log landed in a working directory without the marker"

check "man page"
if ! zcat "$dest/$man" >"$tmp/tavrin-cli.1"; then fail "the man page is not gzip"; fi
warnings=$(groff -man -Tutf8 -ww -z "$tmp/tavrin-cli.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
groff -man -Tascii -rHY=0 -P-cbu "$tmp/tavrin-cli.1" 2>/dev/null >"$tmp/man.txt"
grep -q '^NAME' "$tmp/man.txt" && grep -q 'tavrin-cli - ' "$tmp/man.txt" || fail "the man page has no NAME line"
for c in "${commands[@]}"; do
  grep -q "^ *$c\b" "$tmp/man.txt" || fail "the man page does not describe '$c'"
done

check "the desktop program's man page"
if ! zcat "$dest/$appman" >"$tmp/tavrin.1"; then fail "the tavrin man page is not gzip"; fi
warnings=$(groff -man -Tutf8 -ww -z "$tmp/tavrin.1" 2>&1)
[ -z "$warnings" ] || fail "groff (tavrin.1): $warnings"
groff -man -Tascii -rHY=0 -P-cbu "$tmp/tavrin.1" 2>/dev/null >"$tmp/appman.txt"
# Every option the program's usage line offers is described.
usage=$("$dest/usr/bin/tavrin" --help 2>&1)
for o in $(grep -o -- '--[a-z]*' <<<"$usage" | sort -u); do
  grep -q -- "^ *\(-[a-z], \)\{0,1\}$o\b" "$tmp/appman.txt" || fail "the tavrin man page does not describe '$o'"
done

check "the manual's pages and pictures"
for page in "$dest"/usr/share/doc/tavrin/manual/*.md; do
  # Every local link of a page (another page or a picture) is installed with it.
  while IFS= read -r target; do
    [ -e "$(dirname "$page")/$target" ] || fail "$(basename "$page") links to $target, which is not installed"
  done < <(grep -o '](\([^)#:]*\))' "$page" | sed 's/^](//; s/)$//' | grep -v '^$')
done

check "bash completion"
mkdir -p "$tmp/files/sub"
: >"$tmp/files/a.spf"
: >"$tmp/files/b.wpf"
complete_line() {
  (
    cd "$tmp/files" || exit 1
    compopt() { :; }
    # shellcheck disable=SC1090
    source "$dest/$completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _tavrin_cli
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}
expect_completion() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@" | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "completing '$*': got '$got', want '$want'"
}
first_words=$(printf '%s\n' "${commands[@]}" | cut -d' ' -f1 | sort -u | tr '\n' ' ')
expect_completion "$first_words" tavrin-cli ""
expect_completion "hid sim socket: " tavrin-cli --device ""
expect_completion "scene " tavrin-cli --device sim sc
expect_completion "delete list load save " tavrin-cli scene ""
expect_completion "1 10 " tavrin-cli scene load 1
expect_completion "" tavrin-cli scene list ""
expect_completion "a.spf sub " tavrin-cli read ""
expect_completion "b.wpf sub " tavrin-cli --json backup ""
expect_completion "" tavrin-cli read a.spf ""
expect_completion "--channel " tavrin-cli curve a.spf --ch
expect_completion "1 2 3 4 5 6 7 8 " tavrin-cli curve a.spf --channel ""
expect_completion "a.spf " tavrin-cli --device socket : a
expect_completion "info " tavrin-cli --device socket : /tmp/x.sock in

check "Debian package"
if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/deb" -D CPACK_DEBIAN_COMPRESSION_TYPE=none \
  >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  fail "cpack failed"
fi
deb=$(ls "$tmp"/deb/tavrin_*.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
  fail "no tavrin_*.deb built"
else
  dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/deb.txt"
  for f in "${files[@]}"; do
    grep -qx "./$f" "$tmp/deb.txt" || fail "the package lacks /$f"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libqt6widgets6 libqt6svg6 libhidapi-hidraw0 libcjson1; do
    [[ $depends == *"$d"* ]] || fail "the package does not depend on $d: $depends"
  done
  dpkg-deb -I "$deb" postinst >/dev/null 2>&1 || fail "the package does not reload the udev rules on install"
fi

if [ "$failures" -ne 0 ]; then
  echo "install checks: $failures problems" >&2
  exit 1
fi
echo "install checks: all good"
