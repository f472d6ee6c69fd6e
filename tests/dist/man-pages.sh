#!/bin/bash
# The manual pages: each renders with man -l without a warning, and
# kelvane-cli(1) documents what kelvane-cli --help declares, no more and no
# less: the same commands, each with the options its help declares (on its
# Usage line and its option lines), the same general options, the same exit
# statuses. Every option the page mentions anywhere is a real one. So for
# the window and kelvane(1): the options, the exit statuses; its --help and
# --version answer without a display, an unknown option is exit status 2.
# Usage: man-pages.sh KELVANE_CLI KELVANE_CLI_PAGE KELVANE KELVANE_PAGE
set -euo pipefail
export LC_ALL=C

cli=$1
cli_page=$2
window=$3
window_page=$4
shift 4
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Sorted, one a line, from the words on stdin.
options_in() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u || true; }

# What a help text declares: the options on its Usage line and on the lines
# that start with an option.
declared_in_help() { grep -E '^Usage:|^ +--' | options_in; }

# The roff source with \- as - and the font escapes gone.
plain_roff() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"; }

# The options a section of the page declares: those on its .SS line and on
# the tag lines of its .TP and .TQ paragraphs. $2: the .SH name, $3: the
# first word of the .SS line (empty: the whole section).
declared_in_page() {
    plain_roff "$1" | awk -v section="$2" -v sub_="$3" '
        /^\.SH/ { sub(/^\.SH +/, ""); gsub(/"/, ""); in_section = ($0 == section); in_sub = (sub_ == ""); next }
        !in_section { next }
        /^\.SS/ { title = $0; sub(/^\.SS +"?/, "", title); split(title, w, /[ "]/); in_sub = (w[1] == sub_); if (in_sub) print; next }
        !in_sub { next }
        /^\.(TP|TQ)/ { tag = 1; next }
        tag { print; tag = 0 }' | options_in
}

# Lines as one line of words.
words() { tr '\n' ' ' <<<"$1" | sed 's/ *$//'; }

compare() {
    local what=$1 help=$2 page=$3
    if [ "$help" != "$page" ]; then
        fail "$what: --help declares [$(words "$help")], the manual page [$(words "$page")]"
    fi
}

warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
for page in "$cli_page" "$window_page"; do
    rendered=$(MANWIDTH=80 man --warnings=all -P cat -l "$page" 2>"$warnings") ||
        fail "man -l $page failed"
    if [ -s "$warnings" ]; then
        fail "man -l $page warns: $(cat "$warnings")"
    fi
    for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES "SEE ALSO"; do
        grep -qx "$heading" <<<"$rendered" || fail "$page has no $heading section"
    done
done

top_help=$("$cli" --help)
verbs=$(sed -n '/^Commands:/,/^$/p' <<<"$top_help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort)
page_verbs=$(plain_roff "$cli_page" | awk '/^\.SH/ { s = ($0 ~ /COMMANDS/) } s && /^\.SS/ { sub(/^\.SS +"?/, ""); split($0, w, /[ "]/); print w[1] }' | sort)
[ -n "$verbs" ] || fail "kelvane-cli --help lists no commands"
compare "the commands" "$verbs" "$page_verbs"

all_help=$(sed -n '/^Options:/,/^$/p' <<<"$top_help" | options_in)
compare "the general options" "$all_help" "$(declared_in_page "$cli_page" OPTIONS "")"
for verb in $verbs; do
    verb_help=$("$cli" "$verb" --help) || fail "kelvane-cli $verb --help failed"
    declared=$(declared_in_help <<<"$verb_help")
    compare "kelvane-cli $verb" "$declared" "$(declared_in_page "$cli_page" COMMANDS "$verb")"
    all_help=$(printf '%s\n%s\n' "$all_help" "$declared")
done

all_help=$(sort -u <<<"$all_help")
for option in $(plain_roff "$cli_page" | options_in); do
    grep -qx -- "$option" <<<"$all_help" || fail "the manual page mentions $option, which no --help declares"
done

# The exit statuses: every number the help's exit status line names but
# the 128 of "128 + the signal".
statuses=$(sed -n '/^Exit status:/,/^$/p' <<<"$top_help" | grep -o '[0-9]\+' | grep -vx 128 | sort -un)
page_statuses=$(plain_roff "$cli_page" | awk '/^\.SH/ { s = ($0 ~ /EXIT STATUS/); next } s && /^\.(TP|TQ)/ { tag = 1; next } s && tag { print; tag = 0 }' |
    grep -o '[0-9]\+' | sort -un)
[ -n "$statuses" ] || fail "kelvane-cli --help names no exit status"
compare "the exit statuses" "$statuses" "$page_statuses"

# The exit statuses a page's EXIT STATUS section tags.
page_statuses_of() {
    plain_roff "$1" | awk '/^\.SH/ { s = ($0 ~ /EXIT STATUS/); next } s && /^\.(TP|TQ)/ { tag = 1; next } s && tag { print; tag = 0 }' |
        grep -o '[0-9]\+' | sort -un
}

# The window: --help and --version without a display.
window_help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help) ||
    fail "kelvane --help failed without a display"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --version)" = \
    "kelvane $(sed -n 's/^\.TH [^"]*"[^"]*" "Kelvane \([^"]*\)".*/\1/p' "$window_page")" ] ||
    fail "kelvane --version does not give the page's version"
window_options=$(grep -E '^Usage:|^ +--' <<<"$window_help" | options_in)
[ -n "$window_options" ] || fail "kelvane --help declares no option"
compare "kelvane" "$window_options" "$(declared_in_page "$window_page" OPTIONS "")"
for option in $(plain_roff "$window_page" | options_in); do
    grep -qx -- "$option" <<<"$window_options" || fail "kelvane(1) mentions $option, which kelvane --help does not declare"
done
window_statuses=$(sed -n '/^Exit status:/,/^$/p' <<<"$window_help" | grep -o '[0-9]\+' | sort -un)
[ -n "$window_statuses" ] || fail "kelvane --help names no exit status"
compare "the window's exit statuses" "$window_statuses" "$(page_statuses_of "$window_page")"
status=0
usage=$(QT_QPA_PLATFORM=offscreen "$window" --no-such-option 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -q "unknown option '--no-such-option'" <<<"$usage" ||
    fail "kelvane --no-such-option: exit status $status, [$usage]"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "manual pages agree with kelvane-cli --help (commands $(words "$verbs")) and kelvane --help"
