#!/bin/bash
# terminal_record_matches.sh posix|wine EXPECTED TERMINAL PLUGIN WINE_RUN|- SCENARIO [NAME=FILE...]
#
# Runs the scripted terminal on the client PLUGIN with SCENARIO in an empty working directory of
# its own (where TROVAN2.INI is read and written) and compares the record with EXPECTED. Each
# NAME=FILE is copied into that directory first under NAME (answers, a stand-in ctl3d.dll).
# "posix" runs the native build; "wine" runs the Windows build under Wine through WINE_RUN, with
# the terminal copied into the working directory too, so that the plug-in finds a ctl3d.dll there
# before the system's. Skips (exit 77) when the Windows build or Wine is missing.
# With TROVANDA_RECORD_COPY=FILE set, the record is also copied to FILE (to review a new case).
set -u
if [ $# -lt 6 ]; then
    sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
mode=$1 expected=$2 terminal=$3 plugin=$4 wine_run=$5 scenario=$6
shift 6

work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-terminal.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
for file in "$terminal" "$plugin"; do
    if [ ! -f "$file" ]; then
        echo "skipped: $file is not built"
        exit 77
    fi
done
cp "$scenario" "$work/scenario.txt"
for pair in "$@"; do
    name=${pair%%=*} source=${pair#*=}
    if [ ! -f "$source" ]; then
        echo "skipped: $source is not built"
        exit 77
    fi
    mkdir -p "$(dirname "$work/$name")"
    cp "$source" "$work/$name"
done

case "$mode" in
posix)
    (cd "$work" && "$terminal" "$plugin" scenario.txt) >"$work/record" 2>"$work/errors"
    status=$?
    ;;
wine)
    cp "$terminal" "$work/scripted_terminal.exe"
    windows_plugin="Z:$(readlink -f "$plugin" | sed 's|/|\\|g')"
    # Output through files: Wine's helper processes may inherit and outlive them.
    (cd "$work" && "$wine_run" ./scripted_terminal.exe "$windows_plugin" scenario.txt) \
        >"$work/record.crlf" 2>"$work/errors" </dev/null
    status=$?
    [ $status -eq 77 ] && { cat "$work/errors"; exit 77; }
    tr -d '\r' <"$work/record.crlf" >"$work/record"
    ;;
*)
    echo "usage: see $0" >&2
    exit 2
    ;;
esac
cat "$work/errors"
[ -n "${TROVANDA_RECORD_COPY:-}" ] && cp "$work/record" "$TROVANDA_RECORD_COPY"
if [ $status -ne 0 ]; then
    echo "the scripted terminal exited with $status"
    cat "$work/record"
    exit 1
fi
if ! diff -u "$expected" "$work/record"; then
    echo "the $mode record differs from $expected"
    exit 1
fi
echo "the $mode record matches $(basename "$expected") ($(wc -l <"$work/record") lines)"
