# Shared by wine-run.sh and wine-session.sh (sourced, not run): where the Wine prefix and the
# shared display of a build tree live, and how they are made.
#
# Inputs: TROVANDA_BINARY_DIR (the build tree; tests set it), TROVANDA_WINEPREFIX (overrides the
# prefix location). Every wait below is bounded.

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono / Gecko install prompts

wine_log() { echo "${0##*/}: $*" >&2; }

# Succeeds when wine is installed; otherwise says so.
wine_available() {
    if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
        wine_log "wine is not installed (Debian: dpkg --add-architecture i386 && apt-get install wine wine32:i386): skipped"
        return 1
    fi
}

# The build tree holding program $1: the nearest directory above it with a CMakeCache.txt, or
# that directory's parent when the parent is a build tree too (the Windows build inside the
# POSIX one).
wine_build_tree_of() {
    local dir
    dir=$(dirname "$(readlink -f "$1")")
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do
        dir=$(dirname "$dir")
    done
    [ -f "$dir/CMakeCache.txt" ] || return 1
    if [ -f "$(dirname "$dir")/CMakeCache.txt" ]; then
        dir=$(dirname "$dir")
    fi
    echo "$dir"
}

# Sets WINEPREFIX and the session directory of the build tree ($TROVANDA_BINARY_DIR, else the
# tree holding program $1, else a directory of this user's).
wine_locate() {
    local root=${TROVANDA_BINARY_DIR:-}
    if [ -z "$root" ] && [ -n "${1:-}" ]; then
        root=$(wine_build_tree_of "$1")
    fi
    if [ -z "$root" ]; then
        root=${TMPDIR:-/tmp}/trovanda-wine-$(id -u)
    fi
    export WINEPREFIX=${TROVANDA_WINEPREFIX:-$root/wineprefix}
    WINE_SESSION_DIR=$root/wine-session
    mkdir -p "$WINE_SESSION_DIR" || return 1
}

# Creates the prefix once; concurrent callers wait for the first one (creation takes ~10 s).
wine_ensure_prefix() {
    mkdir -p "$(dirname "$WINEPREFIX")" || return 1
    (
        flock -w 300 9 || { wine_log "timed out waiting for the lock on $WINEPREFIX"; exit 1; }
        [ -e "$WINEPREFIX/.trovanda-ready" ] && exit 0
        wine_log "creating the Wine prefix $WINEPREFIX (once per build tree)"
        mkdir -p "$WINEPREFIX" # a half-made prefix is completed by wineboot
        if ! timeout -k 5 240 wineboot --init 8>&- 9>&- >"$WINEPREFIX.log" 2>&1; then
            wine_log "wineboot failed; see $WINEPREFIX.log"
            exit 1
        fi
        touch "$WINEPREFIX/.trovanda-ready"
    ) 9>"$WINEPREFIX.lock"
}

# Prints the display number of the build tree's shared Xvfb when it is running.
wine_session_display() {
    local number pid
    number=$(cat "$WINE_SESSION_DIR/display" 2>/dev/null) || return 1
    pid=$(cat "$WINE_SESSION_DIR/xvfb.pid" 2>/dev/null) || return 1
    [ -n "$number" ] && [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
        [ -e "/tmp/.X11-unix/X$number" ] || return 1
    echo "$number"
}

. "$(dirname "${BASH_SOURCE[0]}")/own_display.sh"

# Starts an Xvfb on a free display number (Xvfb picks it itself, so parallel starts cannot
# collide) and writes its number to file $1 and its process id to file $2. Returns 2 when Xvfb is
# not installed (the Wine tests skip), 1 when it is but did not start (a fault: they fail).
wine_start_xvfb() {
    local number_file=$1 pid_file=$2 log=${1%/*}/xvfb.log i
    if ! command -v Xvfb >/dev/null 2>&1; then
        wine_log "no display and Xvfb is not installed (Debian: apt-get install xvfb xauth)"
        return 2
    fi
    rm -f "$number_file"
    setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 \
        3>"$number_file" </dev/null >"$log" 2>&1 &
    echo $! >"$pid_file"
    for i in $(seq 100); do # up to 10 s
        if [ -s "$number_file" ] && grep -q '[0-9]' "$number_file"; then
            displayfd_is_own "$(cat "$pid_file")" && return 0
            wine_log "the Xvfb started here ended after it named display :$(tr -dc 0-9 <"$number_file")"
            break
        fi
        kill -0 "$(cat "$pid_file")" 2>/dev/null || break
        sleep 0.1
    done
    wine_log "Xvfb did not start; see $log"
    wine_stop_pid "$pid_file"
    return 1
}

# Ends the process whose id is in file $1 (TERM, then KILL after 5 s) and removes the file.
wine_stop_pid() {
    local pid i
    pid=$(cat "$1" 2>/dev/null) || return 0
    rm -f "$1"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
}

# Ends the prefix's wineserver and every Wine program still running in the prefix.
wine_stop_server() {
    [ -d "$WINEPREFIX" ] || return 0
    timeout 10 wineserver -k </dev/null >/dev/null 2>&1
    timeout 10 wineserver -w </dev/null >/dev/null 2>&1
    return 0
}

# Starts the prefix's wineserver and keeps it running until wine_stop_server, so that the
# programs of a test run share one server and one desktop. (Debian's wineserver wrapper otherwise
# lets the server end as soon as its last program has ended.) A server already running without
# being persistent is replaced.
wine_start_persistent_server() {
    mkdir -p "$WINEPREFIX" || return 1
    wineserver -p </dev/null >/dev/null 2>&1 && return 0
    wine_stop_server
    wineserver -p </dev/null >/dev/null 2>&1
}
