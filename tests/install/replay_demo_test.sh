#!/usr/bin/env bash
# The demo installation recorded once in a real window (demo_install.vcr, made
# by scripts/record-demo-install.sh) replayed headless against a demo CD
# built now, in a fresh machine root: setup ends with status 0, every file of
# the Full type is in C:\GAMES\QV byte for byte, the uninstall log lists
# exactly those files as copied (with its folders, registry keys and
# shortcuts), and the screen dump taken on the finish panel is, pixel for
# pixel, the one the window showed (demo_install.png).
#   replay_demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
here=$src/tests/install
tmp=$(mktemp -d /tmp/qvreplayXXXXXX)
trap 'rm -rf "$tmp"' EXIT
rerecord="If the installer's screens or the demo CD changed on purpose, record the session
again in a window with one command, scripts/record-demo-install.sh $build
(it needs xvfb and xdotool), look at tests/install/demo_install.png and commit
it with tests/install/demo_install.vcr."
fail() {
    echo "FAIL: $*"
    echo "The recorded demo installation no longer replays to the same result."
    echo "$rerecord"
    exit 1
}

cd_dir=$tmp/cd
QV_DEMO_CD=$cd_dir "$src/scripts/run-demo.sh" "$build" cd >"$tmp/cd.txt" 2>&1 || {
    cat "$tmp/cd.txt"
    echo "FAIL: run-demo.sh could not make the demo CD"
    exit 1
}
root=$tmp/root
mkdir -p "$root" "$tmp/xdg"
unset QV_SCRIPT QV_RECORD QV_WINDOWED DEBUGACTIVE
export QV_ROOT=$root XDG_DATA_HOME=$tmp/xdg QV_VIDEO=headless QV_TRANSCRIPT=$tmp/transcript.txt
status=0
(cd "$cd_dir" && QV_PLAYBACK=$here/demo_install.vcr timeout 600 ./INSTALL) >"$tmp/setup.txt" 2>&1 ||
    status=$?
if [ "$status" != 0 ]; then
    cat "$tmp/setup.txt" "$tmp/transcript.txt" 2>/dev/null
    fail "setup replaying demo_install.vcr ended with status $status"
fi

# Every file of the Full type, byte for byte, and the log naming each.
game=$root/drive_c/GAMES/QV
log=$game/uninst.log
[ -s "$log" ] || fail "no uninstall log in C:\\GAMES\\QV"
"$build/tools/qvdat/qvdat" cat "$cd_dir/install.dat" FULLWIN.LST | tr -d '\r' >"$tmp/full.lst"
: >"$tmp/expected.txt"
while IFS= read -r line; do
    case $line in f=*)
        file=${line#f=}
        cmp -s "$cd_dir/${file//\\//}" "$game/${file//\\//}" || fail "C:\\GAMES\\QV\\$file is not the CD's"
        echo "Copied C:\\GAMES\\QV\\$file" >>"$tmp/expected.txt" ;;
    esac
done <"$tmp/full.lst"
[ -s "$tmp/expected.txt" ] || fail "FULLWIN.LST names no files"
tr -d '\r' <"$log" | grep '^Copied ' | grep -v -i 'qvuninst' | sort >"$tmp/copied.txt"
sort -o "$tmp/expected.txt" "$tmp/expected.txt"
diff -u "$tmp/expected.txt" "$tmp/copied.txt" >"$tmp/log.diff" || {
    cat "$tmp/log.diff"
    fail "the uninstall log does not list the Full type's files as copied"
}
for entry in 'MadeDir C:\GAMES\QV' 'RegKey' 'Shortcut'; do
    tr -d '\r' <"$log" | grep -q -F "$entry" || fail "the uninstall log has no '$entry' line"
done

# The finish panel, as the window showed it when it was recorded.
dump=$cd_dir/scr00000.bmp
[ -s "$dump" ] || fail "no screen dump: the replay never reached the finish panel's Alt+C"
bmptopnm "$dump" >"$tmp/replayed.ppm" 2>/dev/null || fail "the screen dump cannot be read"
pngtopnm "$here/demo_install.png" >"$tmp/recorded.ppm"
if ! cmp -s "$tmp/replayed.ppm" "$tmp/recorded.ppm"; then
    out=$build/tests/install/demo_install_replayed.png
    mkdir -p "$(dirname "$out")"
    pnmtopng <"$tmp/replayed.ppm" >"$out" 2>/dev/null || true
    fail "the finish panel differs from tests/install/demo_install.png (the replay's is $out)"
fi
echo "ok"
