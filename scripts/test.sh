#!/usr/bin/env bash
# Builds everything and runs every test. Under CI (CI=true) the ci preset builds into
# build-ci/ with warnings as errors; elsewhere the dev preset builds into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
preset=dev
[ "${CI:-}" = true ] && preset=ci
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" 1>&2
ctest --preset "$preset" --parallel "$(nproc)"
