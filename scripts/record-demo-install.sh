#!/usr/bin/env bash
# Records the demo installation in a real SDL window, for the replay test
# (tests/install/replay_demo_test.sh, ctest -R install_demo_replay).
#
#   scripts/record-demo-install.sh BUILD_DIR
#
# Run it again whenever the installer's screens or the demo CD change and the
# replay test says the recording has drifted. It makes a fresh demo CD
# (scripts/run-demo.sh BUILD_DIR cd, into a throw-away folder) and a fresh
# machine root, starts setup from the CD with QV_WINDOWED=1 and
# QV_RECORD on a virtual X display (Xvfb, through xvfb-run), and drives the
# window with xdotool as a person would (X's own pointer and keyboard events,
# which SDL receives like any others):
#   - the mouse presses Accept on the licence panel;
#   - the mouse chooses the Full type and clicks into the folder;
#   - End, Backspace and typing put \GAMES\QV into the folder;
#   - the mouse presses Next; the files are copied;
#   - on the finish panel Alt+C takes the screen dump, Enter leaves;
#   - Enter closes the readme panel.
# It then writes tests/install/demo_install.vcr (the recording) and
# tests/install/demo_install.png (the dump: the finish panel as the window
# showed it). Needs the packages xvfb, xdotool and netpbm.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

if [ -z "${QV_RECORD_ON_DISPLAY:-}" ]; then
    for tool in xvfb-run xdotool bmptopnm pnmtopng; do
        command -v "$tool" >/dev/null || {
            echo "record-demo-install: $tool is missing (apt-get install xvfb xdotool netpbm)" >&2
            exit 1
        }
    done
    # A display of its own: nothing else takes the focus or moves the pointer.
    exec env QV_RECORD_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

tmp=$(mktemp -d /tmp/qvrecordXXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "record-demo-install: $*" >&2
    exit 1
}

cd_dir=$tmp/cd
QV_DEMO_CD=$cd_dir "$src/scripts/run-demo.sh" "$build" cd >"$tmp/cd.txt" 2>&1 || {
    cat "$tmp/cd.txt"
    fail "the demo CD could not be made"
}
mkdir -p "$tmp/root" "$tmp/xdg"
unset QV_VIDEO QV_SCRIPT QV_PLAYBACK QV_TRANSCRIPT DEBUGACTIVE
export QV_ROOT=$tmp/root XDG_DATA_HOME=$tmp/xdg QV_WINDOWED=1 SDL_VIDEODRIVER=x11
# A sanitizer build (the dev preset) would end with status 1 on what the X11
# and D-Bus libraries keep until exit, which are not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
(cd "$cd_dir" && QV_RECORD=$tmp/demo_install.vcr exec ./INSTALL) >"$tmp/setup.txt" 2>&1 &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) ||
    fail "setup opened no window"
xdotool windowfocus "$wid"
# Relative to the window (640x480 at scale 1 on this display).
at() { xdotool mousemove --window "$wid" "$1" "$2"; sleep 0.3; }
sleep 2 # the licence panel
at 542 407 # Accept
xdotool click 1
sleep 2 # the install panel
at 400 300
at 320 159 # the Full type
xdotool click 1
sleep 0.5
at 320 355 # the folder
xdotool click 1
sleep 0.3
xdotool key --delay 80 End
for _ in $(seq 12); do xdotool key --delay 60 BackSpace; done
xdotool type --delay 120 '\GAMES\QV'
sleep 0.5
at 503 406 # Next
xdotool click 1
log=$tmp/root/drive_c/GAMES/QV/uninst.log
for _ in $(seq 300); do [ -s "$log" ] && break; sleep 0.2; done
[ -s "$log" ] || fail "the installation did not finish (no $log)"
sleep 3 # the finish panel
at 330 250
xdotool key alt+c # the screen dump, scr00000.bmp in the CD folder
sleep 1
xdotool key Return
sleep 2 # the readme panel
xdotool key Return
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || {
    cat "$tmp/setup.txt"
    fail "setup ended with status $status"
}
[ -s "$cd_dir/scr00000.bmp" ] || fail "no screen dump of the finish panel"

bmptopnm "$cd_dir/scr00000.bmp" 2>/dev/null | pnmtopng -compression 9 >"$src/tests/install/demo_install.png"
cp "$tmp/demo_install.vcr" "$src/tests/install/demo_install.vcr"
echo "wrote tests/install/demo_install.vcr ($(stat -c %s "$tmp/demo_install.vcr") bytes)" \
    "and tests/install/demo_install.png"
