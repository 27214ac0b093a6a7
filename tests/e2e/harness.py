"""What every end-to-end test of the client needs: its own X display (Xvfb, with openbox when a
window manager matters), its own session bus, a fresh home with XDG folders, the fixture game server
on 127.0.0.1:47831 with a control port, and the client itself, plus ways to look at the window:
xdotool, xwininfo, screenshots read back as pixels.
"""

import fcntl
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "fixture", "game_server.py")
GAME_PORT = 47831
# A Debian root of another release with the client installed (tests/package/install_test.py
# --keep-root), whose client the test drives in place of this machine's: see root_command.
ROOT = os.environ.get("VELK_E2E_ROOT")
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0 Velkarithe/2.0.0")
BACKGROUND = (0x0F, 0x12, 0x18)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.1):
    """Polls until predicate() gives a true value and returns it; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


# A sanitizer build's run-time options reach the client (its window tests turn leak checking off:
# tests/e2e/sanitizers.cmake).
SANITIZER_OPTIONS = ("ASAN_OPTIONS", "UBSAN_OPTIONS")
# What a report of theirs starts with, which fails the test even when the client ended as asked.
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", ": runtime error: ")


def base_env(home, runtime):
    """A session's environment apart from its display: its own home, XDG folders and locale."""
    passed = {name: os.environ[name] for name in SANITIZER_OPTIONS if name in os.environ}
    return passed | {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "LANG": "C.UTF-8",
        "NO_AT_BRIDGE": "1",
    }


def root_command(root, argv, binds=(), tmpfs=(), pivot=False):
    """argv run inside the Debian root `root`: in a mount namespace of its own that has /proc, /sys,
    /dev, a fresh /dev/shm, this machine's folders `binds` at the same paths and an empty tmpfs at each of
    `tmpfs` (paths in the root), entered with chroot, or with pivot_root (pivot_root.py) where the
    command needs what the kernel refuses a chrooted process (new user namespaces). The mounts go
    away with the namespace's processes, so nothing is ever mounted on this machine. The
    environment passes through as it is; the network namespace is the caller's, so loopback and
    abstract sockets (display, bus) are shared."""
    mounts = ['mount -t proc proc "$R/proc"', 'mount --rbind /sys "$R/sys"',
              'mount --bind /dev "$R/dev"',
              'mount -t devpts -o newinstance,ptmxmode=0666 devpts "$R/dev/pts"',
              'mount -t tmpfs tmpfs "$R/dev/shm"']
    mounts += [f'mount -t tmpfs tmpfs "$R{path}"' for path in tmpfs]
    mounts += [f'mount --bind "{path}" "$R{path}"' for path in binds]
    enter = (f'exec {sys.executable} {os.path.join(HERE, "pivot_root.py")} "$R" "$@"' if pivot
             else 'exec chroot "$R" "$@"')
    script = 'R="$1"; shift; ' + " && ".join(mounts) + " && " + enter
    return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c", script, "sh",
            os.path.realpath(root), *argv]


def client_command(argv):
    """The command that starts the client: this machine's, or with VELK_E2E_ROOT the root's, given
    this machine's /tmp, where every session keeps its folders and sockets."""
    return root_command(ROOT, argv, binds=["/tmp"], pivot=True) if ROOT else argv


# The fixtures' fixed ports (the game origin's 47831, a second origin's 47841 and 47851) lie in the
# system's range for ports given out on demand, which a control port must therefore keep clear of.
FIXED_PORTS = range(47800, 47900)


def free_port():
    """A port on loopback that nothing holds now, outside the fixtures' fixed ones."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port not in FIXED_PORTS:
            return port


# Display numbers the tests hand out among themselves. Each test runs in a network namespace of its
# own, where an X server's abstract socket does not meet another test's, so Xvfb's own choice
# (-displayfd alone) gives several tests the same number; two servers of one number then overwrite
# each other's compiled keymap in the shared file system, and one of them fails to start.
DISPLAY_LOCKS = os.path.join(tempfile.gettempdir(), "velk-e2e-displays")
FIRST_DISPLAY = 200


def claim_display(first=FIRST_DISPLAY):
    """A display number from `first` on that no other test holds, with the open file whose lock
    holds it (released when the last process holding the file ends)."""
    os.makedirs(DISPLAY_LOCKS, exist_ok=True)
    for number in range(first, FIRST_DISPLAY + 1000):
        lock = os.open(os.path.join(DISPLAY_LOCKS, str(number)), os.O_CREAT | os.O_RDWR, 0o600)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(lock)
            continue
        return number, lock
    raise Failure("no free display number")


class Session:
    """One test's world. Use as a context manager; everything started is stopped at exit."""

    def __init__(self, client, window_manager=False, mode="up", name="e2e", screen="1600x1200"):
        self.client_path = client if ROOT else os.path.abspath(client)
        self.window_manager = window_manager
        self.initial_mode = mode
        self.name = name
        self.screen = screen
        self.procs = []
        self.client = None
        self.dir = tempfile.mkdtemp(prefix=f"velk-{name}-")
        self.artifacts = os.environ.get("VELK_E2E_ARTIFACTS", os.path.join(self.dir, "artifacts"))
        os.makedirs(self.artifacts, exist_ok=True)
        self.log_path = os.path.join(self.dir, "requests.jsonl")
        self.display = None
        self.bus_pid = None
        self.env = {}

    # ---- set-up and tear-down ----

    def __enter__(self):
        try:
            self._start_display()
            self._start_bus()
            self._start_fixture()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.end_client()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if os.environ.get("VELK_E2E_KEEP") is None:
            try:
                shutil.rmtree(self.dir, ignore_errors=True)
            except OSError:
                pass  # a process of the engine still on its way out; the folder is in /tmp
        return False

    def _start_display(self):
        xvfb = None
        number = FIRST_DISPLAY - 1
        while xvfb is None:
            number, lock = claim_display(number + 1)
            read_fd, write_fd = os.pipe()
            # Xvfb holds the claim's lock as long as it runs, and writes the number once it serves.
            xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0",
                 f"{self.screen}x24", "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd, lock),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            os.close(lock)
            reported = b""
            with os.fdopen(read_fd, "rb") as pipe:
                while not reported.endswith(b"\n"):
                    chunk = pipe.read(1)
                    if not chunk:
                        break
                    reported += chunk
            if not reported:
                # A server of another kind on this number (its lock file in /tmp): the next one.
                xvfb.wait()
                xvfb = None
                continue
            self.procs.append(xvfb)
        self.display = f":{number}"
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        self.env = dict(base_env(home, runtime), DISPLAY=self.display)
        if self.window_manager:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                     10, "openbox")

    def _start_bus(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             check=True).stdout.split("\n")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0].strip()
        self.bus_pid = int(out[1].strip())

    def _start_fixture(self, extra=()):
        self._start_server([FIXTURE, str(GAME_PORT), "--mode", self.initial_mode, *extra],
                           "the fixture", "is port 47831 taken?")

    def stop_server(self):
        """Ends the fixture's process: the server goes away with every connection it held."""
        self.server.terminate()
        self.server.wait(10)

    def start_server(self, mode="up"):
        """Starts the fixture again after stop_server, keeping its request log."""
        self.initial_mode = mode
        self._start_fixture(["--keep-log"])

    def _start_two_origin_fixture(self, script, what, ports):
        """One of the two-origin fixtures (two_origins.py) in place of the game fixture."""
        self._start_server([script], what, f"ports {ports} taken?")

    def _start_server(self, command, what, hint):
        """A fixture server (command: its script and arguments) with the session's request log and
        a control port of its own, once it says it is ready."""
        self.control_port = free_port()
        ready = os.path.join(self.dir, "fixture.ready")
        if os.path.exists(ready):
            os.remove(ready)  # a server started again writes it anew
        errors = os.path.join(self.dir, "fixture.err")
        server = subprocess.Popen(
            [sys.executable, *command, "--log", self.log_path, "--control-port",
             str(self.control_port), "--ready-file", ready],
            stdout=subprocess.DEVNULL, stderr=open(errors, "w"))
        self.procs.append(server)
        self.server = server
        wait_for(lambda: os.path.exists(ready) or server.poll() is not None, 10, what)
        check(server.poll() is None, f"{what} did not start ({hint}): " + open(errors).read())

    # ---- the client ----

    def launch(self, env=None, args=()):
        merged = dict(self.env)
        merged.update(env or {})
        self.client_out = os.path.join(self.dir, "client.out")
        self.client_err = os.path.join(self.dir, "client.err")
        self.launched_at = time.time()
        self.client = subprocess.Popen(client_command([self.client_path, *args]), env=merged,
                                       stdout=open(self.client_out, "w"),
                                       stderr=open(self.client_err, "w"),
                                       start_new_session=True)
        return self.client

    def stderr(self):
        with open(self.client_err) as f:
            return f.read()

    def wait_exit(self, timeout):
        try:
            return self.client.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the client did not exit within {timeout} s")

    def end_client(self):
        """Ends the client and every process below it, and waits for it."""
        self._kill_client_tree()
        ended = self.client
        if ended:
            ended.wait()
        self.client = None
        if ended and os.path.exists(self.client_err):
            check(not any(r in self.stderr() for r in SANITIZER_REPORTS),
                  f"a sanitizer report from the client: {self.stderr()}")

    def _kill_client_tree(self):
        if self.client is None:
            return
        leftovers = [pid for pid, _ in self.descendants()]
        try:
            os.killpg(self.client.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def descendants(self):
        """(pid, command name) of every process below the client."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append((int(entry), name))
        found, todo = [], [self.client.pid]
        while todo:
            for child in children.get(todo.pop(), []):
                found.append(child)
                todo.append(child[0])
        return found

    def started_at(self, pid):
        """When a process started, in seconds since the epoch (to the kernel's clock tick)."""
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        ticks = int(stat[stat.rindex(")") + 2:].split()[19])
        with open("/proc/stat") as f:
            boot = next(int(line.split()[1]) for line in f if line.startswith("btime"))
        return boot + ticks / os.sysconf("SC_CLK_TCK")

    def web_processes(self):
        return [pid for pid, name in self.descendants() if name.startswith("WebKitWebProces")]

    # ---- the fixture ----

    def control(self, path):
        request = urllib.request.Request(f"http://127.0.0.1:{self.control_port}{path}", data=b"",
                                         method="POST")
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.load(reply)

    def set_mode(self, mode):
        self.control(f"/mode?set={mode}")

    def requests(self):
        try:
            with open(self.log_path) as f:
                # A line the fixture is still writing has no newline yet: it is read next time.
                return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
        except FileNotFoundError:
            return []

    def root_gets(self):
        return [r for r in self.requests() if r["method"] == "GET" and r["path"] == "/"]

    def reports(self, kind=None):
        found = []
        for r in self.requests():
            if r["method"] == "POST" and r["path"] == "/report":
                body = json.loads(r["body"])
                if kind is None or body.get("kind") == kind:
                    found.append(body)
        return found

    # ---- the window ----

    def run(self, command, check_status=False):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if check_status and result.returncode != 0:
            raise Failure(f"{command[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def window(self, timeout=20):
        """The id of the client's visible top-level window named "Velkarithe"."""
        def find():
            ids = self.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkarithe$"]).split()
            return ids[0] if ids else None
        found = wait_for(find, timeout, "the Velkarithe window")
        if ROOT and self.client:
            # The window is the root's client, not this machine's.
            # pivot_root leaves the client a root of "/" to see, so its folder is compared.
            root, wanted = os.stat(f"/proc/{self.client.pid}/root"), os.stat(ROOT)
            check((root.st_dev, root.st_ino) == (wanted.st_dev, wanted.st_ino),
                  f"the client does not run in {ROOT}")
        return found

    def window_info(self, wid):
        info = {}
        for line in self.run(["xwininfo", "-id", wid]).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                info[key.strip()] = value.strip()
        return info

    def inner_size(self, wid):
        info = self.window_info(wid)
        return int(info["Width"]), int(info["Height"])

    def screenshot(self, name, wid="root"):
        path = os.path.join(self.artifacts, f"{self.name}-{name}.png")
        self.run(["import", "-window", wid, path], check_status=True)
        return path

    def send_input(self, wid, *args):
        """Real input (xdotool arguments: key, click, keydown...) to the window as a user gives it.
        GTK ignores events sent with --window, so the window is made the active one first, which
        needs a window manager (Session(window_manager=True))."""
        self.run(["xdotool", "windowactivate", "--sync", wid], check_status=True)
        self.run(["xdotool", *args], check_status=True)

    def key(self, wid, *keys):
        self.run(["xdotool", "windowfocus", "--sync", wid], check_status=False)
        self.run(["xdotool", "key", "--window", wid, "--delay", "50", *keys], check_status=True)


class Image:
    """An RGB screenshot read through ImageMagick's PPM output."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                              check=True).stdout
        fields, offset = [], 0
        while len(fields) < 4:
            while data[offset:offset + 1].isspace():
                offset += 1
            end = offset
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[offset:end])
            offset = end
        offset += 1
        check(fields[0] == b"P6", "not a PPM image")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[offset:]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, predicate, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if predicate(self.pixel(x, y)))

    def bounds(self, predicate, box=None):
        """The smallest box (x0, y0, x1, y1) holding every pixel that matches, or None."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        found = None
        for y in range(y0, y1):
            for x in range(x0, x1):
                if predicate(self.pixel(x, y)):
                    if found is None:
                        found = [x, y, x + 1, y + 1]
                    else:
                        found = [min(found[0], x), min(found[1], y), max(found[2], x + 1),
                                 max(found[3], y + 1)]
        return tuple(found) if found else None


def near(color, target, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(color, target))


def button_pixel(p):
    """A pixel of the Retry button's gradient (#7c8cff to #4fd1ff): strong blue, green above red."""
    r, g, b = p
    return b >= 0xF0 and 0x40 <= r <= 0x8A and g >= 0x80 and g > r + 8


def private_network():
    """As root, re-runs the calling script in a network namespace of its own (loopback only), so
    that the fixture's fixed port never meets another test's or a server of the machine."""
    if os.geteuid() == 0 and os.environ.get("VELK_PRIVATE_NET") is None and shutil.which("unshare"):
        os.environ["VELK_PRIVATE_NET"] = "1"
        script = os.path.abspath(sys.argv[0])
        os.execvp("unshare", ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh",
                              sys.executable, script, *sys.argv[1:]])


def main(test):
    """Runs test(client_path) and turns a Failure into exit status 1 with its message."""
    private_network()
    client = sys.argv[1]
    try:
        test(client)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    print("ok")
