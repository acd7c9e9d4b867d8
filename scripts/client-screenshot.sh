#!/bin/bash
# client-screenshot.sh [OUTPUT.png]
#
# Takes the picture of the GUI client in the README: the real trovan2.dll under Wine, in the
# scripted terminal, on an Xvfb display of its own. The terminal opens the session and sizes the
# window; then a person's input comes from xdotool (typing the search text, Tab to Search,
# Space); the terminal answers the search request with the local Archie server's answer to
# "find zlib" on the sample index, as the door would relay it, and the result list fills. The
# screen is taken with ImageMagick's import. Needs the everyday build (build/default, with its
# Windows build), wine, Xvfb, xdotool and imagemagick. Every wait is bounded.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/default
output=${1:-$root/docs/client-search-window.png}
terminal=$build/windows/host/scripted_terminal.exe
plugin=$build/windows/client/trovan2.dll
archie=$build/archie/trovanda-archie
for file in "$terminal" "$plugin" "$archie"; do
    [ -f "$file" ] || { echo "missing $file: build first (cmake --build --preset default)"; exit 1; }
done
for tool in wine Xvfb xdotool import; do
    command -v $tool >/dev/null || { echo "missing $tool"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-screenshot.XXXXXX")
xvfb_pid= terminal_pid=
cleanup() {
    [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$archie" find --index "$build/archie/sample-index" --maxhits 40 zlib | sed 's/$/\r/' \
    >"$work/answer.txt" || exit 1
cat >"$work/scenario.txt" <<'SCENARIO'
open
frame 1200241 "Connected to Trovanda on node 1"
resize 640 440
serve answer.txt 7
hold 60
SCENARIO

# A display of its own: Xvfb picks a free number and reports it (it writes no lock file then).
. "$root/tests/support/own_display.sh"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 800x600x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] && displayfd_is_own "$xvfb_pid" ||
    { echo "Xvfb did not start on a display of its own"; exit 1; }
export DISPLAY=:$(tr -dc 0-9 <"$work/display")
# Inside a Wine desktop of its own, which draws the window frames (Xvfb has no window manager).
. "$root/tests/support/wine-env.sh"
TROVANDA_BINARY_DIR=$build wine_locate || exit 1
wine_ensure_prefix || exit 1
cp "$terminal" "$work/scripted_terminal.exe"
(cd "$work" && timeout -k 5 90 wine explorer /desktop=trovanda,700x500 scripted_terminal.exe \
    "Z:$(readlink -f "$plugin" | sed 's|/|\\|g')" scenario.txt >"$work/record" 2>&1) &
terminal_pid=$!

desktop=
for _ in $(seq 300); do # up to 60 s
    desktop=$(xdotool search --name 'Wine desktop' 2>/dev/null | head -1)
    [ -n "$desktop" ] && break
    sleep 0.2
done
[ -n "$desktop" ] || { echo "the Wine desktop did not appear"; exit 1; }
sleep 4 # the terminal opens the session and sizes the window
xdotool windowfocus --sync "$desktop"
xdotool type --delay 80 zlib
sleep 0.5
xdotool key --delay 200 Tab space
sleep 3
mkdir -p "$(dirname "$output")"
import -window "$desktop" "$output"
echo "screenshot: $output"
xdotool key --delay 200 alt+F4
wait "$terminal_pid"
terminal_pid=
tr -d '\r' <"$work/record"
