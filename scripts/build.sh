#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds everything into build/ with the dev preset. Warnings are shown but do
# not stop the build; CI turns them into errors (scripts/test.sh with CI=true).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev "$@" >/dev/null
cmake --build --preset dev 1>&2
