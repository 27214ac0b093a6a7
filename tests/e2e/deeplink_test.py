#!/usr/bin/env python3
"""Deep links, later launches and the desktop's registration of the scheme, in the real window.

Usage: deeplink_test.py CLIENT CASE. Each case runs in its own display, session bus, XDG folders and
fixture game server. As root the whole case runs in a private network namespace, so that the fixture's
fixed port never meets another test's.
"""

import glob
import os
import shutil
import subprocess
import sys
import time

import harness
from harness import check, wait_for

PREFIX = "http://127.0.0.1:47831"
ENTRY = "com.velkarithe.app.desktop"
OURS = "x-scheme-handler/velkarithe=com.velkarithe.app.desktop;"
BUS_NAME = "com.velkarithe.app"
BUS_PATH = "/com/velkarithe/app"


# ---- helpers ----

def later(s, *args, env=None, timeout=20):
    """Runs a later launch to its end; gives its exit status."""
    merged = dict(s.env)
    merged.update(env or {})
    proc = subprocess.run([s.client_path, *args], env=merged, capture_output=True, text=True,
                          timeout=timeout)
    return proc.returncode, proc.stderr


def visible_windows(s):
    return s.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkarithe$"]).split()


def map_state(s, wid):
    return s.window_info(wid).get("Map State")


def active(s):
    return s.run(["xdotool", "getactivewindow"]).strip()


def minimise(s, wid):
    s.run(["xdotool", "windowminimize", wid], check_status=True)
    wait_for(lambda: map_state(s, wid) == "IsUnMapped", 10, "the window to be minimised")


def queries(s):
    """Queries of the top-level GETs of the root page, in order."""
    return [r["query"] for r in s.root_gets()]


def gets_with(s, query):
    return [q for q in queries(s) if q == query]


def cover(s):
    """Another program's window in front of ours. Each has a name of its own: an earlier one is
    still mapped, and finding that instead would let the new one take the focus after the check."""
    name = f"rival{len(s.procs)}"
    other = subprocess.Popen(["xmessage", "-name", name, "-geometry", "800x600+0+0",
                              "another program"], env=s.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    s.procs.append(other)
    wid = wait_for(lambda: (s.run(["xdotool", "search", "--onlyvisible", "--classname",
                                   f"^{name}$"]).split() or [None])[0], 10, "the other window")
    s.run(["xdotool", "windowactivate", "--sync", wid])
    wait_for(lambda: active(s) == wid, 10, "the other window in front")
    return wid


def activate(s, parameter):
    """Activates the running instance's action as any process of the session could."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path",
                           BUS_PATH, "--method", "org.gtk.Actions.Activate", "second-launch",
                           parameter, "{}"], env=s.env, capture_output=True, text=True, timeout=10)


def handover_bytes(args, cwd, version=1):
    """The hand-over format: "VKHO", version, count, then each text as UTF-16 units."""
    out = bytearray(b"VKHO")
    out += version.to_bytes(4, "little") + len(args).to_bytes(4, "little")
    for text in [*args, cwd]:
        units = text.encode("utf-16-le")
        out += (len(units) // 2).to_bytes(4, "little") + units
    return bytes(out)


def gvariant_bytes(data):
    return "@ay [" + ", ".join(str(b) for b in data) + "]" if data else "@ay []"


def opener(s, *command):
    """Runs a desktop opener without holding its output: the program it starts inherits it."""
    err = open(os.path.join(s.dir, "opener.err"), "a")
    proc = subprocess.Popen(list(command), env=s.env, stdout=subprocess.DEVNULL, stderr=err,
                            start_new_session=True)
    s.procs.append(proc)
    return proc


def stop_started(s):
    """Ends the copies of the program that an opener started (not children of the harness): those
    with this session's home, never the clients of other tests running beside this one."""
    home = ("HOME=" + s.env["HOME"]).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
            if exe != s.client_path:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if home not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        try:
            os.kill(int(entry), 9)
        except ProcessLookupError:
            pass


def read(path):
    with open(path) as f:
        return f.read()


# ---- cases ----

def first_and_later(client):
    """First launch with a deep link; later launches with and without one; a rival registration is
    replaced; malformed hand-overs from other processes are dropped."""
    with harness.Session(client, window_manager=True, name="deeplink-first") as s:
        data = s.env["XDG_DATA_HOME"]
        config = s.env["XDG_CONFIG_HOME"]
        os.makedirs(os.path.join(data, "applications"))
        os.makedirs(config)
        with open(os.path.join(data, "applications", ENTRY), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Rival\nExec=/bin/false %u\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                    "x-scheme-handler/velkarithe=rival.desktop;\nx-scheme-handler/http=web.desktop;\n")

        s.launch(args=["velkarithe://auth/ignored?code=first%20one&state=\"q\""])
        wid = s.window()
        wait_for(lambda: gets_with(s, "code=first%20one&state=%22q%22"), 30,
                 f"the deep link's target (root GETs so far: {queries(s)})")
        time.sleep(2)
        check(queries(s) == ["code=first%20one&state=%22q%22"],
              f"the start page's probe happened or something else loaded: {queries(s)}")

        # The registration replaced the rival and kept every other line.
        entry = read(os.path.join(data, "applications", ENTRY))
        check(f"Exec={s.client_path} -- %u\n" in entry and "MimeType=x-scheme-handler/velkarithe;"
              in entry, f"desktop entry:\n{entry}")
        check(read(os.path.join(config, "mimeapps.list")) ==
              "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + OURS +
              "\nx-scheme-handler/http=web.desktop;\n", "mimeapps.list was not rewritten right")
        default = s.run(["xdg-mime", "query", "default", "x-scheme-handler/velkarithe"]).strip()
        check(default == ENTRY, f"xdg-mime names {default!r}")

        # A later launch with a deep link: exits 0, no second window; the first one navigates,
        # comes back from the task bar and to the front. It loads neither the toolkit nor the web
        # engine: the dynamic loader's own list of what it loads (LD_DEBUG) names neither.
        minimise(s, wid)
        status, err = later(s, "velkarithe://auth?code=second", "velkarithe://auth?code=third",
                            env={"LD_DEBUG": "libs"})
        check(status == 0, f"later launch exited {status}: {err[-2000:]}")
        loaded = sorted({line.split("find library=", 1)[1].split(" ")[0]
                         for line in err.splitlines() if "find library=" in line})
        check("libgio-2.0.so.0" in loaded, f"the loader's report lists no GIO: {loaded}")
        heavy = [name for name in loaded if name.startswith(("libgtk", "libgdk", "libwebkit"))]
        check(not heavy, f"a later launch loaded {heavy}")
        wait_for(lambda: gets_with(s, "code=second"), 20, "the later launch's navigation")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        wait_for(lambda: active(s) == wid, 10, "the window to come to the front")
        check(visible_windows(s) == [wid], f"windows: {visible_windows(s)}")
        check(not gets_with(s, "code=third"), "the second deep link was followed")

        # A toolkit option inside a link is part of the link, nothing more.
        status, err = later(s, "velkarithe://auth?x --gtk-module=evil", "--gtk-module=evil2")
        check(status == 0, f"later launch exited {status}: {err}")
        wait_for(lambda: gets_with(s, "x%20--gtk-module=evil"), 20, "the link with an option in it")

        # Without arguments: restored and focused, nothing loaded.
        before = len(s.root_gets())
        minimise(s, wid)
        cover(s)
        status, err = later(s)
        check(status == 0, f"later launch without arguments exited {status}: {err}")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        wait_for(lambda: active(s) == wid, 10, "the window to come to the front")
        # A link of the scheme that is not acted on: restored and focused all the same.
        cover(s)
        status, err = later(s, "velkarithe://store?item=1")
        check(status == 0, f"later launch exited {status}: {err}")
        wait_for(lambda: active(s) == wid, 10, "the window to come to the front")
        time.sleep(1)
        check(len(s.root_gets()) == before, f"something loaded: {queries(s)[before:]}")

        # Malformed hand-overs from any process of the session: dropped, the window is left alone.
        minimise(s, wid)
        good = handover_bytes(["/x", "velkarithe://auth?code=forged"], "/")
        bad = [
            "<(@ay [1, 2, 3], '')>",
            "<(" + gvariant_bytes(handover_bytes(["/x", "velkarithe://auth?code=v2"], "/", 2)) +
            ", '')>",
            "<(" + gvariant_bytes(good[:-2]) + ", '')>",
            "<(" + gvariant_bytes(good + b"\0\0") + ", '')>",
            "<(" + gvariant_bytes(handover_bytes([], "/")) + ", '')>",
            "<(" + gvariant_bytes(good) + ", 'bad id with spaces')>",
            "<(" + gvariant_bytes(good) + ", '" + "x" * 600 + "')>",
            "<('velkarithe://auth?code=wrongtype', '')>",
            "<@as ['/x', 'velkarithe://auth?code=wrongtype']>",
        ]
        for parameter in bad:
            activate(s, "[" + parameter + "]")
        # A lone surrogate in the working directory (in an argument it only marks text that was
        # not valid, see invalid_text).
        surrogate = bytearray(handover_bytes(["/x", "velkarithe://auth?code=zz"], "/yy"))
        index = surrogate.index("yy".encode("utf-16-le"))
        surrogate[index:index + 2] = b"\x00\xd8"
        activate(s, "[<(" + gvariant_bytes(bytes(surrogate)) + ", '')>]")
        time.sleep(2)
        check(s.client.poll() is None, "the running instance ended")
        check(map_state(s, wid) == "IsUnMapped", "a malformed hand-over restored the window")
        check(not [q for q in queries(s) if "forged" in q or "v2" in q or "wrongtype" in q],
              f"a malformed hand-over navigated: {queries(s)}")
        # The same route with a well-formed payload is a later launch like any other.
        result = activate(s, "[<(" + gvariant_bytes(good) + ", '')>]")
        check(result.returncode == 0, f"gdbus: {result.stderr}")
        wait_for(lambda: gets_with(s, "code=forged"), 20, "the well-formed hand-over")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        check(visible_windows(s) == [wid], f"windows: {visible_windows(s)}")


def invalid_text(client):
    """An argument that is not valid UTF-8 is never a deep link, at the first launch and through the
    hand-over: the next link of the list is followed."""
    # "\udcXX" in a Python argument is the raw byte 0xXX on the command line.
    with harness.Session(client, window_manager=True, name="deeplink-invalid") as s:
        s.launch(args=["velkarithe://auth?code=bad\udcff", "velkarithe://auth?code=first"])
        wid = s.window()
        wait_for(lambda: gets_with(s, "code=first"), 30,
                 f"the valid link of the first launch (root GETs so far: {queries(s)})")
        minimise(s, wid)
        status, err = later(s, "velkarithe://auth?code=bad\udcc3(", "velkarithe://auth?code=later",
                            "velkarithe://auth?code=third")
        check(status == 0, f"later launch exited {status}: {err}")
        wait_for(lambda: gets_with(s, "code=later"), 20, "the valid link of the later launch")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        # Only the invalid one: restored, nothing loaded.
        before = len(s.root_gets())
        minimise(s, wid)
        status, err = later(s, "velkarithe://auth?code=only\udc80")
        check(status == 0, f"later launch exited {status}: {err}")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        time.sleep(1)
        check(len(s.root_gets()) == before, f"something loaded: {queries(s)[before:]}")
        check(queries(s) == ["code=first", "code=later"], f"root GETs: {queries(s)}")


def xdg_open(client):
    """The desktop starts the program through the entry it wrote, and the round trip completes."""
    with harness.Session(client, window_manager=True, name="deeplink-xdg") as s:
        s.launch()
        wid = s.window()
        s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
        check(s.wait_exit(20) == 0, "closing did not end the first run")
        wait_for(lambda: not visible_windows(s), 10, "the window to go")

        # Without a desktop environment, xdg-open runs the entry's command and waits for it.
        opener(s, "xdg-open", "velkarithe://auth?code=from-browser&state=7")
        wait_for(lambda: gets_with(s, "code=from-browser&state=7"), 40,
                 f"the round trip through xdg-open (root GETs: {queries(s)})")
        wid = s.window()
        # While it runs, the next link reaches the running window through a later launch.
        minimise(s, wid)
        cover(s)
        gio = opener(s, "gio", "open", "velkarithe://auth?code=again")
        check(gio.wait(30) == 0, "gio open failed")
        wait_for(lambda: gets_with(s, "code=again"), 20, "the second round trip")
        wait_for(lambda: map_state(s, wid) == "IsViewable", 10, "the window to be restored")
        wait_for(lambda: active(s) == wid, 10, "the window to come to the front")
        check(visible_windows(s) == [wid], f"windows: {visible_windows(s)}")
        stop_started(s)


def twenty(client):
    """Twenty launches at once leave exactly one window; every other launch ends with status 0."""
    with harness.Session(client, window_manager=True, name="deeplink-twenty") as s:
        procs = [subprocess.Popen([s.client_path, f"velkarithe://auth?n={k}"], env=s.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  start_new_session=True) for k in range(20)]
        s.procs.extend(procs)
        wait_for(lambda: sum(p.poll() is not None for p in procs) >= 19, 90,
                 "nineteen launches to end")
        running = [p for p in procs if p.poll() is None]
        check(len(running) == 1, f"{len(running)} launches still run")
        ended = [p.returncode for p in procs if p.poll() is not None]
        check(ended == [0] * 19, f"exit statuses {ended}")
        wid = s.window(30)
        time.sleep(3)
        check(visible_windows(s) == [wid], f"windows: {visible_windows(s)}")
        # The files were replaced whole, never torn.
        entry = read(os.path.join(s.env["XDG_DATA_HOME"], "applications", ENTRY))
        check(entry.startswith("[Desktop Entry]\n") and
              entry.endswith("PrefersNonDefaultGPU=true\n"), f"entry:\n{entry}")
        check(read(os.path.join(s.env["XDG_CONFIG_HOME"], "mimeapps.list")) ==
              "[Default Applications]\n" + OURS + "\n", "mimeapps.list")
        left = [n for n in os.listdir(os.path.join(s.env["XDG_DATA_HOME"], "applications"))
                if n != ENTRY]
        check(not left, f"files left behind: {left}")


def spaces(client):
    """A copy of the program in a folder with spaces is one quoted argument, and starts from it
    (its window shell module included)."""
    with harness.Session(client, window_manager=True, name="deeplink-spaces") as s:
        folder = os.path.join(s.dir, "Velkarithe Games", "it's $here")
        # The program and its window shell module, laid out as installed: the copy finds the
        # module relative to itself, so the module's path holds the spaces too.
        copy = os.path.join(folder, "bin", "velkarithe")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(s.client_path, copy)
        top = os.path.dirname(os.path.dirname(s.client_path))
        module = os.path.relpath(glob.glob(os.path.join(top, "lib", "**", "shell.so"),
                                           recursive=True)[0], top)
        os.makedirs(os.path.dirname(os.path.join(folder, module)))
        shutil.copy2(os.path.join(top, module), os.path.join(folder, module))
        s.client_path = copy
        s.launch()
        s.window()
        entry = read(os.path.join(s.env["XDG_DATA_HOME"], "applications", ENTRY))
        quoted = '"' + copy.replace("$", "\\\\$") + '"'
        check(f"\nExec={quoted} -- %u\n" in entry, f"entry:\n{entry}")
        s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
        check(s.wait_exit(20) == 0, "closing did not end the first run")

        gio = opener(s, "gio", "open", "velkarithe://auth?code=spaces")
        check(gio.wait(30) == 0, "gio open failed")
        wait_for(lambda: gets_with(s, "code=spaces"), 40, "the copy started through the entry")
        s.window()
        stop_started(s)


def read_only(client):
    """A read-only data folder: no entry can be written, and the program starts all the same."""
    with harness.Session(client, window_manager=True, name="deeplink-readonly") as s:
        data = s.env["XDG_DATA_HOME"]
        os.makedirs(data)
        s.launch_ro = subprocess.Popen(
            ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro none "$XDG_DATA_HOME" && exec "$0"',
             s.client_path], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            text=True, start_new_session=True)
        s.procs.append(s.launch_ro)
        wid = s.window(40)
        wait_for(lambda: s.root_gets(), 30, "the start page's probe")
        check(s.launch_ro.poll() is None, "the program ended")
        check(not os.path.exists(os.path.join(data, "applications")), "wrote into the data folder")
        s.run(["wmctrl", "-c", "Velkarithe"])
        try:
            s.launch_ro.wait(20)
        except subprocess.TimeoutExpired:
            raise harness.Failure("closing the window did not end the program")
        err = s.launch_ro.stderr.read()
        check(s.launch_ro.returncode == 0, f"exit {s.launch_ro.returncode}: {err}")
        check(not any(word in err for word in ("desktop", "mimeapps", "applications")),
              f"the registration said something: {err}")
        del wid


def no_bus(client):
    """No session bus: the program still starts, on its own."""
    with harness.Session(client, window_manager=True, name="deeplink-nobus") as s:
        s.launch(env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(s.dir, "no-bus")},
                 args=["velkarithe://auth?code=nobus"])
        s.window(40)
        wait_for(lambda: gets_with(s, "code=nobus"), 30, "the deep link without a bus")
        check(s.client.poll() is None, "the program ended")


CASES = {f.__name__: f for f in (first_and_later, invalid_text, xdg_open, twenty, spaces, read_only, no_bus)}


if __name__ == "__main__":
    if os.geteuid() == 0 and os.environ.get("VELK_PRIVATE_NET") is None and shutil.which("unshare"):
        os.environ["VELK_PRIVATE_NET"] = "1"
        os.execvp("unshare", ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                              sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    case = CASES[sys.argv.pop(2)]
    harness.main(case)
