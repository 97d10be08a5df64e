#!/usr/bin/env bash
# End to end, in a fresh machine root each:
# - the demo CD built by scripts/run-demo.sh: what setup prints must match
#   demo_expected.txt;
# - a CD whose install.dat holds no script: setup shows the no-installation
#   message, runs nothing and still releases all its memory;
# - a CD without install.dat: setup ends with status 1 and the database error.
#   run_demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d /tmp/qvdemoXXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

mkdir "$tmp/root1"
QV_ROOT=$tmp/root1 "$src/scripts/run-demo.sh" "$build" setup >"$tmp/out.txt" 2>&1 || {
    cat "$tmp/out.txt"
    fail "run-demo.sh"
}
grep -v -e '^Demo CD: ' -e '^Machine: ' -e '^run-demo: ' "$tmp/out.txt" >"$tmp/setup.txt"
diff -u "$src/tests/install/demo_expected.txt" "$tmp/setup.txt"

# A CD with an archive that holds no script.
mkdir -p "$tmp/root2" "$tmp/empty/README" "$tmp/cd2"
echo "not the script" >"$tmp/empty/README/NOTE.TXT"
"$build/tools/qvdat/qvdat" create "$tmp/cd2/install.dat" "$tmp/empty" >/dev/null
(cd "$tmp/cd2" && QV_ROOT=$tmp/root2 "$build/install/setup") >"$tmp/out2.txt" 2>&1 ||
    fail "setup without a script: status $?"
grep -qx '\*STRING ERROR!\*' "$tmp/out2.txt" || fail "no program name fallback"
grep -qx 'No installation information found in script file!' "$tmp/out2.txt" ||
    fail "no message about the missing install types"
grep -q 'End programs' "$tmp/out2.txt" && fail "end programs listed without install types"
grep -qx '0 bytes of total memory still allocated.' "$tmp/out2.txt" || fail "memory still held"

# A CD without install.dat.
mkdir -p "$tmp/root3" "$tmp/cd3"
status=0
(cd "$tmp/cd3" && QV_ROOT=$tmp/root3 "$build/install/setup") >"$tmp/out3.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "setup without install.dat: status $status"
grep -q 'Error initializing database.' "$tmp/out3.txt" || fail "no database error"
echo "ok"
