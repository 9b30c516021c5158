# Shared by the packaging tests: what a program's --help lists.

# The commands of "PROGRAM --help" (its "Subcommands:" section).
help_commands() {
    "$1" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z0-9][a-z0-9-]*\) .*/\1/p'
}

# Every option word (-x, --long-name) in the text on standard input.
option_words() {
    grep -oE '(^|[ ,[(])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[ ,[(]//' | sort -u
}

# The help texts of PROGRAM and of each of its commands, one after the other.
all_help() {
    local program=$1 command
    "$program" --help
    for command in $(help_commands "$program"); do "$program" "$command" --help; done
}
