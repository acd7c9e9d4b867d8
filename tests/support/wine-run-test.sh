#!/bin/bash
# wine-run-test.sh EXIT_WITH_EXE: checks that wine-run.sh hands the program its arguments and
# gives back its exit code, its output and its error output.
set -u
here=$(dirname "$(readlink -f "$0")")
program=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-wine-run-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

for code in 0 3 77; do
    "$here/wine-run.sh" "$program" "$code" "two words" >"$scratch/out" 2>"$scratch/err"
    status=$?
    [ $status -eq 77 ] && [ $code -ne 77 ] && { cat "$scratch/err"; exit 77; } # no wine here
    tr -d '\r' <"$scratch/out" >"$scratch/out.txt"
    printf 'argument 1: [%s]\nargument 2: [two words]\n' "$code" >"$scratch/expected"
    if [ $status -ne $code ]; then
        echo "exit code $code came back as $status"
        failed=1
    fi
    if ! diff -u --label expected --label output "$scratch/expected" "$scratch/out.txt"; then
        failed=1
    fi
    if ! tr -d '\r' <"$scratch/err" | grep -qx 'standard error'; then
        echo "standard error was lost:"
        cat "$scratch/err"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "wine-run.sh passed arguments, output, errors and exit codes through"
exit $failed
