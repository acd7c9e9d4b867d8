#!/bin/bash
# systemd_units_verify.sh CMAKE BUILD_DIR BINDIR UNITDIR
#
# Installs the build into a scratch DESTDIR and has systemd judge the installed units of
# trovanda-archie (the server, the gather and its timer) and trovanda-bbs: `systemd-analyze
# verify` (every directive known and valid, the programs present and executable) and `systemd-analyze security --offline` (the sandbox: an
# exposure of at most 2.0 of 10, where an unsandboxed service scores 9.6). The programs are looked
# for in the DESTDIR, so ExecStart is pointed there in a copy of each unit. Each unit also bounds
# what its service may take (memory, descriptors), so that a hostile listing or caller that
# passes the programs' own bounds meets the system's. Skips (exit 77) where systemd-analyze is
# missing.
set -u
cmake=$1 build=$2 bindir=$3 unitdir=$4
analyze=$(command -v systemd-analyze) || {
    echo "skipped: systemd-analyze is missing (Debian: systemd)"
    exit 77
}
scratch=$(mktemp -d "${TEST_TMPDIR:-/tmp}/units.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
dest=$scratch/dest
if ! DESTDIR=$dest "$cmake" --install "$build" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
failures=0
mkdir -p "$scratch/units"
for unit in trovanda-archie.service trovanda-archie-gather.service trovanda-bbs.service; do
    installed=$dest$unitdir/$unit
    if [ ! -f "$installed" ]; then
        echo "FAIL: $unitdir/$unit is not installed"
        failures=$((failures + 1))
        continue
    fi
    grep -q "^ExecStart=$bindir/" "$installed" || {
        echo "FAIL: $unit does not start a program from $bindir"
        failures=$((failures + 1))
    }
    for bound in MemoryMax LimitNOFILE; do
        grep -q "^$bound=[0-9]" "$installed" || {
            echo "FAIL: $unit sets no $bound"
            failures=$((failures + 1))
        }
    done
    sed "s|^ExecStart=$bindir/|ExecStart=$dest$bindir/|" "$installed" >"$scratch/units/$unit"
    if ! "$analyze" verify --man=no "$scratch/units/$unit"; then
        echo "FAIL: systemd-analyze verify refuses $unit"
        failures=$((failures + 1))
    fi
    if ! "$analyze" security --offline=yes --threshold=20 --no-pager "$scratch/units/$unit" \
        >"$scratch/security.txt" 2>&1; then
        grep -v '^✓' "$scratch/security.txt"
        echo "FAIL: $unit is exposed more than 2.0"
        failures=$((failures + 1))
    fi
    tail -n 1 "$scratch/security.txt"
done
# The timer: valid, and naming the gather's service (by its own name).
timer=$dest$unitdir/trovanda-archie-gather.timer
if [ ! -f "$timer" ]; then
    echo "FAIL: $unitdir/trovanda-archie-gather.timer is not installed"
    failures=$((failures + 1))
else
    cp "$timer" "$scratch/units/"
    if ! "$analyze" verify --man=no "$scratch/units/trovanda-archie-gather.timer"; then
        echo "FAIL: systemd-analyze verify refuses trovanda-archie-gather.timer"
        failures=$((failures + 1))
    fi
fi
[ "$failures" -eq 0 ]
