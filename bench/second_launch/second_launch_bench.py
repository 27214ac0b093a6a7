#!/usr/bin/env python3
"""A later launch handing a deep link to the running client, side by side with the floor (a
GIO-only program doing the same GApplication hand-over), a later Chromium launch handing a URL to a
running Chromium and, optionally, another build of the client, on the same display and fixture game
server. Each contender has its own session bus, so that clients with the same identifier do not meet;
the rounds are interleaved (each round runs every contender once, in a rotating order).

Usage: second_launch_bench.py CLIENT [ROUNDS] [--floor PROGRAM] [--compare OTHER_CLIENT]

For each later launch: the wall time from process start to its exit, its CPU time (user and
system: less swayed by the machine's load than wall time), its peak resident memory
(the kernel's maxrss), and the time to the fixture seeing the navigation it caused. Also reports
whether a later launch of the client starts any other process (a web process) and whether it opens
the web engine's or the toolkit's library.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "tests", "fixture", "game_server.py")
ORIGIN = "http://127.0.0.1:47831"
CHROMIUM = "/usr/lib/chromium/chromium"
TIME = "/usr/bin/time"
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync"]


class World:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="velk-bench-")
        self.procs = []
        self.log = os.path.join(self.dir, "requests.jsonl")
        read_fd, write_fd = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp"], pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            display = ":" + pipe.readline().strip()
        home = os.path.join(self.dir, "home")
        os.makedirs(home)
        self.env = {"PATH": os.environ["PATH"], "DISPLAY": display, "HOME": home,
                    "XDG_DATA_HOME": os.path.join(home, "data"),
                    "XDG_CONFIG_HOME": os.path.join(home, "config"),
                    "XDG_CACHE_HOME": os.path.join(home, "cache"), "LANG": "C.UTF-8",
                    "NO_AT_BRIDGE": "1"}
        self.spawn(["openbox", "--sm-disable"])
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.bus_pids = [int(out[1])]
        ready = os.path.join(self.dir, "ready")
        self.spawn([sys.executable, FIXTURE, "47831", "--log", self.log, "--ready-file", ready])
        self.wait(lambda: os.path.exists(ready), 10)

    def own_env(self, name):
        """A home and a session bus of its own for one contender: the environment to run it with."""
        home = os.path.join(self.dir, "home-" + name)
        os.makedirs(home)
        env = dict(self.env, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"))
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=env, capture_output=True, text=True,
                             check=True).stdout.split()
        self.bus_pids.append(int(out[1]))
        env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        return env

    def spawn(self, command, env=None, **options):
        proc = subprocess.Popen(command, env=env or getattr(self, "env", None),
                                stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True, **options)
        self.procs.append(proc)
        return proc

    @staticmethod
    def wait(predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise SystemExit("timed out")
            time.sleep(0.002)

    def seen(self, query):
        """The fixture's wall-clock time of the first GET / with this query, or None."""
        with open(self.log) as f:
            for line in f:
                entry = json.loads(line)
                if entry["method"] == "GET" and entry["path"] == "/" and entry["query"] == query:
                    return entry["t"]
        return None

    def close(self):
        for proc in reversed(self.procs):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in self.bus_pids:
            os.kill(pid, signal.SIGTERM)
        shutil.rmtree(self.dir, ignore_errors=True)


def later_launch(world, env, command, query):
    """(ms to exit, peak RSS in MiB, CPU ms, ms to the fixture seeing the navigation or None)."""
    # The peak is GNU time's report on its own child: a child of this Python process would start
    # from Python's own high-water mark, which the kernel carries across exec.
    rss_file = os.path.join(world.dir, "maxrss")
    started = time.time()
    proc = subprocess.Popen([TIME, "-f", "%M", "-o", rss_file, *command], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # CPU time from the kernel in microseconds: GNU time's own (small) share included.
    _, _, usage = os.wait4(proc.pid, 0)
    ended = time.time()
    with open(rss_file) as f:
        peak_kib = int(f.read().split()[-1])
    seen = None
    if query is not None:
        world.wait(lambda: world.seen(query) is not None, 30)
        seen = (world.seen(query) - started) * 1000
    return ((ended - started) * 1000, peak_kib / 1024,
            (usage.ru_utime + usage.ru_stime) * 1000, seen)


class Contender:
    def __init__(self, world, name, command, navigates=True):
        """command(query) gives a launch's argument list; navigates: the fixture sees it."""
        self.name, self.command, self.navigates = name, command, navigates
        self.env = world.own_env(name)
        self.exits, self.rss, self.cpu, self.seens = [], [], [], []
        world.spawn(command("first=" + name), env=self.env)
        if navigates:
            world.wait(lambda: world.seen("first=" + name) is not None, 60)
        else:
            time.sleep(1)

    def round(self, world, k):
        query = f"{self.name}={k}"
        exit_ms, rss, cpu, seen = later_launch(world, self.env, self.command(query),
                                          query if self.navigates else None)
        self.exits.append(exit_ms)
        self.rss.append(rss)
        self.cpu.append(cpu)
        if seen is not None:
            self.seens.append(seen)


def traced(world, env, command):
    """(programs a later launch executes besides itself, libraries of note it opens)."""
    trace = os.path.join(world.dir, "trace")
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=execve,openat", "-o", trace, *command],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(trace) as f:
        lines = f.readlines()
    execs = [line for line in lines if "execve(" in line][1:]
    opened = sorted({name for line in lines if "openat(" in line and "= -1" not in line
                     for name in ("libwebkit2gtk", "libgtk-3", "libgdk-3", "libgdk_pixbuf",
                                  "libicuuc") if name in line})
    return execs, opened


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("client")
    parser.add_argument("rounds", nargs="?", type=int, default=9)
    parser.add_argument("--floor")
    parser.add_argument("--compare")
    args = parser.parse_args()
    client = os.path.abspath(args.client)
    world = World()
    try:
        contenders = [Contender(world, "velk", lambda q: [client, f"velkarithe://auth?{q}"])]
        if args.compare:
            other = os.path.abspath(args.compare)
            contenders.append(Contender(world, "compare",
                                        lambda q: [other, f"velkarithe://auth?{q}"]))
        if args.floor:
            floor = os.path.abspath(args.floor)
            contenders.append(Contender(world, "floor", lambda q: [floor, f"velkarithe://auth?{q}"],
                                        navigates=False))
        profile = os.path.join(world.dir, "chromium-profile")
        chromium = [CHROMIUM, *CHROMIUM_FLAGS, f"--user-data-dir={profile}"]
        contenders.append(Contender(world, "chromium", lambda q: [*chromium, f"{ORIGIN}/?{q}"]))
        time.sleep(2)
        for k in range(args.rounds):
            shift = k % len(contenders)
            for contender in contenders[shift:] + contenders[:shift]:
                contender.round(world, k)
                time.sleep(0.3)
        extra, opened = traced(world, contenders[0].env, [client, "velkarithe://auth?traced=1"]) \
            if shutil.which("strace") else (None, None)
    finally:
        world.close()

    names = {"velk": "velkarithe", "compare": "velkarithe (compare)",
             "floor": "GIO-only hand-over (floor)", "chromium": "chromium"}
    print(f"later launch handing over a link, {args.rounds} interleaved rounds, load average "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    for c in contenders:
        seen = (f"   navigation seen median {statistics.median(c.seens):7.1f} ms"
                if c.seens else "")
        print(f"{names[c.name]:<28} exit median {statistics.median(c.exits):7.1f} ms "
              f"(min {min(c.exits):6.1f})   CPU median {statistics.median(c.cpu):6.1f} ms"
              f"   peak RSS median {statistics.median(c.rss):6.1f} MiB"
              + seen)
    by_name = {c.name: c for c in contenders}
    ours = by_name["velk"]
    for other in ("floor", "compare", "chromium"):
        if other in by_name:
            theirs = by_name[other]
            print(f"velkarithe / {names[other]}: exit "
                  f"{statistics.median(ours.exits) / statistics.median(theirs.exits):.2f}x, "
                  f"CPU {statistics.median(ours.cpu) / max(statistics.median(theirs.cpu), 1):.2f}x, "
                  f"peak RSS {statistics.median(ours.rss) / statistics.median(theirs.rss):.2f}x")
    if extra is not None:
        print(f"processes started by a later launch of the client: {len(extra)}"
              + ("".join("\n  " + e.strip() for e in extra)))
        print("libraries of note opened by a later launch of the client: "
              + (", ".join(opened) if opened else "none"))


if __name__ == "__main__":
    if os.geteuid() == 0 and os.environ.get("VELK_PRIVATE_NET") is None and shutil.which("unshare"):
        os.environ["VELK_PRIVATE_NET"] = "1"
        os.execvp("unshare", ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                              sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    main()
