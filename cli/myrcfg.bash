# bash completion for myrcfg: commands, options, the paths of the trees, property names, drivers
# and data sources. Candidates are inserted quoted for the shell, so that names with blanks,
# quotes or other special characters arrive as myrcfg wrote them.
# Load it with: source cli/myrcfg.bash (installed: /usr/share/bash-completion/completions/myrcfg).

# The word as the shell will pass it: backslashes and quotes removed (nothing is expanded).
_myrcfg_dequote()
{
    local word=$1 out='' quote='' c i
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            [[ $c == "'" ]] && quote='' || out+=$c
        elif [[ $quote == '"' ]]; then
            if [[ $c == '"' ]]; then
                quote=''
            elif [[ $c == '\' ]] && ((i + 1 < ${#word})); then
                ((i++))
                out+=${word:i:1}
            else
                out+=$c
            fi
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
        elif [[ $c == '\' ]]; then
            ((i++))
            out+=${word:i:1}
        else
            out+=$c
        fi
    done
    printf '%s' "$out"
}

# The --config FILE given so far, so that paths and names come from the same file.
_myrcfg_config_args()
{
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --config ]]; then
            printf '%s\n' --config "$(_myrcfg_dequote "${COMP_WORDS[i + 1]}")"
        fi
    done
}

_myrcfg_run()
{
    local -a config
    mapfile -t config < <(_myrcfg_config_args)
    myrcfg "${config[@]}" "$@" 2>/dev/null
}

_myrcfg_paths()
{
    _myrcfg_run list | cut -f1
}

# The property names shown for a path (the lines "  NAME=VALUE" of show).
_myrcfg_properties()
{
    _myrcfg_run show "$1" | sed -n 's/^  \([^ =][^=]*\)=.*/\1/p'
}

# The drivers a new alias can have: STANDARD and the names of the drivers listed.
_myrcfg_drivers()
{
    printf 'STANDARD\n'
    _myrcfg_run list drivers | cut -f1 | sed 's|^.*/||; s/^"\(.*\)"$/\1/; s/""/"/g'
}

# The sections of `odbcinst -q -d` (drivers) or `-s` (data sources), without brackets.
_myrcfg_odbc()
{
    odbcinst -q "$1" 2>/dev/null | sed -n 's/^\[\(.*\)\]$/\1/p'
}

# COMPREPLY := the candidates (one a line) that start with the word typed so far, quoted for the
# shell. A path also matches by its name without the quotes myrcfg writes around it, and letter
# case is ignored (names are the same in any case).
_myrcfg_compgen()
{
    local typed candidate plain
    typed=$(_myrcfg_dequote "$2")
    typed=${typed,,}
    COMPREPLY=()
    while IFS= read -r candidate; do
        [[ -n $candidate ]] || continue
        plain=$candidate
        if [[ $candidate =~ ^(.*/)?\"(.*)\"$ ]]; then
            plain=${BASH_REMATCH[1]}${BASH_REMATCH[2]//\"\"/\"}
        fi
        if [[ ${candidate,,} == "$typed"* || ${plain,,} == "$typed"* ]]; then
            COMPREPLY+=("$(printf '%q' "$candidate")")
        fi
    done <<<"$1"
}

_myrcfg_files()
{
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$(_myrcfg_dequote "$1")")
}

_myrcfg()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands='list show get values versions test tables query set new rename delete copy export import diff open merge save-as options dsn'
    local global='--config --json --check --on-conflict --quiet --help --version'

    case $prev in
    --config) _myrcfg_files "$cur"; return ;;
    --on-conflict) _myrcfg_compgen $'fail\noverwrite' "$cur"; return ;;
    --mode) _myrcfg_compgen $'session\npersistent\nvirtual\nall' "$cur"; return ;;
    --save-for) _myrcfg_compgen $'win31\nwin32' "$cur"; return ;;
    --view) _myrcfg_compgen $'SPV\nSP\nPV\nSV\nS\nP\nV' "$cur"; return ;;
    --driver)
        if [[ ${COMP_WORDS[*]} == *' dsn '* ]]; then
            _myrcfg_compgen "$(_myrcfg_odbc -d)" "$cur"
        else
            _myrcfg_compgen "$(_myrcfg_drivers)" "$cur"
        fi
        return
        ;;
    --odbc-driver) _myrcfg_compgen "$(_myrcfg_odbc -d)" "$cur"; return ;;
    --dsn) _myrcfg_compgen "$(_myrcfg_odbc -s)" "$cur"; return ;;
    --timeout) return ;;
    esac

    # The command words and the positional arguments after them.
    local -a args=()
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --config | --on-conflict | --mode | --save-for | --driver | --odbc-driver | --dsn | --view | --timeout) ((i++)) ;;
        -*) ;;
        *) args+=("$(_myrcfg_dequote "$word")") ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options=$global
        case ${args[0]} in
        list) options+=' --mode' ;;
        new) [[ ${args[1]} == alias ]] && options+=' --driver --if-missing' || options+=' --odbc-driver --dsn --if-missing' ;;
        copy) options+=' --if-missing' ;;
        test) options+=' --timeout --password-stdin' ;;
        dsn) [[ ${args[1]} == list || ${args[1]} == delete ]] && options+=' --user --system' ||
            options+=' --user --system --driver --password-stdin' ;;
        rename) options+=' --if-exists' ;;
        delete) options+=' --with-aliases --if-exists' ;;
        import) options+=' --prune' ;;
        options) options+=' --save-for --view' ;;
        save-as) options+=' --replace' ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    if ((${#args[@]} == 0)); then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        return
    fi

    local position=${#args[@]}
    case ${args[0]} in
    list) ((position == 1)) && _myrcfg_compgen $'aliases\ndrivers\nsystem\nall' "$cur" ;;
    new) ((position == 1)) && _myrcfg_compgen $'alias\nodbc-driver' "$cur" ;;
    dsn)
        if ((position == 1)); then
            _myrcfg_compgen $'list\nnew\nset\ndelete' "$cur"
        elif ((position == 2)) && [[ ${args[1]} != new ]]; then
            _myrcfg_compgen "$(_myrcfg_odbc -s)" "$cur"
        fi
        ;;
    show | rename | delete | copy | test | tables | query | export)
        ((position == 1)) && _myrcfg_compgen "$(_myrcfg_paths)" "$cur" ;;
    values | set | get)
        if ((position == 1)); then
            _myrcfg_compgen "$(_myrcfg_paths)" "$cur"
        elif [[ ${args[0]} == set ]]; then
            _myrcfg_compgen "$(_myrcfg_properties "${args[1]}" | sed 's/$/=/')" "$cur"
            compopt -o nospace 2>/dev/null
        elif ((position == 2)); then
            _myrcfg_compgen "$(_myrcfg_properties "${args[1]}")" "$cur"
        fi
        ;;
    open | merge | save-as | import | diff) _myrcfg_files "$cur" ;;
    esac
}

complete -F _myrcfg myrcfg
