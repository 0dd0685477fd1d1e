#!/usr/bin/env bash
# Builds the program and the benchmarks in a build directory (build/ unless one is named),
# runs every benchmark against the built program and gathers the figures they print into one
# table, printed and written to <build>/bench-table.md. Each benchmark's own log goes to
# <build>/bench-logs/.
#
#   bench/run.sh [BUILD_DIR]
#
# The figures that name PulseAudio or PipeWire come from servers the benchmarks start, each in
# a folder of its own, and those that name no sound device from a runtime folder with none;
# elsewhere the program's tones go to SDL's dummy audio driver, so no sound device is needed
# (set SDL_AUDIODRIVER to use another).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
logs=$build/bench-logs
table=$build/bench-table.md

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ "$SDL_AUDIODRIVER" = disk ]; then
  export SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-$build/bench-audio.raw}
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" --target numerandia_benchmarks >/dev/null || exit 1
mkdir -p "$logs"

# The figures of the issues first, in the order of the table; then any other benchmark.
first=(terminal_traffic cpu_idle sound_latency startup tone_timing)
programs=()
for name in "${first[@]}"; do
  [ -x "$build/bench/bench_$name" ] && programs+=("$build/bench/bench_$name")
done
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  case " ${programs[*]} " in *" $program "*) continue ;; esac
  programs+=("$program")
done

# Other work on the machine shows in the figures; the table says how busy it was.
load_before=$(cut -d ' ' -f 1 /proc/loadavg)
rows=()
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "== $name" >&2
  output=$("$program" 2>"$logs/$name.log")
  status=$?
  [ $status -eq 0 ] || { failed=1; echo "   failed (status $status), see $logs/$name.log" >&2; }
  # A benchmark prints its figures as table rows; one that prints plain lines has each line
  # shown as a figure of its own.
  if grep -q '^|' <<<"$output"; then
    while IFS= read -r line; do rows+=("$line"); done < <(grep '^|' <<<"$output")
  else
    while IFS= read -r line; do
      [ -n "${line// /}" ] && rows+=("| ${name#bench_} | $(tr -s ' ' <<<"${line//|//}") | - |")
    done <<<"$output"
  fi
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "| what | figure | goal |"
  echo "| --- | --- | --- |"
  printf '%s\n' "${rows[@]}"
  echo
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) x ${cpu:-unknown CPU}," \
    "Linux $(uname -r), RelWithDebInfo build; the program in an 80 x 25 pseudo-terminal," \
    "its tones into the servers named (PulseAudio, PipeWire with its PulseAudio service, each" \
    "with a null sink) or, where none is named, SDL's \"$SDL_AUDIODRIVER\" audio driver;" \
    "load average $load_before before the run, $(cut -d ' ' -f 1 /proc/loadavg) after it."
} >"$table"
cat "$table"
exit $failed
