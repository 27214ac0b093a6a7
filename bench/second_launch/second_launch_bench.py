#!/usr/bin/env python3
"""A later launch handing a deep link to the running client, side by side with a later Chromium
launch handing a URL to a running Chromium, on the same display, bus and fixture game server.

Usage: second_launch_bench.py CLIENT [ROUNDS]

For each later launch: the time from process start to its exit, and to the fixture seeing the
navigation it caused. Also reports whether a later launch of the client starts any other process
(a web process) and whether the web engine's library is mapped into it.
"""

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
        self.bus_pid = int(out[1])
        ready = os.path.join(self.dir, "ready")
        self.spawn([sys.executable, FIXTURE, "47831", "--log", self.log, "--ready-file", ready])
        self.wait(lambda: os.path.exists(ready), 10)

    def spawn(self, command, **options):
        proc = subprocess.Popen(command, env=getattr(self, "env", None), stdout=subprocess.DEVNULL,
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
        os.kill(self.bus_pid, signal.SIGTERM)
        shutil.rmtree(self.dir, ignore_errors=True)


def later_launch(world, command, query):
    """(ms to exit, ms to the fixture seeing the navigation)."""
    started = time.time()
    subprocess.run(command, env=world.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ended = time.time()
    world.wait(lambda: world.seen(query) is not None, 30)
    return (ended - started) * 1000, (world.seen(query) - started) * 1000


def measure(world, name, first, later, rounds):
    world.spawn(first("first=" + name))
    world.wait(lambda: world.seen("first=" + name) is not None, 60)
    time.sleep(2)
    exits, seens = [], []
    for k in range(rounds):
        exit_ms, seen_ms = later_launch(world, later(f"{name}={k}"), f"{name}={k}")
        exits.append(exit_ms)
        seens.append(seen_ms)
        time.sleep(0.3)
    return exits, seens


def started_processes(world, command):
    """Programs a later launch executes besides itself (a web process would show here)."""
    trace = os.path.join(world.dir, "trace")
    subprocess.run(["strace", "-f", "-qq", "-e", "trace=execve", "-o", trace, *command],
                   env=world.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(trace) as f:
        calls = [line for line in f if "execve(" in line]
    return calls[1:]


def main():
    client = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    world = World()
    try:
        ours = measure(world, "velk", lambda q: [client, f"velkarithe://auth?{q}"],
                       lambda q: [client, f"velkarithe://auth?{q}"], rounds)
        extra = started_processes(world, [client, "velkarithe://auth?traced=1"]) \
            if shutil.which("strace") else None
        needed = subprocess.run(["readelf", "-d", client], capture_output=True,
                                text=True).stdout
        profile = os.path.join(world.dir, "chromium-profile")
        chromium = [CHROMIUM, *CHROMIUM_FLAGS, f"--user-data-dir={profile}"]
        theirs = measure(world, "chromium", lambda q: [*chromium, f"{ORIGIN}/?{q}"],
                         lambda q: [*chromium, f"{ORIGIN}/?{q}"], rounds)
    finally:
        world.close()

    def line(name, values):
        exits, seens = values
        return (f"{name:<26} exit median {statistics.median(exits):7.1f} ms (min {min(exits):6.1f})"
                f"   navigation seen median {statistics.median(seens):7.1f} ms"
                f" (min {min(seens):6.1f})")

    print(f"later launch handing over a link, {rounds} rounds each, load average "
          f"{os.getloadavg()[0]:.2f}")
    print(line("velkarithe", ours))
    print(line("chromium", theirs))
    print(f"ratio exit {statistics.median(ours[0]) / statistics.median(theirs[0]):.2f}, "
          f"navigation {statistics.median(ours[1]) / statistics.median(theirs[1]):.2f}")
    if extra is not None:
        print(f"processes started by a later launch of the client: {len(extra)}"
              + ("".join("\n  " + e.strip() for e in extra)))
    print("web engine library linked (mapped at load): "
          + ("yes" if "libwebkit2gtk" in needed else "no"))


if __name__ == "__main__":
    if os.geteuid() == 0 and os.environ.get("VELK_PRIVATE_NET") is None and shutil.which("unshare"):
        os.environ["VELK_PRIVATE_NET"] = "1"
        os.execvp("unshare", ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                              sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    main()
