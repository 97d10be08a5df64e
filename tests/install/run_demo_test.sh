#!/usr/bin/env bash
# End to end: builds the demo CD with scripts/run-demo.sh in a fresh machine
# root and compares what setup prints with demo_expected.txt.
#   run_demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
root=$(mktemp -d /tmp/qvdemoXXXXXX)
trap 'rm -rf "$root"' EXIT
QV_ROOT=$root "$src/scripts/run-demo.sh" "$build" >"$root/out.txt" 2>&1 || {
    cat "$root/out.txt"
    exit 1
}
grep -v -e '^Demo CD: ' -e '^Machine: ' -e '^run-demo: ' "$root/out.txt" >"$root/setup.txt"
diff -u "$src/tests/install/demo_expected.txt" "$root/setup.txt"
