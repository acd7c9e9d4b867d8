#!/bin/bash
# Runs the conformance program and compares transcripts line by line.
#
#   conformance-test.sh expected NATIVE EXPECTED
#       the POSIX build's transcript against the committed reference (Wine's transcript)
#   conformance-test.sh wine NATIVE WINDOWS_EXE EXPECTED
#       the Windows build under Wine against the POSIX build, and Wine against the reference;
#       skips (77) when WINDOWS_EXE is "none" (no mingw-w64) or wine is missing
#   conformance-test.sh update WINDOWS_EXE EXPECTED
#       rewrites the reference from a run under Wine
#
# Each run gets a fresh current directory (the program writes its profile files there); the POSIX
# build gets a fresh Windows directory beside it. Both are removed afterwards.
set -u
here=$(dirname "$(readlink -f "$0")")
wine_run=$here/../support/wine-run.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-conformance.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# run_native PROGRAM OUTPUT
run_native() {
    local program
    program=$(readlink -f "$1")
    mkdir -p "$scratch/native/current" "$scratch/native/windows"
    (cd "$scratch/native/current" &&
        TROVANDA_CONFORMANCE_WINDOWS_DIR=$scratch/native/windows timeout -k 5 90 "$program") >"$2"
    local status=$?
    [ $status -eq 0 ] || echo "conformance: the POSIX build exited with $status" >&2
    return $status
}

# run_wine PROGRAM OUTPUT; the program's CR LF line ends become LF.
run_wine() {
    local program
    program=$(readlink -f "$1")
    mkdir -p "$scratch/wine/current"
    (cd "$scratch/wine/current" && "$wine_run" "$program") >"$scratch/wine.raw"
    local status=$?
    tr -d '\r' <"$scratch/wine.raw" >"$2"
    [ $status -eq 0 ] || [ $status -eq 77 ] || echo "conformance: the Windows build exited with $status under Wine" >&2
    return $status
}

# compare WHAT_A FILE_A WHAT_B FILE_B
compare() {
    if diff -u --label "$1" --label "$3" "$2" "$4"; then
        echo "conformance: $1 and $3 agree ($(wc -l <"$2") lines)"
        return 0
    fi
    echo "conformance: $1 and $3 differ (lines marked - are $1's, + are $3's)" >&2
    return 1
}

require_windows_program() {
    if [ -z "$1" ] || [ "$1" = none ]; then
        echo "conformance: the mingw-w64 cross compiler (Debian: g++-mingw-w64-i686 mingw-w64-i686-dev) is not installed, no Windows build: skipped"
        exit 77
    fi
    if [ ! -f "$1" ]; then
        echo "conformance: $1 is missing: build the tree first" >&2
        exit 1
    fi
}

case "${1:-}" in
expected)
    [ $# -eq 3 ] || exit 2
    run_native "$2" "$scratch/native.txt" || exit 1
    compare "Wine (expected.txt)" "$3" "the POSIX build" "$scratch/native.txt"
    ;;
wine)
    [ $# -eq 4 ] || exit 2
    require_windows_program "$3"
    # The two runs share nothing, so they run side by side (each mostly waits on purpose).
    run_native "$2" "$scratch/native.txt" &
    native=$!
    run_wine "$3" "$scratch/wine.txt"
    status=$?
    wait $native
    native_status=$?
    [ $status -eq 77 ] && exit 77
    [ $status -eq 0 ] && [ $native_status -eq 0 ] || exit 1
    result=0
    compare "Wine" "$scratch/wine.txt" "the POSIX build" "$scratch/native.txt" || result=1
    if ! compare "expected.txt" "$4" "Wine" "$scratch/wine.txt"; then
        echo "conformance: expected.txt is not Wine's transcript; after checking the change run" \
            "$0 update WINDOWS_EXE $4" >&2
        result=1
    fi
    exit $result
    ;;
update)
    [ $# -eq 3 ] || exit 2
    require_windows_program "$2"
    run_wine "$2" "$scratch/wine.txt" || exit 1
    cp "$scratch/wine.txt" "$3"
    echo "conformance: wrote $3 ($(wc -l <"$3") lines)"
    ;;
*)
    sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
