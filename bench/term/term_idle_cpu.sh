#!/bin/bash
# trovanda-term's CPU with its search window open and nothing happening, on a virtual display,
# connected to trovanda-bbs: user + system time over SECONDS as a share of the wall time (aim:
# under 1 %). Ends by itself; a terminal that does not open its window is a failure.
# Usage: term_idle_cpu.sh TERM BBS [SECONDS]
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") seconds=${3:-10}
for tool in Xvfb xdotool xdpyinfo; do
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
# A display of the run's own: Xvfb picks a free number and names it (no race with other runs).
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" > /dev/null 2>&1 &
pids+=($!)
for i in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=$(tr -cd '0-9' < "$work/display")
[ -n "$display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$display
mkdir -p "$work/bbs" "$work/caller"
printf '[TROVANDA]\r\nDefaultServer=127.0.0.1:1\r\n' > "$work/bbs/TROVAN.INI"
printf '[Servers]\r\nServer0=127.0.0.1:1\r\nDefaultServer=127.0.0.1:1\r\n' > "$work/caller/TROVAN2.INI"
"$bbs" --port 0 --port-file "$work/bbs.port" --windows-dir "$work/bbs" --work-dir "$work/bbs" \
    --log "$work/bbs.log" --quiet &
pids+=($!)
for i in $(seq 100); do [ -s "$work/bbs.port" ] && break; sleep 0.1; done
(cd "$work/caller" && exec "$term" --port "$(cat "$work/bbs.port")") > "$work/term.out" 2>&1 &
term_pid=$!
pids+=($term_pid)
for i in $(seq 100); do
    xdotool search --name '^Trovanda 1.5$' > /dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --name '^Trovanda 1.5$' > /dev/null 2>&1 || { echo "FAIL: no window"; cat "$work/term.out"; exit 1; }
sleep 1
ticks() { awk '{ print $14 + $15 }' /proc/$term_pid/stat; }
hz=$(getconf CLK_TCK)
before=$(ticks); start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks); end=$(date +%s.%N)
awk -v t=$((after - before)) -v hz=$hz -v a=$start -v b=$end 'BEGIN {
    wall = b - a; cpu = t / hz
    printf "trovanda-term idle with its window open: %.2f s wall, %.3f s CPU (user + system)\n", wall, cpu
    printf "CPU share of the wall time: %.2f %% (aim: under 1 %%)\n", 100 * cpu / wall }'
