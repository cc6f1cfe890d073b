#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the desktop tool and starts it in build/demo, a working folder that holds the shipped
# Files/, the example projects and the simulator's Device.ini. Arguments go to the tool.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target ktptool 1>&2
demo=$(bash scripts/demo-folder.sh)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<MSG
ktptool is built, but there is no display to show its window on.
Start it on a virtual display:
    cd $demo && xvfb-run -a $root/build/src/app/ktptool
or without any display (nothing is shown, useful for a quick start check):
    QT_QPA_PLATFORM=offscreen bash scripts/run.sh
MSG
    exit 1
fi
cd "$demo"
exec "$root/build/src/app/ktptool" "$@"
