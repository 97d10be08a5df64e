#!/usr/bin/env bash
# The manual page and the bash completion of every installed program, held
# against the program's own --help: the page renders without a warning and
# shows every command and option of the usage lines, and the completion
# offers them.
#
#   docs_test.sh SOURCE_DIR BUILD_DIR NAME=PROGRAM...
set -uo pipefail
src=$1 build=$2
shift 2
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_docs.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! command -v groff >/dev/null; then
    echo "groff is not installed (groff-base): the manual pages cannot be checked" >&2
    exit 77
fi

# Prints "COMMAND" for each command and "COMMAND OPTION" for each option of
# the usage lines of a --help text (COMMAND is "-" for options given without
# one). A usage line is "usage: NAME ..." or NAME indented below it; deeper
# indented lines without NAME continue it; a blank line ends the block.
usage_words() { # name
    awk -v name="$1" '
        {
            line = $0
            start = sub(/^usage:/, "", line)
            if (line ~ "^ +" name "( |$)" && (start || block)) {
                block = 1
                n = split(line, w)
                cmd = w[2] ~ /^[a-z][a-z0-9]*$/ ? w[2] : "-"
                if (cmd != "-") print cmd
                first = cmd == "-" ? 2 : 3
            } else if (block && line ~ /^ +[^ ]/) {
                n = split(line, w)
                first = 1
            } else {
                block = 0
                next
            }
            for (i = first; i <= n; i++)
                if (match(w[i], /-[-a-zA-Z0-9]+/) && RSTART <= 3) {
                    opt = substr(w[i], RSTART, RLENGTH)
                    if (opt ~ /^-/) print cmd, opt
                }
        }'
}

for pair in "$@"; do
    name=${pair%%=*} prog=${pair#*=}
    page=$build/man/$name.1
    if [ ! -f "$page" ]; then
        fail "$name: no manual page ($src/docs/man/$name.1)"
        continue
    fi
    warnings=$(groff -man -ww -z -Tascii "$page" 2>&1)
    [ -z "$warnings" ] || fail "$name: the manual page has warnings: $warnings"
    grep -q "@PROJECT_VERSION@" "$page" && fail "$name: the manual page lacks the version"
    # The page as plain text on lines long enough to keep words whole.
    text=$(groff -man -Tascii -rLL=2000n -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')

    help=$(cd "$work" && QV_ROOT=$work/root QV_VIDEO=headless "$prog" --help 2>&1)
    [ $? -eq 0 ] || fail "$name: --help failed"
    words=$(usage_words "$name" <<<"$help")
    if [ -z "$words" ] && ! grep -q "^usage: $name\$" <<<"$help"; then
        fail "$name: --help shows no usage line"
        continue
    fi

    completion=$src/scripts/completion/$name
    if [ ! -f "$completion" ]; then
        fail "$name: no bash completion ($completion)"
        continue
    fi
    # What the completion offers for a command line whose last word is
    # being completed.
    offers() {
        bash -c '
            source "$1" || exit 1
            shift
            registered=$(complete -p "$1") || exit 1
            func=${registered##*-F }
            func=${func%% *}
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMPREPLY=()
            "$func"
            printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
    }
    offers "$name" "" >/dev/null || fail "$name: the completion does not load"
    # offers_has WORD... EXPECTED: whether the completion of WORD... offers
    # EXPECTED (the whole list is read first: grep -q would cut the pipe).
    offers_has() {
        local expected=${*: -1} list
        list=$(offers "${@:1:$#-1}")
        grep -qxF -- "$expected" <<<"$list"
    }

    while read -r cmd opt; do
        [ -n "$cmd" ] || continue
        if [ -z "${opt:-}" ]; then
            grep -Eq "(^|[^[:alnum:]])$name $cmd([^[:alnum:]]|\$)" <<<"$text" ||
                fail "$name: the manual page does not show '$name $cmd'"
            offers_has "$name" "" "$cmd" ||
                fail "$name: the completion does not offer the command $cmd"
            continue
        fi
        grep -Eq -- "(^|[^-[:alnum:]])$opt([^-[:alnum:]]|\$)" <<<"$text" ||
            fail "$name: the manual page does not show $opt"
        if [ "$cmd" = - ]; then
            offers_has "$name" "-" "$opt" ||
                fail "$name: the completion does not offer $opt"
        else
            offers_has "$name" "$cmd" "-" "$opt" ||
                fail "$name: the completion does not offer $opt after $cmd"
        fi
    done <<<"$words"
done
exit $status
