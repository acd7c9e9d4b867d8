#!/bin/bash
# session_record_matches.sh posix|wine EXPECTED SCRIPT PROGRAM PLUGIN [WINE_RUN]
#
# Runs the scripted host PROGRAM on the door PLUGIN with the caller SCRIPT (a text session,
# preceded by the version query) and compares what it prints with EXPECTED. "posix" runs the
# POSIX build with an empty Windows directory of its own; "wine" runs the Windows build under
# Wine through WINE_RUN, whose Windows directory is the prefix's (no TROVAN.INI there), and
# skips (exit 77) when that build or Wine is missing. Both builds must print the same record.
set -u
mode=$1 expected=$2 script=$3 program=$4 plugin=$5 wine_run=${6:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-session-record.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

case "$mode" in
posix)
    mkdir "$work/windows"
    "$program" --info --windows-directory "$work/windows" "$plugin" "$script" >"$work/record"
    status=$?
    ;;
wine)
    for file in "$program" "$plugin"; do
        if [ ! -f "$file" ]; then
            echo "skipped: $file is not built (the Windows build needs g++-mingw-w64-i686)"
            exit 77
        fi
    done
    # Windows names for the two files: the script beside the program's working directory, the
    # plug-in by its Unix path on drive Z:.
    cp "$script" "$work/caller.script"
    windows_plugin="Z:$(readlink -f "$plugin" | sed 's|/|\\|g')"
    program=$(readlink -f "$program")
    # Both outputs go to files: Wine's helper processes (winedevice, ...) that the program may
    # start inherit them and outlive it, and must not hold the test runner's pipes open.
    (cd "$work" && "$wine_run" "$program" --info "$windows_plugin" caller.script) \
        >"$work/record.crlf" 2>"$work/wine.log" </dev/null
    status=$?
    cat "$work/wine.log"
    [ $status -eq 77 ] && exit 77
    tr -d '\r' <"$work/record.crlf" >"$work/record"
    ;;
*)
    echo "usage: $0 posix|wine EXPECTED SCRIPT PROGRAM PLUGIN [WINE_RUN]" >&2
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
