#!/usr/bin/env bash
# Installs what is missing, builds the kit and runs it on the demo CD.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec scripts/run-demo.sh build/release
