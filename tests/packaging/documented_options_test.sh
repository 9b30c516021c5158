#!/usr/bin/env bash
# A manual page renders without warnings, names the program's version,
# describes every option and command that its --help lists, and describes no
# option the program lacks.
# Usage: documented_options_test.sh PAGE PROGRAM
set -euo pipefail
source "$(dirname "$0")/help_options.sh"
page=$1 program=$2
failed=0
fail() { echo "$page: $*"; failed=1; }

# The page as plain words: roff's minus signs and font changes undone.
plain() { sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$@"; }
text=$(plain "$page")
mentions() { grep -qE -- "(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|\$)" <<<"$text"; }

if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
    [[ -z $warnings ]] || fail "groff warns: $warnings"
fi

page_version=$(sed -n 's/^\.TH .*"meshferry \([0-9.]*\)".*/\1/p' "$page")
program_version=$("$program" --version | awk '{ print $2 }')
[[ $page_version == "$program_version" ]] || fail "is for version '$page_version', the program is $program_version"

help=$(all_help "$program")
commands=$(help_commands "$program")
for option in $(option_words <<<"$help"); do
    mentions "$option" || fail "does not describe $option, which --help lists"
done
for command in $commands; do
    mentions "$command" || fail "does not describe the command $command"
done

# The options the page gives an entry of their own (the line after .TP).
described=$(awk '/^\.TP/ { getline; print }' "$page" | plain | option_words)
for option in $described; do
    grep -qxF -- "$option" <(option_words <<<"$help") || fail "describes $option, which $program does not have"
done
# The commands the page gives an entry of their own.
for command in $(awk '/^\.SH/ { inside = ($2 == "COMMANDS") } inside && /^\.TP/ { getline; print $2 }' "$page"); do
    grep -qxF -- "$command" <<<"$commands" || fail "describes the command $command, which $program does not have"
done
exit $failed
