#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compile check of the core, the Windows driver backend included, with Debian's mingw-w64
# cross compiler (syntax and warnings only; nothing is linked or run).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq g++-mingw-w64-x86-64-posix
fi
status=0
for source in src/base/*.cpp src/state/*.cpp src/config/*.cpp src/project/*.cpp src/generate/*.cpp \
    src/device/*.cpp src/update/*.cpp src/production/*.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Isrc -Wall -Wextra -Wconversion \
        -Wsign-conversion -Wshadow -Werror "$source" || status=1
done
[ "$status" -eq 0 ] && echo "core compiles for Windows"
exit "$status"
