#!/usr/bin/env bash
# End to end, in a fresh machine root each:
# - the demo CD built by scripts/run-demo.sh: what setup prints must match
#   demo_expected.txt (sizes, which follow the build, as <N> and <M>); every
#   file list's s= line is the bytes of the CD files it copies;
# - setup /S installs the demo's Full type from another folder, file for
#   file; the installed game shows its levels headless (and says so when
#   they are missing); the registered uninstaller leaves the machine as it
#   was;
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
grep -v -e '^Demo CD: ' -e '^Machine: ' -e '^run-demo: ' "$tmp/out.txt" |
    sed -E -e 's/ +[0-9]+ bytes/ <N> bytes/' -e 's/\([0-9]+\.[0-9] MB\)/(<M> MB)/' \
        -e 's/" [0-9]+ WIN$/" <N> WIN/' >"$tmp/setup.txt"
diff -u "$src/tests/install/demo_expected.txt" "$tmp/setup.txt"
# The CD starts its own launcher when a desktop mounts it.
[ -x "$build/demo-cd/autorun.sh" ] || fail "the demo CD has no autorun.sh at its root"
if [ -f "$build/autoplay/autorun" ]; then
    [ -x "$build/demo-cd/AUTORUN" ] || fail "the demo CD has no launcher AUTORUN"
fi

cd_dir=$build/demo-cd
qvdat=$build/tools/qvdat/qvdat
for list in TYPWIN.LST FULLWIN.LST MINWIN.LST; do
    "$qvdat" cat "$cd_dir/install.dat" "$list" >"$tmp/$list"
    total=0
    while IFS= read -r line; do
        case $line in f=*)
            file=${line#f=}
            total=$((total + $(stat -c %s "$cd_dir/${file//\\//}"))) ;;
        esac
    done <"$tmp/$list"
    grep -qx "s=$total" "$tmp/$list" || fail "$list: s= is not $total"
done

# setup /S from another folder, then the game, then Uninstall.
root=$tmp/root4
mkdir -p "$root" "$tmp/elsewhere"
export QV_ROOT=$root QV_VIDEO=headless
status=0
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /TYPE=none) >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "setup /S /TYPE=none: status $status"
snapshot() {
    (cd "$root" && find . -printf '%y %p %l\n' | sort &&
        find . -type f ! -name registry.lock -exec md5sum {} + | sort -k2)
}
snapshot >"$tmp/before.txt"
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /TYPE=Full) >"$tmp/s.txt" 2>&1 ||
    { cat "$tmp/s.txt"; fail "setup /S"; }
game=$root/drive_c/QUORVALE
while IFS= read -r line; do
    case $line in f=*)
        file=${line#f=}
        file=${file//\\//}
        cmp "$cd_dir/$file" "$game/$file" || fail "$file differs" ;;
    esac
done <"$tmp/FULLWIN.LST"
[ -d "$game/DATA/SAVES" ] && [ ! -s "$game/DATA/SAVES/SLOT1.SAV" ] || fail "no empty save slot"

printf 'wait 3\nshot %s\nkey Esc\n' "$tmp/game.png" >"$tmp/play.txt"
(cd "$tmp/elsewhere" && QV_SCRIPT=$tmp/play.txt "$game/QVDEMO.EXE") || fail "the game: status $?"
[ -s "$tmp/game.png" ] || fail "no screenshot of the game"
mkdir "$tmp/levels"
mv "$game/DATA/LEVELS/"*.MAP "$tmp/levels/"
status=0
(cd "$game" && QV_SCRIPT=$tmp/play.txt ./QVDEMO.EXE) 2>"$tmp/game.err" || status=$?
[ "$status" = 1 ] || fail "the game without levels: status $status"
grep -q 'no levels in C:\\QUORVALE\\DATA\\LEVELS' "$tmp/game.err" || fail "no word of the missing levels"
mv "$tmp/levels/"*.MAP "$game/DATA/LEVELS/"

uninstall=$(sed -n 's/^"UninstallString"="\(.*\)"\r\{0,1\}$/\1/p' "$root/registry.reg" | sed 's/\\\\/\\/g')
[ "$uninstall" = 'C:\WINDOWS\qvuninst.exe -fC:\QUORVALE\uninst.log' ] || fail "uninstall command: $uninstall"
printf 'answer yes\nanswer ok\n' >"$tmp/uninst.txt"
QV_SCRIPT=$tmp/uninst.txt "$root/drive_c/WINDOWS/qvuninst.exe" '-fC:\QUORVALE\uninst.log' >/dev/null 2>&1 ||
    fail "the uninstaller: status $?"
snapshot >"$tmp/after.txt"
diff -u "$tmp/before.txt" "$tmp/after.txt" || fail "the machine is not as it was"
unset QV_ROOT QV_VIDEO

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
