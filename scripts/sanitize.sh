#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The sanitizer stage of CI, run by scripts/test.sh under CI (or alone): with clang,
#  - every test under the address and undefined-behaviour sanitizers (build-asan/), the fuzz
#    targets built in the same tree; the fault campaign's shards, which only repeat the engine
#    the device tests cover, run in the ci build alone;
#  - every fuzz target over its seeds, then a short fuzzing pass from a fresh copy of them;
#  - the device tests, the ones with threads, under ThreadSanitizer (build-tsan/).
# Usage: scripts/sanitize.sh [seconds of fuzzing per target, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
bash scripts/setup.sh fuzz
jobs=$(nproc)

cmake --preset asan >/dev/null
cmake --build --preset asan 1>&2
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --preset asan --parallel "$jobs" --label-exclude campaign
# The same mutation sequence on every CI run, so that a failure there repeats.
bash scripts/fuzz-run.sh build-asan "$seconds" --fresh -seed=1

cmake --preset tsan >/dev/null
cmake --build --preset tsan 1>&2
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/ktp_device_tests \
    --gtest_brief=1
