#!/bin/bash
# dll_exports_match.sh DLL [NAME...]
#
# Reads the export table of a Windows build's DLL with the mingw objdump and expects exactly the
# given names, undecorated (no "@N" stdcall suffix); without names, the seven a PowerBBS host looks
# for in trovan32.dll. Skips (exit 77) when the cross tools or the DLL are missing.
set -u
dll=${1:-}
shift
objdump=$(command -v i686-w64-mingw32-objdump) || {
    echo "skipped: i686-w64-mingw32-objdump is missing (Debian: binutils-mingw-w64-i686)"
    exit 77
}
if [ -z "$dll" ] || [ ! -f "$dll" ]; then
    echo "skipped: ${dll:-trovan32.dll} is not built (the Windows build needs g++-mingw-w64-i686)"
    exit 77
fi

names=$("$objdump" -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
if [ $# -eq 0 ]; then
    set -- LibMain POWERBBS_DLLGUI POWERBBS_END POWERBBS_FRAME POWERBBS_INFO POWERBBS_MAIN \
        TransferProc
fi
expected=$(printf '%s\n' "$@" | sort)
echo "exports of $dll:"
echo "$names"
if [ "$names" != "$expected" ]; then
    echo "expected exactly:"
    echo "$expected"
    exit 1
fi
