#!/bin/bash
# archie_gather_unit_follows_guide.sh CMAKE BUILD_DIR BINDIR SYSCONFDIR DOCDIR UNITDIR
#
# The sysop guide's three steps from the example sites file to a served, current index, run the
# way the installed units run them (their own ExecStart lines, read from the installed files),
# with the state folder /var/lib/trovanda-archie and the sites file pointed at a scratch tree, the
# programs at the DESTDIR and port 2300 at a free port. The sites are a lighttpd on loopback
# serving a published ls-lR.gz (the example's placeholder hosts are never looked up). The
# gather's output must be what the server serves, and a second gather after the listing changed
# must reach a session without a restart. Skips (77) where lighttpd is missing.
set -u
cmake=$1 build=$2 bindir=$3 sysconfdir=$4 docdir=$5 unitdir=$6
[ -x /usr/sbin/lighttpd ] || { echo "skipped: lighttpd is missing (Debian: lighttpd)"; exit 77; }
scratch_name=archie-gather-unit
. "$(dirname "$0")/install_into_scratch.sh"
state=$scratch/state sites=$scratch/etc/archie-sites
# A line of a unit with the state folder, the sites file and the programs moved into the scratch
# tree.
unit_line() {
    sed -n "s/^$2=//p" "$dest$unitdir/$1" | sed -e "s|/var/lib/trovanda-archie|$state|g" \
        -e "s|$sysconfdir/trovanda/archie-sites|$sites|g" \
        -e "s|^$bindir/|$dest$bindir/|" -e 's/--port 2300\b/--port 0/'
}
gather=$(unit_line trovanda-archie-gather.service ExecStart)
gather_dir=$(unit_line trovanda-archie-gather.service WorkingDirectory)
condition=$(unit_line trovanda-archie-gather.service ConditionPathExists)
serve=$(unit_line trovanda-archie.service ExecStart)
serve_dir=$(unit_line trovanda-archie.service WorkingDirectory)
echo "gather: $gather"
echo "serve: $serve"
[ "$condition" = "$sites" ] || fail "the gather unit waits for $condition, not for its sites file"
grep -q "OnCalendar=" "$dest$unitdir/trovanda-archie-gather.timer" ||
    fail "the timer has no OnCalendar line"

# A mirror on loopback that publishes its listing.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$scratch/www/pub"
publish() { # the mirror's listing, with one file named $1
    printf '/pub:\n-rw-r--r--   1 ftp  ftp   4711 Jan  2  2027 %s\n' "$1" | gzip > "$scratch/www/pub/.ls-lR.gz"
    mv "$scratch/www/pub/.ls-lR.gz" "$scratch/www/pub/ls-lR.gz"
}
publish trovanda-first.tar.gz
cat > "$scratch/lighttpd.conf" <<CONF
server.document-root = "$scratch/www"
server.bind = "127.0.0.1"
server.port = $port
server.modules = ("mod_dirlisting")
CONF
/usr/sbin/lighttpd -D -f "$scratch/lighttpd.conf" >"$scratch/lighttpd.log" 2>&1 &
pids+=($!)

# 1. The example sites file copied into place, then its placeholders replaced by the mirror.
mkdir -p "$state" "$(dirname "$sites")"
cp "$dest$docdir/examples/archie-sites.example" "$sites" ||
    { echo "FAIL: the example sites file is not installed"; exit 1; }
grep -q '^site ' "$sites" || fail "the example sites file names no site"
printf 'site mirror.loopback.example\naddress 127.0.0.1\nlisting http://127.0.0.1:%s/pub/ls-lR.gz\n' \
    "$port" > "$sites"
for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

# 2. The first gather, as the gather unit runs it.
# shellcheck disable=SC2086 # the unit's command line, split into words as systemd splits it
(cd "$gather_dir" && exec $gather) >"$scratch/gather.out" 2>&1 || {
    cat "$scratch/gather.out"
    echo "FAIL: the gather unit's ExecStart failed"
    exit 1
}
cat "$scratch/gather.out"

# 3. The server, as its unit runs it, on what the gather wrote.
# shellcheck disable=SC2086
(cd "$serve_dir" && exec $serve) >"$scratch/port" 2>"$scratch/server.log" &
pids+=($!)
for _ in $(seq 100); do
    archie_port=$(head -n 1 "$scratch/port" 2>/dev/null)
    [ -n "$archie_port" ] && break
    sleep 0.1
done
[ -n "$archie_port" ] || { cat "$scratch/server.log"; echo "FAIL: the server did not start"; exit 1; }

# One session: log in, find PATTERN, quit; prints what the server sent.
session() {
    exec 4<>"/dev/tcp/127.0.0.1/$archie_port" || return 1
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
session trovanda-first >"$scratch/first.out"
grep -q "Host mirror.loopback.example    (127.0.0.1)" "$scratch/first.out" &&
    grep -q "trovanda-first.tar.gz" "$scratch/first.out" ||
    fail "the gathered listing is not served: $(grep -a '^#\|Host' "$scratch/first.out")"

# The mirror's listing changes; the next night's gather brings it to the running server.
sleep 1 # a listing time that differs from the first
publish trovanda-second.tar.gz
# shellcheck disable=SC2086
(cd "$gather_dir" && exec $gather) >"$scratch/gather2.out" 2>&1 ||
    { cat "$scratch/gather2.out"; fail "the second gather failed"; }
for _ in $(seq 100); do
    grep -q "reloaded for a new index file" "$scratch/server.log" && break
    sleep 0.1
done
session trovanda-second >"$scratch/second.out"
grep -q "trovanda-second.tar.gz" "$scratch/second.out" ||
    fail "the second gather's listing is not served: $(grep -a '^#' "$scratch/second.out")"
[ "$failures" -eq 0 ] || cat "$scratch/server.log"
[ "$failures" -eq 0 ]
