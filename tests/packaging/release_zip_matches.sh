#!/bin/bash
# release_zip_matches.sh CMAKE CPACK WINDOWS_BUILD_DIR SOURCE_DIR DLL...
#
# Makes the Windows release zip with cpack from the Windows build tree into a scratch folder and
# checks what a sysop unpacks: one folder holding exactly the given DLLs, the sample TROVAN.INI,
# the four help files and INSTALL.TXT; each DLL with its own export table and importing nothing
# but Windows system DLLs (a mingw runtime DLL would be missing on the sysop's machine); each text
# the checked-in one with CR LF line ends. Skips (exit 77) without a Windows build.
set -u
cmake=$1 cpack=$2 windows=$3 source=$4
shift 4
dlls=("$@")
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$windows/CPackConfig.cmake" ]; then
    echo "skipped: no Windows build in $windows (the cross build needs g++-mingw-w64-i686)"
    exit 77
fi
objdump=$(command -v i686-w64-mingw32-objdump) || {
    echo "skipped: i686-w64-mingw32-objdump is missing (Debian: binutils-mingw-w64-i686)"
    exit 77
}
scratch=$(mktemp -d "${TEST_TMPDIR:-/tmp}/release.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cpack" --config "$windows/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack did not make the zip"
    exit 1
fi
zips=("$scratch"/out/trovanda-*-win32.zip)
if [ ${#zips[@]} -ne 1 ] || [ ! -f "${zips[0]}" ]; then
    ls -l "$scratch/out"
    echo "FAIL: expected one trovanda-VERSION-win32.zip"
    exit 1
fi
zip=${zips[0]}
top=$(basename "$zip" .zip)

texts=(TROVAN.INI TROVANS.TXT TROVAND.TXT TROVANP.TXT TROVANM.TXT INSTALL.TXT)
expected=$(for name in "${dlls[@]}" "${texts[@]}"; do echo "$top/$name"; done | sort)
listing=$(cd "$scratch" && "$cmake" -E tar tf "$zip" | grep -v '/$' | sort)
echo "contents of $(basename "$zip"):"
echo "$listing"
if [ "$listing" != "$expected" ]; then
    echo "expected exactly:"
    echo "$expected"
    fail "the zip holds other files"
fi
(cd "$scratch" && "$cmake" -E tar xf "$zip") || fail "the zip does not unpack"
unpacked=$scratch/$top

exports_of() {
    case $1 in
    trovan32.dll) ;; # dll_exports_match.sh's default: the seven of trovan32
    trovan.dll) echo TRANSFERPROC POWERBBS_MAIN POWERBBS_DLLGUI POWERBBS_END POWERBBS_FRAME ;;
    trovan2.dll) echo WAITDLGPROC WINDOWPROC POWERBBS_DLLGUI POWERBBS_END POWERBBS_FRAME POWERBBS_INFO ;;
    esac
}
system_dlls=" kernel32.dll user32.dll gdi32.dll wsock32.dll msvcrt.dll "
for name in "${dlls[@]}"; do
    dll=$unpacked/$name
    [ -f "$dll" ] || continue
    # shellcheck disable=SC2046
    "$here/../door/dll_exports_match.sh" "$dll" $(exports_of "$name") ||
        fail "$name has the wrong export table"
    while read -r imported; do
        lower=$(echo "$imported" | tr '[:upper:]' '[:lower:]')
        case $system_dlls in
        *" $lower "*) ;;
        *) fail "$name imports $imported, which a Windows machine does not have" ;;
        esac
    done < <("$objdump" -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

for name in "${texts[@]}"; do
    file=$unpacked/$name
    [ -f "$file" ] || continue
    case $name in
    TROVAN.INI) original=$source/host/bbs/sample/TROVAN.INI ;;
    INSTALL.TXT) original=$source/packaging/windows/INSTALL.TXT ;;
    *) original=$source/host/bbs/text/$name ;;
    esac
    tr -d '\r' <"$file" | cmp -s - "$original" || fail "$name is not $original"
    lines=$(tr -cd '\n' <"$file" | wc -c)
    crlf=$(grep -c $'\r$' "$file")
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] ||
        fail "$name: $crlf of its $lines lines end in CR LF"
done

# What INSTALL.TXT tells a sysop agrees with the zip. Every DLL in it is a 32-bit Windows DLL (its
# PE header), so no sentence may offer trovan.dll to a host that loads 16-bit doors unless it says
# that none can. The zip holds no Archie server, so the note must say where the server the
# sample TROVAN.INI's DefaultServer points at comes from: trovanda-archie on that port.
install=$(tr -d '\r' <"$unpacked/INSTALL.TXT" | tr '\n' ' ' | tr -s ' ')
for name in "${dlls[@]}"; do
    [ -f "$unpacked/$name" ] || continue
    "$objdump" -f "$unpacked/$name" | grep -q 'file format pei-i386' ||
        fail "$name is not a 32-bit Windows DLL"
done
while read -r sentence; do
    case $sentence in
    *16-bit*host* | *host*16-bit*)
        case $sentence in
        *"no 16-bit host can load"* | *"16-bit door's widths on the same 32-bit host"*) ;;
        *) fail "INSTALL.TXT offers trovan.dll to a 16-bit host: $sentence" ;;
        esac
        ;;
    esac
done < <(echo "$install" | sed 's/\. /.\n/g' | grep 'trovan\.dll')
server=$(tr -d '\r' <"$unpacked/TROVAN.INI" | sed -n 's/^DefaultServer=//p')
port=${server##*:}
case $install in
*"trovanda-archie serve "*"--port $port "*) ;;
*) fail "INSTALL.TXT does not say how to run the Archie server DefaultServer=$server points at" ;;
esac
[ "$failures" -eq 0 ]
