#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes the bash completion of ktpcli: the commands that `ktpcli --help` lists and the options
# that `ktpcli COMMAND --help` gives each; an option whose value is one of a few words
# ("--port 0|1:{0,1}") completes them, the rest complete file names.
# Usage: ktpcli-completion.sh KTPCLI OUTPUT
set -euo pipefail
ktpcli=$1
output=$2

commands=$("$ktpcli" --help | awk '/^Subcommands:$/ {on = 1; next} on && NF == 0 {exit} on {print $1}')
[ -n "$commands" ] || { echo "ktpcli-completion.sh: no commands in ktpcli --help" >&2; exit 1; }

# "NAME|-o OPTION|WORD WORD" lines: each option of a command's "Options:" list, with the words
# its value is chosen from.
options_of() {
    "$1" "$2" --help | awk '
        /^Options:$/ {on = 1; next}
        on && NF == 0 {exit}
        on && $1 ~ /^-/ {
            n = split($1, names, ",")
            words = ""
            if (match($2, /:\{[^}]*\}/)) {
                words = substr($2, RSTART + 2, RLENGTH - 3); gsub(/,/, " ", words)
            } else if ($2 ~ /^[^-][^ ]*\|/) {
                words = $2; gsub(/\|/, " ", words)
            }
            for (i = 1; i <= n; ++i) print names[i] "|" words
        }'
}

{
    echo "# bash completion for ktpcli, made from its help when it was built."
    echo "_ktpcli() {"
    echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}'
    echo '    if ((COMP_CWORD == 1)); then'
    echo "        COMPREPLY=(\$(compgen -W \"$(echo $commands) --help --version\" -- \"\$cur\"))"
    echo '        return'
    echo '    fi'
    echo '    local options="" values=""'
    echo '    case ${COMP_WORDS[1]} in'
    for name in $commands; do
        list=$(options_of "$ktpcli" "$name")
        echo "        $name)"
        echo "            options=\"$(echo $(cut -d'|' -f1 <<<"$list"))\""
        cases=$(while IFS='|' read -r option words; do
            [ -z "$words" ] || echo "                $option) values=\"$words\" ;;"
        done <<<"$list")
        if [ -n "$cases" ]; then
            echo '            case $prev in'
            echo "$cases"
            echo '            esac'
        fi
        echo '            ;;'
    done
    echo '    esac'
    echo '    if [ -n "$values" ]; then'
    echo '        COMPREPLY=($(compgen -W "$values" -- "$cur"))'
    echo '    elif [[ $cur == -* ]]; then'
    echo '        COMPREPLY=($(compgen -W "$options" -- "$cur"))'
    echo '    else'
    echo '        COMPREPLY=($(compgen -f -- "$cur"))'
    echo '        compopt -o filenames 2>/dev/null'
    echo '    fi'
    echo '}'
    echo 'complete -F _ktpcli ktpcli'
} >"$output.tmp"
mv "$output.tmp" "$output"
