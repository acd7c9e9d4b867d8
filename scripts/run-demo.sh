#!/bin/sh
# The demo: builds what it needs, starts the local Archie server (trovanda-archie) on a free
# loopback port with the sample index, and puts you at the Trovanda door's menu on this terminal,
# with the door's DefaultServer pointing at that server. Leave the door with B: everything the
# demo started is stopped and its temporary folder removed.
#
# Downloads (answer Y after a search) are saved in the temporary folder and go with it; set
# TROVANDA_DOWNLOADS=/some/folder to keep them. With --gui: the graphical demo
# (run-demo-gui.sh), the caller's graphical terminal on this display.
set -eu
if [ "${1:-}" = "--gui" ]; then
    exec "$(dirname "$0")/run-demo-gui.sh" # the graphical terminal on this display
fi
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="$root/build/default"

if [ ! -t 0 ] || [ ! -t 1 ]; then
    echo "run-demo.sh: run it in a terminal: it puts you at the door's menu on this terminal" >&2
    exit 2
fi

echo "== building trovanda-bbs, the door and trovanda-archie (first time: a few minutes)"
cmake --preset default > "${TMPDIR:-/tmp}/trovanda-demo-configure.$$.log" 2>&1 || {
    cat "${TMPDIR:-/tmp}/trovanda-demo-configure.$$.log" >&2
    rm -f "${TMPDIR:-/tmp}/trovanda-demo-configure.$$.log"
    exit 1
}
rm -f "${TMPDIR:-/tmp}/trovanda-demo-configure.$$.log"
cmake --build --preset default --target trovanda-bbs trovan32 trovanda-archie archie_sample_index

demo=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-demo.XXXXXX")
archie_pid=""
cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    if [ -n "$archie_pid" ]; then
        kill "$archie_pid" 2>/dev/null || true
        wait "$archie_pid" 2>/dev/null || true
    fi
    rm -rf "$demo"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The Archie server picks a free loopback port and names it on its first line of output.
"$build/archie/trovanda-archie" serve --listen 127.0.0.1 --port 0 \
    --index "$build/archie/sample-index" > "$demo/archie.out" 2> "$demo/archie.err" &
archie_pid=$!
port=""
tries=0
while [ -z "$port" ] && [ "$tries" -lt 100 ]; do
    port=$(head -n 1 "$demo/archie.out" 2>/dev/null | tr -cd '0-9')
    [ -n "$port" ] && break
    kill -0 "$archie_pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries + 1))
done
if [ -z "$port" ]; then
    echo "run-demo.sh: trovanda-archie did not start:" >&2
    cat "$demo/archie.err" >&2
    exit 1
fi

# The sample TROVAN.INI, its DefaultServer pointing at the local server: the door's built-in
# default names a public server of the past, which the demo must never use.
sed "s/^DefaultServer=.*/DefaultServer=127.0.0.1:$port/" host/bbs/sample/TROVAN.INI \
    > "$demo/TROVAN.INI"
grep -q "^DefaultServer=127.0.0.1:$port\$" "$demo/TROVAN.INI" || {
    echo "run-demo.sh: could not point TROVAN.INI at the local Archie server" >&2
    exit 1
}
mkdir "$demo/work"
downloads=${TROVANDA_DOWNLOADS:-$demo/downloads}

echo "== Archie server on 127.0.0.1:$port; starting the door (leave it with B)"
sleep 1
set +e
"$build/host/bbs/trovanda-bbs" --console --windows-dir "$demo" --work-dir "$demo/work" \
    --log "$demo/trovanda-bbs.log" --downloads "$downloads"
bbs_status=$?
set -e
echo "== demo ended: Archie server stopped, temporary files removed"
exit "$bbs_status"
