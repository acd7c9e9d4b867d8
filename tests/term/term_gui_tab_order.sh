#!/bin/bash
# Tab through trovanda-term's FLTK search window with real X keys: the focus moves through the
# WS_TABSTOP controls in template order as user32 moves it (find text 107, then 104, 106, 108,
# the Exact-first box 110, and the server list 111, which FLTK marks by filling it). Search (105)
# is passed by while the find text is empty (disabled); Exact (109) lost its tab stop when the
# client unchecked it at the session's start (unchecking an automatic radio button takes its tab
# stop); the result list 102 has none. The key transcript (term_gui_keys.sh) holds the same
# order against Wine; this test checks the picture.
# Usage: term_gui_tab_order.sh TERM BBS ARCHIE INDEX SCREENSHOT
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") archie=$(readlink -f "$3")
index=$(readlink -f "$4") screenshot=$(readlink -f "$5")
tools="Xvfb xdotool import xwininfo convert"
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board 127.0.0.1:1
start_terminal "$term"
# The server list's face, at dialog units 170,29 (x 6/4, y 12/8), in the selection colour?
server_list_focused() {
    import -window "$window" "$screenshot"
    [ "$(convert "$screenshot" -crop 100x8+262+46 -depth 8 txt:- | grep -c '#000080')" -gt 100 ]
}
sleep 1
xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" $((40 * 6 / 4 + 20)) $((6 * 12 / 8 + 8)) click 1
sleep 0.5
xdotool key --delay 100 Tab Tab Tab Tab
sleep 1
server_list_focused && fail "four Tabs from the find text reached the server list (a stop missed)"
xdotool key Tab
sleep 1
server_list_focused || fail "five Tabs from the find text did not reach the server list"
echo "--- five Tabs from the find text reach the server list"
echo PASS
