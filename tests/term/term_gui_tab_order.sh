#!/bin/bash
# Tab through trovanda-term's FLTK search window with real X keys: the focus moves through the
# template's WS_TABSTOP controls in template order (find text 107, then 104, 106, 108, 109, the
# Exact-first box 110, and the server list 111, which FLTK marks by filling it); the result list
# 102, which has no WS_TABSTOP and lies between 109 and 110, is passed by. Search (105) stays
# disabled while the find text is empty.
# Usage: term_gui_tab_order.sh TERM BBS ARCHIE INDEX SCREENSHOT
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") archie=$(readlink -f "$3")
index=$(readlink -f "$4") screenshot=$(readlink -f "$5")
tools="Xvfb xdotool import xwininfo convert"
for tool in $tools; do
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
fail() { echo "FAIL: $*"; echo "--- board log"; cat "$work/bbs/bbs.log" 2> /dev/null; echo "--- terminal"; cat "$work/term.out" 2> /dev/null; exit 1; }
wait_for() { # wait_for SECONDS COMMAND...: polls every 0.1 s
    local tries=$(($1 * 10)); shift
    for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

# A display of the run's own: Xvfb picks a free number and names it (no race with other runs).
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
pids+=($!)
for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(tr -cd '0-9' < "$work/display")
[ -n "$display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$display

"$archie" serve --port 0 --index "$index" --log "$work/archie.log" > "$work/archie.out" 2> /dev/null &
pids+=($!)
wait_for 10 test -s "$work/archie.out" || fail "trovanda-archie did not start"
archie_port=$(head -1 "$work/archie.out")
mkdir -p "$work/bbs" "$work/caller"
printf "[TROVANDA]\r\nDefaultServer=127.0.0.1:1\r\n" > "$work/bbs/TROVAN.INI"
"$bbs" --port 0 --port-file "$work/bbs.port" --windows-dir "$work/bbs" --work-dir "$work/bbs" \
    --log "$work/bbs/bbs.log" --quiet &
pids+=($!)
wait_for 10 test -s "$work/bbs.port" || fail "trovanda-bbs did not start"
printf '[Servers]\r\nServer0=127.0.0.1:1\r\nDefaultServer=127.0.0.1:1\r\n' > "$work/caller/TROVAN2.INI"

port=$(cat "$work/bbs.port")
(cd "$work/caller" && exec "$term" --port "$port") > "$work/term.out" 2>&1 &
term_pid=$!
pids+=($term_pid)
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Trovanda 1.5$' 2> /dev/null | head -1); [ -n "$window" ]; }
wait_for 60 find_window || fail "no search window"
# The server list's face, at dialog units 170,29 (x 6/4, y 12/8), in the selection colour?
server_list_focused() {
    import -window "$window" "$screenshot"
    [ "$(convert "$screenshot" -crop 100x8+262+46 -depth 8 txt:- | grep -c '#000080')" -gt 100 ]
}
sleep 1
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" $((40 * 6 / 4 + 20)) $((6 * 12 / 8 + 8)) click 1
sleep 0.5
xdotool key --delay 100 Tab Tab Tab Tab Tab
sleep 1
server_list_focused && fail "five Tabs from the find text reached the server list (a stop missed)"
xdotool key Tab
sleep 1
server_list_focused || fail "six Tabs from the find text did not reach the server list"
echo "--- six Tabs from the find text reach the server list"
echo PASS
