#!/bin/bash
# The search window's keyboard as user32 gives it: one table of key strokes sent with real X input
# (xdotool) to trovanda-term, natively (the FLTK presentation over the layer) or as
# trovanda-term.exe with trovan2.dll under Wine (the real user32). After each key let go the
# terminal prints the focused control, the checks, whether Search is enabled and the three
# fields; each frame for the board is printed as it goes. The transcript must be the committed
# one, which the Wine run made; the last key, Alt+F4, must close the window and end the session.
# Usage: term_gui_keys.sh native TERM BBS ARCHIE INDEX EXPECTED [TRANSCRIPT]
#        term_gui_keys.sh wine TERM.exe BBS ARCHIE INDEX EXPECTED TRANSCRIPT WINE-RUN CLIENT.dll
# With TRANSCRIPT the run's transcript is kept there (to look at, or to commit from Wine's run).
set -u
mode=$1 term=$(readlink -f "$2") bbs=$(readlink -f "$3") archie=$(readlink -f "$4")
index=$(readlink -f "$5") expected=$(readlink -f "$6") keep=${7:-}
wine_run=${8:-} client_dll=${9:-}
tools="Xvfb xdotool"
[ "$mode" = wine ] && tools="$tools wine"
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board "127.0.0.1:$archie_port"
if [ "$mode" = wine ]; then
    cp "$client_dll" "$work/caller/trovan2.dll"
    start_terminal "$wine_run" "$term" --client trovan2.dll --print-keys
    settle=1
else
    start_terminal "$term" --print-keys
    settle=0.3
fi
sleep 2
xdotool windowfocus --sync "$window"
# Into the find text (dialog units 40,6, x 6/4 across and x 12/8 down): the focus starts there.
xdotool mousemove --window "$window" $((40 * 6 / 4 + 20)) $((6 * 12 / 8 + 8)) click 1
sleep $settle

# One step a line: the xdotool command and its arguments. What each step should do is the
# committed transcript's to say; the comment says why the step is there.
steps=$(cat << 'END'
key Tab                 # Search is disabled: to Substring
key Tab
key Tab
key Tab                 # Exact lost its tab stop when it was unchecked: to Exact first
key Tab                 # to the server list
key shift+Tab
key shift+Tab
key shift+Tab
key shift+Tab
key shift+Tab           # back to the find text
type abc                # three letters: Search is enabled
key Return              # no default button: IDOK, which the window ignores; the focus stays
key Escape              # IDCANCEL, which the window ignores: it stays open
key Tab                 # to Search
key Tab                 # to the checked radio button (Substring)
key Down                # the group's next radio button, checked on the way
key Down
key Up
key Right
key Left
key space               # Space on a checked radio button
key Tab                 # the unchecked radio buttons are no tab stops: to Exact first
key space               # the check box checked
key space               # and cleared
key Tab                 # to the server list
key space               # which takes no Space
key shift+Tab           # back to Exact first
key shift+Tab           # back to the checked radio button
key Down                # to Regular Expression
key Down                # to Exact: Exact first disabled
key Tab                 # past the disabled Exact first to the server list
key shift+Tab           # back to Exact
key shift+Tab           # to Search
key shift+Tab           # to the find text, its text selected
type abcdefghijklmnopqrstuvwxyz0123456789ABCD   # 40 characters over it: 29 stay
key Tab                 # to Search
key space               # the search starts: the frames for the board
END
)
while read -r command arguments; do
    arguments=${arguments%%#*}
    # shellcheck disable=SC2086 # the arguments are words
    xdotool $command --delay 60 $arguments
    sleep $settle
done <<< "$steps"
# The search ends (the door says quit to the Archie server), then Alt+F4 closes the window.
wait_for 30 grep -qw quit "$work/archie.log" || fail "the search did not end"
sleep $settle
find_window_once || fail "the search window was gone before Alt+F4"
xdotool windowfocus --sync "$window" 2> /dev/null
xdotool key alt+F4
wait_for 30 bash -c "! kill -0 $term_pid 2> /dev/null" || fail "Alt+F4 did not end the terminal"
wait $term_pid
status=$?
[ $status -eq 0 ] || fail "the terminal ended with status $status"

# The transcript: key and frame lines, the Archie server's port made a name.
tr -d '\r' < "$work/term.out" | grep -E '^(key|frame) ' |
    sed "s/127\.0\.0\.1:$archie_port/127.0.0.1:PORT/" > "$work/transcript"
[ -n "$keep" ] && cp "$work/transcript" "$keep"
diff -u "$expected" "$work/transcript" || fail "the key transcript differs from user32's"
grep -q "find abcdefghijklmnopqrstuvwxyz012" "$work/archie.log" ||
    fail "the Archie server was not asked for the field's 29 characters"
echo "--- $(grep -c '^key ' "$work/transcript") keys as user32 takes them; the board searched the field's 29 characters"
echo PASS
