#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test:
# each libFuzzer target for a short while (QV_FUZZ_SECONDS, default 5; the
# targets run side by side), then the unit and end-to-end tests, which also
# replay every fuzz seed corpus. Ends with the time each step took: wall
# clock, and the processor time of the programs it ran.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The processor time (user + system, in seconds) of every program this
# script has run so far, from the shell's `times` (run in this shell: a
# subshell would count only its own programs), into the variable cpu.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
cpu=0
read_cpu() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
    n = split($1 " " $2, f, " ")
    s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); s += p[1] * 60 + p[2] }
    printf "%.0f", s
  }' "$times_file")
}
summary=()
step() {
  local name=$1
  shift
  local t0=$SECONDS c0
  read_cpu
  c0=$cpu
  "$@"
  read_cpu
  summary+=("$(printf '%-8s %5d s wall %6d s processor' "$name" $((SECONDS - t0)) \
    $((cpu - c0)))")
}
build_dev() {
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j "$jobs"
}

step deps scripts/deps.sh
step fuzz scripts/fuzz-smoke.sh "${QV_FUZZ_SECONDS:-5}"
step build build_dev
step tests ctest --preset dev -j "$jobs"
printf '%s\n' "${summary[@]}"
