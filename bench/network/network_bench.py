#!/usr/bin/env python3
"""First launches over a network with a set delay, against a game server that speaks https: the
client, a bare WebKitGTK view loading the game page itself (the floor, with and without the engine's
sandbox), MiniBrowser and Chromium's app mode (both on a file:// copy of the start page).

The world, made afresh by each run and taken down at its end (root only):
- three network namespaces: the client's, the game server's, and one between them whose link
  delays every packet by DELAY ms in each direction (vde2's wirefilter; this kernel has no netem);
- a test certificate authority made here with openssl, and a certificate for the game server's
  host signed by it;
- the fixture game server over https on port 443 of its namespace (tls_fixture.py), which logs
  every TCP connection, TLS handshake and request;
- the client side runs in a private mount namespace whose /etc/hosts names the game server's
  address and whose system certificate bundle holds the test authority as well: nothing changes in
  the client. Chromium trusts the authority through the NSS database of its fresh home.

For each launch, as the game server saw it (so each figure includes one one-way delay): launch to
the first TCP connection, to the probe's request, to the game page's request and to the game
page's load beacon, and the TCP connections and TLS handshakes made by then; "reused" says whether
the game page's request came on the probe's connection. Medians over interleaved rounds, with
ratios to the sandboxed floor.

usage: network_bench.py VELKARITHE --origin https://HOST --floor DIRECT_LOAD [--rounds N]
                        [--delays 0,25,50] [--compare LABEL=OTHER_VELKARITHE]...
"""

import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
CLIENT_ADDRESS = "10.47.0.1"
SERVER_ADDRESS = "10.47.0.2"
SETTLE = 0.5  # seconds after the load beacon during which late connections still count
FLOOR_SANDBOX = "floor, sandboxed"


def run(*command, **kw):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


# ---- the world (outside) ----

def make_certificates(folder, host):
    """A test authority and a certificate for `host` signed by it; the chain file holds both."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
            "/CN=Velkarithe bench authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", f"/CN={host}")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write(f"subjectAltName=DNS:{host}\nbasicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    with open(os.path.join(folder, "chain.pem"), "w") as chain:
        for name in ("server.pem", "ca.pem"):
            with open(os.path.join(folder, name)) as f:
                chain.write(f.read())
    # What the client side's mount namespace shows in place of the system's files.
    with open(os.path.join(folder, "bundle.crt"), "w") as bundle:
        for path in (SYSTEM_BUNDLE, os.path.join(folder, "ca.pem")):
            with open(path) as f:
                bundle.write(f.read())
    with open("/etc/hosts") as f:
        hosts = f.read()
    with open(os.path.join(folder, "hosts"), "w") as f:
        f.write(hosts + f"\n{SERVER_ADDRESS} {host}\n")
    nssdb = os.path.join(folder, "nssdb")
    os.makedirs(nssdb)
    run("certutil", "-N", "-d", f"sql:{nssdb}", "--empty-password")
    run("certutil", "-A", "-d", f"sql:{nssdb}", "-t", "C,,", "-n", "velk-bench",
        "-i", os.path.join(folder, "ca.pem"))


class World:
    """The three namespaces and the delaying link between them."""

    def __init__(self, folder):
        tag = f"velkbench{os.getpid()}"
        self.client, self.server, self.network = (f"{tag}c", f"{tag}s", f"{tag}n")
        self.folder = folder
        self.filter = None

    def __enter__(self):
        try:
            self._make()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _make(self):
        for ns in (self.client, self.server, self.network):
            run("ip", "netns", "add", ns)

        def ip(ns, *args):
            run("ip", "-n", ns, *args)
        ip(self.network, "link", "add", "vc", "type", "veth", "peer", "name", "c0", "netns",
           self.client)
        ip(self.network, "link", "add", "vs", "type", "veth", "peer", "name", "s0", "netns",
           self.server)
        for bridge in ("br0", "brS"):
            ip(self.network, "link", "add", bridge, "type", "bridge")
        for tap in ("tapA", "tapB"):
            ip(self.network, "tuntap", "add", tap, "mode", "tap")
        for port, bridge in (("vc", "br0"), ("tapB", "br0"), ("vs", "brS"), ("tapA", "brS")):
            ip(self.network, "link", "set", port, "master", bridge)
        for link in ("lo", "br0", "brS", "vc", "vs", "tapA", "tapB"):
            ip(self.network, "link", "set", link, "up")
        for ns, link, address in ((self.client, "c0", CLIENT_ADDRESS),
                                  (self.server, "s0", SERVER_ADDRESS)):
            ip(ns, "addr", "add", f"{address}/24", "dev", link)
            ip(ns, "link", "set", link, "up")
            ip(ns, "link", "set", "lo", "up")
        log = open(os.path.join(self.folder, "vde.log"), "w")
        subprocess.run(["ip", "netns", "exec", self.network, "vde_switch", "--daemon", "--hub",
                        "--tap", "tapA", "--sock", os.path.join(self.folder, "sw"), "--pidfile",
                        os.path.join(self.folder, "vde.pid")], check=True, stdin=subprocess.DEVNULL,
                       stdout=log, stderr=log)

    def set_delay(self, ms):
        """The link's delay in each direction, in ms: a new filter replaces the one before."""
        self._end_filter()
        log = open(os.path.join(self.folder, "wirefilter.log"), "w")
        # wirefilter ends at the end of its standard input: the pipe stays open while it runs.
        self.filter = subprocess.Popen(
            ["ip", "netns", "exec", self.network, "wirefilter", "-v",
             f"{os.path.join(self.folder, 'sw')}:tap://tapB", "-d", str(ms)],
            stdin=subprocess.PIPE, stdout=log, stderr=log)
        harness.wait_for(lambda: self.round_trip(1) is not None, 10, "the delayed link")

    def round_trip(self, count=7):
        """Median ms of a TCP connect to a closed port of the server (SYN out, reset back), made
        from the client's namespace; None when the server cannot be reached."""
        code = ("import socket,statistics,sys,time\nr=[]\n"
                f"for _ in range({count}):\n"
                " s=socket.socket();s.settimeout(2);t=time.monotonic()\n"
                f" try: s.connect(('{SERVER_ADDRESS}',9))\n"
                " except ConnectionRefusedError: r.append((time.monotonic()-t)*1000)\n"
                " except OSError: pass\n"
                " s.close()\n"
                "print(statistics.median(r) if r else '')\n")
        out = subprocess.run(["ip", "netns", "exec", self.client, sys.executable, "-c", code],
                             stdout=subprocess.PIPE, text=True).stdout.strip()
        return float(out) if out else None

    def start_fixture(self, log, root_padding=0, http2=False):
        """The https fixture in the server's namespace, logging to `log`; with http2, its pages
        over HTTP/2 (h2_fixture.py, the system's Python with python3-h2)."""
        ready = os.path.join(self.folder, "fixture.ready")
        server = ["/usr/bin/python3", os.path.join(HERE, "h2_fixture.py")] if http2 else \
            [sys.executable, os.path.join(HERE, "tls_fixture.py")]
        fixture = subprocess.Popen(
            ["ip", "netns", "exec", self.server, *server, "--cert",
             os.path.join(self.folder, "chain.pem"), "--key",
             os.path.join(self.folder, "server.key"), "--log", log, "--ready-file", ready,
             "--root-padding", str(root_padding)],
            stdout=subprocess.DEVNULL)
        harness.wait_for(lambda: os.path.exists(ready) or fixture.poll() is not None, 10,
                         "the https fixture")
        harness.check(fixture.poll() is None, "the https fixture did not start")

    def run_inside(self, argv):
        """argv in the client's namespace, in a private mount namespace whose /etc/hosts names the
        game server and whose system bundle trusts the test authority."""
        binds = " && ".join(f'mount --bind "{src}" "{dst}"' for src, dst in (
            (os.path.join(self.folder, "hosts"), "/etc/hosts"),
            (os.path.join(self.folder, "bundle.crt"), SYSTEM_BUNDLE)))
        inner = subprocess.Popen(["ip", "netns", "exec", self.client, "unshare", "--mount",
                                  "--propagation", "private", "sh", "-c",
                                  binds + ' && exec "$@"', "sh", *argv])
        try:
            status = inner.wait()
        except BaseException:
            # Ended from outside: the run inside gets to undo what it set up before it goes.
            inner.terminate()
            try:
                inner.wait(10)
            except subprocess.TimeoutExpired:
                inner.kill()
            raise
        if status != 0:
            raise subprocess.CalledProcessError(status, argv)

    def _end_filter(self):
        if self.filter:
            self.filter.stdin.close()
            self.filter.terminate()
            self.filter.wait(5)
            self.filter = None

    def pids(self):
        """The processes in this run's own namespaces: only those are ended."""
        found = []
        for ns in (self.client, self.server, self.network):
            try:
                found += [int(p) for p in run("ip", "netns", "pids", ns).split()]
            except subprocess.CalledProcessError:
                pass
        return found

    def __exit__(self, *exc):
        self._end_filter()
        # Asked first, so that a run inside can undo what it set up (the timeline's probes).
        for sig in (signal.SIGTERM, signal.SIGKILL):
            left = self.pids()
            for pid in left:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            if left and sig == signal.SIGTERM:
                deadline = time.monotonic() + 5
                while self.pids() and time.monotonic() < deadline:
                    time.sleep(0.1)
        for ns in (self.client, self.server, self.network):
            subprocess.run(["ip", "netns", "del", ns], stderr=subprocess.DEVNULL)
        return False


# ---- the launches (inside the client's namespaces) ----

class BenchSession(harness.Session):
    """A display and a session bus; the game server is the world's, not one of the session's."""

    def __init__(self, log_path):
        super().__init__("/bin/true", name="netbench")
        self.log_path = log_path

    def _start_fixture(self, extra=()):
        pass


def start_page_copy(folder, origin, script=os.path.join(ROOT, "www", "start.js")):
    """The packed start page as files, with the game server origin written in as the build does."""
    for name in ("index.html", "icon.png"):
        shutil.copy(os.path.join(ROOT, "www", name), folder)
    with open(script, encoding="utf-8") as f:
        script = f.read().replace("@VELKARITHE_SERVER@", origin)
    with open(os.path.join(folder, "start.js"), "w", encoding="utf-8") as f:
        f.write(script)
    return "file://" + os.path.join(folder, "index.html")


def chromium_command(chromium, page, home):
    return [chromium, f"--app={page}", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={home}/chromium-profile"]


def subjects(options, page):
    """(name, probes, command(home)) of every contender."""
    found = [("velkarithe", True, lambda home: [options.client])]
    for label, path in options.compare:
        found.append((label, True, lambda home, path=path: [path]))
    game = options.origin + "/"
    found.append(("floor", False, lambda home: [options.floor, game]))
    found.append((FLOOR_SANDBOX, False, lambda home: [options.floor, "--sandbox", game]))
    if os.path.exists(MINIBROWSER):
        found.append(("MiniBrowser", True, lambda home: [MINIBROWSER, page]))
    chromium = shutil.which("chromium")
    for variant in options.page:
        label, _, script = variant.rpartition("=")
        folder = tempfile.mkdtemp(prefix="velk-netbench-pages-", dir=os.path.dirname(page[7:]))
        url = start_page_copy(folder, options.origin, os.path.abspath(script))
        found.append((f"{label} (view)", True, lambda home, url=url: [options.floor, url]))
        if chromium:
            found.append((f"{label} (chromium)", True,
                          lambda home, url=url: chromium_command(chromium, url, home)))
    if chromium:
        found.append(("chromium --app", True, lambda home: chromium_command(chromium, page, home)))
    if options.only:
        wanted = options.only.split(";")
        found = [s for s in found if s[0] in wanted]
    return found


def one_launch(session, command, probes, env):
    before = len(session.requests())
    session.client_path = command[0]
    session.launch(env=env, args=command[1:])
    t0 = session.launched_at

    def new():
        return session.requests()[before:]

    def gets(rs):
        return [r for r in rs if r.get("method") == "GET" and r.get("path") == "/"]

    def beacon(rs):
        wanted = 2 if probes else 1
        if len(gets(rs)) < wanted:
            return None
        game_at = gets(rs)[wanted - 1]["t"]
        return next((r for r in rs if r.get("method") == "POST" and r.get("path") == "/report"
                     and r["t"] >= game_at and '"load"' in r.get("body", "")), None)
    loaded = harness.wait_for(lambda: beacon(new()), 60, "the game page's load beacon")
    time.sleep(SETTLE)
    rs = new()
    session.end_client()
    page_gets = gets(rs)
    game = page_gets[1] if probes else page_gets[0]
    tcp = [r for r in rs if r.get("event") == "tcp"]
    row = {"tcp": (tcp[0]["t"] - t0) * 1000 if tcp else None,
           "game": (game["t"] - t0) * 1000, "loaded": (loaded["t"] - t0) * 1000,
           "connections": len(tcp),
           "handshakes": sum(1 for r in rs if r.get("event") == "tls" and r.get("ok")),
           "resumed": sum(1 for r in rs if r.get("event") == "tls" and r.get("resumed"))}
    if probes:
        row["probe"] = (page_gets[0]["t"] - t0) * 1000
        row["reused"] = page_gets[0].get("conn") == game.get("conn")
    return row


def inside(options):
    """Every contender once per round, in an order that rotates from round to round; rows as JSON
    lines in options.out."""
    pages = tempfile.mkdtemp(prefix="pages-", dir=os.path.dirname(options.out))
    page = start_page_copy(pages, options.origin)
    try:
        run_rounds(options, subjects(options, page))
    finally:
        shutil.rmtree(pages, ignore_errors=True)


def run_rounds(options, contenders):
    with BenchSession(options.log) as session, open(options.out, "a") as out:
        for i in range(options.rounds):
            shift = i % len(contenders)
            for name, probes, command in contenders[shift:] + contenders[:shift]:
                home = tempfile.mkdtemp(prefix="home-", dir=os.path.dirname(options.out))
                nssdb = os.path.join(home, ".pki", "nssdb")
                shutil.copytree(options.nssdb, nssdb)
                env = {"HOME": home, "XDG_DATA_HOME": f"{home}/data",
                       "XDG_CACHE_HOME": f"{home}/cache", "XDG_CONFIG_HOME": f"{home}/config"}
                try:
                    row = one_launch(session, command(home), probes, env)
                finally:
                    shutil.rmtree(home, ignore_errors=True)
                row.update(name=name, delay=options.delay, round=i + 1)
                out.write(json.dumps(row) + "\n")
                out.flush()
                cells = ", ".join(f"{k} {v:.0f}" if isinstance(v, float) else f"{k} {v}"
                                  for k, v in row.items() if k not in ("name", "delay", "round"))
                print(f"  {options.delay} ms, round {i + 1}, {name}: {cells}", flush=True)


# ---- the report ----

def print_table(rows, delays, trips):
    names = list(dict.fromkeys(r["name"] for r in rows))
    columns = (("tcp", "first TCP"), ("probe", "probe"), ("game", "game request"),
               ("loaded", "game loaded"))
    for delay in delays:
        at = [r for r in rows if r["delay"] == delay]
        rounds = max((r["round"] for r in at), default=0)
        print(f"\n{delay} ms each way (TCP round trip measured {trips[delay]:.1f} ms); medians of "
              f"{rounds} interleaved rounds, ms from launch as the server saw it; ratios to "
              f"{FLOOR_SANDBOX}")
        print(f"{'':18}" + "".join(f"{title:>18}" for _, title in columns) +
              f"{'TCP':>5}{'TLS':>5}{'reused':>8}")
        reference = [r for r in at if r["name"] == FLOOR_SANDBOX]
        for name in names:
            mine = [r for r in at if r["name"] == name]
            if not mine:
                continue
            cells = []
            for key, _ in columns:
                values = [r[key] for r in mine if r.get(key) is not None]
                if not values:
                    cells.append(f"{'-':>18}")
                    continue
                value = statistics.median(values)
                text = f"{value:.0f}"
                base = [r[key] for r in reference if r.get(key) is not None]
                if base and name != FLOOR_SANDBOX:
                    text += f" ({value / statistics.median(base):.2f})"
                cells.append(f"{text:>18}")
            reused = [r["reused"] for r in mine if "reused" in r]
            print(f"{name:18}" + "".join(cells) +
                  f"{statistics.median(r['connections'] for r in mine):5.0f}"
                  f"{statistics.median(r['handshakes'] for r in mine):5.0f}" +
                  (f"{sum(reused):>5}/{len(reused)}" if reused else f"{'-':>8}"))


def end_on_terminate():
    """A run that is ended (Ctrl+C, a time-out's SIGTERM) still takes its world down. The signal
    often reaches the whole process group, and then again from the run outside: only the first
    counts, so that a second one cannot cut the clean-up short."""
    def end(*_):
        for sig in (signal.SIGTERM, signal.SIGINT):
            signal.signal(sig, signal.SIG_IGN)
        sys.exit(1)
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, end)


def main():
    end_on_terminate()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("client")
    parser.add_argument("--origin", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--delays", default="0,25,50")
    parser.add_argument("--compare", action="append", default=[])
    # A variant of the start page's script, loaded by the floor's bare view from a file:// copy.
    parser.add_argument("--page", action="append", default=[], metavar="LABEL=SCRIPT.js")
    parser.add_argument("--only", help="the contenders to run, separated by semicolons")
    parser.add_argument("--http2", action="store_true", help="the fixture speaks HTTP/2")
    parser.add_argument("--root-padding", type=int, default=0,
                        help="bytes added to the root page (the stand-in's is about 1 kB)")
    # Set by the outer run for the one inside the client's namespaces.
    for inner in ("--inside", "--log", "--out", "--nssdb", "--delay"):
        parser.add_argument(inner, help=argparse.SUPPRESS)
    options = parser.parse_args()
    options.compare = [(c.rpartition("=")[0] or f"velkarithe ({i + 1})",
                        os.path.abspath(c.rpartition("=")[2]))
                       for i, c in enumerate(options.compare)]
    if options.inside:
        options.delay = int(options.delay)
        return inside(options)

    host = urlsplit(options.origin).hostname
    if not options.origin.startswith("https://") or not host:
        sys.exit("the network bench needs a client built for an https origin")
    if os.geteuid() != 0:
        sys.exit("the network bench makes network namespaces: run it as root")
    delays = [int(d) for d in options.delays.split(",")]
    folder = tempfile.mkdtemp(prefix="velk-netbench-")
    try:
        run_world(options, folder, host, delays)
    finally:
        if not os.environ.get("VELK_BENCH_KEEP"):
            shutil.rmtree(folder, ignore_errors=True)


def run_world(options, folder, host, delays):
    log = os.path.join(folder, "requests.jsonl")
    out = os.path.join(folder, "rows.jsonl")
    make_certificates(folder, host)
    trips = {}
    with World(folder) as world:
        world.start_fixture(log, options.root_padding, options.http2)
        for delay in delays:
            world.set_delay(delay)
            trips[delay] = world.round_trip()
            print(f"link delay {delay} ms each way: TCP round trip {trips[delay]:.1f} ms",
                  flush=True)
            argv = [sys.executable, os.path.abspath(__file__), options.client, "--origin",
                    options.origin, "--floor", os.path.abspath(options.floor), "--rounds",
                    str(options.rounds), "--inside", "1", "--log", log, "--out", out, "--nssdb",
                    os.path.join(folder, "nssdb"), "--delay", str(delay)]
            for label, path in options.compare:
                argv += ["--compare", f"{label}={path}"]
            for page in options.page:
                argv += ["--page", page]
            if options.only:
                argv += ["--only", options.only]
            world.run_inside(argv)
            trips[delay] = (trips[delay] + world.round_trip()) / 2  # before and after, under load
    with open(out) as f:
        rows = [json.loads(line) for line in f]
    print_table(rows, delays, trips)
    if os.environ.get("VELK_BENCH_KEEP"):
        print(f"\nthe fixture's log: {log}")


if __name__ == "__main__":
    main()
