#!/bin/bash
# installed_tree_matches.sh CMAKE BUILD_DIR SOURCE_DIR BINDIR SYSCONFDIR DATADIR FILE...
#
# Installs the build into a scratch DESTDIR and checks the tree: exactly the given FILEs (full
# paths as configured), no RUNPATH that reaches back into the build or source tree, the sample
# TROVAN.INI and the help files as checked in. Then it starts the installed programs from that
# tree, with no build-tree help: trovanda-archie on the installed listings, and trovanda-bbs,
# which must find its door and help files in the installed tree, takes a telnet caller on
# loopback, and searches the installed archie server through the installed door; where the tree
# holds libtrovan.so, trovanda-bbs --door libtrovan.so must take it from the tree as well; where
# it holds trovanda-term, that must load the installed client plug-in (no display needed).
set -u
cmake=$1 build=$2 source=$3 bindir=$4 sysconfdir=$5 datadir=$6
shift 6
scratch_name=installed
. "$(dirname "$0")/install_into_scratch.sh"
tree=$(cd "$dest" && find . -type f -o -type l | sed 's|^\.||' | sort)
expected=$(printf '%s\n' "$@" | sort)
echo "installed tree:"
echo "$tree"
if [ "$tree" != "$expected" ]; then
    echo "expected exactly:"
    echo "$expected"
    fail "the installed tree holds other files"
fi

for file in $tree; do
    if head -c 4 "$dest$file" | grep -q $'\x7fELF'; then
        runpath=$(readelf -d "$dest$file" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
        case $runpath in
        *"$build"* | *"$source"*) fail "$file looks for libraries in $runpath" ;;
        esac
    fi
done
cmp -s "$dest$sysconfdir/trovanda/TROVAN.INI" "$source/host/bbs/sample/TROVAN.INI" ||
    fail "the installed TROVAN.INI is not the sample"
for help in TROVANS.TXT TROVAND.TXT TROVANP.TXT TROVANM.TXT; do
    cmp -s "$dest$datadir/trovanda/text/$help" "$source/host/bbs/text/$help" ||
        fail "the installed $help is not host/bbs/text/$help"
done
[ "$failures" -eq 0 ] || exit 1

# Waits (bounded) until FILE holds a line, and prints it.
first_line() {
    for _ in $(seq 100); do
        if [ -s "$1" ] && line=$(head -n 1 "$1") && [ -n "$line" ]; then
            echo "$line"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

archie=$dest$bindir/trovanda-archie
bbs=$dest$bindir/trovanda-bbs
"$bbs" --help >/dev/null || fail "the installed trovanda-bbs does not start"

# The terminal takes the client from the installed tree's plug-in folder, not from the build.
term=$dest$bindir/trovanda-term
if [ -e "$term" ]; then
    client=$(env -u DISPLAY "$term" --print-client 2>"$scratch/term.err")
    echo "trovanda-term loads $client"
    case $client in
    "$dest"*/trovanda/libtrovan2.so) ;;
    *)
        cat "$scratch/term.err"
        fail "the installed trovanda-term did not take the installed libtrovan2.so"
        ;;
    esac
fi

"$archie" serve --port 0 --index "$dest$datadir/trovanda/listings" >"$scratch/archie.port" \
    2>"$scratch/archie.log" &
pids+=($!)
archie_port=$(first_line "$scratch/archie.port") || {
    cat "$scratch/archie.log"
    echo "FAIL: the installed trovanda-archie did not start"
    exit 1
}

mkdir -p "$scratch/windows" "$scratch/work"
sed "s/^DefaultServer=.*/DefaultServer=127.0.0.1:$archie_port/" \
    "$dest$sysconfdir/trovanda/TROVAN.INI" >"$scratch/windows/TROVAN.INI"
(cd "$scratch" && exec "$bbs" --quiet --port 0 --port-file "$scratch/bbs.port" \
    --windows-dir "$scratch/windows" --work-dir "$scratch/work" --log "$scratch/bbs.log") \
    2>"$scratch/bbs.err" &
pids+=($!)
bbs_port=$(first_line "$scratch/bbs.port") || {
    cat "$scratch/bbs.err"
    echo "FAIL: the installed trovanda-bbs did not start"
    exit 1
}
start=$(head -n 1 "$scratch/bbs.log")
echo "$start"
case $start in
*"($dest"*"/trovanda/libtrovan32.so)"*) ;;
*) fail "the installed trovanda-bbs did not take the installed door" ;;
esac
case $start in
*"help files in $dest$datadir/trovanda/text") ;;
*) fail "the installed trovanda-bbs did not take the installed help files" ;;
esac

# One caller: find "requiem.tar.gz" (the sample's method is exact), search, refuse the download,
# leave. It agrees to the host's opening options (DO ECHO, DO SGA, WILL SGA) and refuses the
# board's GUI option (WONT 201), as a telnet client does; the host echoes and edits the lines.
exec 3<>"/dev/tcp/127.0.0.1/$bbs_port"
printf '\377\375\001\377\375\003\377\373\003\377\374\311' >&3
timeout 20 cat <&3 >"$scratch/caller.out" &
reader=$!
wait_for() {
    for _ in $(seq 100); do
        tr -d '\0' <"$scratch/caller.out" | grep -q "$1" && return 0
        sleep 0.1
    done
    return 1
}
wait_for "Search \[N\]ow" && printf 'F' >&3 && wait_for "ind what" && printf 'requiem.tar.gz\r' >&3 &&
    sleep 0.3 && printf 'N' >&3 && wait_for "Download Results" && printf 'N' >&3 &&
    sleep 0.3 && printf 'B' >&3
if ! grep -q "Host ftp.uni-bremen.de" "$scratch/caller.out"; then
    tr -d '\0' <"$scratch/caller.out" | tail -n 40
    fail "the installed door did not search the installed archie server"
fi
exec 3>&-
kill "$reader" 2>/dev/null

# The door's other build, where the tree has it, is found by its bare name too.
if echo "$tree" | grep -q '/trovanda/libtrovan\.so$'; then
    (cd "$scratch" && exec "$bbs" --quiet --door libtrovan.so --port 0 \
        --port-file "$scratch/trovan.port" --windows-dir "$scratch/windows" \
        --work-dir "$scratch/work" --log "$scratch/trovan.log") 2>"$scratch/trovan.err" &
    pids+=($!)
    if first_line "$scratch/trovan.port" >/dev/null; then
        case $(head -n 1 "$scratch/trovan.log") in
        *"door $dest"*"/trovanda/libtrovan.so, "*) ;; # no version query: the bare path
        *) fail "the installed trovanda-bbs did not take the installed libtrovan.so" ;;
        esac
    else
        cat "$scratch/trovan.err"
        fail "the installed trovanda-bbs did not start with --door libtrovan.so"
    fi
fi

# Each row takes one file or folder out of the installed tree; the program must then not reach
# into the build or source tree for it: the door must fail to load, the help files come from the
# tree's own place (missing), the terminal name a client that is not the build's.
installed_door=$(echo "$start" | sed -n 's|.*(\('"$dest"'[^)]*/libtrovan32.so\)).*|\1|p')
installed_texts=$dest$datadir/trovanda/text
installed_client=$(dirname "$installed_door")/libtrovan2.so
for row in door help client; do
    case $row in
    door) taken=$installed_door ;;
    help) taken=$installed_texts ;;
    client) taken=$installed_client ;;
    esac
    [ -e "$taken" ] || { fail "$row: $taken is not in the installed tree"; continue; }
    mv "$taken" "$taken.away"
    seen=
    if [ "$row" = client ]; then
        [ -e "$term" ] && seen=$(env -u DISPLAY "$term" --print-client 2>&1)
    else
        (cd "$scratch" && exec timeout 20 "$bbs" --quiet --port 0 --windows-dir "$scratch/windows" \
            --work-dir "$scratch/work" --log "$scratch/$row.log" --port-file "$scratch/$row.port") \
            >"$scratch/$row.err" 2>&1 &
        pids+=($!)
        for _ in $(seq 100); do
            [ -s "$scratch/$row.port" ] || ! kill -0 "${pids[-1]}" 2>/dev/null && break
            sleep 0.1
        done
        seen=$(cat "$scratch/$row.err" "$scratch/$row.log" 2>/dev/null)
        kill "${pids[-1]}" 2>/dev/null
    fi
    mv "$taken.away" "$taken"
    echo "without the installed $row: $seen" | head -n 3
    case $seen in
    *"$build"* | *"$source"*) fail "without the installed $row the program reached into the build" ;;
    esac
    case $row in
    door) case $seen in *"cannot load the door"*) ;; *) fail "door: no refusal to start" ;; esac ;;
    help) case $seen in *"help files in $dest$bindir/text"*) ;; *) fail "help: $seen" ;; esac ;;
    esac
done
[ "$failures" -eq 0 ]
