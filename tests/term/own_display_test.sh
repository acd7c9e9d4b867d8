#!/bin/bash
# Whose display it is: two Xvfb started on one number. The second finds the first one's lock and
# exits, while the display still answers (the first one's server): only the first may take it.
set -u
. "$(dirname "$0")/../support/own_display.sh"
for tool in Xvfb xdpyinfo; do
    command -v $tool > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
first="" second="" number=""
cleanup() { kill $first $second 2> /dev/null; wait 2> /dev/null; }
trap cleanup EXIT
for attempt in $(seq 20); do # a number held by some other run costs one more try
    number=$((800 + RANDOM % 100))
    Xvfb :$number -nolisten tcp -noreset > /dev/null 2>&1 &
    first=$!
    for i in $(seq 100); do
        kill -0 $first 2> /dev/null || break
        xdpyinfo -display :$number > /dev/null 2>&1 && break
        sleep 0.1
    done
    display_is_own $number $first && break
    kill $first 2> /dev/null; wait $first 2> /dev/null; first=""
done
[ -n "$first" ] || { echo "FAIL: no display of this test's own"; exit 1; }

Xvfb :$number -nolisten tcp -noreset > /dev/null 2>&1 &
second=$!
for i in $(seq 100); do kill -0 $second 2> /dev/null || break; sleep 0.1; done
xdpyinfo -display :$number > /dev/null 2>&1 || { echo "FAIL: display :$number stopped answering"; exit 1; }
if display_is_own $number $second; then echo "FAIL: the second Xvfb ($second) was taken for the owner of :$number"; exit 1; fi
display_is_own $number $first || { echo "FAIL: the first Xvfb ($first) is not the owner of :$number (lock: $(x_lock_holder $number))"; exit 1; }
kill $first; wait $first 2> /dev/null
if display_is_own $number $first; then echo "FAIL: an ended Xvfb ($first) still owns :$number"; exit 1; fi
echo "display :$number: owned by $first only; refused for $second and after $first ended"
