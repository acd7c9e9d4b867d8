#!/bin/bash
# dll_exports_match.sh DLL
#
# Reads the export table of the Windows build's trovan32.dll with the mingw objdump and expects
# exactly the seven names a PowerBBS host looks for, undecorated (no "@N" stdcall suffix).
# Skips (exit 77) when the cross tools or the DLL are missing.
set -u
dll=${1:-}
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
expected=$(printf '%s\n' LibMain POWERBBS_DLLGUI POWERBBS_END POWERBBS_FRAME POWERBBS_INFO \
    POWERBBS_MAIN TransferProc | sort)
echo "exports of $dll:"
echo "$names"
if [ "$names" != "$expected" ]; then
    echo "expected exactly:"
    echo "$expected"
    exit 1
fi
