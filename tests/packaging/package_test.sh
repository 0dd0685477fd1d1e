#!/usr/bin/env bash
# The Debian package, in steps that CTest runs in order:
#   package_test.sh build      <build dir> <package dir> <version> <source dir>   cpack
#   package_test.sh contents   ...   control fields, files, copyright file, menu entry
#   package_test.sh maintainer ...   the Maintainer field from DEBFULLNAME and DEBEMAIL
#   package_test.sh install    ...   dpkg -i and -r
# The install step unpacks into a throwaway root whose package database is a copy of this
# machine's, so the dependency check is real while the machine stays untouched; only as root
# in CI (CI=true) does it also install and remove the package on the machine itself.
#
# A build for another CPU is checked the same way with its Debian architecture in
# NUMERANDIA_PACKAGE_ARCHITECTURE and the emulator that runs its program in
# NUMERANDIA_PACKAGE_EMULATOR (its dependencies come from this machine's multiarch packages);
# it is never installed on the machine itself, whose own build's package has the same name.
set -euo pipefail

step=$1
build=$2
package_dir=$3
version=$4
source_dir=$5

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
need() { for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done; }

need dpkg dpkg-deb
architecture=${NUMERANDIA_PACKAGE_ARCHITECTURE:-$(dpkg --print-architecture)}
native=$([ "$architecture" = "$(dpkg --print-architecture)" ] && echo true || echo false)
read -r -a emulator <<<"${NUMERANDIA_PACKAGE_EMULATOR:-}"
deb=$package_dir/numerandia_${version}_${architecture}.deb

# The project's own maintainer, whatever the machine that builds it.
project_maintainer='Numerandia maintainers <maintainers@numerandia.org>'

# The files the package must hold, as dpkg-deb --contents names them.
expected_files=$( (
  printf '%s\n' ./usr/bin/numerandia ./usr/share/applications/numerandia.desktop \
    ./usr/share/doc/numerandia/README.md ./usr/share/doc/numerandia/copyright \
    ./usr/share/icons/hicolor/scalable/apps/numerandia.svg \
    ./usr/share/man/it/man6/numerandia.6.gz ./usr/share/man/man6/numerandia.6.gz
  for size in 16 24 32 48 64 128 256; do
    echo "./usr/share/icons/hicolor/${size}x${size}/apps/numerandia.png"
  done
) | LC_ALL=C sort)

# cpack of the build into the folder $1, with the environment after it ("NAME=value").
make_package() {
  local into=$1
  shift
  rm -rf "$into"
  mkdir -p "$into"
  env -u DEBFULLNAME -u DEBEMAIL "$@" \
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$into" >"$into/cpack.log" 2>&1 ||
    { cat "$into/cpack.log" >&2; fail "cpack failed"; }
}

build_package() {
  need cpack dpkg-shlibdeps
  if [ ! -x "$build/numerandia" ]; then
    $native || skip "$build/numerandia is not built (make build-aarch64 builds it)"
    fail "$build/numerandia is not built"
  fi
  make_package "$package_dir"
  [ -f "$deb" ] || fail "cpack made no $deb"
  echo "built $deb"
}

# A file of the package, read out of it.
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }

field() { dpkg-deb --field "$deb" "$1"; }

# The ELF machine number of the program read on standard input (bytes 18 and 19, little-endian),
# and the one each Debian architecture's programs carry.
elf_machine() { od -An -tu2 -j18 -N2 | tr -d ' '; }
elf_machine_of() {
  case $1 in
    amd64) echo 62 ;;
    arm64) echo 183 ;;
    *) fail "no ELF machine known for $1" ;;
  esac
}

# The package's build step makes the package or, where the machine cannot build it, skips;
# the steps after it find no package only then (after a failed build they do not run at all).
need_package() {
  [ -f "$deb" ] || skip "no package at $deb: its build was skipped"
}

check_contents() {
  need_package
  [ "$(field Package)" = numerandia ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
  [ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
  [ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
  [ "$(field Maintainer)" = "$project_maintainer" ] ||
    fail "Maintainer is '$(field Maintainer)', not the project's own"
  [ -n "$(field Description)" ] || fail "no Description"

  local depends names
  depends=$(field Depends)
  names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
  for library in libsdl2-2.0-0 libpulse0 libwayland-client0 libc6; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: '$depends'"
  done
  # What SDL's Wayland driver needs for every window: EGL and a Mesa driver.
  local recommends
  recommends=$(field Recommends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
  for library in libegl1 libegl-mesa0 libgl1-mesa-dri; do
    grep -qxF "$library" <<<"$recommends" || fail "Recommends lacks $library"
  done

  local listing files
  listing=$(dpkg-deb --contents "$deb")
  files=$(echo "$listing" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
  [ "$files" = "$expected_files" ] ||
    fail "package files differ:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files"))"
  echo "$listing" | grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/numerandia$' ||
    fail "the program is not root-owned mode 0755"
  local unpacked machine
  unpacked=$(mktemp -d)
  dpkg-deb --extract "$deb" "$unpacked"
  machine=$(elf_machine <"$unpacked/usr/bin/numerandia")
  rm -rf "$unpacked"
  [ "$machine" = "$(elf_machine_of "$architecture")" ] ||
    fail "the program is built for ELF machine $machine, not for $architecture"
  if echo "$listing" | awk '$1 !~ /^d/' | grep -v '/usr/bin/' | grep -qv '^-rw-r--r-- root/root'; then
    fail "a data file is not root-owned mode 0644"
  fi
  check_copyright
  check_menu_entry
  echo "Depends: $depends"
}

# The copyright file in Debian's machine-readable format, read by python3-debian's strict
# parser: everything the program's under the licence of LICENSE, the glyphs the font's.
check_copyright() {
  /usr/bin/python3 -c 'import debian.copyright' 2>/dev/null ||
    skip "python3-debian is not installed (it reads the copyright file)"
  packaged ./usr/share/doc/numerandia/copyright >"$package_dir/copyright"
  /usr/bin/python3 - "$package_dir/copyright" "$source_dir/LICENSE" <<'PYTHON' ||
import sys
from debian.copyright import Copyright
with open(sys.argv[1]) as file:
    copyright = Copyright(file, strict=True)
with open(sys.argv[2]) as file:
    licence = file.read()
def fail(what):
    sys.exit("FAIL: the copyright file: " + what)
if copyright.header.upstream_name != "Numerandia":
    fail("Upstream-Name is not Numerandia")
program = copyright.find_files_paragraph("app/main.cpp")
if program is None or program.license.synopsis != "Expat":
    fail("the program is not under the Expat (MIT) licence")
glyphs = copyright.find_files_paragraph("generated/cp437_glyphs.cpp")
if glyphs is None or glyphs.license.synopsis != "OFL-1.1" or "Zhekov" not in glyphs.copyright:
    fail("the glyphs are not the Terminus Font's, under the SIL Open Font License 1.1")
texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
words = lambda text: " ".join(text.split())
if words(licence[licence.index("Permission is hereby granted"):]) != words(texts.get("Expat", "")):
    fail("the Expat licence's text is not LICENSE's")
if "SIL OPEN FONT LICENSE Version 1.1" not in texts.get("OFL-1.1", ""):
    fail("the SIL Open Font License's text is missing")
PYTHON
    fail "the copyright file is not as it should be"
}

# The menu entry as the package has it: desktop-file-validate has nothing to say about it.
check_menu_entry() {
  need desktop-file-validate
  packaged ./usr/share/applications/numerandia.desktop >"$package_dir/numerandia.desktop"
  local said
  said=$(desktop-file-validate "$package_dir/numerandia.desktop" 2>&1) ||
    fail "desktop-file-validate refuses the menu entry: $said"
  [ -z "$said" ] || fail "desktop-file-validate has something to say: $said"
}

# DEBFULLNAME and DEBEMAIL stand for the project's maintainer as Debian's tools read them.
check_maintainer() {
  need cpack
  local other=$package_dir/maintainer case
  while IFS='|' read -r full_name email wanted; do
    case=()
    [ -n "$full_name" ] && case+=("DEBFULLNAME=$full_name")
    [ -n "$email" ] && case+=("DEBEMAIL=$email")
    make_package "$other" "${case[@]}"
    local maintainer
    maintainer=$(dpkg-deb --field "$other"/numerandia_*.deb Maintainer)
    [ "$maintainer" = "$wanted" ] ||
      fail "with ${case[*]} the Maintainer is '$maintainer', not '$wanted'"
  done <<'CASES'
Ada Rossi|ada@example.org|Ada Rossi <ada@example.org>
|Bea Neri <bea@example.org>|Bea Neri <bea@example.org>
Ada Rossi|Bea Neri <bea@example.org>|Ada Rossi <bea@example.org>
|ada@example.org|Numerandia maintainers <ada@example.org>
Ada Rossi||Ada Rossi <maintainers@numerandia.org>
CASES
  # A field that would break the control file is refused, not written.
  rm -rf "$other"
  mkdir -p "$other"
  if env DEBFULLNAME=$'Ada\nDepends: evil' cpack --config "$build/CPackConfig.cmake" -G DEB \
    -B "$other" >"$other/cpack.log" 2>&1; then
    fail "a maintainer's name with a line break was taken"
  fi
  rm -rf "$other"
  echo "Maintainer: $project_maintainer unless DEBFULLNAME and DEBEMAIL say otherwise"
}

# Whether this machine's dpkg leaves out manual pages or documentation (slim images do).
excluded_by_dpkg() {
  grep -hs '^path-exclude' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* |
    awk '{print $2}' | while read -r pattern; do
      # shellcheck disable=SC2053
      [[ $1 == $pattern ]] && return 0
    done
  return 1
}

check_installed_under() {
  local root=$1
  while read -r file; do
    local path=${file#.}
    if excluded_by_dpkg "$path"; then continue; fi
    [ -f "$root$path" ] || fail "dpkg did not install $path"
  done <<<"$expected_files"
  local first_line
  first_line=$("${emulator[@]}" "$root/usr/bin/numerandia" --version | head -n 1)
  [ "$first_line" = "numerandia $version" ] || fail "installed program says '$first_line'"
}

install_package() {
  need_package
  [ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root (run the tests as root to check the install)"
  [ ${#emulator[@]} -eq 0 ] || need "${emulator[0]}"

  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  local root=$scratch/root
  local admin=$root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
  cp /var/lib/dpkg/status "$admin/status"
  [ -f /var/lib/dpkg/arch ] && cp /var/lib/dpkg/arch "$admin/arch"
  : >"$admin/available"

  dpkg --root="$root" --admindir="$admin" --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -i into a throwaway root failed"; }
  check_installed_under "$root"
  dpkg --root="$root" --admindir="$admin" --log=/dev/null -r numerandia >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -r from the throwaway root failed"; }
  [ ! -e "$root/usr/bin/numerandia" ] || fail "dpkg -r left /usr/bin/numerandia behind"
  echo "installed and removed in a throwaway root"

  if ! $native; then
    echo "not installed on this machine (its own build's package has the same name)"
    return
  fi
  if [ "${CI:-}" != true ]; then
    echo "not installed on this machine (that happens only in CI, CI=true)"
    return
  fi
  if dpkg-query -W -f='${Status}' numerandia 2>/dev/null | grep -q 'install ok installed'; then
    echo "numerandia is installed on this machine already: left as it is"
    return
  fi
  trap 'dpkg --purge numerandia >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; }
  check_installed_under ""
  [ "$(command -v numerandia)" = /usr/bin/numerandia ] || fail "numerandia is not on the PATH"
  dpkg --purge numerandia >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge failed"; }
  [ ! -e /usr/bin/numerandia ] || fail "dpkg --purge left /usr/bin/numerandia behind"
  echo "installed on this machine and removed again"
}

case $step in
  build) build_package ;;
  contents) check_contents ;;
  maintainer) check_maintainer ;;
  install) install_package ;;
  *) fail "unknown step '$step'" ;;
esac
