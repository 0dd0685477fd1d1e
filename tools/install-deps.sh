#!/usr/bin/env bash
# Installs the Debian packages that building and testing need and a fresh machine lacks;
# with --bench, also those the benchmarks compare the program with.
# As root it runs apt-get; otherwise it prints the one line to run and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config make
  libsdl2-dev           # the audio device and the window
  libpulse-dev          # the audio output straight to a PulseAudio or PipeWire server
  xfonts-terminus       # the font the PC's glyphs are made from while building
  zlib1g-dev            # the icon's PNG files
  libwayland-dev        # the window on Wayland: the client library's headers
  xvfb xdotool x11-xkb-utils   # the window's tests: an X server, real keys, a keyboard layout
  libx11-dev libxtst-dev libxfixes-dev  # the window's tests and benchmarks talk to it (and
                                        # read the pointer's picture)
  openbox               # a window manager for the window's full screen and maximised tests
  sway grim wtype       # the window's tests on Wayland: a headless compositor, its pixels,
                        # a virtual keyboard
  libegl1 libgl1 libegl-mesa0 libgl1-mesa-dri  # SDL's Wayland driver starts EGL for a window
  python3-debian        # reads the package's copyright file as Debian's tools do
  desktop-file-utils    # checks the menu entry
  libgtest-dev libgmock-dev
  libvterm-dev          # reads the terminal back in end-to-end tests
  clang libclang-rt-14-dev   # fuzz targets
  valgrind              # the memory check of a whole game
  dpkg-dev              # dpkg-shlibdeps: the Debian package's dependencies
  emscripten googletest # the web page; GoogleTest's sources for its tests under node and aarch64
  nodejs chromium       # the web page's tests: node runs them, headless Chromium shows it
  python3               # make web-serve
  g++-aarch64-linux-gnu qemu-user   # the aarch64 build, run under qemu-user
  # Sound servers the tests start, each in a folder of its own, to play the tones into
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon
)
if [ "${1:-}" = --bench ]; then
  packages+=(bsdgames)  # arithmetic: the plain terminal game the start-up is compared with
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "numerandia: missing packages; please run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
