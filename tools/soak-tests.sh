#!/usr/bin/env bash
# Runs the test suites of the given build directories again and again on two cores that two
# spinning processes keep busy, and prints how often each test failed.
#
#   tools/soak-tests.sh [-r ROUNDS] [-c CORES] BUILD_DIR...
#
# ROUNDS defaults to 10; CORES (a taskset list) to 0,1, and the spinners take one core of it
# each. Each suite runs with as many tests at once as there are cores. The environment of
# this script reaches the tests: the sanitizer options, for instance. The log of every round
# that failed stays in soak-logs/ in its build directory. Exit status 0 when nothing failed.
set -euo pipefail

rounds=10
cores=0,1
usage() {
  echo "usage: $0 [-r ROUNDS] [-c CORES] BUILD_DIR..." >&2
  exit 2
}
while getopts "r:c:" option; do
  case $option in
    r) rounds=$OPTARG ;;
    c) cores=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ $# -gt 0 ]] || usage
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "$0: ROUNDS must be a positive number" >&2; exit 2; }
for build in "$@"; do
  [[ -f $build/CTestTestfile.cmake ]] || { echo "$0: no tests built in $build" >&2; exit 2; }
done

# The cores one by one ("0-2,5" gives 0 1 2 5), for one spinner on each of the first two.
core_list=()
IFS=, read -ra ranges <<<"$cores"
for range in "${ranges[@]}"; do
  if [[ $range =~ ^([0-9]+)-([0-9]+)$ ]]; then
    for ((core = BASH_REMATCH[1]; core <= BASH_REMATCH[2]; core++)); do core_list+=("$core"); done
  elif [[ $range =~ ^[0-9]+$ ]]; then
    core_list+=("$range")
  else
    echo "$0: CORES must be a list such as 0,1 or 0-1" >&2
    exit 2
  fi
done
jobs=${#core_list[@]}

# Everything this script starts is ended by the ids it recorded, on every way out: the
# spinners by their pids, a suite that runs by its session (ctest and the tests under it).
spinners=()
suite=
stop_everything() {
  if [[ -n $suite ]]; then
    kill -TERM -- "-$suite" 2>/dev/null || true
    wait "$suite" 2>/dev/null || true
  fi
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_everything EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for spinner in 0 1; do
  core=${core_list[spinner % jobs]}
  taskset -c "$core" sh -c 'while :; do :; done' &
  spinners+=("$!")
done
echo "== soak: $rounds rounds of $* on cores $cores, $jobs tests at once," \
  "beside spinners ${spinners[*]} =="

declare -A failures=()
failed_rounds=0
started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  for build in "$@"; do
    logs=$build/soak-logs
    mkdir -p "$logs"
    log=$logs/round-$round.log
    round_started=$SECONDS
    # In a session of its own, whose id is ctest's pid, and waited for in the background, so
    # that a signal to this script is handled at once.
    (cd "$build" && exec setsid taskset -c "$cores" ctest --output-on-failure -j "$jobs") \
      </dev/null >"$log" 2>&1 &
    suite=$!
    passed=true
    wait "$suite" || passed=false
    suite=
    if $passed; then
      echo "round $round/$rounds, $build: passed in $((SECONDS - round_started)) s"
      rm -f "$log"
      continue
    fi
    failed_rounds=$((failed_rounds + 1))
    # ctest ends with "The following tests FAILED:" and one "  <n> - <name> (<why>)" a line.
    failed=$(awk '/^The following tests FAILED:/ { listing = 1; next }
                  listing && /^[[:space:]]+[0-9]+ - / {
                    sub(/^[[:space:]]+[0-9]+ - /, ""); print }' "$log")
    [[ -n $failed ]] || failed="(ctest itself failed)"
    echo "round $round/$rounds, $build: FAILED in $((SECONDS - round_started)) s, log in $log"
    while IFS= read -r test; do
      echo "    $test"
      name="$build: ${test% (*}"
      failures[$name]=$((${failures[$name]:-0} + 1))
    done <<<"$failed"
  done
done

echo "== soak: $rounds rounds in $((SECONDS - started)) s, $failed_rounds suite runs failed =="
if [[ ${#failures[@]} -eq 0 ]]; then
  echo "no test failed"
  exit 0
fi
echo "failures per test (of $rounds runs):"
for name in "${!failures[@]}"; do
  printf '%4d  %s\n' "${failures[$name]}" "$name"
done | sort -rn
exit 1
