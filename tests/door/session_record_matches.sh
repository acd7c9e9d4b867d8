#!/bin/bash
# session_record_matches.sh posix|wine EXPECTED PROGRAM PLUGIN WINE_RUN|- SCRIPT...
#
# Runs the scripted host PROGRAM on the door PLUGIN with one node per caller SCRIPT (text
# sessions, preceded by the version query) and compares what it prints with EXPECTED. The door's
# DefaultServer is set to a loopback address: no test shows or searches a public host name. "posix"
# runs the POSIX build with an empty Windows directory of its own; "wine" runs the Windows build
# under Wine through WINE_RUN, whose Windows directory is the prefix's, and
# skips (exit 77) when that build or Wine is missing. Both builds must print the same record.
set -u
if [ $# -lt 6 ]; then
    echo "usage: $0 posix|wine EXPECTED PROGRAM PLUGIN WINE_RUN|- SCRIPT..." >&2
    exit 2
fi
mode=$1 expected=$2 program=$3 plugin=$4 wine_run=$5
shift 5

loopback_server=DefaultServer=127.0.0.1:2323
work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-session-record.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

case "$mode" in
posix)
    mkdir "$work/windows"
    "$program" --info --windows-directory "$work/windows" --setting "$loopback_server" \
        "$plugin" "$@" >"$work/record"
    status=$?
    ;;
wine)
    for file in "$program" "$plugin"; do
        if [ ! -f "$file" ]; then
            echo "skipped: $file is not built (the Windows build needs g++-mingw-w64-i686)"
            exit 77
        fi
    done
    # Each script beside the program's working directory, under a name Windows reads.
    scripts=()
    for script in "$@"; do
        scripts+=("caller${#scripts[@]}.script")
        cp "$script" "$work/${scripts[-1]}"
    done
    # The plug-in by its Unix path on drive Z:.
    windows_plugin="Z:$(readlink -f "$plugin" | sed 's|/|\\|g')"
    program=$(readlink -f "$program")
    # Both outputs go to files: Wine's helper processes (winedevice, ...) that the program may
    # start inherit them and outlive it, and must not hold the test runner's pipes open.
    (cd "$work" && "$wine_run" "$program" --info --setting "$loopback_server" "$windows_plugin" \
        "${scripts[@]}") \
        >"$work/record.crlf" 2>"$work/wine.log" </dev/null
    status=$?
    cat "$work/wine.log"
    [ $status -eq 77 ] && exit 77
    tr -d '\r' <"$work/record.crlf" >"$work/record"
    ;;
*)
    echo "usage: $0 posix|wine EXPECTED PROGRAM PLUGIN WINE_RUN|- SCRIPT..." >&2
    exit 2
    ;;
esac

if [ $status -ne 0 ]; then
    echo "the scripted host exited with $status"
    cat "$work/record"
    exit 1
fi
if ! diff -u "$expected" "$work/record"; then
    echo "the $mode record differs from $expected"
    exit 1
fi
echo "the $mode record matches $(basename "$expected") ($(wc -l <"$work/record") lines)"
