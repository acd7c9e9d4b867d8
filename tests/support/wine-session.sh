#!/bin/bash
# wine-session.sh start|stop
#
# The shared Wine session of a build tree ($TROVANDA_BINARY_DIR) for one CTest run, so that the
# Wine tests neither race for display numbers nor start a wineserver each:
#   start: creates the Wine prefix when missing, starts one Xvfb (unless $DISPLAY is set) and a
#          persistent wineserver for the prefix; wine-run.sh then uses both.
#   stop:  ends that wineserver (and every Wine program still running in the prefix) and the Xvfb.
# Without wine or Xvfb, start only says so and succeeds: the Wine tests themselves skip.
# CTest runs these as the setup and cleanup of the fixture "wine_session".
set -u
here=$(dirname "$(readlink -f "$0")")
. "$here/wine-env.sh"

if [ -z "${TROVANDA_BINARY_DIR:-}" ]; then
    wine_log "TROVANDA_BINARY_DIR is not set"
    exit 2
fi
wine_locate || exit 1

case "${1:-}" in
start)
    wine_available || exit 0
    started=$(date +%s%N)
    if [ -z "${DISPLAY:-}" ]; then
        if ! wine_session_display >/dev/null; then
            # A wineserver left by an earlier run would keep its desktop on a display now gone.
            wine_stop_server
            wine_start_xvfb "$WINE_SESSION_DIR/display" "$WINE_SESSION_DIR/xvfb.pid" || exit 0
        fi
        export DISPLAY=:$(wine_session_display)
    fi
    wine_start_persistent_server || { wine_log "wineserver did not start"; exit 1; }
    # With the display at hand, so that Wine sets the prefix's desktop up once, now.
    wine_ensure_prefix || exit 1
    echo "Wine session ready in $((($(date +%s%N) - started) / 1000000)) ms" \
        "(display $DISPLAY, prefix $WINEPREFIX)"
    ;;
stop)
    wine_stop_server
    wine_stop_pid "$WINE_SESSION_DIR/xvfb.pid"
    rm -f "$WINE_SESSION_DIR/display"
    ;;
*)
    sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
