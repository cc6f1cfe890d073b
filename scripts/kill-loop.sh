#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Kills ktpcli with SIGKILL at random moments while it saves a project, generates, exports and
# programs the simulator, and checks what the kills leave: every file is either the old one or a
# complete new one, and no temporary file of the writer stays behind. Bounded: ROUNDS rounds
# (default 40, at most 1000) of each operation. Prints the counts; exits 1 on a damaged file or a
# leftover temporary.
#   scripts/kill-loop.sh [ROUNDS] [KTPCLI]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-40}
cli=${2:-$PWD/build/ktpcli}
((rounds >= 1 && rounds <= 1000)) || { echo "kill-loop.sh: ROUNDS must be 1 to 1000" >&2; exit 2; }
[ -x "$cli" ] || { echo "kill-loop.sh: no ktpcli at $cli (build it first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Files"
cp Files/* "$work/Files/"
cp examples/KTP5281.xml "$work/p.xml"
cp examples/Device.ini "$work/"
cd "$work"

# The complete outputs the kills are compared with.
"$cli" generate p.xml -o good.hex >/dev/null
"$cli" export-text p.xml -o good.txt >/dev/null
cp p.xml p-orig.xml
cp p.xml p-even.xml
"$cli" set p-even.xml --command "#2" --param "Voltage (mV)" --value 5000 >/dev/null
cp p.xml p-odd.xml
"$cli" set p-odd.xml --command "#2" --param "Voltage (mV)" --value 5001 >/dev/null
"$cli" program good.hex >/dev/null 2>&1 || true
flash_size=$(stat -c %s SimFlash.bin 2>/dev/null || echo 0)

kills=0 damaged=0 leftovers=0
temporaries() { find . -maxdepth 1 -name '*.tmp*' | wc -l; }

# Runs "$@" in the background and kills it after a random 0-19 ms.
kill_during() {
    "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 20)))"
    kill -9 "$pid" 2>/dev/null || true
    # Counted only when the kill ended the run (a finished run is not killed).
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    [ "$status" -eq 137 ] && kills=$((kills + 1))
    return 0
}

# The file is missing or byte for byte one of the given complete files.
whole() {
    local file=$1
    shift
    [ -e "$file" ] || return 0
    for good in "$@"; do
        cmp -s "$file" "$good" && return 0
    done
    echo "damaged: $file" >&2
    return 1
}

for ((round = 0; round < rounds; round++)); do
    rm -f out.hex out.txt
    [ $((round % 2)) -eq 0 ] && cp good.hex out.hex
    kill_during "$cli" generate p.xml -o out.hex
    whole out.hex good.hex || damaged=$((damaged + 1))

    kill_during "$cli" export-text p.xml -o out.txt
    whole out.txt good.txt || damaged=$((damaged + 1))

    # set flips one value each round: the project is always one of the two complete versions.
    kill_during "$cli" set p.xml --command "#2" --param "Voltage (mV)" --value $((5000 + round % 2))
    whole p.xml p-orig.xml p-even.xml p-odd.xml || damaged=$((damaged + 1))

    kill_during "$cli" program good.hex
    if [ -e SimFlash.bin ] && [ "$(stat -c %s SimFlash.bin)" != "$flash_size" ]; then
        echo "damaged: SimFlash.bin" >&2
        damaged=$((damaged + 1))
    fi
    leftovers=$((leftovers + $(temporaries)))
done
# One more complete write of each file removes whatever stale temporaries a kill may have left.
"$cli" generate p.xml -o out.hex >/dev/null
"$cli" export-text p.xml -o out.txt >/dev/null
after=$(temporaries)
echo "kill-loop: $rounds rounds, $kills kills, $damaged damaged files, $leftovers temporaries seen after kills, $after left after the next writes"
[ "$damaged" -eq 0 ] && [ "$after" -eq 0 ]
