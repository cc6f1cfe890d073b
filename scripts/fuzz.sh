#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzz targets with clang and libFuzzer (optimised, address and undefined-behaviour
# sanitizers on) and runs every target for the given time, each from its corpus in
# build-fuzz/corpus/<target> (seeded from fuzz/seeds/<target>, kept between runs). Prints the
# executions of each target; the logs are in build-fuzz/fuzz-logs/.
# With --fast the targets run under the undefined-behaviour sanitizer only (`fuzz-ubsan` preset,
# about three times as many executions), growing the same corpora; then every input of the
# corpora is run once more under the address sanitizer too (the fast run's logs are in
# build-fuzz-ubsan/fuzz-logs/).
# Usage: scripts/fuzz.sh [--fast] [seconds per target, default 60] [libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
fast=false
if [ "${1:-}" = --fast ]; then
    fast=true
    shift
fi
seconds=${1:-60}
shift || true
bash scripts/setup.sh fuzz
presets=(fuzz)
$fast && presets+=(fuzz-ubsan)
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" 1>&2
done
# The targets save files as the tool does, synced to disk each time; in memory (/dev/shm) that
# costs nothing, and the long runs go about three times faster.
if [ -z "${KTP_FUZZ_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export KTP_FUZZ_TMP="/dev/shm/ktp-fuzz-$(id -u)-$(basename "$PWD")"
fi
if $fast; then
    KTP_FUZZ_CORPUS=build-fuzz/corpus bash scripts/fuzz-run.sh build-fuzz-ubsan "$seconds" "$@"
    echo "Every input of the corpora, once, under the address sanitizer:"
    bash scripts/fuzz-run.sh build-fuzz 0 -runs=0
else
    bash scripts/fuzz-run.sh build-fuzz "$seconds" "$@"
fi
