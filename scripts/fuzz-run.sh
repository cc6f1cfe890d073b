#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every fuzz target built in BUILD_DIR/fuzz for SECONDS each, from its corpus, and prints
# per target the executions and executions per second. Fails when a target fails (a crash, a
# broken invariant, a leak, a timeout) or leaves its sandbox behind.
# Usage: scripts/fuzz-run.sh BUILD_DIR SECONDS [--fresh] [libFuzzer flags...]
#   KTP_FUZZ_TMP: where the sandboxes go (fuzz-tmp/ below it; default BUILD_DIR).
#   KTP_FUZZ_CORPUS: the folder of the corpora (default BUILD_DIR/corpus), so that two builds of
#                    the targets can grow and replay the same corpora.
#   KTP_FUZZ_TARGETS: the names of the targets to run, separated by spaces (default: all).
#   --fresh: start each corpus from a fresh copy of fuzz/seeds/<target> (CI); otherwise each
#            target's corpus in the corpora folder grows from run to run, seeded once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
seconds=$2
shift 2
fresh=false
if [ "${1:-}" = --fresh ]; then
    fresh=true
    shift
fi

corpora="${KTP_FUZZ_CORPUS:-$build/corpus}"
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
# The device targets allocate the chip's 128 KB flash, and files of that size, for every input;
# glibc would map and unmap each, a page fault per 4 KB. Kept in the heap they cost a copy, and
# those targets run about three times faster. (The address sanitizer's allocator ignores this.)
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.mmap_threshold=8388608:glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=67108864}"

# The targets' sandboxes go to fuzz-tmp/ below KTP_FUZZ_TMP (default: the build tree); a crash
# leaves its sandbox there to look at.
scratch="${KTP_FUZZ_TMP:-$build}/fuzz-tmp"
$fresh && rm -rf "$build/fuzz-logs"
rm -rf "$scratch"
mkdir -p "$scratch"

status=0
table=()
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    if [ -n "${KTP_FUZZ_TARGETS:-}" ] && [[ " $KTP_FUZZ_TARGETS " != *" $name "* ]]; then
        continue
    fi
    corpus="$corpora/$name"
    $fresh && rm -rf "$corpus"
    mkdir -p "$corpus"
    [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
    log="$build/fuzz-logs/$name.log"
    mkdir -p "$(dirname "$log")"
    # Run from the logs folder: libFuzzer writes crash and leak inputs to the current folder.
    if (cd "$build/fuzz-logs" && TMPDIR="$scratch" "$build/fuzz/$name" "$corpus" \
        -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=3072 \
        -artifact_prefix="$build/fuzz-logs/" "$@") \
        >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 40 "$log" >&2
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate='?'
    [ -n "$runs" ] && [ "$seconds" -gt 0 ] && rate=$((runs / seconds))
    table+=("$(printf '%-24s %-7s %12s %10s' "$name" "$result" "${runs:-?}" "$rate")")
done

if [ -n "$(ls -A "$scratch")" ]; then
    echo "fuzz-run.sh: sandboxes left behind in $scratch:" >&2
    ls -A "$scratch" >&2
    status=1
fi
printf '%-24s %-7s %12s %10s\n' target result executions 'exec/s'
printf '%s\n' "${table[@]}"
exit $status
