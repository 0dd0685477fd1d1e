#!/usr/bin/env bash
# Installs the built program into a scratch DESTDIR with a chosen prefix and checks that
# exactly the expected files land there, that the program runs from there and that the
# manual pages render.
#   install_test.sh <build dir> <version>
set -euo pipefail

build=$1
version=$2
prefix=/opt/numerandia-install-test

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$build/numerandia" ] || fail "$build/numerandia is not built"
DESTDIR="$scratch" cmake --install "$build" --prefix "$prefix" >"$scratch.log" 2>&1 ||
  { cat "$scratch.log" >&2; rm -f "$scratch.log"; fail "cmake --install failed"; }
rm -f "$scratch.log"

root=$scratch$prefix
icon_sizes="16 24 32 48 64 128 256"
expected=$( (
  printf '%s\n' bin/numerandia share/applications/numerandia.desktop \
    share/doc/numerandia/README.md share/doc/numerandia/copyright \
    share/icons/hicolor/scalable/apps/numerandia.svg \
    share/man/it/man6/numerandia.6.gz share/man/man6/numerandia.6.gz
  for size in $icon_sizes; do echo "share/icons/hicolor/${size}x${size}/apps/numerandia.png"; done
) | LC_ALL=C sort)
installed=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] ||
  fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$installed"))"
[ -z "$(find "$scratch" -mindepth 1 -maxdepth 1 ! -name opt)" ] || fail "files outside the prefix"

[ -x "$root/bin/numerandia" ] || fail "the program is not executable"
first_line=$("$root/bin/numerandia" --version | head -n 1)
[ "$first_line" = "numerandia $version" ] || fail "--version says '$first_line'"

for page in man6 it/man6; do
  archive=$root/share/man/$page/numerandia.6.gz
  gzip -t "$archive" || fail "$archive is not a valid gzip file"
  zcat "$archive" | grep -q '^\.TH NUMERANDIA 6 ' || fail "$archive has no .TH NUMERANDIA 6 line"
  if command -v groff >/dev/null; then
    warnings=$(zcat "$archive" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page/numerandia.6: $warnings"
  fi
done
if command -v man >/dev/null; then
  MANWIDTH=80 man -P cat -l "$root/share/man/man6/numerandia.6.gz" 2>/dev/null |
    grep -q 'numerandia - timed arithmetic drill' || fail "the English page does not render"
  MANWIDTH=80 man -P cat -l "$root/share/man/it/man6/numerandia.6.gz" 2>/dev/null |
    grep -q 'numerandia - esercizio di aritmetica' || fail "the Italian page does not render"
fi
# The menu entry starts the window, offers it full screen, names the icon installed beside it
# and one main category, and the validator finds nothing to say about it (no error, no hint).
entry=$root/share/applications/numerandia.desktop
grep -qx 'Exec=numerandia --window' "$entry" || fail "the menu entry does not start the window"
grep -qx 'Exec=numerandia --fullscreen' "$entry" || fail "the menu entry offers no full screen"
grep -qx 'Actions=fullscreen;' "$entry" || fail "the menu entry's actions"
grep -qx 'Terminal=false' "$entry" || fail "the menu entry asks for a terminal"
grep -qx 'Icon=numerandia' "$entry" || fail "the menu entry names no icon of ours"
grep -qx 'Categories=Education;Math;' "$entry" || fail "the menu entry's categories"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" >"$scratch/validate.log" 2>&1 ||
    { cat "$scratch/validate.log" >&2; fail "desktop-file-validate refuses the menu entry"; }
  [ ! -s "$scratch/validate.log" ] ||
    { cat "$scratch/validate.log" >&2; fail "desktop-file-validate has something to say"; }
fi
for size in $icon_sizes; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/numerandia.png
  [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
  # The width and height in the header: bytes 16 to 23, most significant first.
  [ "$(od -An -tu4 --endian=big -j 16 -N 8 "$icon" | tr -s ' ')" = " $size $size" ] ||
    fail "$icon is not $size x $size"
done
svg=$root/share/icons/hicolor/scalable/apps/numerandia.svg
grep -q '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"' "$svg" ||
  fail "$svg is no SVG picture of the icon"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$root/share/doc/numerandia/copyright" || fail "the copyright file is not machine-readable"
grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$root/share/doc/numerandia/copyright" ||
  fail "the font's licence is not installed"
echo "installed under DESTDIR$prefix: $(echo "$installed" | tr '\n' ' ')"
