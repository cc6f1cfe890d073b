#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes build/demo, the working folder the tool starts in: the shipped Files/, the example
# projects and the simulator's Device.ini. Files that the user changed there are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=build/demo
mkdir -p "$demo/Files"
cp -u Files/* "$demo/Files/"
cp -n examples/*.xml "$demo/" 2>/dev/null || true
cp -n examples/Device.ini "$demo/" 2>/dev/null || true
echo "$PWD/$demo"
