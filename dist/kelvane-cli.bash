# Bash completion for kelvane-cli: its commands, each command's options,
# the values of --bits, --placement, the channel options and the block
# sizes, and file names by the extensions the command reads (sound files,
# or .mix files).
# Needs nothing beyond bash; bash-completion loads it on first use from
# share/bash-completion/completions.

_kelvane_cli_files() {
    # $1: the extensions (lower case, space-separated) offered beside folders.
    local cur=$2 name lower ext
    local -a names
    compopt -o filenames 2>/dev/null
    mapfile -t names < <(compgen -f -- "$cur")
    for name in "${names[@]}"; do
        if [[ -d $name ]]; then
            COMPREPLY+=("$name")
            continue
        fi
        lower=${name,,}
        for ext in $1; do
            if [[ $lower == *."$ext" ]]; then
                COMPREPLY+=("$name")
                break
            fi
        done
    done
}

_kelvane_cli() {
    local sounds="wav wave aif aiff aifc flac ogg oga opus mp3 caf w64 rf64 au snd"
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # COMP_WORDBREAKS splits --bits=24 into "--bits" "=" "24".
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "morph mix info convert play" -- "$cur")
        fi
        return 0
    fi

    local verb=${COMP_WORDS[1]} options files=$sounds
    case $verb in
    morph)
        options="--bearer-block --modulation-block --placement --balance --compression --mix
                 --bearer-channel --modulation-channel --stereo --bits --threads --quiet"
        ;;
    mix)
        options="--balance --compression"
        files="mix"
        ;;
    info) options="" ;;
    convert) options="--channel --bits" ;;
    play) options="--channel" ;;
    *) return 0 ;;
    esac

    case $prev in
    --bits)
        mapfile -t COMPREPLY < <(compgen -W "16 24 32f" -- "$cur")
        return 0
        ;;
    --placement)
        mapfile -t COMPREPLY < <(compgen -W "bins frequency" -- "$cur")
        return 0
        ;;
    --channel | --bearer-channel | --modulation-channel)
        mapfile -t COMPREPLY < <(compgen -W "left right" -- "$cur")
        return 0
        ;;
    --bearer-block | --modulation-block)
        mapfile -t COMPREPLY < <(compgen -W "16 32 64 128 256 512 1024 2048 4096 8192
                                             16384 32768 65536" -- "$cur")
        return 0
        ;;
    --mix)
        _kelvane_cli_files "mix" "$cur"
        return 0
        ;;
    --balance | --compression | --threads)
        # A number or a curve: nothing to offer.
        return 0
        ;;
    esac

    # After "--" every argument is a file.
    local i
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _kelvane_cli_files "$files" "$cur"
            return 0
        fi
    done
    if [[ $cur == -* ]]; then
        # shellcheck disable=SC2086
        mapfile -t COMPREPLY < <(compgen -W "$options --help" -- "$cur")
        return 0
    fi
    _kelvane_cli_files "$files" "$cur"
    return 0
}

complete -F _kelvane_cli kelvane-cli
