#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset's build for a while each.
#
#   scripts/fuzz-smoke.sh [SECONDS] [BUILD_DIR]
#
# SECONDS per target (default 60); BUILD_DIR defaults to build/fuzz, which is
# configured with the fuzz preset and built first. Each target starts from a
# scratch copy of its seed corpus (fuzz/<folder>/corpus), so the sources stay
# untouched. Inputs that crash, leak, time out or run out of memory are kept
# in BUILD_DIR/fuzz-artifacts. Exits non-zero when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
build=${2:-build/fuzz}
jobs=$(nproc)

if [ ! -f "$build/build.ninja" ]; then
  if [ "$build" = build/fuzz ]; then
    cmake --preset fuzz >/dev/null
  else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_TESTS=OFF >/dev/null
  fi
fi
cmake --build "$build" -j "$jobs"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
failures=()
for dir in fuzz/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  # The targets this folder builds: the executables in its build folder.
  while IFS= read -r bin; do
    target=$(basename "$bin")
    corpus="$work/$target"
    mkdir -p "$corpus"
    if [ -d "$dir/corpus" ]; then cp -r "$dir/corpus/." "$corpus/"; fi
    echo "== $target ($secs s)"
    if "$bin" -max_total_time="$secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1; then
      passed=$((passed + 1))
      grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units' "$work/$target.log" | tail -n 2 || true
    else
      failed=$((failed + 1))
      failures+=("$target")
      tail -n 40 "$work/$target.log"
    fi
  done < <(find "$build/fuzz/$name" -maxdepth 1 -type f -perm -u+x 2>/dev/null | sort)
done

if ((failed)); then
  echo "failing targets: ${failures[*]} (inputs in $artifacts)"
fi
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
