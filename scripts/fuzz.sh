#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (optimised, address and undefined-behaviour
# sanitizers on) and runs every target for the given time, each from its corpus in
# build-fuzz/corpus/<target> (seeded from fuzz/seeds/<target>, kept between runs). Prints the
# executions of each target; the logs are in build-fuzz/fuzz-logs/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [libFuzzer flags...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
bash scripts/setup.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz 1>&2
# The targets save files as the tool does, synced to disk each time; in memory (/dev/shm) that
# costs nothing, and the long runs go about three times faster.
if [ -z "${KTP_FUZZ_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export KTP_FUZZ_TMP="/dev/shm/ktp-fuzz-$(id -u)-$(basename "$PWD")"
fi
bash scripts/fuzz-run.sh build-fuzz "$seconds" "$@"
