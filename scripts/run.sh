#!/usr/bin/env bash
# Builds the tool and starts it in this folder (the working folder holds Files/ and Device.ini).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -x build/src/app/ktptool ]; then
    exec build/src/app/ktptool "$@"
fi
exec build/ktpcli "${@:---help}"
