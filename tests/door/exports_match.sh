#!/bin/bash
# exports_match.sh LIBRARY EXPORT...
#
# Reads the export table of a built door library and expects exactly the EXPORTs given, undecorated
# (no "@N" stdcall suffix). A Windows DLL is read with the mingw objdump, and an EXPORT written
# NAME:ORDINAL must have that ordinal; a POSIX shared object is read with nm (its defined dynamic
# functions other than the C++ run-time's; a shared object has no ordinals, so ":ORDINAL" is
# dropped). Skips (exit 77) when the tools or the library are missing.
set -u
library=${1:-}
shift
if [ -z "$library" ] || [ ! -f "$library" ]; then
    echo "skipped: ${library:-the library} is not built (the Windows build needs g++-mingw-w64-i686)"
    exit 77
fi

case "$library" in
*.dll)
    objdump=$(command -v i686-w64-mingw32-objdump) || {
        echo "skipped: i686-w64-mingw32-objdump is missing (Debian: binutils-mingw-w64-i686)"
        exit 77
    }
    table=$("$objdump" -p "$library")
    base=$(echo "$table" | sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' | head -1)
    # "[   2] POWERBBS_DLLGUI": the index into the address table; the ordinal is base + index.
    found=$(echo "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' |
        while read -r index name; do
            if printf '%s\n' "$@" | grep -q ':'; then
                echo "$name:$((base + index))"
            else
                echo "$name"
            fi
        done | sort)
    expected=$(printf '%s\n' "$@" | sort)
    ;;
*)
    found=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | grep -v '^_' | sort)
    expected=$(printf '%s\n' "$@" | sed 's/:.*//' | sort)
    ;;
esac
echo "exports of $library:"
echo "$found"
if [ "$found" != "$expected" ]; then
    echo "expected exactly:"
    echo "$expected"
    exit 1
fi
