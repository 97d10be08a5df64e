#!/usr/bin/env bash
# The Debian package of this build as a user gets it: cpack makes it, dpkg-deb
# unpacks it into a throw-away root, and from there every program tells its
# version, with its manual page and bash completion beside it; nothing else
# is in the programs' folder, and the package depends on the runtime
# libraries the programs link against.
#
#   deb_test.sh CPACK BUILD_DIR VERSION PROGRAM...
set -uo pipefail
cpack=$1 build=$2 version=$3
shift 3
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
for tool in dpkg-deb gzip; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: the package cannot be checked" >&2
        exit 77
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
debs=("$work"/out/quorvale_*.deb)
if [ ! -f "${debs[0]}" ]; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack made no quorvale_*.deb" >&2
    exit 1
fi
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root" || {
    echo "FAIL: dpkg-deb -x $deb" >&2
    exit 1
}

# qvdat first: the program the README's CD-making steps begin with.
out=$(QV_ROOT=$work/machine "$root/usr/bin/qvdat" --version 2>&1)
[ "$out" = "qvdat (Quorvale CD kit) $version" ] || fail "qvdat --version from the package: $out"

for name in "$@"; do
    prog=$root/usr/bin/$name
    if [ ! -x "$prog" ]; then
        fail "$name is not in usr/bin"
        continue
    fi
    out=$(cd "$work" && QV_ROOT=$work/machine QV_VIDEO=headless "$prog" --version 2>&1)
    [ "$out" = "$name (Quorvale CD kit) $version" ] || fail "$name --version: $out"
    page=$root/usr/share/man/man1/$name.1.gz
    if [ -f "$page" ]; then
        head=$(gzip -dc "$page" | head -n 1)
        [[ $head == ".TH ${name^^} 1 "*"Quorvale CD kit $version"* ]] ||
            fail "$name: $page is not its manual page of this version"
    else
        fail "$name: no manual page in usr/share/man/man1"
    fi
    [ -f "$root/usr/share/bash-completion/completions/$name" ] ||
        fail "$name: no bash completion in usr/share/bash-completion/completions"
done

# Only the kit's programs: no tests, benchmarks, fuzz replays or demo tools.
extra=$(cd "$root/usr/bin" && ls | sort | comm -23 - <(printf '%s\n' "$@" | sort))
[ -z "$extra" ] || fail "usr/bin holds programs that are not the kit's: $extra"
[ -f "$root/usr/share/doc/quorvale/LICENSE" ] || fail "no usr/share/doc/quorvale/LICENSE"
# The README's link to the publisher's reference, and its pictures, hold in
# the installed copy.
doc=$root/usr/share/doc/quorvale
grep -q '](docs/authoring.md)' "$doc/README.md" || fail "the installed README does not link docs/authoring.md"
for pic in $(grep -o '([a-z-]*\.png)' "$doc/docs/authoring.md" | tr -d '()'); do
    [ -f "$doc/docs/$pic" ] || fail "docs/authoring.md shows $pic, which is not installed"
done

depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
libs=(libc6 libstdc++6 libsdl2-2.0-0 libpng16-16)
[ -x "$root/usr/bin/qvfont" ] && libs+=(libfreetype6)
for lib in "${libs[@]}"; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
exit $status
