#!/usr/bin/env python3
"""Where a first launch's time goes, for the client and the floor (a bare WebKitGTK view loading the
game page itself), taken from outside the programs: the kernel's own trace (tracefs) with probes on
functions the programs and libraries export (uprobes: no change to any program, no preloaded
library) and the https fixture's log, in the network bench's world (network_bench.py) at one link
delay. Each launch is from an empty profile; each step is the median over the rounds, in ms from the
launch, with all cores and again under `taskset -c 0,1`.

Steps: exec; the program's main (the libraries linked at build time are loaded); the client's
window shell module loaded (the engine's libraries come with it); the toolkit up (gtk_init_check
returned); the engine's web context made; the view's first load asked; the network and web
processes started (exec) and the web process's main; then, from the fixture: the first TCP
connection, the first request (the client's probe), the game page's request and its load beacon.

usage: timeline.py VELKARITHE --origin https://HOST --floor DIRECT_LOAD [--rounds N] [--delay MS]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from urllib.parse import urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import network_bench as nb  # noqa: E402
from network_bench import harness  # noqa: E402

LIBS = "/usr/lib/x86_64-linux-gnu"
GROUP = "velkbench"
SANDBOX = "floor, sandboxed"
TWO_CORES = ["taskset", "-c", "0,1"]


def file_offset(path, symbol):
    """The file offset of a function's first instruction, as uprobes want it."""
    value = None
    for line in subprocess.run(["readelf", "-sW", path], stdout=subprocess.PIPE, text=True,
                               check=True).stdout.splitlines():
        cells = line.split()
        if len(cells) >= 8 and cells[3] == "FUNC" and cells[7].split("@")[0] == symbol \
                and cells[6] != "UND":
            value = int(cells[1], 16)
            break
    if value is None:
        raise SystemExit(f"{symbol} not found in {path}")
    for line in subprocess.run(["readelf", "-lW", path], stdout=subprocess.PIPE, text=True,
                               check=True).stdout.splitlines():
        cells = line.split()
        if cells and cells[0] == "LOAD" and "E" in cells[6:-1]:
            offset, vaddr, size = int(cells[1], 16), int(cells[2], 16), int(cells[5], 16)
            if vaddr <= value < vaddr + size:
                return value - vaddr + offset
    raise SystemExit(f"{symbol} of {path} is in no executable segment")


def probes(options):
    """(event name, 'p' for entry or 'r' for return, file, symbol)."""
    webkit = f"{LIBS}/libwebkit2gtk-4.1.so.0"
    shell = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(options.client))), "lib",
                         "x86_64-linux-gnu", "velkarithe", "shell.so")
    return [("ours_main", "p", os.path.abspath(options.client), "main"),
            ("floor_main", "p", os.path.abspath(options.floor), "main"),
            ("shell", "p", shell, "velk_shell_module"),
            ("toolkit", "r", f"{LIBS}/libgtk-3.so.0", "gtk_init_check"),
            ("context", "r", webkit, "webkit_web_context_new_with_website_data_manager"),
            ("context0", "r", webkit, "webkit_web_context_new"),
            ("load", "p", webkit, "webkit_web_view_load_uri"),
            ("rules", "p", webkit, "webkit_user_content_manager_add_filter"),
            ("local", "p", webkit, "webkit_uri_scheme_request_get_uri"),
            ("webmain", "p", webkit, "_ZN6WebKit14WebProcessMainEiPPc"),
            ("netmain", "p", webkit, "_ZN6WebKit18NetworkProcessMainEiPPc")]


class Trace:
    """A tracefs instance of our own that follows this process's descendants."""

    def __init__(self, options):
        self.mount = tempfile.mkdtemp(prefix="velk-tracefs-")
        subprocess.run(["mount", "-t", "tracefs", "nodev", self.mount], check=True)
        self.names = []
        self.dir = None
        try:
            for name, kind, path, symbol in probes(options):
                self.probe(f"{kind}:{GROUP}/{name} {path}:{file_offset(path, symbol):#x}")
                self.names.append(name)
            os.mkdir(self.path("instances", GROUP))
            self.dir = self.path("instances", GROUP)
            self.write("trace_clock", "mono")
            self.write("buffer_size_kb", "4096")
            self.write("options/event-fork", "1")
            self.write("set_event_pid", str(os.getpid()))
            self.write(f"events/{GROUP}/enable", "1")
            self.write("events/sched/sched_process_exec/enable", "1")
            self.write("events/sched/sched_process_exit/enable", "1")
            self.write("tracing_on", "1")
        except BaseException:
            self.close()
            raise

    def probe(self, line):
        # One write per definition, appended: tracefs takes no seek.
        fd = os.open(self.path("uprobe_events"), os.O_WRONLY | os.O_APPEND)
        try:
            os.write(fd, line.encode() + b"\n")
        finally:
            os.close(fd)

    def path(self, *parts):
        return os.path.join(self.mount, *parts)

    def write(self, name, value):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(value)

    def clear(self):
        self.write("trace", "")

    def events(self):
        """(monotonic s, pid, event, text) of everything traced since the last clear."""
        found = []
        with open(os.path.join(self.dir, "trace")) as f:
            for line in f:
                m = re.match(r"\s*(.+?)-(\d+)\s+\[\d+\]\s+\S+\s+([\d.]+): (\w+): (.*)", line)
                if m:
                    found.append((float(m.group(3)), int(m.group(2)), m.group(4), m.group(5)))
        return found

    def close(self):
        """Our instance and probes go; the kernel's tracing is left as it was."""
        if self.dir and os.path.isdir(self.dir):
            self.write("tracing_on", "0")
            self.write(f"events/{GROUP}/enable", "0")
            self.write("events/sched/sched_process_exec/enable", "0")
            self.write("events/sched/sched_process_exit/enable", "0")
            os.rmdir(self.dir)
        for name in self.names:
            self.probe(f"-:{GROUP}/{name}")
        subprocess.run(["umount", self.mount])
        os.rmdir(self.mount)


STEPS = [("exec", "exec"), ("main", "main (linked libraries loaded)"),
         ("shell", "shell module loaded (engine libraries)"),
         ("trial exec", "sandbox trial started (bwrap)"), ("trial end", "sandbox trial ended"),
         ("toolkit", "toolkit up"),
         ("context", "web context made"), ("rules", "navigation rules in force"),
         ("load", "view made, first load asked"),
         ("network exec", "network process exec"), ("network main", "network process main"),
         ("web exec", "web process exec"), ("web main", "web process main"),
         ("local 1", "start page asked of the shell"), ("local 2", "its next file asked"),
         ("local 3", "its last file asked"),
         ("tcp", "first TCP connection"), ("probe", "probe request"),
         ("game", "game page request"), ("loaded", "game page loaded (beacon)")]


def one_launch(session, trace, command, probes_first, env, program):
    """The steps of one launch; only the client (the contender that probes) runs a sandbox trial,
    so a bare view's bubblewrap is its web process's."""
    trace.clear()
    row = nb.one_launch(session, command, probes_first, env)
    start = session.launched_at - (time.time() - time.monotonic())  # launch on the trace's clock
    first = {}
    pids = {}
    for t, pid, event, text in trace.events():
        if event == "sched_process_exec":
            name = re.search(r"filename=(\S+)", text).group(1)
            if name == program and "exec" not in first:
                first["exec"] = t
                pids["main"] = pid
            if name == "/usr/bin/bwrap" and probes_first and "trial exec" not in first:
                first["trial exec"] = t  # the client's check that bubblewrap works here
                pids["trial"] = pid
            for kind, binary in (("network", "WebKitNetworkProcess"), ("web", "WebKitWebProcess")):
                if name.endswith("/" + binary) and f"{kind} exec" not in first:
                    first[f"{kind} exec"] = t
                    pids[kind] = pid
            continue
        if event == "sched_process_exit":
            if pid == pids.get("trial"):
                first.setdefault("trial end", t)
            continue
        key = {"ours_main": "main", "floor_main": "main", "context0": "context",
               "webmain": "web main", "netmain": "network main"}.get(event, event)
        # The steps of the main process are taken from it alone (a web process calls GTK too).
        if key in ("toolkit", "load", "context", "rules", "local") and pid != pids.get("main"):
            continue
        if key == "local":  # one call for each file of the start page the engine asks for
            locals_seen = sum(1 for k in first if k.startswith("local "))
            key = f"local {locals_seen + 1}"
        first.setdefault(key, t)
    steps = {k: (t - start) * 1000 for k, t in first.items()}
    for key in ("tcp", "probe", "game", "loaded"):
        if row.get(key) is not None:
            steps[key] = row[key]
    return steps


def inside(options):
    trace = Trace(options)
    game = options.origin + "/"
    contenders = [("velkarithe", True, [os.path.abspath(options.client)]),
                  ("floor", False, [os.path.abspath(options.floor), game]),
                  (SANDBOX, False, [os.path.abspath(options.floor), "--sandbox", game])]
    results = {}
    try:
        with nb.BenchSession(options.log) as session:
            for i in range(options.rounds):
                for cores, prefix in (("15 cores", []), ("2 cores", TWO_CORES)):
                    for name, probes_first, command in contenders:
                        home = tempfile.mkdtemp(prefix="home-", dir=os.path.dirname(options.out))
                        env = {"HOME": home, "XDG_DATA_HOME": f"{home}/data",
                               "XDG_CACHE_HOME": f"{home}/cache",
                               "XDG_CONFIG_HOME": f"{home}/config"}
                        try:
                            steps = one_launch(session, trace, prefix + command, probes_first,
                                               env, command[0])
                        finally:
                            shutil.rmtree(home, ignore_errors=True)
                        results.setdefault((cores, name), []).append(steps)
                        print(f"  round {i + 1}, {cores}, {name}: " +
                              ", ".join(f"{k} {v:.0f}" for k, v in
                                        sorted(steps.items(), key=lambda kv: kv[1])), flush=True)
    finally:
        trace.close()
    with open(options.out, "w") as f:
        json.dump([[cores, name, rows] for (cores, name), rows in results.items()], f)


def print_timeline(results, rounds, delay, trip):
    keys = list(dict.fromkeys((cores, name) for cores, name, _ in results))
    print(f"\nfirst launch, link delay {delay} ms each way (TCP round trip {trip:.1f} ms); "
          f"medians of {rounds} rounds, ms from launch")
    print(f"{'':42}" + "".join(f"{name[:12] + ' ' + cores[:2]:>16}" for cores, name in keys))
    table = {(cores, name): rows for cores, name, rows in results}
    for key, title in STEPS:
        cells = []
        for k in keys:
            values = [r[key] for r in table[k] if key in r]
            cells.append(f"{statistics.median(values):16.0f}" if values else f"{'-':>16}")
        print(f"{title:42}" + "".join(cells))


def main():
    nb.end_on_terminate()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("client")
    parser.add_argument("--origin", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--delay", type=int, default=0)
    for inner in ("--inside", "--log", "--out"):
        parser.add_argument(inner, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.inside:
        return inside(options)
    host = urlsplit(options.origin).hostname
    if not options.origin.startswith("https://") or not host or os.geteuid() != 0:
        sys.exit("the timeline needs root and a client built for an https origin")
    folder = tempfile.mkdtemp(prefix="velk-netbench-")
    try:
        log = os.path.join(folder, "requests.jsonl")
        out = os.path.join(folder, "timeline.json")
        nb.make_certificates(folder, host)
        with nb.World(folder) as world:
            world.start_fixture(log)
            world.set_delay(options.delay)
            trip = world.round_trip()
            world.run_inside([sys.executable, os.path.abspath(__file__), options.client,
                              "--origin", options.origin, "--floor",
                              os.path.abspath(options.floor), "--rounds", str(options.rounds),
                              "--inside", "1", "--log", log, "--out", out])
        with open(out) as f:
            results = json.load(f)
        print_timeline(results, options.rounds, options.delay, trip)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
