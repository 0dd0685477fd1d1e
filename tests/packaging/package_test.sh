#!/usr/bin/env bash
# The Debian package, in three steps that CTest runs in order:
#   package_test.sh build    <build dir> <package dir> <version>   cpack into <package dir>
#   package_test.sh contents <build dir> <package dir> <version>   control fields and files
#   package_test.sh install  <build dir> <package dir> <version>   dpkg -i and -r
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

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
need() { for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done; }

need dpkg dpkg-deb
architecture=${NUMERANDIA_PACKAGE_ARCHITECTURE:-$(dpkg --print-architecture)}
native=$([ "$architecture" = "$(dpkg --print-architecture)" ] && echo true || echo false)
read -r -a emulator <<<"${NUMERANDIA_PACKAGE_EMULATOR:-}"
deb=$package_dir/numerandia_${version}_${architecture}.deb

# The files the package must hold, as dpkg-deb --contents names them.
expected_files=$(printf '%s\n' \
  ./usr/bin/numerandia \
  ./usr/share/applications/numerandia.desktop \
  ./usr/share/doc/numerandia/README.md \
  ./usr/share/doc/numerandia/terminus-font.copyright \
  ./usr/share/icons/hicolor/128x128/apps/numerandia.png \
  ./usr/share/icons/hicolor/256x256/apps/numerandia.png \
  ./usr/share/icons/hicolor/64x64/apps/numerandia.png \
  ./usr/share/man/it/man6/numerandia.6.gz \
  ./usr/share/man/man6/numerandia.6.gz)

build_package() {
  need cpack dpkg-shlibdeps
  if [ ! -x "$build/numerandia" ]; then
    $native || skip "$build/numerandia is not built (make build-aarch64 builds it)"
    fail "$build/numerandia is not built"
  fi
  rm -rf "$package_dir"
  mkdir -p "$package_dir"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$package_dir" >"$package_dir/cpack.log" 2>&1 ||
    { cat "$package_dir/cpack.log" >&2; fail "cpack failed"; }
  [ -f "$deb" ] || fail "cpack made no $deb"
  echo "built $deb"
}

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

check_contents() {
  [ -f "$deb" ] || fail "no package at $deb"
  [ "$(field Package)" = numerandia ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
  [ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
  [ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
  [[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] ||
    fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
  [ -n "$(field Description)" ] || fail "no Description"

  local depends names
  depends=$(field Depends)
  names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
  for library in libsdl2-2.0-0 libpulse0 libc6; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: '$depends'"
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
  echo "Depends: $depends"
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
  [ -f "$deb" ] || fail "no package at $deb"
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
  install) install_package ;;
  *) fail "unknown step '$step'" ;;
esac
