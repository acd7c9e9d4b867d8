#!/bin/sh
# Configures, builds and runs every test: the everyday build (with the Windows build under Wine),
# then the unit and peer tests again under AddressSanitizer and UndefinedBehaviorSanitizer. Run as root on a fresh Debian machine, it first installs
# the packages the tests need (scripts/packages.txt); otherwise it names the missing ones and the
# tests that need them skip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

packages=$(grep -v '^#' scripts/packages.txt | tr '\n' ' ')
missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
        echo "== installing:$missing"
        case "$missing" in *:i386*) dpkg --add-architecture i386 ;; esac
        apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
    else
        echo "== not installed (the tests that need them will skip):$missing"
        echo "   install with: sudo apt-get install$missing"
    fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
echo "== everyday build"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" --label-exclude fuzz "$@"

echo "== sanitizer build (ASan + UBSan)"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" --label-regex 'unit|peers' "$@"
