#!/usr/bin/env bash
# Builds the demo CD and opens the CD launcher on it.
#
#   scripts/run-demo.sh BUILD_DIR [setup|cd]
#
# The CD is made in BUILD_DIR/demo-cd (or the folder QV_DEMO_CD names): the
# plain files of demo/cd with the demo game (qvdemo as QVDEMO.EXE, its
# QVDEMO.DAT and DATA/MUSIC/THEME.WAV, made by the demo_game target);
# install.dat packed with BUILD_DIR's qvdat from demo/install, each file list
# headed by its s= line (the bytes of its f= files on this CD), with the colour
# table
# COLOR.PAL (made by qvpal), the fonts FONT*.FON and FONT*.AAF (made by qvfont,
# see demo/fonts/fonts.cmake) and, when it is built, the uninstaller qvuninst
# as QVUNINST.EXE; AUTORUN.DAT packed from demo/autorun;
# the installer itself as INSTALL (which the launcher starts as INSTALL.EXE);
# and, at the CD's root, the launcher as AUTORUN (when it is built) with
# autorun.sh, which a desktop offers to run when the disc is mounted.
# The launcher then runs with the CD folder as its current directory, inside
# the emulated machine QV_ROOT (BUILD_DIR/demo-machine unless QV_ROOT is set).
# With the argument "setup" the installer runs instead of the launcher; with
# "cd" nothing runs: the CD is only made (tests check it with qvlint).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ] || { [ $# = 2 ] && [ "$2" != setup ] && [ "$2" != cd ]; }; then
    echo "usage: $0 BUILD_DIR [setup|cd]" >&2
    exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -d "$1" ]; then
    echo "run-demo: no build folder $1" >&2
    exit 1
fi
build=$(cd "$1" && pwd)

find_program() { # name, then the places it may be built
    local name=$1 p
    shift
    for p in "$@"; do
        if [ -x "$build/$p/$name" ] && [ -f "$build/$p/$name" ]; then
            echo "$build/$p/$name"
            return 0
        fi
    done
    return 1
}

qvdat=$(find_program qvdat tools/qvdat tools bin .) || {
    echo "run-demo: qvdat was not found in $build (build the qvdat target first)" >&2
    exit 1
}
setup=$(find_program setup install bin .) || {
    echo "run-demo: setup was not found in $build (build the setup target first)" >&2
    exit 1
}

cd_dir=${QV_DEMO_CD:-$build/demo-cd}
rm -rf "$cd_dir"
mkdir -p "$cd_dir"
# The archive's contents are gathered in a folder of their own, removed once
# packed.
stage=$(mktemp -d "${TMPDIR:-/tmp}/qvdemo-install.XXXXXX")
cp -a "$src/demo/cd/." "$cd_dir/"
# The demo game: a native program under its DOS name, its archive and music.
if game=$(find_program qvdemo tools/qvdemo tools bin .) && [ -f "$build/demo/game/QVDEMO.DAT" ]; then
    cp "$game" "$cd_dir/QVDEMO.EXE"
    cp "$build/demo/game/QVDEMO.DAT" "$cd_dir/QVDEMO.DAT"
    mkdir -p "$cd_dir/DATA/MUSIC"
    cp "$build/demo/game/THEME.WAV" "$cd_dir/DATA/MUSIC/THEME.WAV"
else
    echo "run-demo: the demo game is not built (the qvdemo and demo_game targets); the CD has no game" >&2
fi
# The archive: the script and file lists, and the uninstaller the installer
# writes into the Windows directory (when it has been built).
cp -a "$src/demo/install/." "$stage/"
# Each file list gets its size: the bytes of the files it copies, as on the CD.
for list in "$stage"/*.LST; do
    total=0
    while IFS= read -r line; do
        line=${line%$'\r'}
        case $line in
        f=*)
            file=$cd_dir/${line#f=}
            file=${file//\\//}
            if [ -f "$file" ]; then
                total=$((total + $(stat -c %s "$file")))
            else
                echo "run-demo: ${line#f=} of $(basename "$list") is not on the CD" >&2
            fi
            ;;
        esac
    done <"$list"
    { echo "s=$total"; cat "$list"; } >"$list.new" && mv "$list.new" "$list"
done
# The colour table the window system loads, made by qvpal from demo/palette.
if [ -f "$build/demo/color.pal" ]; then
    cp "$build/demo/color.pal" "$stage/COLOR.PAL"
else
    echo "run-demo: $build/demo/color.pal is not built; the CD has no colour table" >&2
fi
# The window system's bitmap fonts and the installer's AAF fonts, made by qvfont.
if ls "$build/demo/fonts/"FONT*.* >/dev/null 2>&1; then
    cp "$build/demo/fonts/"FONT*.* "$stage/"
else
    echo "run-demo: $build/demo/fonts is not built; the CD has no fonts" >&2
fi
# The pictures, drawn by qvdemoart and made into PCX files by qvimg.
if ls "$build/demo/pictures/"*.PCX >/dev/null 2>&1; then
    cp "$build/demo/pictures/"*.PCX "$stage/"
else
    echo "run-demo: $build/demo/pictures is not built; the CD has no pictures" >&2
fi
if uninst=$(find_program qvuninst tools/qvuninst tools bin .); then
    cp "$uninst" "$stage/QVUNINST.EXE"
else
    echo "run-demo: qvuninst is not built; the CD has no uninstaller" >&2
fi
"$qvdat" create "$cd_dir/install.dat" "$stage"
rm -rf "$stage"
"$qvdat" create "$cd_dir/AUTORUN.DAT" "$src/demo/autorun"
cp "$setup" "$cd_dir/INSTALL"
# The launcher on the CD, and the script that starts it when the disc is mounted.
if autorun=$(find_program autorun autoplay bin .); then
    cp "$autorun" "$cd_dir/AUTORUN"
else
    echo "run-demo: autorun is not built; the CD has no launcher of its own" >&2
fi
cp "$src/autoplay/autorun.sh" "$cd_dir/autorun.sh"
chmod +x "$cd_dir/autorun.sh"
if [ "${2:-}" = cd ]; then
    echo "Demo CD: $cd_dir"
    exit 0
fi

export QV_ROOT=${QV_ROOT:-$build/demo-machine}
mkdir -p "$QV_ROOT"
echo "Demo CD: $cd_dir"
echo "Machine: $QV_ROOT"
cd "$cd_dir"
if [ "${2:-}" = setup ]; then
    exec "$setup"
fi
autorun=$(find_program autorun autoplay bin .) || {
    echo "run-demo: autorun was not found in $build (build the autorun target first)" >&2
    exit 1
}
exec "$autorun"
