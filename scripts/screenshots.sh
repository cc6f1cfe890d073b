#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Starts ktptool under Xvfb in the demo folder and lets it photograph itself: the main window
# with an example project open and a command selected, an open option box, the Project dialog,
# the FW Programming dialog during a run, the Auto Update dialog and the Start page. The PNG files go to docs/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ktptool 1>&2
demo=$(bash scripts/demo-folder.sh)
out="$PWD/docs/screenshots"
mkdir -p "$out"
tool="$PWD/build/src/app/ktptool"
(
    cd "$demo"
    KTP_SCREENSHOT_DIR="$out" KTP_SCREENSHOT_PROJECT="$demo/KTP6190.xml" \
        KTP_SCREENSHOT_COMMAND="${KTP_SCREENSHOT_COMMAND:-ID Header VDO}" \
        xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$tool"
)
ls -1 "$out"/*.png
