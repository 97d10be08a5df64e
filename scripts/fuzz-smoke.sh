#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset's build for a while each.
#
#   scripts/fuzz-smoke.sh [SECONDS] [BUILD_DIR]
#
# SECONDS per target (default 60); BUILD_DIR defaults to build/fuzz, which is
# configured with the fuzz preset and its fuzz targets (qv_fuzzers) built
# first. Each target starts from a scratch copy of its seed corpus
# (fuzz/<folder>/corpus), so the sources stay untouched. The targets run
# side by side, one per processor (QV_FUZZ_JOBS overrides the number).
# Inputs that crash, leak, time out or run out of memory are kept in
# BUILD_DIR/fuzz-artifacts. Exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
build=${2:-build/fuzz}
jobs=${QV_FUZZ_JOBS:-$(nproc)}

if [ ! -f "$build/build.ninja" ]; then
  if [ "$build" = build/fuzz ]; then
    cmake --preset fuzz >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_TESTS=OFF >/dev/null
  fi
fi
cmake --build "$build" -j "$(nproc)" --target qv_fuzzers

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One target: its log in $work/TARGET.log, its status in $work/TARGET.status.
run_target() {
  local dir=$1 bin=$2
  local target corpus
  target=$(basename "$bin")
  corpus="$work/$target"
  mkdir -p "$corpus"
  if [ -d "$dir/corpus" ]; then cp -r "$dir/corpus/." "$corpus/"; fi
  local status=0
  "$bin" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}

targets=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  # The targets this folder builds: the executables in its build folder.
  while IFS= read -r bin; do
    targets+=("$dir $bin")
  done < <(find "$build/fuzz/$name" -maxdepth 1 -type f -perm -u+x 2>/dev/null | sort)
done

echo "fuzz: ${#targets[@]} targets, $secs s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target $t &
  running=$((running + 1))
done
wait || true

passed=0
failed=0
failures=()
for t in "${targets[@]}"; do
  target=$(basename "${t#* }")
  if [ "$(cat "$work/$target.status" 2>/dev/null || echo 1)" = 0 ]; then
    passed=$((passed + 1))
    echo "== $target"
    grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units' "$work/$target.log" | tail -n 2 || true
  else
    failed=$((failed + 1))
    failures+=("$target")
    echo "== $target FAILED"
    tail -n 40 "$work/$target.log"
  fi
done

if ((failed)); then
  echo "failing targets: ${failures[*]} (inputs in $artifacts)"
fi
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
