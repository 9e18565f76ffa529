#!/usr/bin/env bash
# check-completion.sh LYRCTL COMPLETION: the bash completion offers exactly the
# commands, options and option values that lyrctl's own help lists.
set -euo pipefail
lyrctl="$1"
# shellcheck source=/dev/null
source "$2"

failures=0

# What the completion offers for the words given, the last one being completed.
offered() {
    COMP_WORDS=(lyrctl "$@")
    COMP_CWORD=$#
    _lyrctl
    printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' '
}

# The lines of a help section ("Options:", "Subcommands:") up to the next blank line.
section() {
    awk -v title="$1" '$0 == title { inside = 1; next } inside && /^$/ { exit } inside { print }'
}

# Subcommand names listed in a help text.
listed_commands() {
    section "Subcommands:" | awk '/^  [a-z]/ { print $1 }' | sort -u | tr '\n' ' '
}

# Long option names listed in a help text.
listed_options() {
    section "Options:" | awk '/^  -/ { n = split($1, names, ","); for (i = 1; i <= n; i++) if (names[i] ~ /^--/) print names[i] }' |
        sort -u | tr '\n' ' '
}

# The choices of an option, from "--kind TEXT:{app,lan,module}"; empty when it has none.
listed_choices() {
    section "Options:" | awk -v option="$1" '$1 == option && match($2, /\{[^}]*\}/) {
        print substr($2, RSTART + 1, RLENGTH - 2) }' | tr ',' '\n' | sort -u | tr '\n' ' '
}

expect_same() {
    local what="$1" from_help="$2" from_completion="$3"
    if [[ "$from_help" != "$from_completion" ]]; then
        echo "MISMATCH $what"
        echo "  lyrctl's help: $from_help"
        echo "  completion:    $from_completion"
        failures=$((failures + 1))
    fi
}

# check WORDS...: the options (and choices) of the command the words name.
check() {
    local help
    help="$("$lyrctl" "$@" --help)"
    expect_same "options of 'lyrctl $*'" "$(listed_options <<<"$help")" "$(offered "$@" --)"
    local option choices
    for option in $(listed_options <<<"$help"); do
        choices="$(listed_choices "$option" <<<"$help")"
        [[ -z "$choices" ]] || expect_same "values of 'lyrctl $* $option'" "$choices" "$(offered "$@" "$option" "")"
    done
}

help="$("$lyrctl" --help)"
commands="$(listed_commands <<<"$help")"
expect_same "commands" "$commands" "$(offered "")"
# Global options, which come before the command.
expect_same "options of 'lyrctl'" "$(listed_options <<<"$help")" "$(offered --)"
expect_same "commands after a global option" "$commands" "$(offered --device 127.0.0.1 "")"

for command in $commands; do
    check "$command"
    subcommands="$("$lyrctl" "$command" --help | listed_commands)"
    if [[ -n "$subcommands" ]]; then
        expect_same "subcommands of '$command'" "$subcommands" "$(offered "$command" "")"
        for subcommand in $subcommands; do
            check "$command" "$subcommand"
        done
    fi
done

if ((failures)); then
    echo "$failures difference(s): update packaging/lyrctl.bash-completion to match lyrctl"
    exit 1
fi
echo "The completion matches lyrctl's help: commands $commands"
