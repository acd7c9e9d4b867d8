#!/bin/sh
# The graphical demo: builds what it needs, starts the local Archie server (trovanda-archie) and
# the board (trovanda-bbs) on free loopback ports, and opens the caller's graphical terminal
# (trovanda-term) on this display, its server list holding the local server. Type a find text,
# press Search; close the window to end. Everything the demo started is then stopped, its
# temporary folder removed, and the result list printed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="$root/build/default"

if [ -z "${DISPLAY:-}" ]; then
    echo "run-demo-gui.sh: no display (DISPLAY is not set): the graphical demo needs one." >&2
    echo "run-demo-gui.sh: run scripts/run-demo.sh for the text demo on this terminal." >&2
    exit 2
fi

echo "== building trovanda-bbs, trovanda-term, the door, the client and trovanda-archie"
log="${TMPDIR:-/tmp}/trovanda-demo-configure.$$.log"
cmake --preset default > "$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"
cmake --build --preset default --target trovanda-bbs trovanda-term trovan32 trovan2 \
    trovanda-archie archie_sample_index

demo=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-demo-gui.XXXXXX")
pids=""
cleanup() {
    status=$?
    trap - EXIT INT TERM HUP
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$demo"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

first_line_number() { # first_line_number FILE PID: waits (bounded) for a port on FILE's first line
    tries=0
    while [ "$tries" -lt 100 ]; do
        value=$(head -n 1 "$1" 2>/dev/null | tr -cd '0-9')
        [ -n "$value" ] && { echo "$value"; return 0; }
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}

"$build/archie/trovanda-archie" serve --listen 127.0.0.1 --port 0 \
    --index "$build/archie/sample-index" > "$demo/archie.out" 2> "$demo/archie.err" &
archie_pid=$!
pids="$archie_pid"
archie_port=$(first_line_number "$demo/archie.out" "$archie_pid") || {
    echo "run-demo-gui.sh: trovanda-archie did not start:" >&2; cat "$demo/archie.err" >&2; exit 1; }

mkdir "$demo/board" "$demo/caller"
sed "s/^DefaultServer=.*/DefaultServer=127.0.0.1:$archie_port/" host/bbs/sample/TROVAN.INI \
    > "$demo/board/TROVAN.INI"
"$build/host/bbs/trovanda-bbs" --port 0 --port-file "$demo/board.port" --quiet \
    --windows-dir "$demo/board" --work-dir "$demo/board" --log "$demo/board/trovanda-bbs.log" &
pids="$pids $!"
board_port=$(first_line_number "$demo/board.port" "$!") || {
    echo "run-demo-gui.sh: trovanda-bbs did not start" >&2; exit 1; }
# The caller's server list: the local Archie server only (the built-in names are of the past).
printf '[Servers]\r\nServer0=127.0.0.1:%s\r\nDefaultServer=127.0.0.1:%s\r\n' "$archie_port" \
    "$archie_port" > "$demo/caller/TROVAN2.INI"

echo "== Archie server on 127.0.0.1:$archie_port, board on 127.0.0.1:$board_port"
echo "== opening the search window (close it to end the demo)"
set +e
(cd "$demo/caller" && "$build/host/term/trovanda-term" --print-list --port "$board_port")
term_status=$?
set -e
exit "$term_status"
