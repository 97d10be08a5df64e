#!/usr/bin/env bash
# Builds the demo CD and opens the CD launcher on it.
#
#   scripts/run-demo.sh BUILD_DIR [setup|cd]
#
# The CD is made by BUILD_DIR's qvcd in BUILD_DIR/demo-cd (or the folder
# QV_DEMO_CD names) from a source folder in qvcd's layout, gathered in a
# temporary folder: demo/cd, demo/install, demo/autorun, demo/palette and the
# lists of demo/art and demo/fonts, with what the build makes: the demo game
# (qvdemo as cd/QVDEMO.EXE, its QVDEMO.DAT and cd/DATA/MUSIC/THEME.WAV, made
# by the demo_game target), the installer's pictures drawn by qvdemoart
# (BUILD_DIR/demo/art/*.png) and the DejaVu fonts FONTS.TXT names. qvcd makes
# the colour table, pictures and fonts, counts each file list's s= line,
# packs install.dat and AUTORUN.DAT, adds INSTALL, QVUNINST.EXE, AUTORUN,
# autorun.sh and SHA256SUMS, and checks the CD with qvlint.
# The launcher then runs with the CD folder as its current directory, inside
# the emulated machine QV_ROOT (BUILD_DIR/demo-machine unless QV_ROOT is set).
# With the argument "setup" the installer runs instead of the launcher; with
# "cd" nothing runs: the CD is only made (tests check it with qvlint).
# QV_DEMO_SOURCE=FOLDER gathers the source folder there and keeps it.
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

qvcd=$(find_program qvcd tools/qvcd tools bin .) || {
    echo "run-demo: qvcd was not found in $build (build the qvcd target first)" >&2
    exit 1
}
setup=$(find_program setup install bin .) || {
    echo "run-demo: setup was not found in $build (build the setup target first)" >&2
    exit 1
}

cd_dir=${QV_DEMO_CD:-$build/demo-cd}
rm -rf "$cd_dir"
# The source folder, removed once the CD is made (or the script fails)
# unless QV_DEMO_SOURCE names it.
if [ -n "${QV_DEMO_SOURCE:-}" ]; then
    stage=$QV_DEMO_SOURCE
    rm -rf "$stage"
    mkdir -p "$stage"
else
    stage=$(mktemp -d "${TMPDIR:-/tmp}/qvdemo-source.XXXXXX")
    trap 'rm -rf "$stage"' EXIT
fi
for part in cd install autorun palette art fonts; do
    mkdir -p "$stage/$part"
    cp -a "$src/demo/$part/." "$stage/$part/"
done
rm -f "$stage/fonts/fonts.cmake"
# The demo game: a native program under its DOS name, its archive and music.
if game=$(find_program qvdemo tools/qvdemo tools bin .) && [ -f "$build/demo/game/QVDEMO.DAT" ]; then
    cp "$game" "$stage/cd/QVDEMO.EXE"
    cp "$build/demo/game/QVDEMO.DAT" "$stage/cd/QVDEMO.DAT"
    mkdir -p "$stage/cd/DATA/MUSIC"
    cp "$build/demo/game/THEME.WAV" "$stage/cd/DATA/MUSIC/THEME.WAV"
else
    echo "run-demo: the demo game is not built (the qvdemo and demo_game targets); the CD has no game" >&2
fi
# The installer's pictures, drawn by qvdemoart.
if ls "$build/demo/art/"*.png >/dev/null 2>&1; then
    cp "$build/demo/art/"*.png "$stage/art/"
else
    echo "run-demo: $build/demo/art is not drawn (the demo_pictures target); the CD has no pictures" >&2
fi
# The fonts FONTS.TXT names, from the DejaVu folder the build found.
dejavu=$(sed -n 's/^QV_DEJAVU_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
for face in $(awk '!/^[#;]/ && NF == 3 { print $2 }' "$stage/fonts/FONTS.TXT" | sort -u); do
    if [ -n "$dejavu" ] && [ -f "$dejavu/$face" ]; then
        cp "$dejavu/$face" "$stage/fonts/$face"
    else
        echo "run-demo: $face was not found (fonts-dejavu-core)" >&2
    fi
done
mkdir -p "$(dirname "$cd_dir")"
"$qvcd" build -q "$stage" "$cd_dir"
if [ -z "${QV_DEMO_SOURCE:-}" ]; then
    rm -rf "$stage"
    trap - EXIT
fi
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
