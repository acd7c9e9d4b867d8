#!/usr/bin/env python3
"""Attacks on trovanda-bbs over loopback, with figures: python3 bench/bbs/board_attacks.py BUILD_DIR ATTACK [numbers]
BUILD_DIR holds host/bbs/trovanda-bbs, archie/trovanda-archie and door/libtrovan32.so."""
import os, socket, subprocess, sys, tempfile, time, shutil, select, errno, resource

IAC, SB, SE, WILL, WONT, DO = 255, 250, 240, 251, 252, 253
TEXT_ANSWERS = bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, WONT, 201])
GUI_ANSWERS = bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, WILL, 201])
MENU = b"Search [N]ow!"
REQUEST = bytes([IAC, DO, 24])
SOURCE = os.environ.get("TROVANDA_SOURCE", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

class Board:
    def __init__(self, build, extra=()):
        self.dir = tempfile.mkdtemp(prefix="attack-")
        idx = os.path.join(self.dir, "index"); os.makedirs(idx)
        shutil.copy(os.path.join(SOURCE, "archie/sample/historic-1994.ls-lR"), idx)
        self.archie = subprocess.Popen([os.path.join(build, "archie/trovanda-archie"), "serve",
                                        "--port", "0", "--index", idx], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
        aport = int(self.archie.stdout.readline())
        os.makedirs(os.path.join(self.dir, "windows")); os.makedirs(os.path.join(self.dir, "work"))
        with open(os.path.join(self.dir, "windows", "TROVAN.INI"), "w") as ini:
            ini.write("[TROVANDA]\nDefaultServer=127.0.0.1:%d\n" % aport)
        pf = os.path.join(self.dir, "port")
        self.log = os.path.join(self.dir, "bbs.log")
        self.bbs = subprocess.Popen([os.path.join(build, "host/bbs/trovanda-bbs"), "--port", "0",
                                     "--port-file", pf, "--windows-dir", os.path.join(self.dir, "windows"),
                                     "--work-dir", os.path.join(self.dir, "work"), "--log", self.log,
                                     "--quiet"] + list(extra), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(pf) and open(pf).read().strip():
                break
            time.sleep(0.05)
        self.port = int(open(pf).read())
    def logtext(self):
        return open(self.log, errors="replace").read()
    def cpu(self):
        f = open("/proc/%d/stat" % self.bbs.pid).read().rsplit(")", 1)[1].split()
        return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
    def close(self):
        for p in (self.bbs, self.archie):
            p.terminate()
            try: p.wait(15)
            except subprocess.TimeoutExpired: p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

def connect(port, narrow=False, src=None):
    s = socket.socket()
    if narrow: s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1)
    if src: s.bind((src, 0))
    s.connect(("127.0.0.1", port))
    return s

def flood(s, total, timeout):
    s.setblocking(False)
    block = REQUEST * 16384; sent = 0; end = time.time() + timeout
    while sent < total and time.time() < end:
        at = sent % len(block)
        try: sent += s.send(block[at:at + min(len(block) - at, total - sent)])
        except BlockingIOError: time.sleep(0.005)
        except OSError: break
    return sent

def wait_for(s, text, timeout):
    s.setblocking(False); seen = b""; end = time.time() + timeout
    while time.time() < end:
        r, _, _ = select.select([s], [], [], 0.05)
        if r:
            try: got = s.recv(65536)
            except OSError: return None
            if not got: return seen if text in seen else None
            seen += got
            if text in seen: return seen
    return None

def caller_wait(board, timeout, src=None):
    start = time.time(); c = connect(board.port, src=src); c.send(TEXT_ANSWERS)
    ok = wait_for(c, MENU, timeout); c.close()
    return (time.time() - start) if ok else None

def fmt(t):
    return "%.2f s" % t if t is not None else "no menu within the limit"

def listener_flood(build, n=1, cap=150):
    b = Board(build)
    try:
        attackers = []
        for _ in range(n):
            a = connect(b.port, narrow=True); flood(a, 8 << 20, 3); attackers.append(a)
        t = caller_wait(b, cap)
        print("listener flood x%d: newcomer waits %s; log lines 'does not read': %d" %
              (n, fmt(t), b.logtext().count("does not read")))
    finally: b.close()

def gui_open(board, answers=GUI_ANSWERS):
    g = connect(board.port); g.send(answers)
    # the door's session-open frame
    if wait_for(g, b"1200241;", 10) is None: return None
    return g

def gui_silent(build, idle, withdraw=False, cap=90):
    b = Board(build, ["--idle-limit", str(idle)])
    try:
        six = [gui_open(b) for _ in range(6)]
        if withdraw:
            for g in six: g.send(bytes([IAC, WONT, 201]) + bytes([IAC, SB, 201]) + b"F1200241; " + bytes([IAC, SE]))
        start = time.time(); held = None
        while time.time() - start < cap:
            c = connect(b.port); c.send(TEXT_ANSWERS)
            got = wait_for(c, MENU, 3); c.close()
            if got is not None:
                held = time.time() - start; break
            time.sleep(0.5)
        print("six GUI terminals %s, idle limit %d s: a text caller gets the door after %s" %
              ("sending WONT 201 and the closing frame" if withdraw else "silent", idle,
               fmt(held) if held is not None else "more than %d s (slots still held)" % cap))
    finally: b.close()

def gui_not_reading(build, trickle, cap, extra=(), take=64, every=0.25):
    b = Board(build, list(extra))
    try:
        g = connect(b.port, narrow=True); g.send(GUI_ANSWERS)
        time.sleep(0.5); g.setblocking(False)
        block = REQUEST * 16384; sent = 0; start = time.time(); nextread = start; freed = None
        while time.time() - start < cap:
            if sent < (6 << 20):
                at = sent % len(block)
                try: sent += g.send(block[at:at + len(block) - at])
                except BlockingIOError: pass
                except OSError: pass
            if trickle and time.time() >= nextread:
                try: g.recv(take)
                except OSError: pass
                nextread += every
            log = b.logtext()
            if "caller disconnected" in log:
                freed = time.time() - start; break
            time.sleep(0.01)
        line = [l for l in b.logtext().splitlines() if "caller disconnected" in l]
        print("GUI terminal %s: node held %s; log: %s" %
              ("taking %d bytes every %.2f s" % (take, every) if trickle else "never reading",
               fmt(freed) if freed else "more than %d s" % cap, line[0].split(": ", 1)[1] if line else "-"))
    finally: b.close()

def rotate(build, rounds=50):
    b = Board(build, ["--max-per-address", "2"])
    try:
        refused = 0
        two = []
        for _ in range(2):
            c = connect(b.port); c.send(TEXT_ANSWERS); wait_for(c, MENU, 10); two.append(c)
        for _ in range(rounds):
            for c in two: c.close()
            two = [connect(b.port) for _ in range(2)]
            for c in two: c.send(TEXT_ANSWERS)
            for c in two:
                if wait_for(c, MENU, 10) is None: refused += 1
        print("2 callers from one address hang up and call again, %d rounds: %d refused" % (rounds, refused))
    finally: b.close()

def refusals(build):
    b = Board(build, ["--max-nodes", "2", "--max-per-address", "1"])
    try:
        keep = []
        for src in ("127.0.0.1", "127.0.0.2"):
            c = connect(b.port, src=src); c.send(TEXT_ANSWERS); wait_for(c, MENU, 10); keep.append(c)
        def answer(src, data):
            c = connect(b.port, src=src); c.send(data)
            got = b""; end = time.time() + 15
            while time.time() < end:
                r, _, _ = select.select([c], [], [], 0.1)
                if r:
                    x = c.recv(4096)
                    if not x: break
                    got += x
            return bytes(ch for ch in got if ch < 128 and ch >= 32).decode().strip()
        print("plain TCP client:", answer("127.0.0.3", b"GET / HTTP/1.0\r\n\r\n"))
        print("second caller from one address:", answer("127.0.0.1", TEXT_ANSWERS))
        print("caller past the last node:", answer("127.0.0.4", TEXT_ANSWERS))
    finally: b.close()

def lowest_free(pid):
    used = {int(x) for x in os.listdir("/proc/%d/fd" % pid)}
    n = 0
    while n in used: n += 1
    return n

def out_of_descriptors(build, seconds=5):
    b = Board(build)
    try:
        caller_wait(b, 10); time.sleep(0.5)
        old = resource.prlimit(b.bbs.pid, resource.RLIMIT_NOFILE)
        resource.prlimit(b.bbs.pid, resource.RLIMIT_NOFILE, (lowest_free(b.bbs.pid), old[1]))
        cpu0 = b.cpu(); t0 = time.time()
        pending = []
        for src in ("127.0.0.2", "127.0.0.3", "127.0.0.4"):
            c = connect(b.port, src=src); c.send(TEXT_ANSWERS); pending.append(c)
        time.sleep(seconds)
        answered = 0
        for c in pending:
            c.setblocking(False)
            try: answered += b"busy" in c.recv(4096)
            except OSError: pass
        used = b.cpu() - cpu0; wall = time.time() - t0
        print("out of descriptors, 3 callers waiting: %.0f %% of a core over %.1f s; %d told the board is busy; log lines: %d" %
              (100 * used / wall, wall, answered, b.logtext().count("out of descriptors")))
        resource.prlimit(b.bbs.pid, resource.RLIMIT_NOFILE, old)
    finally: b.close()

ATTACKS = ("listener", "gui-silent", "gui-withdraw", "gui-never-reads", "gui-trickle",
           "gui-slow-trickle", "rotate", "refusals", "descriptors")

if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[2] not in ATTACKS:
        sys.exit("usage: board_attacks.py BUILD_DIR ATTACK [numbers]; ATTACK one of: " +
                 ", ".join(ATTACKS))
    build, attack = sys.argv[1], sys.argv[2]
    args = [int(a) for a in sys.argv[3:]]
    {"listener": lambda: listener_flood(build, *args),
     "gui-silent": lambda: gui_silent(build, args[0], False, *args[1:]),
     "gui-withdraw": lambda: gui_silent(build, args[0], True, *args[1:]),
     "gui-never-reads": lambda: gui_not_reading(build, False, *args[:1], extra=["--stall-limit", str(args[1])] if len(args) > 1 else ()),
     "gui-trickle": lambda: gui_not_reading(build, True, *args[:1], extra=["--stall-limit", str(args[1])] if len(args) > 1 else ()),
     "gui-slow-trickle": lambda: gui_not_reading(build, True, args[0], take=16, every=1.0),
     "rotate": lambda: rotate(build, *args),
     "refusals": lambda: refusals(build),
     "descriptors": lambda: out_of_descriptors(build, *args)}[attack]()
