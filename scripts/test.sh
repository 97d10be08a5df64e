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
# script has run so far, read from the shell's `times`.
cpu_so_far() {
  times | awk 'NR == 2 {
    n = split($1 " " $2, f, " ")
    s = 0
    for (i = 1; i <= n; i++) { split(f[i], p, "m"); s += p[1] * 60 + p[2] }
    printf "%.0f", s
  }'
}
summary=()
step() {
  local name=$1
  shift
  local t0=$SECONDS c0
  c0=$(cpu_so_far)
  "$@"
  summary+=("$(printf '%-8s %5d s wall %6d s processor' "$name" $((SECONDS - t0)) \
    $(($(cpu_so_far) - c0)))")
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
