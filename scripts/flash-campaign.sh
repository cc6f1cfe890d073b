#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The long fault campaign: programming runs on two simulated chips over a faulty link, on a
# virtual clock, across every fault kind and rate, both timing profiles, both ports and both
# running banks. Prints every unsound run (a false success, a harmed running bank, a chip
# without a whole image to start, the other port touched) and the totals; exits 1 when there
# was one. Any run replays alone: build/tests/flash_campaign --show INDEX.
# Usage: scripts/flash-campaign.sh [RUNS, default 1000000] [FIRST, default 0] [THREADS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target flash_campaign 1>&2
build/tests/flash_campaign "${1:-1000000}" "${2:-0}" ${3:+"$3"}
