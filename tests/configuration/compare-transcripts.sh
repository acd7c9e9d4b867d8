#!/bin/bash
# compare-transcripts.sh NATIVE_PROGRAM WINDOWS_PROGRAM WINE_RUN
#
# Runs the configuration transcript program natively and its Windows build under Wine and fails
# when the two transcripts differ (the difference is printed). Exits 77 (skip) when the Windows
# program was not built or Wine cannot run.
set -u
native=$1 windows=$2 wine_run=$3
if [ ! -f "$windows" ]; then
    echo "skipped: $windows was not built (no mingw-w64 cross build)"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-configuration-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT

timeout -k 5 60 "$native" >"$work/native.txt" || { echo "native program failed"; exit 1; }
"$wine_run" "$windows" >"$work/windows.raw"
status=$?
[ $status -eq 77 ] && { echo "skipped: Wine cannot run here"; exit 77; }
[ $status -ne 0 ] && { echo "Windows program failed under Wine (exit $status)"; exit 1; }
tr -d '\r' <"$work/windows.raw" >"$work/windows.txt"

cases=$(grep -c '^== ' "$work/native.txt")
if ! diff -u --label native "$work/native.txt" --label wine "$work/windows.txt"; then
    echo "the configuration read natively differs from the one read under Wine"
    exit 1
fi
echo "native and Wine transcripts agree: $cases files, $(wc -l <"$work/native.txt") lines"
