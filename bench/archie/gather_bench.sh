#!/bin/bash
# gather_bench.sh TROVANDA_ARCHIE [SIZES]
#
# trovanda-archie gather at scale, over loopback: a tree of SIZES entries (a comma list, default
# 20000; the full run is 100000,1000000) in folders of 1000, served by vsftpd and lighttpd, is
# gathered by an FTP walk (LIST per folder) and by an HTTP walk (lighttpd's folder pages), and
# measured against the `curl` command line fetching the same tree's ls-lR.gz from the same
# servers (the cost of a published listing). Time and peak memory (GNU time's maximum resident
# size) of each, the walk's cost per entry, and the ratio to curl in the same run; then a second
# gather of the unchanged published listing, whose transfer must be near zero (bytes shown).
# Skips (77) where vsftpd, lighttpd, curl, python3 or GNU time is missing, or when not root.
set -u
archie=$1
sizes=${2:-20000}
for program in /usr/sbin/vsftpd /usr/sbin/lighttpd curl python3 /usr/bin/time; do
    command -v "$program" >/dev/null || { echo "skipped: $program is missing"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "skipped: vsftpd runs as root"; exit 77; }
scratch=$(mktemp -d "${TEST_TMPDIR:-/tmp}/gather-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
answers() { # bounded: five seconds
    for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
# "seconds peak_kB" of a command (the wall time to the microsecond, GNU time's maximum resident
# size); its output in $scratch/out
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$scratch/time" "$@" >"$scratch/out" 2>&1 || {
        cat "$scratch/out"; echo "FAIL: $*"; exit 1; }
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(cat "$scratch/time")"
}

printf '%-9s %-32s %9s %10s %12s %12s %8s\n' entries kind seconds peak_kB us_per_entry bytes vs_curl
for size in ${sizes//,/ }; do
    tree=$scratch/tree-$size
    mkdir -p "$tree"
    # folders of 1000 names under 100 per parent: site/gNN/dNNNN/fNNNNNNN.tar.gz
    python3 - "$tree/site" "$size" <<'PY'
import os, sys
top, size = sys.argv[1], int(sys.argv[2])
made = 0
d = 0
while made < size:
    folder = os.path.join(top, "g%02d" % (d // 100), "d%05d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(min(1000, size - made)):
        open(os.path.join(folder, "f%07d.tar.gz" % (made + i)), "w").close()
    made += 1000
    d += 1
PY
    (cd "$tree" && TZ=UTC LC_ALL=C ls -lR site | gzip -6 > ls-lR.gz)
    ftp_port=$(free_port) http_port=$(free_port)
    mkdir -p "$scratch/empty"
    cat > "$scratch/vsftpd-$size.conf" <<CONF
listen=YES
listen_address=127.0.0.1
listen_port=$ftp_port
anonymous_enable=YES
local_enable=NO
write_enable=NO
anon_root=$tree
no_anon_password=YES
secure_chroot_dir=$scratch/empty
pasv_enable=YES
pasv_address=127.0.0.1
background=NO
seccomp_sandbox=NO
ftp_username=ftp
CONF
    cat > "$scratch/lighttpd-$size.conf" <<CONF
server.document-root = "$tree"
server.bind = "127.0.0.1"
server.port = $http_port
server.modules = ("mod_dirlisting")
dir-listing.activate = "enable"
CONF
    /usr/sbin/vsftpd "$scratch/vsftpd-$size.conf" >/dev/null 2>&1 & pids+=($!)
    /usr/sbin/lighttpd -D -f "$scratch/lighttpd-$size.conf" >/dev/null 2>&1 & pids+=($!)
    answers "$ftp_port" && answers "$http_port" || { echo "FAIL: the servers did not start"; exit 1; }
    entries=$(zcat "$tree/ls-lR.gz" | grep -c '^[-d]')
    listing_bytes=$(stat -c %s "$tree/ls-lR.gz")

    read -r curl_s curl_kb < <(measure curl -fsS -o "$scratch/ref.gz" "http://127.0.0.1:$http_port/ls-lR.gz")
    read -r curl_ftp_s curl_ftp_kb < <(measure curl -fsS -o "$scratch/ref-ftp.gz" "ftp://127.0.0.1:$ftp_port/ls-lR.gz")
    printf '%-9d %-32s %9.3f %10d %12s %12d %8s\n' "$entries" "curl ls-lR.gz HTTP" "$curl_s" "$curl_kb" - "$listing_bytes" 1.0
    printf '%-9d %-32s %9.3f %10d %12s %12d %8s\n' "$entries" "curl ls-lR.gz FTP" "$curl_ftp_s" "$curl_ftp_kb" - "$listing_bytes" -
    for kind in ftp http; do
        if [ $kind = ftp ]; then url="ftp://127.0.0.1:$ftp_port/site/"; ref=$curl_ftp_s; else url="http://127.0.0.1:$http_port/site/"; ref=$curl_s; fi
        read -r s kb < <(measure "$archie" gather --listings "$scratch/l-$size-$kind" --name "$kind.bench.example" "$url")
        got=$(awk '$2 == "walked" { print $3 " " $4 }' "$scratch/out")
        read -r walked bytes <<<"$got"
        [ "${walked:-0}" -ge "$entries" ] || { cat "$scratch/out"; echo "FAIL: the $kind walk listed ${walked:-0} of $entries entries"; exit 1; }
        printf '%-9d %-32s %9.3f %10d %12.2f %12d %8.1f\n' "$entries" "gather $kind walk" "$s" "$kb" \
            "$(awk -v s="$s" -v n="$entries" 'BEGIN { print s * 1e6 / n }')" "$bytes" \
            "$(awk -v s="$s" -v r="$ref" 'BEGIN { printf "%.1f", s / r }')"
    done
    # The published listing gathered twice over FTP (vsftpd answers MDTM; the lighttpd here sends
    # no Last-Modified or ETag, so over HTTP it would be fetched whole again).
    for round in first second; do
        read -r s kb < <(measure "$archie" gather --listings "$scratch/l-$size-list" --name list.bench.example "ftp://127.0.0.1:$ftp_port/ls-lR.gz")
        read -r result bytes <<<"$(awk '$1 == "list.bench.example" { print $2 " " $4 }' "$scratch/out")"
        printf '%-9d %-32s %9.3f %10d %12s %12d %8s\n' "$entries" "gather listing ($round: $result)" "$s" "$kb" - "$bytes" \
            "$(awk -v s="$s" -v r="$curl_ftp_s" 'BEGIN { printf "%.1f", s / r }')"
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    pids=()
    rm -rf "$tree"
done
