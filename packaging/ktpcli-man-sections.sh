#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes help2man's include file for ktpcli's man page: a section per command, holding what
# `ktpcli COMMAND --help` prints. The commands are those `ktpcli --help` lists, in its order.
# Usage: ktpcli-man-sections.sh KTPCLI OUTPUT
set -euo pipefail
ktpcli=$1
output=$2

# The command names of the help's "Subcommands:" list.
commands() {
    "$ktpcli" --help | awk '/^Subcommands:$/ {on = 1; next} on && NF == 0 {exit} on {print $1}'
}

# The text as roff in no-fill mode: backslashes escaped, minus signs kept as such, and a line
# that roff or help2man would read as a request or a section name protected.
roff() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e 's/^\([.'"'"'[/]\)/\\\&\1/'
}

{
    names=$(commands)
    [ -n "$names" ] || { echo "ktpcli-man-sections.sh: no commands in ktpcli --help" >&2; exit 1; }
    for name in $names; do
        echo "[ktpcli $name]"
        echo ".nf"
        "$ktpcli" "$name" --help | roff
        echo ".fi"
    done
} >"$output.tmp"
mv "$output.tmp" "$output"
