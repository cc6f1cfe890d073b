#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds everything and runs every test. Under CI (CI=true) the ci preset builds into
# build-ci/ with warnings as errors, scripts/package.sh makes and tries the Debian package, and
# scripts/sanitize.sh then runs the tests under the sanitizers and every fuzz target briefly;
# elsewhere the dev preset builds into build/ (KTP_SANITIZE_TOO=1 adds the sanitizer stage there
# too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
preset=dev
[ "${CI:-}" = true ] && preset=ci
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" 1>&2
ctest --preset "$preset" --parallel "$(nproc)"
# Under CI the Debian package is made, unpacked and its ktpcli run from an empty folder.
if [ "${CI:-}" = true ]; then
    bash scripts/package.sh build-ci
fi
if [ "${CI:-}" = true ] || [ "${KTP_SANITIZE_TOO:-}" = 1 ]; then
    bash scripts/sanitize.sh
fi
