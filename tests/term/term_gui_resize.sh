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
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board 127.0.0.1:1
start_terminal "$term"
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
