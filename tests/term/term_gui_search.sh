#!/bin/bash
# A caller's search with trovanda-term on a virtual display, driven with real X input: the find
# text typed, Search clicked, the window closed with Alt+F4; the list the terminal prints at exit
# must be the ftp:// addresses read off trovanda-archie's own answer to the same query.
# Usage: term_gui_search.sh native TERM BBS ARCHIE INDEX SCREENSHOT RESOURCE-SCRIPT
#        term_gui_search.sh wine TERM.exe BBS ARCHIE INDEX SCREENSHOT WINE-RUN CLIENT.dll
# The Windows build runs under Wine with the real user32 and trovan2.dll, against the native board.
# Natively the FLTK window's control rectangles are checked against the client's template
# (RESOURCE-SCRIPT) scaled by the base units, and each labelled control's ink against its
# rectangle.
set -u
mode=$1 term=$(readlink -f "$2") bbs=$(readlink -f "$3") archie=$(readlink -f "$4")
index=$(readlink -f "$5") screenshot=$(readlink -f "$6")
wine_run=${7:-} client_dll=${8:-} resources=${7:-}
tools="Xvfb xdotool import xdpyinfo"
[ "$mode" = wine ] && tools="$tools wine"
[ "$mode" = native ] && tools="$tools xprop convert"
. "$(dirname "$0")/term_test_setup.sh"
start_archie
start_board "127.0.0.1:$archie_port"
if [ "$mode" = wine ]; then
    cp "$client_dll" "$work/caller/trovan2.dll"
    start_terminal "$wine_run" "$term" --client trovan2.dll --print-list
else
    start_terminal "$term" --print-list --print-geometry --print-label-ink
fi
if [ "$mode" = native ]; then
    # The window's icon, as the window manager reads it, is the client's icon 3 (the .ico's
    # 32 x 32 image, read here by ImageMagick): width, height, then one ARGB word per pixel, with
    # the colour of a transparent pixel left out.
    argb() { awk 'NR <= 2 { print; next } { v = $1 + 0; if (v < 16777216) v = 0; printf "%.0f\n", v }'; }
    xprop -id "$window" -notype 32c _NET_WM_ICON | sed 's/^[^=]*=//' | tr -s ', ' '\n\n' |
        grep . | argb > "$work/icon.got"
    { echo 32; echo 32
      convert "$(dirname "$resources")/trovan2.ico[1]" -depth 8 rgba:- | od -An -v -tu1 -w4 |
          awk '{ printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }'; } | argb > "$work/icon.want"
    [ "$(wc -l < "$work/icon.want")" -eq $((2 + 32 * 32)) ] || fail "the client's icon was not read"
    cmp -s "$work/icon.want" "$work/icon.got" || fail "the window's icon is not the client's icon 3"
    echo "--- the window's icon is the client's icon 3 (32 x 32)"
fi
search_in_window requiem
# The door says quit to the Archie server after the answer; its end frame follows at once.
wait_for 30 grep -qw quit "$work/archie.log" || fail "the search did not end"
# The end frame closes the wait box; Wine paints a little later than FLTK.
if [ "$mode" = wine ]; then sleep 3; else sleep 1; fi
import -window root "$screenshot"
# The caller closes the window with Alt+F4. On a loaded machine the key may come before the
# window is ready for it: tried again (bounded).
ended=""
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$window" 2> /dev/null
    xdotool key alt+F4
    if wait_for 15 bash -c "! kill -0 $term_pid 2> /dev/null"; then ended=yes; break; fi
done
[ -n "$ended" ] || fail "the terminal did not end"
wait $term_pid
status=$?
[ $status -eq 0 ] || fail "the terminal ended with status $status"

# The expected list, from trovanda-archie's own answer to the same query.
"$archie" find --index "$index" --search sub --sortby none requiem | awk '
    /^Host / { host = $2 }
    /Location: / { location = $2 }
    $1 == "FILE" { print "ftp://" host location "/" $NF }
    $1 == "DIRECTORY" { print "ftp://" host location "/" $NF "/" }' > "$work/expected"
grep '^ftp://' "$work/term.out" | tr -d '\r' > "$work/got"
echo "--- list shown by the terminal"; cat "$work/got"
echo "--- expected from trovanda-archie find"; cat "$work/expected"
[ -s "$work/expected" ] || fail "no expected entries"
diff "$work/expected" "$work/got" > /dev/null || fail "the lists differ"
grep -q "the board ended the session" "$work/term.out" || fail "no end message"
if [ "$mode" = native ]; then
    # Dialog 1's controls with an id, at dialog units x 6/4 across and x 12/8 down (the base
    # units of the font standing in for 8-point Arial); the drop-down list is drawn closed, so its
    # height is not the template's. The result list and the status line are left out: the client
    # itself fits them to the window's size.
    # The ids are named in protocol/resource_ids.h.
    awk 'FNR == NR { if ($1 == "#define") value[$2] = $3; next }
         $2 == "DIALOG" && ($1 == 1 || value[$1] == 1) { inside = 1 } inside && /^END/ { exit }
         inside && /CONTROL/ {
             n = split($0, f, ","); name = f[2]; gsub(/ /, "", name)
             id = (name in value) ? value[name] + 0 : name + 0
             if (id <= 0 || id == 102 || id == 103) next
             x = f[n - 3] + 0; y = f[n - 2] + 0; w = f[n - 1] + 0; h = f[n] + 0
             printf "%d %d %d %d %d\n", id, int(x * 6 / 4 + 0.5), int(y * 12 / 8 + 0.5),
                    int(w * 6 / 4 + 0.5), int(h * 12 / 8 + 0.5) }' "$(dirname "$resources")/../protocol/resource_ids.h" "$resources" \
        > "$work/template"
    [ "$(wc -l < "$work/template")" -ge 12 ] || fail "the template's controls were not read"
    while read -r id x y w h; do
        drawn=$(grep "^control $id " "$work/term.out" | head -1)
        [ -n "$drawn" ] || fail "control $id was not drawn"
        read -r _ _ dx dy dw dh <<< "$drawn"
        [ "$id" = 111 ] && dh=$h
        for pair in "$x $dx" "$y $dy" "$w $dw" "$h $dh"; do
            read -r want got <<< "$pair"
            diff=$((want - got)); diff=${diff#-}
            [ $diff -le 2 ] || fail "control $id drawn at $dx,$dy ${dw}x$dh, template $x,$y ${w}x$h"
        done
    done < "$work/template"
    echo "--- $(wc -l < "$work/template") controls where the template puts them"
    # Each control with a text, drawn alone and read back from the display: its ink lies
    # within its rectangle (user32 clips a control's drawing to it), and there is some.
    grep '^font ' "$work/term.out" | head -1
    grep '^ink ' "$work/term.out" > "$work/ink"
    cat "$work/ink"
    [ "$(wc -l < "$work/ink")" -ge 10 ] || fail "the labelled controls' ink was not reported"
    awk '$10 != 0 || $8 == 0 { bad = 1 } END { exit bad }' "$work/ink" ||
        fail "a control's ink lies outside its rectangle (or it drew none)"
    echo "--- every labelled control's ink lies within its rectangle"
fi
echo PASS
