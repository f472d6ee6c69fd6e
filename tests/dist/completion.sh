#!/bin/bash
# The bash completion of kelvane-cli as bash runs it: it registers itself,
# offers the commands and, for each command, the options its --help
# declares, the values --help lists for --bits and the channel options, and
# file names by the extensions the command reads.
# Usage: completion.sh KELVANE_CLI COMPLETION_SCRIPT
set -uo pipefail
export LC_ALL=C

cli=$1
# shellcheck source=/dev/null
source "$2" || exit 1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# What the completion offers for a command line split into words as bash
# splits it (COMP_WORDBREAKS: "--bits=2" is "--bits" "=" "2"), the last word
# the one being completed; sorted, on one line.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kelvane_cli
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local want=$1
    shift
    local got
    got=$(offered "$@")
    [ "$got" = "$want" ] || fail "kelvane-cli completion of [$*]: offered [$got], expected [$want]"
}

registered=$(complete -p kelvane-cli 2>&1)
[ "$registered" = "complete -F _kelvane_cli kelvane-cli" ] || fail "complete -p kelvane-cli: $registered"

# The commands and options, from --help.
top_help=$("$cli" --help)
verbs=$(sed -n '/^Commands:/,/^$/p' <<<"$top_help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort | tr '\n' ' ')
expect "${verbs% }" kelvane-cli ""
expect "--help --version" kelvane-cli -
for verb in $verbs; do
    help=$("$cli" "$verb" --help)
    options=$( (grep -E '^Usage:|^ +--' <<<"$help" | grep -o -- '--[a-z][a-z0-9-]*'; echo --help) | sort -u | tr '\n' ' ')
    expect "${options% }" kelvane-cli "$verb" --
    # An option's values as --help lists them (16|24|32f), the placeholders
    # (N, CURVE) left out.
    # shellcheck disable=SC2013 # option names hold no spaces
    for option in $(grep -o -- '--[a-z-]* [a-z0-9]*|[a-zA-Z0-9|]*' <<<"$help" | cut -d' ' -f1 | sort -u); do
        values=$(grep -o -- "$option [a-z0-9]*|[a-zA-Z0-9|]*" <<<"$help" | head -1 | cut -d' ' -f2 |
            tr '|' '\n' | grep -v '^[A-Z]' | sort | tr '\n' ' ')
        expect "${values% }" kelvane-cli "$verb" "$option" ""
        expect "${values% }" kelvane-cli "$verb" "$option" =
    done
done

expect "left" kelvane-cli morph a.wav --bearer-channel l
expect "right" kelvane-cli play a.wav --channel = r
expect "24" kelvane-cli convert a.wav b.wav --bits = 2
expect "2048" kelvane-cli morph --modulation-block 20
expect "16 16384" kelvane-cli morph a.wav --bearer-block 16
expect "" kelvane-cli morph a.wav --threads ""
expect "" kelvane-cli morph a.wav --balance 0
expect "" kelvane-cli --help ""

# File names: sound files for the sound commands (any case), .mix files for
# mix and --mix, folders for all; after "--" a name starting with - too.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir sounds
touch bearer.wav LOUD.FLAC speech.opus take.Aiff old.mp3 notes.txt curves.mix curves.mix.bak -- -odd.wav
expect "-odd.wav LOUD.FLAC bearer.wav old.mp3 sounds speech.opus take.Aiff" kelvane-cli morph ""
expect "-odd.wav LOUD.FLAC bearer.wav old.mp3 sounds speech.opus take.Aiff" kelvane-cli morph bearer.wav ""
expect "bearer.wav" kelvane-cli info b
expect "LOUD.FLAC" kelvane-cli convert L
expect "curves.mix sounds" kelvane-cli mix ""
expect "curves.mix sounds" kelvane-cli morph a.wav b.wav out.wav --mix ""
expect "curves.mix" kelvane-cli morph a.wav --mix = c
expect "-odd.wav" kelvane-cli play -- -o
expect "" kelvane-cli info notes

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "kelvane-cli completion: commands ${verbs% }, their options and values, files by extension"
