#!/bin/bash
# session_record_matches.sh posix|wine 32|16 EXPECTED PROGRAM PLUGIN WINE_RUN|- [--gui TAG]
#                           [--check-queue] SCRIPT...
#
# Runs the scripted host PROGRAM on the door PLUGIN with one node per caller SCRIPT (text
# sessions, or GUI sessions with --gui, preceded by the version query) and compares what it prints
# with EXPECTED, the record of trovan32 ("32"). For trovan ("16") the record differs from it in
# two ways only: trovan has no version query, so there is no "info" line; and after each frame it
# peeks at the queue, which the POSIX host records as a "peek message" line after the frame line
# (the Windows host cannot see a peek that finds nothing), and with --check-queue (messages
# queued around each GUI export call) the "queue:" notes count one peek for every frame, where
# trovan32 has none, and the queued messages are left as they were. The door's
# DefaultServer is set to a loopback address: no test shows or searches a public host name. "posix"
# runs the POSIX build with an empty Windows directory of its own; "wine" runs the Windows build
# under Wine through WINE_RUN, whose Windows directory is the prefix's, and
# skips (exit 77) when that build or Wine is missing. Both builds must print the same record.
set -u
usage() {
    echo "usage: $0 posix|wine 32|16 EXPECTED PROGRAM PLUGIN WINE_RUN|- [--gui TAG]" \
        "[--check-queue] SCRIPT..." >&2
    exit 2
}
[ $# -ge 7 ] || usage
mode=$1 width=$2 expected=$3 program=$4 plugin=$5 wine_run=$6
shift 6
session=()
if [ "$1" = --gui ]; then
    session=(--gui "$2")
    shift 2
fi
if [ "$1" = --check-queue ]; then
    session+=(--check-queue)
    shift
fi
[ $# -ge 1 ] || usage
case "$width" in
32) info=(--info) ;;
16) info=() ;;
*) usage ;;
esac

loopback_server=DefaultServer=127.0.0.1:2323
work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-session-record.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

case "$mode" in
posix)
    mkdir "$work/windows"
    "$program" "${info[@]}" "${session[@]}" --windows-directory "$work/windows" \
        --setting "$loopback_server" "$plugin" "$@" >"$work/record"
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
    (cd "$work" && "$wine_run" "$program" "${info[@]}" "${session[@]}" \
        --setting "$loopback_server" "$windows_plugin" "${scripts[@]}") \
        >"$work/record.crlf" 2>"$work/wine.log" </dev/null
    status=$?
    cat "$work/wine.log"
    [ $status -eq 77 ] && exit 77
    tr -d '\r' <"$work/record.crlf" >"$work/record"
    ;;
*)
    usage
    ;;
esac

if [ $status -ne 0 ]; then
    echo "the scripted host exited with $status"
    cat "$work/record"
    exit 1
fi
if [ "$width" = 16 ]; then
    peek=$([ "$mode" = posix ] && echo 'peek message (no window, 0..0, PM_NOREMOVE)')
    awk -v peek="$peek" '
        /^info / { next }
        /^queue: [0-9]+ frames, 0 peeks/ { sub(/, 0 peeks/, ", " $2 " peeks") }
        { print }
        /^frame / && peek != "" { print peek }' "$expected" >"$work/expected"
    expected_name="$(basename "$expected") as trovan's"
    expected=$work/expected
else
    expected_name=$(basename "$expected")
fi
if ! diff -u "$expected" "$work/record"; then
    echo "the $mode record differs from $expected_name"
    exit 1
fi
echo "the $mode record matches $expected_name ($(wc -l <"$work/record") lines)"
