#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test:
# unit tests, end-to-end tests, and the fuzz targets over their seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"
