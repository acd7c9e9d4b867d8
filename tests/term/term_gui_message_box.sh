#!/bin/bash
# The client's message box in trovanda-term's FLTK window, on a virtual display with no window
# manager to place or stack it: a search against a server that refuses the connection ends with
# the door's error text in a box, which must open centred over the search window and above it,
# transient for it, with the caption bar it draws itself, and close with its OK button.
# Usage: term_gui_message_box.sh TERM BBS ARCHIE INDEX SCREENSHOT
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") archie=$(readlink -f "$3")
index=$(readlink -f "$4") screenshot=$(readlink -f "$5")
tools="Xvfb xdotool import xwininfo xprop convert"
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board 127.0.0.1:1
start_terminal "$term"
for attempt in 1 2 3; do
    sleep $attempt
    xdotool windowfocus --sync "$window"
    xdotool mousemove --window "$window" $((40 * 6 / 4 + 20)) $((6 * 12 / 8 + 8)) click 1
    xdotool type --delay 30 requiem
    xdotool mousemove --window "$window" $((226 * 6 / 4 + 24)) $((7 * 12 / 8 + 7)) click 1
    wait_for 10 bash -c "[ \$(xdotool search --onlyvisible --name '^Trovanda 1.5\$' | wc -l) -ge 2 ]" && break
done
# Top-level windows, the top of the stack first.
xwininfo -root -children | awk '/"Trovanda 1.5"/ { print $1 }' > "$work/stack"
[ "$(wc -l < "$work/stack")" -eq 2 ] || fail "no message box opened"
box=$(head -1 "$work/stack")
[ "$(printf '%d' "$box")" -ne "$(printf '%d' "$window")" ] || fail "the message box is below the search window"
sleep 1
import -window root "$screenshot"
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                       /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'; }
read -r sx sy sw sh <<< "$(geometry "$window")"
read -r bx by bw bh <<< "$(geometry "$box")"
echo "--- search window ${sw}x$sh+$sx+$sy, message box ${bw}x$bh+$bx+$by"
for pair in "$((sx + (sw - bw) / 2)) $bx" "$((sy + (sh - bh) / 2)) $by"; do
    read -r want got <<< "$pair"
    diff=$((want - got)); diff=${diff#-}
    [ $diff -le 2 ] || fail "the message box is not centred over the search window"
done
# With no window manager the box draws its own caption bar (navy, across its top) and frame, and
# it is marked transient for the search window, for a window manager to keep it above.
xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")\b" ||
    fail "the message box is not transient for the search window"
import -window "$box" "$work/box.png"
caption=$(convert "$work/box.png" -crop $((bw - 20))x8+10+6 -depth 8 txt:- | grep -c '#000080')
[ "$caption" -gt $(((bw - 20) * 8 * 3 / 4)) ] || fail "the message box has no caption bar ($caption navy pixels)"
echo "--- the message box is transient for the search window and draws its caption bar"
# OK closes the box; the search window stays.
xdotool mousemove --window "$box" $((bw / 2)) $((bh - 22)) click 1
wait_for 10 bash -c "[ \$(xdotool search --onlyvisible --name '^Trovanda 1.5\$' | wc -l) -eq 1 ]" ||
    fail "OK did not close the message box"
kill -0 $term_pid 2> /dev/null || fail "the terminal ended with the box"
echo PASS
