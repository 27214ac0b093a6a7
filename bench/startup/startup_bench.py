#!/usr/bin/env python3
"""Start-up of the client beside WebKitGTK's MiniBrowser and Chromium's app mode, loading the same
pages: the start page (for the other two, a file:// copy of it with the same script) probes the
fixture game server and hands over to its root page.

For each run: the time from launch to the fixture's first request (the probe) and to the root page's
request; then, three seconds after the root page has loaded, of the whole process tree (web, network
and GPU processes included): the CPU time spent so far (user and system, reaped children included),
the proportional set size (PSS) and its private part (anonymous and shared-memory pages: what the
program itself allocated, as opposed to the libraries and files it maps). PSS divides each shared
page among every process on the machine that maps it, so other programs using the same libraries at
the time (another WebKit client, say) lower it: the private part does not move with them, and is the
steadier figure on a busy machine. Medians are printed, each
contender's figures also as a ratio to MiniBrowser's, and where the memory goes: by process kind and
by kind of mapping.

Frame buffers, painted tiles and the compositor's targets grow with the web view, and MiniBrowser's
default view (its 1024x768 window less its toolbar) has about a sixth fewer pixels than our window.
So MiniBrowser runs twice: at its own size, and with its window resized as soon as it shows so that
its view is the size of ours ("view as ours"); the ratios are printed to both. The view's size is
read from the largest frame buffer the engine shares with the window (4 bytes a pixel).

usage: startup_bench.py VELKARITHE [ROUNDS] [--returning] [--compare [LABEL=]OTHER_VELKARITHE]...
(--compare adds another build of the client, interleaved in the same rounds; it may be repeated,
e.g. once per build that leaves out one candidate part. Every launch starts from an empty profile,
as a player's very first one does; with --returning, each contender keeps one profile from round to
round after a first launch that is not measured, as a returning player's does.)
Each round runs every contender once, in an order that rotates from round to round.
As root it runs in a private network namespace, so the fixture's port 47831 meets nobody else.
"""

import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

SERVER = "http://127.0.0.1:47831"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
MINI = "MiniBrowser"
MINI_AS_OURS = "MiniBrowser, view as ours"
SETTLE = 3.0  # seconds between the root page's load and the measurement
TICK = os.sysconf("SC_CLK_TCK")


def start_page_copy(folder):
    """The packed start page as files, with the game server origin written in as the build does."""
    for name in ("index.html", "icon.png"):
        shutil.copy(os.path.join(ROOT, "www", name), folder)
    with open(os.path.join(ROOT, "www", "start.js"), encoding="utf-8") as f:
        script = f.read().replace("@VELKARITHE_SERVER@", SERVER)
    with open(os.path.join(folder, "start.js"), "w", encoding="utf-8") as f:
        f.write(script)
    return "file://" + os.path.join(folder, "index.html")


def mapping_kind(path):
    if not path or path.startswith("[") and path != "[vdso]":
        return "anon"
    if path.startswith(("/memfd:", "/dev/shm/", "/SYSV")) or "(deleted)" in path:
        return "shmem"
    if "libicudata" in path:
        return "ICU data"
    if "libLLVM" in path or "/dri/" in path or "libgallium" in path:
        return "GL driver"
    if "libwebkit" in path or "libjavascriptcore" in path:
        return "engine libs"
    if path.endswith((".so", ")")) or ".so." in path:
        return "other libs"
    return "other files"


def process_memory(pid):
    """KiB of one process: total PSS, its private part (anonymous + shmem), PSS by mapping kind, and
    the size of its largest frame buffer shared with the window (WebKit's; 0 for others)."""
    total = private = frame = 0
    kinds = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            fields = dict((line.split(":")[0], int(line.split()[1])) for line in f
                          if line.endswith("kB\n"))
        total = fields.get("Pss", 0)
        private = fields.get("Pss_Anon", 0) + fields.get("Pss_Shmem", 0)
        kind = "anon"
        path = ""
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 5)
                if "-" in head[0] and len(head) >= 5 and ":" not in head[0]:
                    path = head[5].strip() if len(head) > 5 else ""
                    kind = mapping_kind(path)
                elif head[0] == "Pss:":
                    kinds[kind] = kinds.get(kind, 0) + int(head[1])
                elif head[0] == "Size:" and path.startswith("/memfd:WebKitSharedMemory"):
                    frame = max(frame, int(head[1]))
    except OSError:
        pass
    return total, private, kinds, frame


def cpu_seconds(pid):
    """User and system time of a process and of its children that it has reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    return sum(int(v) for v in fields[11:15]) / TICK


def process_kind(name, is_top):
    if is_top:
        return "main"
    for prefix, kind in (("WebKitWebProces", "web"), ("WebKitNetworkP", "network"),
                         ("WebKitGPUProces", "gpu")):
        if name.startswith(prefix):
            return kind
    return "other"


def top_window(session, pid, timeout=30):
    """The visible top-level X window of a process: (id, width, height)."""
    def find():
        ids = session.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)]).split()
        return ids[-1] if ids else None
    wid = harness.wait_for(find, timeout, f"a window of process {pid}")
    width, height = session.inner_size(wid)
    return wid, width, height


def one_run(session, command, env, window_size=None, geometry=False):
    """One launch, measured. window_size (width, height): the window is given that size as soon as
    it shows, which is before the game page is made. geometry: the row also holds the window's
    size ("window")."""
    before = len(session.requests())
    session.client_path = command[0]
    session.launch(env=env, args=command[1:])
    t0 = session.launched_at
    if window_size:
        wid = top_window(session, session.client.pid)[0]
        session.run(["xdotool", "windowsize", wid, *map(str, window_size)], check_status=True)

    def new(kind):
        rs = session.requests()[before:]
        if kind == "gets":
            return [r for r in rs if r["method"] == "GET" and r["path"] == "/"]
        return [r for r in rs if r["method"] == "POST" and r["path"] == "/report"]

    gets = harness.wait_for(lambda: len(new("gets")) >= 2 and new("gets"), 60, "probe and root")
    harness.wait_for(lambda: new("reports"), 60, "the root page's report")
    time.sleep(SETTLE)
    tree = [(session.client.pid, "", True)] + [(pid, name, False)
                                               for pid, name in session.descendants()]
    row = {"probe": (gets[0]["t"] - t0) * 1000, "root": (gets[1]["t"] - t0) * 1000, "cpu": 0.0,
           "pss": 0.0, "private": 0.0, "processes": len(tree), "view": 0.0}
    for pid, name, is_top in tree:
        total, private, kinds, frame = process_memory(pid)
        # Pixels of the web view: its frame buffer holds 4 bytes for each.
        row["view"] = max(row["view"], frame * 1024 / 4 / 1e6)
        row["cpu"] += cpu_seconds(pid)
        row["pss"] += total / 1024
        row["private"] += private / 1024
        kind = process_kind(name, is_top)
        row["pss " + kind] = row.get("pss " + kind, 0.0) + total / 1024
        row["private " + kind] = row.get("private " + kind, 0.0) + private / 1024
        for mapping, kib in kinds.items():
            row["map " + mapping] = row.get("map " + mapping, 0.0) + kib / 1024
    if geometry:
        row["window"] = top_window(session, session.client.pid, 5)[1:]
    session.end_client()
    return row


def median(rows, key):
    return statistics.median(r.get(key, 0.0) for r in rows)


def print_table(results, rounds):
    columns = [("probe", "launch>probe", "ms", 0), ("root", "launch>game", "ms", 0),
               ("cpu", "CPU", "s", 2), ("pss", "PSS", "MiB", 1), ("private", "private", "MiB", 1)]
    print(f"\nmedians over {rounds} interleaved rounds (memory and CPU {SETTLE:.0f} s after the "
          f"game page loaded, whole process tree); load average "
          f"{' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    for reference_name in (MINI, MINI_AS_OURS):
        reference = results.get(reference_name)
        if not reference:
            continue
        print(f"\nratios to {reference_name}")
        print(f"{'':26}" + "".join(f"{title:>20}" for _, title, _, _ in columns) +
              f"{'processes':>11}{'view Mpx':>10}")
        for name, rows in results.items():
            cells = []
            for key, _, unit, digits in columns:
                value = median(rows, key)
                text = f"{value:.{digits}f} {unit}"
                if name != reference_name:
                    text += f" {value / median(reference, key):.2f}x"
                cells.append(f"{text:>20}")
            view = median(rows, "view")
            print(f"{name:26}" + "".join(cells) + f"{median(rows, 'processes'):11.0f}" +
                  (f"{view:10.3f}" if view else f"{'-':>10}"))

    # A contender whose tree holds a spare or a left-behind web process at some measurements but not
    # at others shows it here first.
    print(f"\n{'spread (min-max)':26}{'PSS MiB':>20}{'private MiB':>20}{'processes':>11}")
    for name, rows in results.items():
        cells = [f"{min(r[k] for r in rows):.0f}-{max(r[k] for r in rows):.0f}"
                 for k in ("pss", "private", "processes")]
        print(f"{name:26}{cells[0]:>20}{cells[1]:>20}{cells[2]:>11}")

    for prefix, title in (("pss ", "PSS by process (MiB)"),
                          ("private ", "private by process (MiB)"),
                          ("map ", "PSS by mapping (MiB)")):
        keys = sorted({k for rows in results.values() for r in rows for k in r
                       if k.startswith(prefix)})
        print(f"\n{title:26}" + "".join(f"{k[len(prefix):]:>13}" for k in keys))
        for name, rows in results.items():
            print(f"{name:26}" + "".join(f"{median(rows, k):13.1f}" for k in keys))


def main():
    harness.private_network()
    args = sys.argv[1:]
    others = []
    while "--compare" in args:
        at = args.index("--compare")
        label, _, path = args[at + 1].rpartition("=")
        others.append((label or f"velkarithe ({len(others) + 1})", os.path.abspath(path)))
        del args[at:at + 2]
    returning = "--returning" in args
    args = [a for a in args if a != "--returning"]
    client = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 else 7
    pages = tempfile.mkdtemp(prefix="velk-bench-pages-")
    page = start_page_copy(pages)
    subjects = [("velkarithe", lambda home: [client])]
    for label, path in others:
        subjects.append((label, lambda home, path=path: [path]))
    if os.path.exists(MINIBROWSER):
        subjects.append((MINI, lambda home: [MINIBROWSER, page]))
        # Frame buffers and tiles grow with the view, and MiniBrowser's default view is smaller than
        # our window: the same browser again with its view made the size of ours.
        subjects.append((MINI_AS_OURS, lambda home: [MINIBROWSER, page]))
    chromium = shutil.which("chromium")
    if chromium:
        subjects.append(("chromium --app", lambda home: [
            chromium, "--headless=no", f"--app={page}", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", f"--user-data-dir={home}/chromium-profile"]))

    profiles = {}

    def measure(session, command, window_size=None, profile=None, geometry=False):
        """A launch from an empty profile, or from the contender's kept one when it has one."""
        home = profiles.get(profile) or tempfile.mkdtemp(prefix="velk-bench-home-")
        env = {"HOME": home, "XDG_DATA_HOME": f"{home}/data",
               "XDG_CACHE_HOME": f"{home}/cache", "XDG_CONFIG_HOME": f"{home}/config"}
        try:
            return one_run(session, command(home), env, window_size, geometry)
        finally:
            if home not in profiles.values():
                shutil.rmtree(home, ignore_errors=True)

    results = {name: [] for name, _ in subjects}
    sizes = {}
    with harness.Session(client, name="bench") as session:
        if MINI_AS_OURS in results:
            # Our view is our window; MiniBrowser's window adds its toolbar to its view.
            ours = measure(session, subjects[0][1], geometry=True)["window"]
            mini = measure(session, dict(subjects)[MINI], geometry=True)
            toolbar = mini["window"][1] - round(mini["view"] * 1e6 / mini["window"][0])
            sizes[MINI_AS_OURS] = (ours[0], ours[1] + toolbar)
            print(f"our view {ours[0]}x{ours[1]}; MiniBrowser's toolbar {toolbar} px", flush=True)
        if returning:
            for name, make in subjects:
                profiles[name] = tempfile.mkdtemp(prefix="velk-bench-home-")
                measure(session, make, sizes.get(name), name)
        for i in range(rounds):
            shift = i % len(subjects)  # interleaved and rotated, so that load hits all alike
            for name, make in subjects[shift:] + subjects[:shift]:
                row = measure(session, make, sizes.get(name), name)
                results[name].append(row)
                print(f"round {i + 1} {name}: probe {row['probe']:.0f} ms, game "
                      f"{row['root']:.0f} ms, CPU {row['cpu']:.2f} s, PSS {row['pss']:.1f} MiB, "
                      f"private {row['private']:.1f} MiB in {row['processes']} processes, view "
                      f"{row['view']:.3f} Mpx", flush=True)
    for home in [pages, *profiles.values()]:
        shutil.rmtree(home, ignore_errors=True)
    print("\nreturning launches: one profile per contender, kept from round to round" if returning
          else "\nfirst launches: every launch from an empty profile")
    print_table(results, rounds)


if __name__ == "__main__":
    main()
