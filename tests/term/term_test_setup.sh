# Shared set-up of the trovanda-term tests, sourced after the test has set term, bbs, archie,
# index and tools: the tools checked (exit 77 when one is missing), a scratch folder removed at
# exit with every program started here, a virtual display of the run's own, and helpers to start
# trovanda-archie, trovanda-bbs and the terminal and to find the search window.
for tool in $tools xdpyinfo; do
    command -v $tool > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- display"; cat "$work/xvfb.log" 2> /dev/null; echo "--- board log"; cat "$work/bbs/bbs.log" 2> /dev/null; echo "--- terminal"; cat "$work/term.out" 2> /dev/null; exit 1; }
wait_for() { # wait_for SECONDS COMMAND...: polls every 0.1 s
    local tries=$(($1 * 10)); shift
    for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

# A display of the run's own, on a number of its own choosing from 200 on (servers started with
# -displayfd, the Wine tests', look for a free number from 0 upwards and never come near). A
# number is taken only when its lock file names the Xvfb started here (tests/support/
# own_display.sh says why an answering display is not enough); a number held by another run
# costs one more try. -noreset: by default Xvfb resets itself when its last client leaves, and a
# client that connects during the reset is refused ("Can't open display"); on a loaded machine
# the terminal, started just after xdpyinfo left, met that reset about one run in eight.
. "$(dirname "${BASH_SOURCE[0]}")/../support/own_display.sh"
display=""
for attempt in $(seq 20); do
    candidate=$((200 + RANDOM % 600))
    Xvfb :$candidate -screen 0 800x600x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for i in $(seq 100); do
        kill -0 $xvfb_pid 2> /dev/null || break
        if xdpyinfo -display :$candidate > /dev/null 2>&1; then
            display_is_own $candidate $xvfb_pid && display=$candidate
            break
        fi
        sleep 0.1
    done
    [ -n "$display" ] && break
    kill $xvfb_pid 2> /dev/null
    wait $xvfb_pid 2> /dev/null
done
[ -n "$display" ] || { echo "FAIL: Xvfb did not start on a display of its own"; cat "$work/xvfb.log"; exit 1; }
pids+=($xvfb_pid)
export DISPLAY=:$display

# start_archie: trovanda-archie on a free port with the index; sets archie_port.
start_archie() {
    "$archie" serve --port 0 --index "$index" --log "$work/archie.log" > "$work/archie.out" 2> /dev/null &
    pids+=($!)
    wait_for 10 test -s "$work/archie.out" || fail "trovanda-archie did not start"
    archie_port=$(head -1 "$work/archie.out")
}

# start_board SERVER: trovanda-bbs on a free port, the door's DefaultServer and the caller's only
# server entry both SERVER; sets port. The caller's TROVAN2.INI is in $work/caller. The board
# serves its default door, or the one TROVANDA_BBS_DOOR names.
start_board() {
    mkdir -p "$work/bbs" "$work/caller"
    printf '[TROVANDA]\r\nDefaultServer=%s\r\n' "$1" > "$work/bbs/TROVAN.INI"
    "$bbs" --port 0 --port-file "$work/bbs.port" --windows-dir "$work/bbs" --work-dir "$work/bbs" \
        --log "$work/bbs/bbs.log" --quiet ${TROVANDA_BBS_DOOR:+--door "$TROVANDA_BBS_DOOR"} &
    pids+=($!)
    wait_for 10 test -s "$work/bbs.port" || fail "trovanda-bbs did not start"
    printf '[Servers]\r\nServer0=%s\r\nDefaultServer=%s\r\n' "$1" "$1" > "$work/caller/TROVAN2.INI"
    port=$(cat "$work/bbs.port")
}

# find_window: the search window by its caption, within 60 s; sets window.
window=""
find_window_once() { window=$(xdotool search --onlyvisible --name '^Trovanda 1.5$' 2> /dev/null | head -1); [ -n "$window" ]; }
find_window() { wait_for 60 find_window_once || fail "no search window"; }

# start_terminal PROGRAM [ARGUMENT...]: the terminal (PROGRAM ARGUMENT... --port, in the caller's
# folder, its output in term.out) against the board; sets term_pid and waits for the window.
start_terminal() {
    (cd "$work/caller" && exec "$@" --port "$port") > "$work/term.out" 2>&1 &
    term_pid=$!
    pids+=($term_pid)
    find_window
}

# search_in_window TEXT: a caller's search with real X input: a click into the find field, the
# old text erased, TEXT typed, a click on Search. The search window's controls in dialog units
# (template), 6 x 12 base units: pixels = du * 6 / 4 across and du * 12 / 8 down; the find text at
# 40,6 (180 x 11), Search at 226,7 (32 x 10). A loaded machine may drop input meant for a window
# still settling: the caller tries again (bounded) until the Archie server has the find command.
search_in_window() {
    for attempt in 1 2 3; do
        sleep $attempt
        xdotool windowfocus --sync "$window"
        xdotool mousemove --window "$window" $((40 * 6 / 4 + 20)) $((6 * 12 / 8 + 8)) click 1
        xdotool key --repeat 12 BackSpace
        xdotool type --delay 30 "$1"
        xdotool mousemove --window "$window" $((226 * 6 / 4 + 24)) $((7 * 12 / 8 + 7)) click 1
        wait_for 10 grep -qw find "$work/archie.log" && break
    done
}
