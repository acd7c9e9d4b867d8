#!/bin/bash
# archie_service_serves_guide_layout.sh CMAKE BUILD_DIR BINDIR DATADIR UNITDIR
#
# Installs the build into a scratch DESTDIR and runs trovanda-archie the way its installed unit
# does: the unit's own ExecStart, WorkingDirectory and ExecReload lines, read from the installed
# file, with the state folder /var/lib/trovanda-archie pointed at a scratch folder, the programs
# at the DESTDIR and port 2300 at a free port (this machine is shared). The state folder is laid
# out as the sysop guide says: the listings in listings/, their index file archie.index made by
# `trovanda-archie index`. A session must find the listed files; a listing added as the guide
# says (a part file renamed into listings/, then indexed again) must be served to the next
# session without a restart; and the unit's ExecReload must make the server read the index again.
set -u
cmake=$1 build=$2 bindir=$3 datadir=$4 unitdir=$5
scratch_name=archie-unit
. "$(dirname "$0")/install_into_scratch.sh"
unit=$dest$unitdir/trovanda-archie.service
state=$scratch/state
archie=$dest$bindir/trovanda-archie
# A line of the unit with the state folder and the programs moved into the scratch tree.
unit_line() {
    sed -n "s/^$1=//p" "$unit" | sed -e "s|/var/lib/trovanda-archie|$state|g" \
        -e "s|^$bindir/|$dest$bindir/|" -e 's/--port 2300\b/--port 0/'
}
exec_start=$(unit_line ExecStart)
working_dir=$(unit_line WorkingDirectory)
exec_reload=$(unit_line ExecReload)
echo "ExecStart: $exec_start"
echo "ExecReload: ${exec_reload:-(none)}"
case $exec_start in
*"--port 0"*) ;;
*) fail "the unit's ExecStart does not name port 2300 (the sample TROVAN.INI's DefaultServer)" ;;
esac

# The guide's layout, on the installed sample listing.
mkdir -p "$state/listings"
cp "$dest$datadir/trovanda/listings/historic-1994.ls-lR" "$state/listings/"
"$archie" index --output "$state/archie.index" "$state/listings" 2>"$scratch/index.log" || {
    cat "$scratch/index.log"
    echo "FAIL: trovanda-archie index failed on the guide's listings folder"
    exit 1
}

# shellcheck disable=SC2086 # the unit's command line, split into words as systemd splits it
(cd "$working_dir" && exec $exec_start) >"$scratch/port" 2>"$scratch/server.log" &
server=$!
pids+=("$server")
for _ in $(seq 100); do
    port=$(head -n 1 "$scratch/port" 2>/dev/null)
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    cat "$scratch/server.log"
    echo "FAIL: the unit's ExecStart did not start a server"
    exit 1
fi
cat "$scratch/server.log"

# One session: log in, find PATTERN, quit; prints what the server sent.
session() {
    exec 4<>"/dev/tcp/127.0.0.1/$port" || return 1
    timeout 10 cat <&4 >"$scratch/session.out" &
    local reader=$!
    for _ in $(seq 50); do
        grep -aq "login: " "$scratch/session.out" && break
        sleep 0.1
    done
    printf 'archie\r\nfind %s\r\nquit\r\n' "$1" >&4
    wait "$reader"
    exec 4>&-
    tr -d '\r' <"$scratch/session.out"
}
# Waits (bounded) until the server's log holds TEXT.
log_gets() {
    for _ in $(seq 100); do
        grep -q "$1" "$scratch/server.log" && return 0
        sleep 0.1
    done
    return 1
}

session requiem >"$scratch/first.out"
grep -q "requiem.tar.gz" "$scratch/first.out" ||
    fail "a session did not find the installed sample's requiem.tar.gz: $(grep -a '^#' "$scratch/first.out")"

# The guide's way to add a listing: download to a dot part file, rename it into listings/, and
# index the folder again (the crontab line, run in listings/).
cat >"$state/listings/.ftp.added.example.part" <<'EOF'
# Host: ftp.added.example
# Address: 192.0.2.7
# Updated: 2026-05-01 12:00

/pub/added:
total 8
-rw-r--r--   1 ftp      ftp         4711 2026-04-30 10:00 trovanda-added.tar.gz
EOF
mv "$state/listings/.ftp.added.example.part" "$state/listings/ftp.added.example.ls-lR"
(cd "$state/listings" && "$archie" index --output ../archie.index .) 2>>"$scratch/index.log" || {
    cat "$scratch/index.log"
    fail "indexing the listings folder again failed"
}
log_gets "reloaded for a new index file" || fail "the server did not take the new index file"
session trovanda-added >"$scratch/added.out"
grep -q "ftp.added.example" "$scratch/added.out" && grep -q "trovanda-added.tar.gz" "$scratch/added.out" ||
    fail "the added listing is not served: $(grep -a '^#' "$scratch/added.out")"

if [ -n "$exec_reload" ]; then
    reload=${exec_reload//\$MAINPID/$server}
    # shellcheck disable=SC2086
    $reload || fail "the unit's ExecReload failed: $reload"
    log_gets "reloaded on SIGHUP" || fail "the unit's ExecReload did not make the server reload"
else
    fail "the unit has no ExecReload"
fi
kill -0 "$server" 2>/dev/null || fail "the server is gone"
[ "$failures" -eq 0 ] || cat "$scratch/server.log"
[ "$failures" -eq 0 ]
