#!/usr/bin/env bash
# Installs the Debian packages that a fresh machine lacks for the named groups, one group for
# each make target that needs packages of its own:
#
#   tools/install-deps.sh run                  what building and playing need (make, make run)
#   tools/install-deps.sh run web serve        what make web-serve needs
#   tools/install-deps.sh run test web fuzz package package-arm64   what make test needs
#
# Each make target names the groups it needs (see the Makefile); the table below says which
# package belongs to which group, and why. As root it runs apt-get (adding the arm64
# architecture first when a group needs its packages); otherwise it prints the lines to run
# and fails. With no group it installs the group run.
set -euo pipefail

# group          package                why
read -r -d '' TABLE <<'EOF' || true
run              make                   runs the Makefile
run              g++                    the C++ compiler
run              cmake                  configures the build
run              ninja-build            runs the build
run              pkg-config             finds SDL's headers
run              libsdl2-dev            headers of SDL, which the window and the audio fallback load while running
run              libpulse-dev           headers of the PulseAudio client library, which the audio output loads while running
run              xfonts-terminus        the font the PC's glyphs are made from while building
run              zlib1g-dev             writes the icon's PNG files while building
run              libwayland-dev         headers of the Wayland client library, which the window loads while running on Wayland
test             libgtest-dev           GoogleTest, for the tests
test             libgmock-dev           GoogleMock, for the tests
test             googletest             GoogleTest's sources, built for the tests under node and aarch64
test             libvterm-dev           reads the terminal back in the end-to-end tests and benchmarks
test             xvfb                   the window's tests: an X server of their own
test             xdotool                the window's tests: real keys
test             x11-xkb-utils          the window's tests: a keyboard layout
test             libx11-dev             the window's tests and benchmarks talk to the X server
test             libxtst-dev            the window's benchmarks send keys through XTest
test             libxfixes-dev          the window's tests read the mouse pointer's picture
test             openbox                the window's tests: a window manager, for full screen and maximised
test             sway                   the window's tests on Wayland: a headless compositor of their own
test             grim                   the window's tests on Wayland: read the compositor's pixels
test             wtype                  the window's tests on Wayland: a virtual keyboard
test             libegl1                the window's tests on Wayland: SDL's driver starts EGL for every window
test             libgl1                 the window's tests on Wayland: the OpenGL library SDL's EGL start loads
test             libegl-mesa0           the window's tests on Wayland: Mesa's EGL
test             libgl1-mesa-dri        the window's tests on Wayland: Mesa's drivers (llvmpipe) for EGL
test             python3-debian         reads the package's copyright file as Debian's tools do
test             desktop-file-utils     checks the menu entry
test             valgrind               the memory check of a whole game
test             qemu-user              runs the aarch64 builds' tests and program
test             chromium               the web page's tests in a headless browser
test             firefox-esr            the web page's tests in Firefox, driven over WebDriver BiDi
test             webkit2gtk-driver      the web page's tests in WebKit (Safari's engine): MiniBrowser and its WebDriver
test             iproute2               the web page's tests serve it to a network of their own (ip, in a network namespace)
test             pulseaudio             a sound server the tests start, to play the tones into
test             pulseaudio-utils       records the PulseAudio server's sink in the tests
test             pipewire               a sound server the tests start, to play the tones into
test             pipewire-pulse         PipeWire's PulseAudio protocol, which the audio output speaks
test             wireplumber            PipeWire's session manager
test             dbus-daemon            the session bus that PipeWire's services want
web              emscripten             builds the web page
web              nodejs                 emscripten's tools run on node, and so do the page's unit tests
serve            qrencode               optional for make web-serve: a QR code of each address, for a tablet's camera
fuzz             clang                  builds the fuzz targets with libFuzzer
fuzz             libclang-rt-14-dev     libFuzzer and the sanitizers' runtimes for clang
package          dpkg-dev               dpkg-shlibdeps: the Debian package's dependencies
package-arm64    g++-aarch64-linux-gnu  the aarch64 cross compiler
package-arm64    libsdl2-dev:arm64      SDL's headers for arm64
package-arm64    libpulse-dev:arm64     the PulseAudio client's headers for arm64
package-arm64    libwayland-dev:arm64   the Wayland client's headers for arm64
package-arm64    zlib1g-dev:arm64       the icon's PNG files, written by the aarch64 build's icon tool
package-arm64    qemu-user              runs the aarch64 build's icon tool while building
bench            bsdgames               arithmetic: the plain terminal game the start-up is compared with
EOF

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(run)

known_groups=$(awk '{ print $1 }' <<<"$TABLE" | sort -u)
packages=()
for group in "${groups[@]}"; do
  if ! grep -qx -- "$group" <<<"$known_groups"; then
    echo "install-deps.sh: no group '$group'; the groups are:" $known_groups >&2
    exit 2
  fi
  while read -r _ package _; do
    packages+=("$package")
  done < <(awk -v group="$group" '$1 == group' <<<"$TABLE")
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]-} " in *" $package "*) ;; *) missing+=("$package") ;; esac
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Packages of another architecture (name:arch) come through Debian's multiarch.
foreign=()
for package in "${missing[@]}"; do
  [[ "$package" == *:* ]] || continue
  architecture=${package##*:}
  if [ "$architecture" != "$(dpkg --print-architecture)" ] &&
    ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
    case " ${foreign[*]-} " in *" $architecture "*) ;; *) foreign+=("$architecture") ;; esac
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "numerandia: missing packages; please run:" >&2
  for architecture in "${foreign[@]}"; do
    echo "  sudo dpkg --add-architecture $architecture" >&2
  done
  [ ${#foreign[@]} -gt 0 ] && echo "  sudo apt-get update" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
for architecture in "${foreign[@]}"; do
  dpkg --add-architecture "$architecture"
done
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
