#!/bin/sh
# autorun.sh: starts the CD launcher from this disc.
#
# A desktop that follows the freedesktop "autostart after mount" convention
# offers to run a file of this name at the root of a disc when it is mounted;
# a user can also run it by hand (sh /media/cdrom/autorun.sh). It starts
# AUTORUN, the launcher the disc carries as a native program under the DOS
# name AUTORUN.EXE, with the disc's root as the current folder: there the
# launcher finds AUTORUN.DAT, and that folder becomes the CD drive of the
# machine it works in (QV_ROOT, as for every program of the kit).
#
# A disc mounted without permission to run programs (noexec) shows the
# launcher all the same: it is copied to a private temporary folder and run
# from there, still in the disc's folder. Arguments are handed on.
set -u

disc=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
cd "$disc" || exit 1

launcher=
for name in AUTORUN autorun AUTORUN.EXE autorun.exe; do
    if [ -f "$name" ]; then
        launcher=$name
        break
    fi
done
if [ -z "$launcher" ]; then
    echo "autorun.sh: the disc in $disc has no launcher (AUTORUN)" >&2
    exit 1
fi

if [ -x "$launcher" ]; then
    exec "./$launcher" "$@"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qvautorun.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
if ! cp "$launcher" "$tmp/AUTORUN" || ! chmod 700 "$tmp/AUTORUN"; then
    echo "autorun.sh: cannot copy $disc/$launcher to $tmp to run it" >&2
    exit 1
fi
"$tmp/AUTORUN" "$@"
