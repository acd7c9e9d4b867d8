#!/bin/bash
# trovanda-rc-test.sh TROVANDA_RC: the build tool refuses a script it cannot read with exit
# status 1 and "file:line: expected ...", and for a good one writes the source and a depfile
# naming the script and its included header.
set -u
tool=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-rc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "trovanda-rc-test: $*" >&2
    exit 1
}

printf '1 DIALOG 0, 0, 10, 10\nBEGIN\n    SCROLLBAR 1, 0, 0, 1, 1\nEND\n' >"$scratch/bad.rc"
"$tool" "$scratch/bad.rc" "$scratch/bad.cpp" 2>"$scratch/bad.err"
status=$?
[ $status -eq 1 ] || fail "a bad script gave exit status $status, not 1"
grep -q "^$scratch/bad.rc:3: expected a control line" "$scratch/bad.err" ||
    fail "unexpected message: $(cat "$scratch/bad.err")"
[ ! -s "$scratch/bad.cpp" ] || fail "a bad script still wrote its source"

printf '#define IDD_MAIN 1\n' >"$scratch/ids.h"
printf '#include <windows.h>\n#include "ids.h"\nIDD_MAIN DIALOG 0, 0, 10, 10\nBEGIN\n    LTEXT "a", -1, 0, 0, 1, 1\nEND\n' >"$scratch/good.rc"
"$tool" "$scratch/good.rc" "$scratch/good.cpp" "$scratch/good.d" || fail "a good script failed"
grep -q PlatformRegisterResources "$scratch/good.cpp" || fail "no registration in the source"
grep -q "$scratch/ids.h" "$scratch/good.d" || fail "the depfile does not name the header"
echo "trovanda-rc-test: refused the bad script with its line, read the good one"
