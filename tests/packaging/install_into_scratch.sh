# Shared start of the packaging tests, sourced after the test has set cmake, build and
# scratch_name: a scratch folder ($scratch, removed at exit with every process in $pids), fail()
# that counts into $failures, and the build installed into $dest (a failed install ends the test).
# The installed programs must not find the build's libraries through the environment.
scratch=$(mktemp -d "${TEST_TMPDIR:-/tmp}/$scratch_name.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
dest=$scratch/dest
if ! DESTDIR=$dest "$cmake" --install "$build" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
unset LD_LIBRARY_PATH
