#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian package of a finished build with cpack, unpacks it with dpkg-deb -x into a
# scratch folder and runs the unpacked ktpcli from an empty folder: --version must give the
# package's version, and `new --model KTP6190 --all` must find the packaged data. The package's
# fields, desktop entry and metainfo are checked too. scripts/test.sh runs this under CI.
# Usage: scripts/package.sh [BUILD_DIR]   (build/ by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
rm -f "$build"/ktptool_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/ktptool_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "package.sh: cpack made no package in $build" >&2; exit 1; }

failed() { echo "package.sh: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = electronics ] || failed "section is '$(field Section)'"
[[ $(field Depends) == *libqt6widgets6* ]] || failed "no Qt 6 in the dependencies: $(field Depends)"
[ -n "$(field Description)" ] || failed "no description"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/empty"
cd "$scratch/empty"
ktpcli=$scratch/root/usr/bin/ktpcli
version=$("$ktpcli" --version)
[ "$version" = "ktpcli $(field Version | sed 's/-[^-]*$//')" ] ||
    failed "'$version' is not the package's version $(field Version)"
"$ktpcli" new --model KTP6190 --all -o project.xml >"$scratch/log"
[ -s project.xml ] || failed "ktpcli new wrote no project"
desktop-file-validate "$scratch"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml >/dev/null
echo "$(basename "$deb"): $version, Depends: $(field Depends)"
