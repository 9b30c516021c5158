# bash completion for meshferry and meshferry-gui.
#
# Commands and options are read from the program's own --help (the program
# being completed, so a build from source completes its own options), which
# keeps this file right whenever an option is added.

# The options that "PROGRAM [COMMAND] --help" lists, one a line, each as
# NAME or NAME=KIND for an option that takes a value (KIND is the help's
# type word, such as TEXT:DIR, UINT or NAME|N).
_meshferry_options() {
    local program=$1 command=$2 line kind name names
    while IFS= read -r line; do
        # "  -o,--output TEXT:DIR  Folder to ..." or "  --overwrite Excludes: ..."
        [[ $line =~ ^\ +(-[^ ]+)(\ +([A-Z][A-Z:_|]*)(\ |$))? ]] || continue
        kind=${BASH_REMATCH[3]}
        IFS=, read -ra names <<<"${BASH_REMATCH[1]}"
        for name in "${names[@]}"; do
            [[ $name == -* ]] && printf '%s%s\n' "$name" "${kind:+=$kind}"
        done
    done < <("$program" ${command:+"$command"} --help 2>/dev/null)
}

# The commands that "PROGRAM --help" lists under "Subcommands:".
_meshferry_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Subcommands:/,/^$/{s/^  \([a-z0-9][a-z0-9-]*\) .*/\1/p}'
}

# Completes files whose extension matches one of the patterns (such as
# "[xX][mM]"), and folders to go down into.
_meshferry_files() {
    local cur=$1 pattern
    shift
    local IFS=$'\n'
    COMPREPLY=($(compgen -d -- "$cur"))
    for pattern; do
        COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$cur"))
    done
    compopt -o filenames 2>/dev/null
}

# The patterns of the files a command reads.
_meshferry_sources() {
    case $1 in
        xm2ase | xm2gltf | xm2obj) echo '[xX][mM]' ;;
        ase2xm) echo '[aA][sS][eE]' ;;
        gltf2xm) echo '[gG][lL][bB] [gG][lL][tT][fF]' ;;
        obj2xm) echo '[oO][bB][jJ]' ;;
        *) echo '[xX][mM] [aA][sS][eE] [gG][lL][bB] [gG][lL][tT][fF] [oO][bB][jJ]' ;;
    esac
}

_meshferry() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]/#\~/$HOME} command= word i
    local IFS=$' \t\n'

    local commands=$(_meshferry_commands "$program")
    for ((i = 1; i < COMP_CWORD; i++)); do
        for word in $commands; do
            [[ ${COMP_WORDS[i]} == "$word" ]] && command=$word && break 2
        done
    done

    local options=$(_meshferry_options "$program" "$command") option
    for option in $options; do
        [[ $option == "$prev="* ]] || continue
        case ${option#*=} in
            *DIR*) _meshferry_files "$cur" ;;
            *FILE*) COMPREPLY=($(compgen -f -- "$cur")) && compopt -o filenames 2>/dev/null ;;
            *) COMPREPLY=() ;;
        esac
        return
    done

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(printf '%s\n' $options | sed 's/=.*//')" -- "$cur"))
    elif [[ -z $command && -n $commands ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        _meshferry_files "$cur" $(_meshferry_sources "$command")
    fi
}

complete -F _meshferry meshferry meshferry-gui
