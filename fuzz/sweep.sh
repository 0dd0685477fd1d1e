#!/usr/bin/env bash
# The printed form of every one of the 2^32 float patterns, in each of the builds named: the
# sweep (fuzz/format_number_sweep.cpp) checks the format_number fuzz target's properties on
# every pattern and sums up the texts in one digest per part; the builds must agree part by
# part. A build for another CPU runs its sweep under its emulator.
#   fuzz/sweep.sh <processes at once> <build dir>...
# Each build's part lines go to <build dir>/sweep/. Exits 1 when a property broke or the
# digests differ.
set -euo pipefail

jobs=$1
shift
[ $# -gt 0 ] || { echo "usage: fuzz/sweep.sh <processes at once> <build dir>..." >&2; exit 2; }
# Parts, not processes, fix the digests: the same number in every build keeps them comparable,
# and a part of 2^26 patterns takes about half a minute here, a quarter of an hour under qemu.
parts=64

status=0
for build in "$@"; do
  runner=$build/format_number_sweep.sh
  [ -x "$runner" ] || { echo "no $runner: build $build first" >&2; exit 2; }
  mkdir -p "$build/sweep"
  rm -f "$build/sweep"/part-*
  echo "== $build: $parts parts, $jobs at once"
  start=$SECONDS
  if ! seq 0 $((parts - 1)) |
    xargs -P "$jobs" -I{} sh -c "\"$runner\" {} $parts >\"$build/sweep/part-{}\""; then
    echo "$build: the sweep broke a property, see above" >&2
    status=1
  fi
  echo "   $((SECONDS - start)) s"
done
[ $status -eq 0 ] || exit $status

# One line per part, in pattern order: "<first> <last> <digest>".
digests() {
  for part in $(seq 0 $((parts - 1))); do
    sed -n 's/^format_number: patterns \([0-9a-f]*\) to \([0-9a-f]*\) .*digest \([0-9a-f]*\)$/\1 \2 \3/p' \
      "$1/sweep/part-$part"
  done
}
reference=$1
digests "$reference" >"$reference/sweep/digests"
[ "$(wc -l <"$reference/sweep/digests")" -eq $parts ] || { echo "$reference: parts missing" >&2; exit 1; }
for build in "${@:2}"; do
  digests "$build" >"$build/sweep/digests"
  if ! diff "$reference/sweep/digests" "$build/sweep/digests" >"$build/sweep/difference"; then
    echo "$build prints otherwise than $reference in these parts (<: $reference, >: $build):"
    cat "$build/sweep/difference"
    status=1
  fi
done
[ $status -eq 0 ] || exit $status
echo "every float prints alike in $*: digest of the digests" \
  "$(sha256sum <"$reference/sweep/digests" | cut -c1-16)"
