#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test:
# each libFuzzer target for a short while (QV_FUZZ_SECONDS, default 5), then
# the unit and end-to-end tests, which also replay every fuzz seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
scripts/fuzz-smoke.sh "${QV_FUZZ_SECONDS:-5}"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
