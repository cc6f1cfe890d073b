#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages that building, running and testing need, once: a stamp in
# .cache/ remembers the list, so the README's commands skip this step until the list changes.
# `setup.sh fuzz` and `setup.sh bench` add what the fuzz targets and the sanitizer builds
# (clang, its sanitizer and libFuzzer runtimes in libclang-rt-14-dev, llvm-symbolizer for
# readable reports) and the benchmarks need. apt runs only when a package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Compiler and build; GoogleTest (Debian's GTest CMake package names the gmock libraries
# too); the Qt 6 desktop application; srecord for the test that reads generated HEX files
# with an independent reader; xvfb and xauth for screenshots of the desktop application, with
# its X11 lock-key state; a monospace font (DejaVu Sans Mono) for the log, whatever other fonts
# the machine has; CLI11 and nlohmann-json for the command line; pugixml for the Vendor Info
# File (VIF) export and import; libgpiod for the i2c-dev backend's test line on a GPIO pin.
# For installing and packaging:
# help2man makes the man pages from the programs' help, rsvg-convert (librsvg2-bin) the icon's
# PNG sizes, dpkg-dev and file let CPack compute the package's library dependencies, and
# desktop-file-utils and appstream check the desktop entry and the metainfo.
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev qt6-base-dev libx11-dev
          fonts-dejavu-core libcli11-dev nlohmann-json3-dev libpugixml-dev libgpiod-dev srecord
          xvfb xauth help2man librsvg2-bin dpkg-dev file desktop-file-utils appstream jq)
for extra in "$@"; do
    case "$extra" in
        fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
        bench) packages+=(libbenchmark-dev) ;;
        *) echo "setup.sh: unknown extra '$extra' (fuzz, bench)" >&2; exit 2 ;;
    esac
done

stamp=.cache/setup-done
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ]; then
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}" >&2
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
mkdir -p .cache
echo "${packages[*]}" >"$stamp"
