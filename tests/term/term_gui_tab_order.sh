#!/bin/bash
# Tab through trovanda-term's FLTK search window with real X keys, as user32 moves the focus:
# through the template's WS_TABSTOP controls in template order, where of a group of automatic
# radio buttons only the checked one is a tab stop. From the find text 107: Search 105 is passed
# by while the find text is empty (disabled), Substring 104 (checked) is reached, 106, 108 and 109
# are not, nor the result list 102 (no WS_TABSTOP), then Exact first 110 and the server list 111,
# which FLTK marks by filling it. The key transcript test (term_gui_keys.sh) holds every step
# against Wine; this one checks the picture.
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
xdotool key --delay 100 Tab Tab
sleep 1
server_list_focused && fail "two Tabs from the find text reached the server list (a stop missed)"
xdotool key Tab
sleep 1
server_list_focused || fail "three Tabs from the find text did not reach the server list"
echo "--- three Tabs from the find text reach the server list"
echo PASS
