#!/bin/bash
# Resizing trovanda-term's FLTK search window with real X requests, on a virtual display with no
# window manager to hold a size range: sized below the client's minimum (480 x 248 window, the
# layer's frame of 8 x 27 taken off) it keeps the minimum; sized larger, the result list follows
# (its frame, found in a screenshot, spans the new width and ends 25 pixels above the bottom).
# Usage: term_gui_resize.sh TERM BBS ARCHIE INDEX SCREENSHOT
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
size() { xwininfo -id "$window" | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }'; }
sleep 1
xdotool windowsize "$window" 200 80
sleep 1
read -r w h <<< "$(size)"
echo "--- sized to 200 x 80: ${w} x $h"
[ "$w" -ge 472 ] && [ "$h" -ge 221 ] || fail "the window went below the client's minimum: ${w} x $h"
xdotool windowsize "$window" 700 400
wait_for 10 bash -c "xwininfo -id $window | grep -q 'Width: 700'" || fail "the window did not grow"
sleep 1
import -window "$window" "$screenshot"
# The list's frame: the rows in a column that are not the grey background.
frame_rows() {
    convert "$screenshot" -crop "1x400+$1+0" -depth 8 txt:- |
        awk -F'[ ,:]+' 'NR > 1 && !/#C0C0C0/ && $2 > 150 && $2 < 390 { print $2 }'
}
rows=$(frame_rows 400)
last=$(echo "$rows" | tail -1)
echo "--- list frame rows at x 400: $(echo $rows)"
[ -n "$last" ] && [ $((last - (400 - 25))) -le 2 ] && [ $((400 - 25 - last)) -le 2 ] ||
    fail "the result list did not follow the height (frame ends at ${last:-none})"
[ -n "$(frame_rows 650)" ] || fail "the result list did not follow the width"
echo PASS
