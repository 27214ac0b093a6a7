#!/usr/bin/env python3
"""The Linux package as a player gets it, on each Debian release players run.

Builds the package from the linux-release preset for the fixture game server's origin, checks it
with lintian and the desktop validators, installs it into a fresh root of one Debian release made
with debootstrap (--suite: bookworm is Debian 12, trixie Debian 13; the one package serves both),
starts the client from its menu entry (gtk-launch) under Xvfb, opens a velkarithe:// link with gio
open and checks that the running window took it to the game server; then purges the package and
checks that nothing it installed is left. Prints the figures (sizes and how long each step took).

--keep-root then installs the package again and leaves the root in place for the end-to-end tests
that drive its client (tests/e2e/harness.py, VELK_E2E_ROOT); --remove-root PATH removes such a root.

The root's commands run through `unshare --mount` and chroot (harness.root_command): its mounts live
in a private mount namespace and go away with its processes, so nothing is ever mounted on this
machine. The display and the session bus listen on abstract sockets and the fixture on 127.0.0.1,
all of which the root reaches as they are.

VELK_PACKAGE_ROOT=host installs on this machine instead (apt-get install ./file.deb, then purge),
for machines where debootstrap cannot run. Each release's freshly bootstrapped base system is cached
for a week in VELK_PACKAGE_CACHE (default ~/.cache/velkarithe-package-test); a root is never reused.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import root_command  # noqa: E402

GAME_PORT = 47831
SERVER = f"http://127.0.0.1:{GAME_PORT}"
IDENTIFIER = "com.velkarithe.app"
DESKTOP_FILE = IDENTIFIER + ".desktop"
# The window shell module, which the executable loads from beside itself in the running instance.
MODULE = "usr/lib/x86_64-linux-gnu/velkarithe/shell.so"
LINK = "velkarithe://auth?code=pkg-4711&state=menu%20entry"
# The releases the package is tested on; this machine's own sources name the first.
SUITES = {"bookworm": "Debian 12", "trixie": "Debian 13"}
HOST_SUITE = "bookworm"
CACHE_DAYS = 7
# What the test itself runs in the root, beside the package: gtk-launch and gio, the package's
# recommendation that indexes desktop entries by the types and schemes they handle, and the media
# framework's way to the tests' sound server, which a desktop brings with its sound server.
TOOLS = ["libgtk-3-bin", "libglib2.0-bin", "desktop-file-utils", "gstreamer1.0-pulseaudio"]

figures = []


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def log(message):
    print(message, flush=True)


def figure(name, value):
    figures.append((name, value))
    log(f"FIGURE {name}: {value}")


def run(command, **kwargs):
    kwargs.setdefault("check", True)
    return subprocess.run(command, **kwargs)


def output(command, **kwargs):
    return run(command, capture_output=True, text=True, **kwargs).stdout


def wait_for(predicate, timeout, what, interval=0.2):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class timed:
    def __init__(self, name):
        self.name = name

    def __enter__(self):
        log(f"--- {self.name}")
        self.start = time.monotonic()

    def __exit__(self, *exc):
        if exc[0] is None:
            figure(f"time: {self.name}", f"{time.monotonic() - self.start:.1f} s")


# ---- the package ----

def build_package(source, build):
    run(["cmake", "--preset", "linux-release", "-B", build, f"-DVELKARITHE_SERVER={SERVER}"],
        cwd=source, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", build, "--target", "package", "-j", str(os.cpu_count() or 2)],
        cwd=source)
    debs = sorted(f for f in os.listdir(build) if f.startswith("velkarithe_") and f.endswith(".deb"))
    check(debs, "cpack made no .deb")
    return os.path.join(build, debs[-1])


def inspect_package(deb, work):
    fields = output(["dpkg-deb", "-f", deb])
    log(fields)
    control = {}
    for line in fields.splitlines():
        if line and not line[0].isspace() and ":" in line:
            key, _, value = line.partition(":")
            control[key] = value.strip()
    for key, expected in (("Package", "velkarithe"), ("Version", "2.0.0"),
                          ("Architecture", "amd64"), ("Section", "games")):
        check(control.get(key) == expected, f"control field {key} is {control.get(key)!r}")
    # The libraries come from what is linked (dpkg-shlibdeps), never from a typed list; the sandbox's
    # programs are named.
    depends = control.get("Depends", "")
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libglib2.0-0", "libc6", "bubblewrap",
                    "xdg-dbus-proxy"):
        check(library in depends, f"Depends lacks {library}: {depends}")
    check("libwebkit2gtk-4.1-0 (>= 2.50)" in depends,
          f"Depends does not ask for the engine the shell was measured on: {depends}")
    # Nothing named after one release's ICU: the client finds the one the web engine brings.
    check("libicu" not in depends, f"Depends names a release's ICU: {depends}")
    figure("package file size", f"{os.path.getsize(deb)} bytes")
    figure("installed size (control field)", f"{control.get('Installed-Size')} KiB")

    tree = os.path.join(work, "contents")
    shutil.rmtree(tree, ignore_errors=True)
    run(["dpkg-deb", "-x", deb, tree])
    listing = output(["dpkg-deb", "-c", deb])
    log(listing)
    expected = ["./usr/bin/velkarithe",
                "./" + MODULE,
                f"./usr/share/applications/{DESKTOP_FILE}",
                f"./usr/share/metainfo/{IDENTIFIER}.metainfo.xml",
                "./usr/share/man/man6/velkarithe.6.gz",
                "./usr/share/doc/velkarithe/copyright",
                "./usr/share/doc/velkarithe/changelog.gz"]
    expected += [f"./usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png" for n in (32, 128, 256, 512)]
    for path in expected:
        check(os.path.isfile(os.path.join(tree, path)), f"the package lacks {path}")
    for n in (32, 128, 256, 512):
        size = output(["identify", "-format", "%wx%h", os.path.join(
            tree, f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png")])
        check(size == f"{n}x{n}", f"the {n} px icon is {size}")
    for binary in ("usr/bin/velkarithe", MODULE):
        files = output(["file", "-b", os.path.join(tree, binary)])
        check("stripped" in files and "not stripped" not in files,
              f"{binary} is not stripped: {files}")
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]", output(["readelf", "-d", os.path.join(tree, binary)]))
        check(not [n for n in needed if n.startswith("libicu")], f"{binary} needs {needed}")
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(tree) for f in fs)
    figure("installed size (sum of files)", f"{total} bytes")

    run(["desktop-file-validate", os.path.join(tree, "usr/share/applications", DESKTOP_FILE)])
    run(["appstreamcli", "validate", "--no-net", "--no-color",
         os.path.join(tree, f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml")])
    return tree


def lintian(deb):
    result = run(["lintian", "--info", "--display-info", "--pedantic", "--no-tag-display-limit", deb],
                 capture_output=True, text=True, check=False)
    log("lintian:\n" + (result.stdout + result.stderr).strip())
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian errors:\n" + "\n".join(errors))


# ---- the root the package goes into ----

def mirror():
    """The Debian mirror apt is set up with here."""
    for folder, names in (("/etc/apt/sources.list.d", None), ("/etc/apt", ["sources.list"])):
        for name in names or sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            for line in open(path):
                words = line.split()
                if words[:1] == ["URIs:"] and len(words) > 1 and "security" not in words[1]:
                    return words[1]
                if words[:1] == ["deb"]:
                    uri = next((w for w in words[1:] if "://" in w), None)
                    if uri and "security" not in uri:
                        return uri
    return "http://deb.debian.org/debian"


def base_system(cache, suite):
    """A tar of a freshly bootstrapped minimal Debian `suite`, made again when older than a week."""
    os.makedirs(cache, exist_ok=True)
    tar = os.path.join(cache, f"{suite}-minbase.tar")
    if os.path.exists(tar) and time.time() - os.path.getmtime(tar) < CACHE_DAYS * 86400:
        log(f"base system from {tar}")
        return tar
    staging = tempfile.mkdtemp(prefix="bootstrap-", dir=cache)
    try:
        with timed("debootstrap (minbase)"):
            run(["debootstrap", "--variant=minbase", suite, staging, mirror()],
                stdout=subprocess.DEVNULL)
        run(["tar", "--numeric-owner", "-C", staging, "-cf", tar + ".new", "."])
        os.replace(tar + ".new", tar)
    finally:
        run(["rm", "-rf", "--one-file-system", staging])
    return tar


class Root:
    """A fresh Debian root; commands run in it through a private mount namespace."""

    def __init__(self, path, env):
        self.path = os.path.realpath(path)
        self.env = env

    def make(self, tar, suite):
        os.makedirs(self.path)
        run(["tar", "--numeric-owner", "-C", self.path, "-xf", tar])
        # This machine's sources with the release's name in place of its own: the same registry
        # (and its updates and security suites), so apt resolves what a player of that release gets.
        for source in ("/etc/apt/sources.list", "/etc/apt/sources.list.d"):
            target = self.path + source
            if os.path.isdir(target):
                shutil.rmtree(target)
            elif os.path.exists(target):
                os.remove(target)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            elif os.path.exists(source):
                shutil.copy(source, target)
            files = [os.path.join(d, n) for d, _, ns in os.walk(target) for n in ns] \
                if os.path.isdir(target) else [target] if os.path.exists(target) else []
            for path in files:
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(re.sub(rf"\b{HOST_SUITE}\b", suite, text))
        shutil.copy("/etc/resolv.conf", self.path + "/etc/resolv.conf")
        os.makedirs(self.path + "/run/user/0", mode=0o700, exist_ok=True)

    def command(self, argv):
        env = [f"{k}={v}" for k, v in self.env.items()]
        # Downloads are shared with this machine's apt cache, which only makes them faster.
        return root_command(self.path, ["/usr/bin/env", "-i", *env, *argv],
                            binds=["/var/cache/apt/archives"], tmpfs=["/run/user/0"])

    def run(self, argv, **kwargs):
        return run(self.command(argv), env={"PATH": os.environ["PATH"]}, **kwargs)

    def output(self, argv, **kwargs):
        return self.run(argv, capture_output=True, text=True, **kwargs).stdout

    def spawn(self, argv, log_path):
        return subprocess.Popen(self.command(argv), env={"PATH": os.environ["PATH"]},
                                stdout=open(log_path, "w"), stderr=subprocess.STDOUT,
                                start_new_session=True)

    def file(self, path):
        return self.path + path

    def processes(self):
        """Every process whose root is this root."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/root") == self.path:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def stop_processes(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in self.processes():
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            try:
                wait_for(lambda: not self.processes(), 10, "the root's processes to end")
                return
            except Failure:
                continue
        raise Failure(f"processes left in the root: {self.processes()}")

    def remove(self):
        self.stop_processes()
        # Its mounts went with its processes; --one-file-system guards against any that did not.
        run(["rm", "-rf", "--one-file-system", self.path])


class Host:
    """This machine, for VELK_PACKAGE_ROOT=host: the same steps without a root of its own."""

    def __init__(self, home, env):
        self.path = ""
        self.home = home
        self.env = dict(env, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.spawned = []

    def run(self, argv, **kwargs):
        return run(argv, env=self.env, **kwargs)

    def output(self, argv, **kwargs):
        return self.run(argv, capture_output=True, text=True, **kwargs).stdout

    def spawn(self, argv, log_path):
        proc = subprocess.Popen(argv, env=self.env, stdout=open(log_path, "w"),
                                stderr=subprocess.STDOUT, start_new_session=True)
        self.spawned.append(proc)
        return proc

    def file(self, path):
        return path.replace("/root/", self.home + "/", 1) if path.startswith("/root/") else path

    def stop_processes(self):
        # The client started by gtk-launch is not our child; it is found by its executable.
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == "/usr/bin/velkarithe":
                        os.kill(int(entry), signal.SIGKILL)
                except OSError:
                    pass
        for proc in self.spawned:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)

    def remove(self):
        self.stop_processes()


# ---- display, bus and game server (on this machine) ----

class Desktop:
    def __init__(self, source, work):
        self.procs = []
        self.work = work
        read_fd, write_fd = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb did not start")
        self.display = ":" + number
        # An abstract socket, which a chroot reaches like this machine does.
        self.bus_address = f"unix:abstract=/velkarithe-package-test-{os.getpid()}"
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-pid=1",
                              f"--address={self.bus_address}"], capture_output=True, text=True,
                             check=True)
        self.bus_pid = int(bus.stdout.split()[0])
        self.requests_log = os.path.join(work, "requests.jsonl")
        ready = os.path.join(work, "fixture.ready")
        for path in (self.requests_log, ready):
            if os.path.exists(path):
                os.remove(path)
        fixture = subprocess.Popen(
            [sys.executable, os.path.join(source, "tests/fixture/game_server.py"), str(GAME_PORT),
             "--log", self.requests_log, "--ready-file", ready],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "fixture.err"), "w"))
        self.procs.append(fixture)
        wait_for(lambda: os.path.exists(ready) or fixture.poll() is not None, 15, "the fixture")
        check(fixture.poll() is None, "the fixture did not start (is port 47831 taken?)")

    def env(self):
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def requests(self):
        try:
            with open(self.requests_log) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def windows(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkarithe$"],
                               env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                               text=True)
        return found.stdout.split()

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


# ---- the test ----

def entry_lines(text):
    return [line for line in text.splitlines() if line]


def exercise(root, desktop, deb, work, contents, keep):
    """Install, use through the desktop's own mechanisms, purge, and check what is left; with keep,
    install again for the tests that use the root afterwards."""
    shutil.copy(deb, root.file("/tmp/velkarithe.deb"))
    apt = ["apt-get", "-o", "Dpkg::Options::=--force-unsafe-io", "-y", "-q",
           "--no-install-recommends"]
    with timed("apt-get update in the root"):
        root.run(["apt-get", "update", "-q"], stdout=subprocess.DEVNULL)
    with timed("install the package with its dependencies"):
        root.run([*apt, "install", "/tmp/velkarithe.deb"], stdout=subprocess.DEVNULL)
    # The executable and the window shell module it loads in the running instance.
    missing = [line for binary in ("/usr/bin/velkarithe", "/" + MODULE)
               for line in root.output(["ldd", binary]).splitlines() if "not found" in line]
    check(not missing, "libraries the package's dependencies do not bring: " + "; ".join(missing))
    with timed("install gtk-launch and gio"):
        root.run([*apt, "install", *TOOLS], stdout=subprocess.DEVNULL)
    installed = [p for p in root.output(["dpkg", "-L", "velkarithe"]).splitlines()
                 if p and p != "/."]
    log("dpkg -L velkarithe:\n" + "\n".join(installed))

    # Installed and never started, the package's entry already handles the scheme.
    mime = root.output(["gio", "mime", "x-scheme-handler/velkarithe"])
    log("before the first start, gio mime x-scheme-handler/velkarithe:\n" + mime)
    check(f"Registered applications:\n\t{DESKTOP_FILE}" in mime,
          "the installed entry does not handle velkarithe:// before the first start")

    # Started from its menu entry, the client shows the start page and hands over to the server.
    started = time.monotonic()
    root.spawn(["gtk-launch", IDENTIFIER], os.path.join(work, "gtk-launch.log"))
    wait_for(desktop.windows, 60, "the window started by gtk-launch")
    figure("gtk-launch to window", f"{time.monotonic() - started:.1f} s")
    wait_for(lambda: [r for r in desktop.requests() if r["method"] == "GET" and r["path"] == "/"],
             60, "the start page's hand-over to the game server")

    # The entry the launch wrote for the user stands for the installed one: same name, same menu
    # fields, this executable.
    user_entry = open(root.file(f"/root/.local/share/applications/{DESKTOP_FILE}")).read()
    system_entry = open(os.path.join(contents, "usr/share/applications", DESKTOP_FILE)).read()
    expected = [line.replace("Exec=velkarithe ", "Exec=/usr/bin/velkarithe ")
                    .replace("TryExec=velkarithe", "TryExec=/usr/bin/velkarithe")
                for line in entry_lines(system_entry)]
    check(entry_lines(user_entry) == expected, "the user's entry differs from the installed one:\n"
          + user_entry)
    user_copy = os.path.join(work, "user-entry.desktop")
    shutil.copy(root.file(f"/root/.local/share/applications/{DESKTOP_FILE}"), user_copy)
    run(["desktop-file-validate", user_copy])
    mime = root.output(["gio", "mime", "x-scheme-handler/velkarithe"])
    log("gio mime x-scheme-handler/velkarithe:\n" + mime)
    check(f"Default application for “x-scheme-handler/velkarithe”: {DESKTOP_FILE}" in mime,
          "the scheme's default handler is not the entry")
    check(set(re.findall(r"[\w.-]+\.desktop", mime)) == {DESKTOP_FILE},
          "another entry also offers itself for the scheme")

    # A link from the browser: gio open starts a later launch, which hands it to the running window.
    before = len(desktop.requests())
    opened = time.monotonic()
    root.run(["gio", "open", LINK])
    query = LINK.split("?", 1)[1]

    def arrived():
        return [r for r in desktop.requests()[before:]
                if r["method"] == "GET" and r["path"] == "/" and r.get("query") == query]
    hits = wait_for(arrived, 30, f"the deep link's navigation to {SERVER}/?{query}")
    figure("gio open to the fixture seeing the deep link", f"{time.monotonic() - opened:.1f} s")
    log("fixture saw: " + json.dumps({k: hits[0].get(k) for k in ("method", "path", "query")}))
    time.sleep(1)
    check(len(desktop.windows()) == 1, f"{len(desktop.windows())} windows after the link")
    root.stop_processes()

    with timed("purge the package"):
        root.run(["apt-get", "-y", "-q", "purge", "velkarithe"], stdout=subprocess.DEVNULL)
    left = []
    for path in installed:
        here = root.file(path)
        if os.path.isdir(here) and not os.path.islink(here):
            owned = root.run(["dpkg", "-S", path], capture_output=True, check=False).returncode == 0
            if not owned and not os.listdir(here):
                left.append(path + " (empty folder)")
        elif os.path.lexists(here):
            left.append(path)
    check(not left, "left after purge: " + ", ".join(left))
    # The user's entry stays (it is the user's), but with its program gone desktops pass over it.
    mime = root.output(["gio", "mime", "x-scheme-handler/velkarithe"])
    log("after purge, gio mime x-scheme-handler/velkarithe:\n" + mime)
    check(DESKTOP_FILE not in mime, "a handler for velkarithe:// is still offered after purge")
    if keep:
        with timed("install the package again for the tests that follow"):
            root.run([*apt, "install", "/tmp/velkarithe.deb"], stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--suite", choices=sorted(SUITES), default=HOST_SUITE)
    parser.add_argument("--keep-root", action="store_true",
                        help="leave the root (WORK/root) with the package installed")
    parser.add_argument("--remove-root", action="store_true", help="only remove WORK/root")
    args = parser.parse_args()
    path = os.path.join(args.work, "root")
    if args.remove_root:
        if os.path.exists(path):
            Root(path, {}).remove()
        log("PASS")
        return
    log(f"the package on {SUITES[args.suite]} ({args.suite})")
    os.makedirs(args.work, exist_ok=True)
    on_host = os.environ.get("VELK_PACKAGE_ROOT") == "host"
    for tool in ("lintian", "desktop-file-validate", "appstreamcli", "Xvfb", "xdotool", "identify",
                 "dbus-daemon", "unshare") + (() if on_host else ("debootstrap",)):
        check(shutil.which(tool), f"{tool} is not installed (scripts/packages.txt)")

    with timed("build the package (linux-release)"):
        deb = build_package(args.source, args.build)
    contents = inspect_package(deb, args.work)
    with timed("lintian"):
        lintian(deb)

    base_env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1"}
    desktop = Desktop(args.source, args.work)
    try:
        base_env.update(desktop.env())
        if on_host:
            home = tempfile.mkdtemp(prefix="home-", dir=args.work)
            root = Host(home, base_env)
        else:
            cache = os.environ.get("VELK_PACKAGE_CACHE",
                                   os.path.expanduser("~/.cache/velkarithe-package-test"))
            tar = base_system(cache, args.suite)
            if os.path.exists(path):
                Root(path, {}).remove()
            root = Root(path, dict(base_env, HOME="/root", XDG_RUNTIME_DIR="/run/user/0"))
            with timed("unpack the fresh root"):
                root.make(tar, args.suite)
        kept = False
        try:
            exercise(root, desktop, deb, args.work, contents, args.keep_root and not on_host)
            kept = args.keep_root and not on_host
        finally:
            if kept:
                root.stop_processes()
            else:
                root.remove()
    finally:
        desktop.stop()
    log("\n".join(f"{name}: {value}" for name, value in figures))
    log("PASS")


if __name__ == "__main__":
    try:
        main()
    except (Failure, subprocess.CalledProcessError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
