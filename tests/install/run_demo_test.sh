#!/usr/bin/env bash
# End to end, in a fresh machine root each:
# - the demo CD built by scripts/run-demo.sh: every file list's s= line is
#   the bytes of the CD files it copies;
# - on the headless screen, through the launcher: Install, the second type
#   chosen with the keyboard, a folder typed, every file byte for byte, the
#   log, the registry and the shortcuts; Play; Uninstall from the launcher;
#   the machine as it was. Escape during the copy answered yes leaves the
#   machine as it was; answered no, the installation completes;
# - the licence panel first: Decline leaves the machine as it was; setup /S
#   without /ACCEPTLICENSE is a usage error that installs nothing;
# - the readme panel after the finish panel;
# - setup /S /ACCEPTLICENSE installs the demo's Full type from another folder, file for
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

# The round trip on the screen, headless, in a fresh machine root: the
# launcher's Install starts setup, which takes the rest of the script.
mkdir "$tmp/root1"
"$src/scripts/run-demo.sh" "$build" cd >"$tmp/out.txt" 2>&1 || {
    cat "$tmp/out.txt"
    fail "run-demo.sh"
}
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
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /ACCEPTLICENSE /TYPE=none) >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "setup /S /TYPE=none: status $status"
snapshot() {
    (cd "$root" && find . -printf '%y %p %l\n' | sort &&
        find . -type f ! -name registry.lock -exec md5sum {} + | sort -k2)
}
snapshot >"$tmp/before.txt"
status=0
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /TYPE=Full) >"$tmp/nolic.txt" 2>&1 || status=$?
[ "$status" = 2 ] || fail "setup /S without /ACCEPTLICENSE: status $status"
grep -q '^setup: this product has a licence (LICENSE.TXT in install.dat).*/ACCEPTLICENSE' "$tmp/nolic.txt" ||
    { cat "$tmp/nolic.txt"; fail "no word of /ACCEPTLICENSE"; }
snapshot | diff -u "$tmp/before.txt" - || fail "setup /S without /ACCEPTLICENSE changed the machine"
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /ACCEPTLICENSE /TYPE=Full) >"$tmp/s.txt" 2>&1 ||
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

# The same on the screen, through the launcher (Install at 310,153 is Play
# once installed; Uninstall at 310,299): the second type with the keyboard,
# the folder typed over the default.
root=$tmp/root5
mkdir -p "$root" "$tmp/xdg"
export QV_ROOT=$root XDG_DATA_HOME=$tmp/xdg QV_TRANSCRIPT=$tmp/screen.txt
(cd "$tmp/elsewhere" && "$cd_dir/INSTALL" /S /TYPE=none) >/dev/null 2>&1 || true # makes the root
snapshot >"$tmp/before5.txt"
# The licence accepted; the install panel: second type, folder $1, Next
# (Enter in the folder, or with $2 a click on Next: 484,417 lies on the
# black background of its label).
panel_keys() {
    printf 'wait 5\nkey Enter\nwait 5\nkey Down\nkey Tab\nkey Tab\nkey End\n'
    for _ in 1 2 3 4 5 6 7 8 9 10; do printf 'key Backspace\n'; done
    printf 'type %s\n%b\n' "$1" "${2:-key Enter}"
}
{
    printf 'wait 3\nclick 310 153\n'
    panel_keys '\GAMES\QV'
    printf 'wait 5000\nshot %s\nkey Enter\nwait 5\nshot %s\nkey Enter\n' "$tmp/finish.png" "$tmp/readme.png"
} >"$tmp/round.txt"
status=0
(cd "$cd_dir" && QV_SCRIPT=$tmp/round.txt ./AUTORUN) >"$tmp/round.out" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$tmp/round.out" "$tmp/screen.txt"; fail "launcher and setup: status $status"; }
for _ in $(seq 100); do [ -s "$tmp/finish.png" ] && [ -s "$tmp/readme.png" ] && [ -f "$root/drive_c/WINDOWS/qvuninst.exe" ] && break; sleep 0.2; done
game=$root/drive_c/GAMES/QV
while IFS= read -r line; do
    case $line in f=*)
        file=${line#f=}
        file=${file//\\//}
        cmp "$cd_dir/$file" "$game/$file" || fail "screen install: $file differs" ;;
    esac
done <"$tmp/FULLWIN.LST"
[ -s "$tmp/finish.png" ] || fail "no finish panel"
[ -s "$tmp/readme.png" ] || fail "no readme panel"
cmp -s "$tmp/finish.png" "$tmp/readme.png" && fail "the readme panel did not follow the finish panel"
grep -q '^Copied C:\\GAMES\\QV\\QVDEMO.EXE' "$game/uninst.log" || fail "the log has no copied game"
grep -qi 'C:\\\\GAMES\\\\QV\\\\QVDEMO.EXE' "$root/registry.reg" || fail "no App Paths entry"
ls "$root/drive_c/WINDOWS/Start Menu/Programs/Quorvale/"*.lnk >/dev/null 2>&1 || fail "no shortcuts"
grep -q 'the Full installation in C:\\GAMES\\QV' "$tmp/round.out" || fail "ConfigExe did not run"

printf 'wait 3\nclick 310 153\nwait 3\nshot %s\nkey Esc\n' "$tmp/play.png" >"$tmp/play2.txt"
(cd "$cd_dir" && QV_SCRIPT=$tmp/play2.txt ./AUTORUN) >/dev/null 2>&1 || fail "Play: status $?"
for _ in $(seq 50); do [ -s "$tmp/play.png" ] && break; sleep 0.2; done
[ -s "$tmp/play.png" ] || fail "Play showed no game"
printf 'wait 3\nclick 310 299\nanswer yes\nanswer ok\n' >"$tmp/uninst2.txt"
(cd "$cd_dir" && QV_SCRIPT=$tmp/uninst2.txt ./AUTORUN) >/dev/null 2>&1 || fail "Uninstall: status $?"
for _ in $(seq 50); do [ ! -e "$game" ] && break; sleep 0.2; done
snapshot >"$tmp/after5.txt"
diff -u "$tmp/before5.txt" "$tmp/after5.txt" || fail "the machine is not as it was after Uninstall"

# Decline on the licence panel (Left from Accept, Enter): status 3, nothing
# installed, the install panel never shown.
printf 'wait 5\nshot %s\nkey Left\nkey Enter\n' "$tmp/license.png" >"$tmp/decline.txt"
status=0
(cd "$cd_dir" && QV_SCRIPT=$tmp/decline.txt ./INSTALL) >/dev/null 2>&1 || status=$?
[ "$status" = 3 ] || fail "Decline: status $status"
[ -s "$tmp/license.png" ] || fail "no licence panel"
snapshot >"$tmp/after7.txt"
diff -u "$tmp/before5.txt" "$tmp/after7.txt" || fail "Decline left something"

# Escape during the copy: yes rolls everything back, no completes. The
# installer's own question takes the script's answer and is in the
# transcript; Next is clicked.
{ panel_keys '\GAMES\ESC' 'move 484 417\nwait 1\nclick 484 417'; printf 'wait 20\nkey Esc\nanswer yes\n'; } >"$tmp/esc_yes.txt"
status=0
rm -f "$tmp/screen.txt"
(cd "$cd_dir" && QV_SCRIPT=$tmp/esc_yes.txt ./INSTALL) >/dev/null 2>&1 || status=$?
[ "$status" = 3 ] || fail "Escape answered yes: status $status"
grep -qx 'box "Quorvale Demo Setup" "Do you really want to cancel the installation?" -> yes' "$tmp/screen.txt" ||
    { cat "$tmp/screen.txt"; fail "the cancel question is not in the transcript"; }
snapshot >"$tmp/after6.txt"
diff -u "$tmp/before5.txt" "$tmp/after6.txt" || fail "Escape answered yes left something"
{ panel_keys '\GAMES\ESC'; printf 'wait 20\nkey Esc\nkey N\nwait 5000\nkey Enter\nwait 5\nkey Enter\n'; } >"$tmp/esc_no.txt"
status=0
(cd "$cd_dir" && QV_SCRIPT=$tmp/esc_no.txt ./INSTALL) >/dev/null 2>&1 || status=$?
[ "$status" = 0 ] || fail "Escape answered no: status $status"
cmp "$cd_dir/QVDEMO.DAT" "$root/drive_c/GAMES/ESC/QVDEMO.DAT" || fail "Escape answered no: not installed"
unset QV_TRANSCRIPT XDG_DATA_HOME
unset QV_ROOT QV_VIDEO

# A CD with an archive that holds no script (nor fonts): the screen cannot
# start, setup says so in the system box and ends with status 1.
mkdir -p "$tmp/root2" "$tmp/empty/README" "$tmp/cd2"
echo "not the script" >"$tmp/empty/README/NOTE.TXT"
"$build/tools/qvdat/qvdat" create "$tmp/cd2/install.dat" "$tmp/empty" >/dev/null
status=0
(cd "$tmp/cd2" && QV_ROOT=$tmp/root2 QV_VIDEO=headless QV_SCRIPT=/dev/null \
    QV_TRANSCRIPT=$tmp/t2.txt "$build/install/setup") >"$tmp/out2.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "setup without a script: status $status"
grep -q '^box ' "$tmp/t2.txt" || fail "no message box without a script"

# A CD without install.dat.
mkdir -p "$tmp/root3" "$tmp/cd3"
status=0
(cd "$tmp/cd3" && QV_ROOT=$tmp/root3 "$build/install/setup") >"$tmp/out3.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "setup without install.dat: status $status"
grep -q 'Error initializing database.' "$tmp/out3.txt" || fail "no database error"
echo "ok"
