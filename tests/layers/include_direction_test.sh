#!/usr/bin/env bash
# Includes run app -> quiz -> console <- platform <- app: the game sees only the console, the
# console sees nothing above it, and each face or device of the machine sees only the console,
# what the machine's faces share (platform/*.h) and the libraries it is built on. Prints every
# include against that direction and fails if there is one.
set -euo pipefail
root=${1:?usage: include_direction_test.sh <source root>}
cd "$root"

# What the files of each folder may include, besides their own folder.
allowed_for() {
  case $1 in
    console) echo "console" ;;
    quiz) echo "console" ;;
    platform) echo "console" ;;
    platform/pixels) echo "console platform" ;;
    platform/sdl) echo "console platform" ;;
    platform/terminal) echo "console platform" ;;
    platform/audio) echo "console platform platform/sdl" ;;
    platform/window) echo "console platform platform/pixels platform/sdl" ;;
    platform/web) echo "console platform platform/pixels" ;;
    *) echo "" ;;
  esac
}

# The folder an included path belongs to: platform/x.h is the machine's shared part.
folder_of() {
  local path=$1
  case $path in
    platform/*/*) path=${path#platform/}; echo "platform/${path%%/*}" ;;
    */*) echo "${path%%/*}" ;;
    *) echo "" ;;
  esac
}

wrong=0
while IFS= read -r file; do
  own=$(folder_of "$file")
  allowed=" $own $(allowed_for "$own") "
  while IFS= read -r included; do
    target=$(folder_of "$included")
    [ -n "$target" ] || continue
    case $target in console|quiz|app|platform|platform/*) ;; *) continue ;; esac
    if [[ $allowed != *" $target "* ]]; then
      echo "$file includes \"$included\": $own may not see $target"
      wrong=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find console quiz platform -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
exit $wrong
