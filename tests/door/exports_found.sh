#!/bin/bash
# exports_found.sh posix|wine EXPECTED PROGRAM PLUGIN [WINE_RUN]
#
# Runs the scripted host PROGRAM with --exports on the door PLUGIN and compares the export table
# it finds with EXPECTED, the Windows form (by name, then by ordinal). A POSIX shared object has
# no ordinals, so for "posix" the ordinal lines of EXPECTED are left out. "wine" runs the Windows
# build under Wine through WINE_RUN and skips (77) when it is not built.
set -u
mode=$1 expected=$2 program=$3 plugin=$4 wine_run=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-exports.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
case "$mode" in
posix)
    "$program" --exports "$plugin" >"$work/found" || exit 1
    grep -v '^ordinal ' "$expected" >"$work/expected"
    ;;
wine)
    for file in "$program" "$plugin"; do
        if [ ! -f "$file" ]; then
            echo "skipped: $file is not built (the Windows build needs g++-mingw-w64-i686)"
            exit 77
        fi
    done
    windows_plugin="Z:$(readlink -f "$plugin" | sed 's|/|\\|g')"
    (cd "$work" && "$wine_run" "$(readlink -f "$program")" --exports "$windows_plugin") \
        >"$work/found.crlf" 2>"$work/wine.log" </dev/null
    status=$?
    cat "$work/wine.log"
    [ $status -eq 77 ] && exit 77
    [ $status -eq 0 ] || exit 1
    tr -d '\r' <"$work/found.crlf" >"$work/found"
    cp "$expected" "$work/expected"
    ;;
*)
    echo "usage: $0 posix|wine EXPECTED PROGRAM PLUGIN [WINE_RUN]" >&2
    exit 2
    ;;
esac
if ! diff -u "$work/expected" "$work/found"; then
    echo "the $mode host finds another export table in $plugin"
    exit 1
fi
cat "$work/found"
