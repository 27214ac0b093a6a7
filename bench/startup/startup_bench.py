#!/usr/bin/env python3
"""Start-up of the client beside WebKitGTK's MiniBrowser and Chromium's app mode, loading the same
pages: the start page (for the other two, a file:// copy of it with the same script) probes the
fixture game server and hands over to its root page.

For each run: the time from launch to the fixture's first request (the probe) and to the root page's
request, and the proportional set size (PSS, from /proc/PID/smaps_rollup) of the whole process tree,
web and network processes included, one second after the root page has loaded. Medians are printed.

usage: startup_bench.py VELKARITHE [RUNS] [--compare OTHER_VELKARITHE]
(--compare adds another build of the client, interleaved in the same runs.)
As root it runs in a private network namespace, so the fixture's port 47831 meets nobody else.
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
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

SERVER = "http://127.0.0.1:47831"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def start_page_copy(folder):
    """The packed start page as files, with the game server origin written in as the build does."""
    for name in ("index.html", "icon.png"):
        shutil.copy(os.path.join(ROOT, "www", name), folder)
    with open(os.path.join(ROOT, "www", "start.js"), encoding="utf-8") as f:
        script = f.read().replace("@VELKARITHE_SERVER@", SERVER)
    with open(os.path.join(folder, "start.js"), "w", encoding="utf-8") as f:
        f.write(script)
    return "file://" + os.path.join(folder, "index.html")


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def one_run(session, command, env):
    before = len(session.requests())
    session.client_path = command[0]
    session.launch(env=env, args=command[1:])
    t0 = session.launched_at

    def new(kind):
        rs = session.requests()[before:]
        if kind == "gets":
            return [r for r in rs if r["method"] == "GET" and r["path"] == "/"]
        return [r for r in rs if r["method"] == "POST" and r["path"] == "/report"]

    gets = harness.wait_for(lambda: len(new("gets")) >= 2 and new("gets"), 60, "probe and root")
    harness.wait_for(lambda: new("reports"), 60, "the root page's report")
    time.sleep(1.0)
    tree = [session.client.pid] + [pid for pid, _ in session.descendants()]
    memory = pss_kib(tree)
    processes = len(tree)
    session._kill_client_tree()
    session.client.wait()
    session.client = None
    return (gets[0]["t"] - t0) * 1000, (gets[1]["t"] - t0) * 1000, memory / 1024, processes


def main():
    harness.private_network()
    args = sys.argv[1:]
    other = None
    if "--compare" in args:
        at = args.index("--compare")
        other = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    client = os.path.abspath(args[0])
    runs = int(args[1]) if len(args) > 1 else 5
    pages = tempfile.mkdtemp(prefix="velk-bench-pages-")
    page = start_page_copy(pages)
    subjects = [("velkarithe", lambda home: [client])]
    if other:
        subjects.append(("velkarithe (cmp)", lambda home: [other]))
    if os.path.exists(MINIBROWSER):
        subjects.append(("MiniBrowser", lambda home: [MINIBROWSER, page]))
    chromium = shutil.which("chromium")
    if chromium:
        subjects.append(("chromium --app", lambda home: [
            chromium, "--headless=no", f"--app={page}", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", f"--user-data-dir={home}/chromium-profile"]))

    results = {name: [] for name, _ in subjects}
    with harness.Session(client, name="bench") as session:
        for i in range(runs):
            for name, make in subjects:  # interleaved, so that load on the machine hits all alike
                home = tempfile.mkdtemp(prefix="velk-bench-home-")
                env = {"HOME": home, "XDG_DATA_HOME": f"{home}/data", "XDG_CACHE_HOME": f"{home}/cache",
                       "XDG_CONFIG_HOME": f"{home}/config"}
                results[name].append(one_run(session, make(home), env))
                shutil.rmtree(home, ignore_errors=True)
                print(f"run {i + 1} {name}: probe {results[name][-1][0]:.0f} ms, root "
                      f"{results[name][-1][1]:.0f} ms, PSS {results[name][-1][2]:.1f} MiB in "
                      f"{results[name][-1][3]} processes", flush=True)
    shutil.rmtree(pages, ignore_errors=True)

    print(f"\nmedians over {runs} runs (launch to request; PSS of the process tree once loaded), "
          f"load average {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    print(f"{'':16} {'first probe':>12} {'root page':>12} {'PSS':>10} {'processes':>10}")
    for name, rows in results.items():
        probe = statistics.median(r[0] for r in rows)
        root = statistics.median(r[1] for r in rows)
        memory = statistics.median(r[2] for r in rows)
        procs = statistics.median(r[3] for r in rows)
        print(f"{name:16} {probe:9.0f} ms {root:9.0f} ms {memory:6.1f} MiB {procs:10.0f}")


if __name__ == "__main__":
    main()
