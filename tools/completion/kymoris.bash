# bash completion for the Kymoris programs: options, the operations of kymoris-link and
# the files each option or argument takes, by extension. One file serves every program;
# it is installed under each program's name, where bash-completion looks for it.

# Adds the folders and the files ending in one of the extensions ("acq osc") to COMPREPLY.
_kymoris_files()
{
    local -a exts=($1)
    local IFS=$'\n' ext
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -d -- "$cur"))
    for ext in "${exts[@]}"; do
        COMPREPLY+=($(compgen -f -X "!*.$ext" -- "$cur"))
        COMPREPLY+=($(compgen -f -X "!*.${ext^^}" -- "$cur"))
    done
}

# The word being completed and the one before it, "--opt=value" taken apart.
_kymoris_words()
{
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    # bash splits "--opt=value" at "=" into three words.
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=
    elif [[ $prev == "=" ]] && ((COMP_CWORD >= 2)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
}

_kymoris_options()
{
    COMPREPLY+=($(compgen -W "$1" -- "$cur"))
}

_kymoris()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    if [[ $cur == -* ]]; then
        _kymoris_options "--no-splash --help --version"
        return
    fi
    _kymoris_files "acq osc"
}

_kymoris_capture()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    case $prev in
        --defs) _kymoris_files osc; return ;;
        --save) _kymoris_files acq; return ;;
        --chart) _kymoris_files txt; return ;;
        --csv) _kymoris_files csv; return ;;
        --mat) _kymoris_files mat; return ;;
        --slope) _kymoris_options "rising falling"; return ;;
        --config) _kymoris_options "Vexo:0,1000#SIM: Vexo:0,1000#COM:/dev/ttyUSB0,115200,N,8,1 Vexo:0,1000#TCP:"; return ;;
        --signals | --samples | --duration | --rate | --sample-time | --trigger | --level | --delay | --timeout | --repeat) return ;;
    esac
    _kymoris_options "--defs --config --signals --samples --duration --rate --sample-time --arm --trigger
        --level --slope --delay --timeout --save --chart --csv --mat --repeat --control --json --help --version"
}

_kymoris_info()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    case $prev in
        --defs) _kymoris_files osc; return ;;
        --png) _kymoris_files png; return ;;
        --pdf) _kymoris_files pdf; return ;;
        --csv) _kymoris_files csv; return ;;
        --mat) _kymoris_files mat; return ;;
        --samples | --size | --from | --to) return ;;
    esac
    if [[ $cur == -* ]]; then
        _kymoris_options "--json --defs --samples --png --pdf --size --csv --mat --stats --from --to --help --version"
        return
    fi
    _kymoris_files "osc acq osd txt"
}

_kymoris_link()
{
    local cur prev i op= words=0
    COMPREPLY=()
    _kymoris_words
    case $prev in
        --defs) _kymoris_files osc; return ;;
    esac
    if [[ $cur == -* ]]; then
        _kymoris_options "--defs --stats --json --list-ports --help --version"
        return
    fi
    # The plain words so far: CONFIG, the operation, then its own.
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --defs) ((i++)) ;;
            -* | =) ;;
            *)
                ((words++))
                ((words == 2)) && op=${COMP_WORDS[i]}
                ;;
        esac
    done
    case $words in
        0) _kymoris_options "Vexo:0,1000#SIM: Vexo:0,1000#COM:/dev/ttyUSB0,115200,N,8,1 Vexo:0,1000#TCP:" ;;
        1) _kymoris_options "read write mem" ;;
        3) [[ $op == write ]] && _kymoris_options "I1 UI1 I2 UI2 I4 UI4 R4 R8 BOOL" ;;
        2) [[ $op == mem ]] && _kymoris_options "512 513" ;;
    esac
}

_kymoris_target_sim()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    case $prev in
        --defs) _kymoris_files osc; return ;;
        --log-requests) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --tcp | --speed | --node | --baud | --drop | --corrupt | --delay | --disconnect-after | --error-ipa | --error-code | --faults-after) return ;;
    esac
    _kymoris_options "--defs --pty --tcp --speed --node --baud --drop --corrupt --delay --disconnect-after
        --error-ipa --error-code --log-requests --faults-after --free-running --help --version"
}

_kymoris_trace()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    [[ $prev == --name ]] && return
    _kymoris_options "--follow --name --help --version"
}

_kymoris_regsvr()
{
    local cur prev
    COMPREPLY=()
    _kymoris_words
    if [[ $cur == -* ]]; then
        _kymoris_options "-u --help --version"
        return
    fi
    _kymoris_files so
}

complete -F _kymoris kymoris
complete -F _kymoris_capture kymoris-capture
complete -F _kymoris_info kymoris-info
complete -F _kymoris_link kymoris-link
complete -F _kymoris_target_sim kymoris-target-sim
complete -F _kymoris_trace kymoris-trace
complete -F _kymoris_regsvr kymoris-regsvr
