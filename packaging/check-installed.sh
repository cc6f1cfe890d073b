#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a scratch prefix and runs the installed ktpcli from folders without
# Files/: it must find the installed data, a working folder's Files/ must win over it, a damaged
# installed list must read as a damaged local one does, and with no data at all the log says
# "No data files avalaible!" and the error output why. Checks the installed man pages and the
# bash completion too.
# Usage: check-installed.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
usr=$scratch/usr
data=$usr/share/ktptool
ktpcli=$usr/bin/ktpcli

for file in bin/ktpcli share/ktptool/Files/Start.xml share/ktptool/Files/default6190.lst \
    share/ktptool/Files/default5281.lst share/ktptool/Files/default5263.lst \
    share/ktptool/Files/default5265.lst share/ktptool/examples/Device.ini \
    share/ktptool/examples/KTP6190.xml share/man/man1/ktpcli.1.gz \
    share/bash-completion/completions/ktpcli share/doc/ktptool/LICENSE \
    share/doc/ktptool/THIRD-PARTY-NOTICES.md share/doc/ktptool/CHANGELOG.md; do
    [ -f "$usr/$file" ] || fail "not installed: $file"
done

[ "$("$ktpcli" --version)" = "ktpcli $version" ] || fail "ktpcli --version"

# An empty working folder: the installed lists.
mkdir "$scratch/empty"
(cd "$scratch/empty" && "$ktpcli" new --model KTP6190 --all -o p.xml >"$scratch/out" 2>"$scratch/err") ||
    fail "new in an empty folder: $(cat "$scratch/err")"
[ -s "$scratch/empty/p.xml" ] || fail "new in an empty folder wrote no project"
[ ! -s "$scratch/err" ] || fail "new in an empty folder said: $(cat "$scratch/err")"
(cd "$scratch/empty" && "$ktpcli" generate p.xml -o p.hex >/dev/null 2>&1) ||
    fail "generate in an empty folder"

# A working folder with a Files/ folder of its own wins, even when it lacks the list asked for.
mkdir -p "$scratch/local/Files"
cp "$data/Files/default5281.lst" "$scratch/local/Files/"
if (cd "$scratch/local" && "$ktpcli" new --model KTP6190 --all -o p.xml >"$scratch/out" 2>/dev/null); then
    fail "new took the installed list although the working folder has Files/"
fi
[ "$(cat "$scratch/out")" = 'No data files avalaible!' ] || fail "local Files/: $(cat "$scratch/out")"

# A damaged list reads the same, installed or local (but for the file's name).
damaged() { printf 'SEGMENT_DATA_START\r\n\0\r\n'; }
mkdir -p "$scratch/damaged/Files"
damaged >"$scratch/damaged/Files/default6190.lst"
cp -a "$usr" "$scratch/copy"
damaged >"$scratch/copy/share/ktptool/Files/default6190.lst"
(cd "$scratch/damaged" && "$ktpcli" new --model KTP6190 --all -o p.xml >"$scratch/local.out" 2>&1) || true
(cd "$scratch/empty" && "$scratch/copy/bin/ktpcli" new --model KTP6190 --all -o q.xml \
    >"$scratch/installed.out" 2>&1) || true
sed -i "s#$scratch/damaged#DATA#g" "$scratch/local.out"
sed -i "s#$scratch/copy/share/ktptool#DATA#g" "$scratch/installed.out"
grep -q "NUL byte" "$scratch/local.out" || fail "damaged local list: $(cat "$scratch/local.out")"
cmp -s "$scratch/local.out" "$scratch/installed.out" ||
    fail "a damaged installed list reads otherwise: $(diff "$scratch/local.out" "$scratch/installed.out")"

# No data anywhere: the log line, and the reason on the error output.
rm -rf "$scratch/copy/share/ktptool/Files"
status=0
(cd "$scratch/empty" && "$scratch/copy/bin/ktpcli" new --model KTP6190 --all -o r.xml \
    >"$scratch/out" 2>"$scratch/err") || status=$?
[ "$status" = 1 ] || fail "no data: exit status $status"
[ "$(cat "$scratch/out")" = 'No data files avalaible!' ] || fail "no data: $(cat "$scratch/out")"
expected="ktpcli: no data files: the working folder $scratch/empty and the installed data folder \
$scratch/copy/share/ktptool hold no Files folder"
[ "$(head -1 "$scratch/err")" = "$expected" ] || fail "no data, error output: $(cat "$scratch/err")"

# The man page has a section per command; the completion offers commands and option values.
zcat "$usr/share/man/man1/ktpcli.1.gz" >"$scratch/ktpcli.1"
man=$scratch/ktpcli.1
for name in $("$ktpcli" --help | awk '/^Subcommands:$/ {on = 1; next} on && NF == 0 {exit} on {print $1}'); do
    grep -q "^\.SH \"\?KTPCLI $(tr a-z A-Z <<<"$name")\"\?\$" "$man" || fail "man page: no section for $name"
done
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ktpcli; echo "${COMPREPLY[*]}"' \
        _ "$usr/share/bash-completion/completions/ktpcli" "$@"
}
[ "$(complete_words ktpcli ne)" = "new" ] || fail "completion of 'ne': $(complete_words ktpcli ne)"
[ "$(complete_words ktpcli program --port '')" = "0 1" ] ||
    fail "completion of --port: $(complete_words ktpcli program --port '')"
[[ " $(complete_words ktpcli new --) " == *" --model "* ]] ||
    fail "completion of new's options: $(complete_words ktpcli new --)"

if [ -x "$build/src/app/ktptool" ]; then
    for file in bin/ktptool share/man/man1/ktptool.1.gz share/applications/org.ktp.ktptool.desktop \
        share/metainfo/org.ktp.ktptool.metainfo.xml share/icons/hicolor/scalable/apps/org.ktp.ktptool.svg \
        share/icons/hicolor/48x48/apps/org.ktp.ktptool.png; do
        [ -f "$usr/$file" ] || fail "not installed: $file"
    done
    [ "$("$usr/bin/ktptool" --version)" = "ktptool $version" ] || fail "ktptool --version"
fi

[ "$failures" = 0 ] && echo "installed tree checked"
exit "$((failures > 0))"
