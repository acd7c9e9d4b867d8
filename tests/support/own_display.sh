# Telling an X display of one's own from another program's, for every test and script that starts
# an Xvfb itself. An answer from `xdpyinfo -display :N` says only that some server holds N: when
# two runs pick the same number, the second Xvfb finds the first one's lock and exits, and for a
# moment the first one answers for both; the second run would then work on a display it does not
# own and lose it when the other run ends. Xvfb writes its process id into /tmp/.X<N>-lock before
# it listens, so a display is one's own only when that lock names the Xvfb one started and that
# Xvfb still runs. Every Xvfb started here also gets -noreset: by default the server resets
# itself when its last client leaves, and a client that connects meanwhile is refused.

# x_lock_holder NUMBER: prints the process id in display NUMBER's lock file.
x_lock_holder() {
    local pid
    read -r pid 2> /dev/null < "/tmp/.X$1-lock" || return 1
    pid=${pid//[!0-9]/}
    [ -n "$pid" ] && echo "$pid"
}

# display_is_own NUMBER PID: true when display NUMBER is held by the running process PID.
display_is_own() {
    kill -0 "$2" 2> /dev/null && [ "$(x_lock_holder "$1")" = "$2" ]
}

# displayfd_is_own PID: for an Xvfb started with -displayfd, which picks a number it can listen
# on and then reports it, and writes no lock file: the number it reported is its own while it
# runs.
displayfd_is_own() {
    kill -0 "$1" 2> /dev/null
}
