#!/bin/bash
# wine-run.sh PROGRAM.exe [ARGS...]
#
# Runs a Windows program of the mingw build under Wine, for tests and by hand, and exits with the
# program's exit code. Its standard output and error are the program's (Windows programs write
# CR LF line ends in text mode: strip the CRs before comparing). On a terminal they appear as
# they come; otherwise (pipes, files, CTest) each is written out whole when the program has
# ended, first the output, then the errors. Standard input is the program's.
#
#   - Prefix: one per build tree, $TROVANDA_BINARY_DIR/wineprefix (or $TROVANDA_WINEPREFIX),
#     created on first use (~10 s) under a lock and reused. Without TROVANDA_BINARY_DIR the
#     prefix is ${TMPDIR:-/tmp}/trovanda-wine-$UID/wineprefix. Inside Wine, C:\windows is
#     $WINEPREFIX/drive_c/windows (where a bare profile file name such as TROVAN.INI is found).
#   - Display (Wine creates no window without one): $DISPLAY when set; else the Xvfb of the build
#     tree's Wine session (started by wine-session.sh, the CTest fixture "wine_session"); else an
#     Xvfb of its own for this one run, stopped at the end.
#   - Quiet: WINEDEBUG=-all, WINEDLLOVERRIDES="mscoree,mshtml=".
#   - Bounded: the program is ended after $TROVANDA_WINE_TIMEOUT seconds (default 120; exit 124).
#   - Exit 77 (CTest's skip code, see SKIP_RETURN_CODE) with a message when wine or Xvfb is
#     missing; a failure (exit 1) when Xvfb is there but no display of its own could be had.
#
# In CMake, register such a test with trovanda_add_wine_test (cmake/WindowsBuild.cmake):
#   trovanda_add_wine_test(NAME door_under_wine
#       COMMAND ${TROVANDA_WINE_RUN} ${TROVANDA_WINDOWS_BINARY_DIR}/host/scripted_host.exe args)
# It gets the label "wine", the shared display and the build tree's prefix.
#
# The current directory is kept: a relative name in the arguments means the same file inside.
set -u
here=$(dirname "$(readlink -f "$0")")
. "$here/wine-env.sh"

if [ $# -lt 1 ]; then
    sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi
if [ ! -f "$1" ]; then
    wine_log "no such program: $1"
    exit 2
fi

wine_available || exit 77
wine_locate "$1" || exit 1

# A display of its own lives only for this run, and so do the wineserver and the desktop that
# Wine binds to it; such runs of one prefix therefore take turns.
private_xvfb=
cleanup() {
    if [ -n "$private_xvfb" ]; then
        wine_stop_server
        wine_stop_pid "$private_xvfb/xvfb.pid"
        rm -rf "$private_xvfb"
    fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    if number=$(wine_session_display); then
        export DISPLAY=:$number
    else
        mkdir -p "$(dirname "$WINEPREFIX")"
        exec 8>"$WINEPREFIX.private-display.lock"
        flock -w 600 8 || { wine_log "timed out waiting for another run of $WINEPREFIX"; exit 1; }
        private_xvfb=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-xvfb.XXXXXX")
        wine_start_xvfb "$private_xvfb/display" "$private_xvfb/xvfb.pid" 8>&-
        case $? in 0) ;; 2) exit 77 ;; *) exit 1 ;; esac
        export DISPLAY=:$(cat "$private_xvfb/display")
    fi
fi

# Made with the display at hand, so that Wine sets the prefix's desktop up once, now.
wine_ensure_prefix || exit 1

limit=${TROVANDA_WINE_TIMEOUT:-120}
if [ -t 1 ] && [ -t 2 ]; then
    timeout -k 5 "$limit" wine "$@" 8>&-
    status=$?
else
    # Wine starts its service processes (devices, network) from the first program that needs
    # them, and they inherit its output: a pipe handed to wine directly (CTest's, a shell's
    # $(...)) would stay open until the wineserver ends. So the output goes through files,
    # copied out when the program has ended.
    capture=$(mktemp -d "${TMPDIR:-/tmp}/trovanda-wine-output.XXXXXX")
    timeout -k 5 "$limit" wine "$@" >"$capture/out" 2>"$capture/err" 8>&-
    status=$?
    cat "$capture/out"
    cat "$capture/err" >&2
    rm -rf "$capture"
fi
[ $status -eq 124 ] && wine_log "$1 did not finish within $limit s: ended"
exit $status
