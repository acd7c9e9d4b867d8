#!/bin/bash
# trovanda-term's CPU with its search window open and nothing happening, on a virtual display,
# connected to trovanda-bbs: user + system time over SECONDS as a share of the wall time (aim:
# under 1 %). Ends by itself; a terminal that does not open its window is a failure.
# Usage: term_idle_cpu.sh TERM BBS [SECONDS]
set -u
term=$(readlink -f "$1") bbs=$(readlink -f "$2") seconds=${3:-10}
tools="Xvfb xdotool xdpyinfo"
. "$(dirname "$(readlink -f "$0")")/../../tests/term/term_test_setup.sh"
# No Archie server: the window stays idle, no search is made.
start_board 127.0.0.1:1
start_terminal "$term"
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
