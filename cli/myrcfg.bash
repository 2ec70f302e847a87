# bash completion for myrcfg: commands, options, the paths of the trees and property names.
# Load it with: source cli/myrcfg.bash (or copy it to /etc/bash_completion.d/myrcfg).

# The --config FILE given so far, so that paths and names come from the same file.
_myrcfg_config_args()
{
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --config ]]; then
            printf '%s\n' --config "${COMP_WORDS[i + 1]}"
        fi
    done
}

_myrcfg_paths()
{
    local -a config
    mapfile -t config < <(_myrcfg_config_args)
    myrcfg "${config[@]}" list 2>/dev/null | cut -f1
}

# The property names shown for a path (the lines "  NAME=VALUE" of show).
_myrcfg_properties()
{
    local -a config
    mapfile -t config < <(_myrcfg_config_args)
    myrcfg "${config[@]}" show "$1" 2>/dev/null | sed -n 's/^  \([^ =][^=]*\)=.*/\1/p'
}

_myrcfg_compgen()
{
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$1" -- "$2"))
}

_myrcfg()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='list show values versions test set new rename delete copy open merge save-as options'
    local global='--config --json --check --on-conflict --help'

    case $prev in
    --config) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --on-conflict) _myrcfg_compgen $'fail\noverwrite' "$cur"; return ;;
    --mode) _myrcfg_compgen $'session\npersistent\nvirtual\nall' "$cur"; return ;;
    --save-for) _myrcfg_compgen $'win31\nwin32' "$cur"; return ;;
    --view) _myrcfg_compgen $'SPV\nSP\nPV\nSV\nS\nP\nV' "$cur"; return ;;
    --driver | --odbc-driver | --dsn) return ;;
    esac

    # The command words and the positional arguments after them.
    local -a args=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --config | --on-conflict | --mode | --save-for | --driver | --odbc-driver | --dsn | --view) ((i++)) ;;
        -*) ;;
        *) args+=("$word") ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options=$global
        case ${args[0]} in
        list) options+=' --mode' ;;
        new) [[ ${args[1]} == alias ]] && options+=' --driver' || options+=' --odbc-driver --dsn' ;;
        delete) options+=' --with-aliases' ;;
        options) options+=' --save-for --view' ;;
        save-as) options+=' --replace' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    if ((${#args[@]} == 0)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi

    local position=${#args[@]}
    case ${args[0]} in
    list) ((position == 1)) && COMPREPLY=($(compgen -W 'aliases drivers system all' -- "$cur")) ;;
    new) ((position == 1)) && COMPREPLY=($(compgen -W 'alias odbc-driver' -- "$cur")) ;;
    show | rename | delete | copy | test)
        ((position == 1)) && _myrcfg_compgen "$(_myrcfg_paths)" "$cur" ;;
    values | set)
        if ((position == 1)); then
            _myrcfg_compgen "$(_myrcfg_paths)" "$cur"
        else
            local names
            names=$(_myrcfg_properties "${args[1]}")
            [[ ${args[0]} == set ]] && names=$(sed 's/$/=/' <<<"$names")
            _myrcfg_compgen "$names" "$cur"
            [[ ${args[0]} == set ]] && compopt -o nospace 2>/dev/null
        fi
        ;;
    open | merge | save-as) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

complete -F _myrcfg myrcfg
