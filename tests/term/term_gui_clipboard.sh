#!/bin/bash
# Taking an address out of trovanda-term's result list, as a caller does with real X input: after
# a search, a click selects the first entry and Ctrl+C copies it; a right click on the list and
# its menu's "Copy address" copy the second entry once it is selected. Each time both the
# CLIPBOARD and the PRIMARY selection (read with xclip) must hold exactly the selected ftp://
# address, which the list printed at the end confirms.
# Usage: term_gui_clipboard.sh TERM BBS ARCHIE INDEX SCREENSHOT
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") archie=$(readlink -f "$3")
index=$(readlink -f "$4") screenshot=$(readlink -f "$5")
tools="Xvfb xdotool xclip import xwininfo"
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board "127.0.0.1:$archie_port"
start_terminal "$term" --print-list --print-geometry
search_in_window requiem
wait_for 30 grep -qw quit "$work/archie.log" || fail "the search did not end"
sleep 1
# The result list's place, as drawn (the client fits it to the window: no template place).
read -r _ _ lx ly lw lh <<< "$(grep '^control 102 ' "$work/term.out" | tail -1)"
[ -n "${lh:-}" ] || fail "the result list's place was not printed"
# Rows of the list, from its top edge: the first at +7, the second one row (13 px) lower.
clipboards() { echo "$(xclip -o -selection clipboard 2> /dev/null)|$(xclip -o -selection primary 2> /dev/null)"; }
xdotool mousemove --window "$window" $((lx + 40)) $((ly + 7)) click 1
sleep 0.5
xdotool key ctrl+c
sleep 0.5
first=$(clipboards)
xdotool mousemove --window "$window" $((lx + 40)) $((ly + 20)) click 1
sleep 0.5
xdotool click 3
sleep 0.5
import -window root "$screenshot"
xdotool mousemove_relative 20 8 click 1 # the menu's one item, just below the pointer
sleep 0.5
second=$(clipboards)
xdotool windowfocus --sync "$window" 2> /dev/null
xdotool key alt+F4
wait_for 30 bash -c "! kill -0 $term_pid 2> /dev/null" || fail "Alt+F4 did not end the terminal"
wait $term_pid
grep '^ftp://' "$work/term.out" | tr -d '\r' > "$work/list"
[ "$(wc -l < "$work/list")" -ge 2 ] || fail "the search gave fewer than two entries"
want1=$(sed -n 1p "$work/list") want2=$(sed -n 2p "$work/list")
echo "--- after Ctrl+C on entry 1 (clipboard|primary): $first"
echo "--- after Copy address on entry 2: $second"
[ "$first" = "$want1|$want1" ] || fail "Ctrl+C did not copy the first address to both selections"
[ "$second" = "$want2|$want2" ] || fail "Copy address did not copy the second address to both selections"
echo PASS
