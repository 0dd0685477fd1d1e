#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, all at once, and prints how many inputs
# each one tried and whether it found anything.
#   fuzz/run.sh <fuzz build dir> <seconds per target>
# Each target starts from its seeds in fuzz/corpus/<name>/ and keeps what it learns in
# <build dir>/corpus/<name>/; an input that breaks a property is saved in <build dir>/findings/.
# Exits 1 when any target found something.
set -euo pipefail

build=$1
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus

shopt -s nullglob
targets=("$build"/*_fuzz)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build" >&2; exit 1; }

mkdir -p "$build/findings" "$build/logs"
pids=()
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$build/corpus/$name" "$seeds/$name"
  "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" \
    "$build/corpus/$name" "$seeds/$name" >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done

status=0
printf '%-14s %14s  %s\n' target executions result
for i in "${!targets[@]}"; do
  name=$(basename "${targets[$i]}" _fuzz)
  log=$build/logs/$name.log
  if wait "${pids[$i]}"; then
    result=clean
  else
    status=1
    artifact=$(grep -o "Test unit written to .*" "$log" | tail -n 1 | sed 's/Test unit written to //')
    result="FINDING: ${artifact:-see $log} (log: $log)"
  fi
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -n 1)
  printf '%-14s %14s  %s\n' "$name" "${executions:-?}" "$result"
done
exit $status
