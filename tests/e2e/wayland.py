"""The window tests' world as a Wayland session: a headless sway (software rendering) with its own
runtime folder and session bus in place of Xvfb, and ways to look at its windows: the compositor's
tree (`swaymsg -t get_tree`) for windows, app ids, focus and full screen, `grim` for screenshots,
`wtype` for keys and a virtual mouse for clicks.

sway refuses to run as root, so as root the compositor, the bus and the client run as an ordinary
user (USER, made here when the machine has none by that name). That user gets a copy of the client,
because the build tree may sit in a folder only root can enter (a clone under /root). The fixture
game server, the request log and the tests' own checks stay root's.
"""

import glob
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess

import harness
from harness import Failure, check, wait_for

USER = "velk-wayland"
APP_ID = "com.velkarithe.app"
OUTPUT = (1600, 1200)
# sway's defaults but for what a test needs to be exact: no X server; one output of a known size;
# windows floating without decorations, as on the desktops most players have, so the window keeps
# the size it asks for and full screen changes it; and a window that asks for the focus with the
# desktop's token gets it.
CONFIG = f"""xwayland disable
output HEADLESS-1 mode {OUTPUT[0]}x{OUTPUT[1]}
for_window [app_id=".*"] floating enable
default_floating_border none
focus_on_window_activation focus
"""


def test_user():
    """(uid, gid) that the session runs as: root's own when not root, else USER's."""
    if os.geteuid() != 0:
        return None

    def found():
        try:
            return pwd.getpwnam(USER)
        except KeyError:
            # Tests running side by side may add it at once: the one that finds /etc/passwd locked
            # tries again, and then finds the other's.
            subprocess.run([shutil.which("useradd") or "/usr/sbin/useradd", "--system",
                            "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                            "/usr/sbin/nologin", USER], capture_output=True)
            return None
    entry = wait_for(found, 30, f"the user {USER} that runs the compositor", interval=0.5)
    return entry.pw_uid, entry.pw_gid


def copy_client(client, into):
    """The executable and its shell module (found beside it as the program itself finds it) copied
    with their relative layout into `into`; gives the copy's executable."""
    here = os.path.dirname(client)
    modules = glob.glob(os.path.join(here, "..", "lib", "*", "velkarithe", "shell.so"))
    check(len(modules) == 1, f"no single shell module beside {client}: {modules}")
    exe = os.path.join(into, "main", os.path.basename(client))
    module = os.path.normpath(os.path.join(into, "main", os.path.relpath(modules[0], here)))
    for source, target in ((client, exe), (modules[0], module)):
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target)
    return exe


class Session(harness.Session):
    """harness.Session with sway in place of Xvfb and openbox."""

    def __init__(self, client, name, mode="up"):
        super().__init__(client, name=name, mode=mode)
        self.ids = test_user()
        self.sway_log = os.path.join(self.dir, "sway.log")
        self.pointer = None

    def __enter__(self):
        super().__enter__()
        # What the fixture prepared in the home (a test's folders and files) is the user's.
        if self.ids is not None:
            for folder, dirs, files in os.walk(self.env["HOME"]):
                for name in [folder, *(os.path.join(folder, n) for n in dirs + files)]:
                    os.lchown(name, *self.ids)
        return self

    def __exit__(self, *exc):
        if self.pointer is not None:
            self.pointer.close()
        return super().__exit__(*exc)

    def _as_user(self):
        if self.ids is None:
            return {}
        return dict(user=self.ids[0], group=self.ids[1], extra_groups=[])

    def _give(self, path):
        if self.ids is not None:
            os.chown(path, *self.ids)

    def _start_display(self):
        self._give(self.dir)
        home = os.path.join(self.dir, "home")
        runtime = os.path.join(self.dir, "runtime")
        for folder, mode in ((home, 0o755), (runtime, 0o700)):
            os.makedirs(folder, mode=mode)
            self._give(folder)
        app = os.path.join(self.dir, "app")
        self.client_path = copy_client(self.client_path, app)
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write(CONFIG)
        self.env = harness.base_env(home, runtime)
        compositor_env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                              WLR_LIBINPUT_NO_DEVICES="1")
        sway = subprocess.Popen(["sway", "-c", config], env=compositor_env,
                                stdout=subprocess.DEVNULL, stderr=open(self.sway_log, "w"),
                                **self._as_user())
        self.procs.append(sway)

        def sockets():
            check(sway.poll() is None, f"sway ended: {self.sway_log_tail()}")
            names = os.listdir(runtime)
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            return (display[0], ipc[0]) if display and ipc else None
        display, ipc = wait_for(sockets, 20, "sway's sockets")
        self.env.update(WAYLAND_DISPLAY=display, SWAYSOCK=os.path.join(runtime, ipc),
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway")
        self.display = display
        wait_for(lambda: self.outputs(), 10, "sway's output")
        # A keyboard and a mouse for the whole session: a seat without them gives windows no input
        # until a device comes, and then too late for the first key or click.
        keyboard = subprocess.Popen(["wtype", "-s", "86400000"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    **self._as_user())
        self.procs.append(keyboard)
        self.pointer = _Pointer(self.env)
        wait_for(lambda: {"keyboard", "pointer"} <= {d["type"] for d in self.inputs()}, 10,
                 "the seat's keyboard and mouse")

    def sway_log_tail(self):
        with open(self.sway_log, errors="replace") as f:
            return f.read()[-2000:]

    def _start_bus(self):
        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=self.env, capture_output=True, text=True,
                             check=True, **self._as_user()).stdout.split("\n")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0].strip()
        self.bus_pid = int(out[1].strip())

    # ---- processes of the session's user ----

    def launch(self, env=None, args=()):
        merged = dict(self.env)
        merged.update(env or {})
        self.client_out = os.path.join(self.dir, "client.out")
        self.client_err = os.path.join(self.dir, "client.err")
        self.client = subprocess.Popen([self.client_path, *args], env=merged, cwd=self.env["HOME"],
                                       stdout=open(self.client_out, "w"),
                                       stderr=open(self.client_err, "w"),
                                       start_new_session=True, **self._as_user())
        return self.client

    def later(self, *args, env=None, timeout=30):
        """A later launch, run to its end: (exit status, standard error)."""
        merged = dict(self.env)
        merged.update(env or {})
        proc = subprocess.run([self.client_path, *args], env=merged, cwd=self.env["HOME"],
                              capture_output=True, text=True, timeout=timeout, **self._as_user())
        return proc.returncode, proc.stderr

    def run(self, command, check_status=False, binary=False):
        result = subprocess.run(command, env=self.env, capture_output=True, text=not binary,
                                **self._as_user())
        if check_status and result.returncode != 0:
            raise Failure(f"{command[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def swaymsg(self, *command):
        return self.run(["swaymsg", *command], check_status=True)

    # ---- the compositor's view ----

    def inputs(self):
        return json.loads(self.run(["swaymsg", "-r", "-t", "get_inputs"]) or "[]")

    def outputs(self):
        return json.loads(self.run(["swaymsg", "-r", "-t", "get_outputs"]) or "[]")

    def views(self):
        """Every window (a view in sway's tree, tiled or floating), depth first."""
        tree = json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"], check_status=True))
        found, todo = [], [tree]
        while todo:
            node = todo.pop()
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            todo.extend(reversed(node.get("nodes", []) + node.get("floating_nodes", [])))
        return found

    def windows(self, title="Velkarithe"):
        return [v for v in self.views() if v.get("name") == title]

    def window(self, timeout=20):
        """The client's one window named "Velkarithe", as the compositor shows it."""
        return wait_for(lambda: (self.windows() or [None])[0], timeout, "the Velkarithe window")

    def view(self, con_id):
        return next((v for v in self.views() if v["id"] == con_id), None)

    @staticmethod
    def content_rect(view):
        """The window's own surface on the output, without sway's border and title: (x, y, w, h)."""
        outer, inner = view["rect"], view["window_rect"]
        return (outer["x"] + inner["x"], outer["y"] + inner["y"], inner["width"], inner["height"])

    def screenshot(self, name, view=None):
        """A PNG of the window's surface (or the whole output), written to the artifacts."""
        command = ["grim", "-t", "png"]
        if view is not None:
            x, y, w, h = self.content_rect(view)
            command += ["-g", f"{x},{y} {w}x{h}"]
        png = self.run([*command, "-"], check_status=True, binary=True)
        path = os.path.join(self.artifacts, f"{self.name}-{name}.png")
        with open(path, "wb") as f:
            f.write(png)
        return path

    # ---- input, as the compositor's seat gives it ----

    def keys(self, *args):
        """wtype arguments: -k KEY presses a key, -M/-m MOD holds and lets go of a modifier."""
        self.run(["wtype", *args], check_status=True)

    def click(self, view, x, y):
        """The main button at (x, y) of the window's surface."""
        left, top, _, _ = self.content_rect(view)
        self.pointer.click(left + x, top + y)

    # ---- the desktop's activation tokens ----

    def activation_token(self, app_id=APP_ID):
        """A token for xdg-activation-v1, asked of the compositor as a launcher does before it
        starts a program; the program's window may take the focus with it."""
        with _Client(self.env) as client:
            activation = client.bind("xdg_activation_v1", 1)
            token = client.new_id()
            client.send(activation, 1, struct.pack("<I", token))  # get_activation_token
            client.send(token, 1, _string(app_id))  # set_app_id
            client.send(token, 3, b"")  # commit
            for obj, opcode, body in client.events(until=(token, 0)):
                if (obj, opcode) == (token, 0):
                    return _read_string(body, 0)[0]
        raise Failure("the compositor gave no activation token")


class _Pointer:
    """A mouse on the compositor's seat (wlr-virtual-pointer), there for the whole session, so that
    windows have a pointer from their start, as on a desktop."""

    BUTTON_LEFT = 0x110  # linux/input-event-codes.h

    def __init__(self, env):
        self.client = _Client(env)
        manager = self.client.bind("zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self.client.new_id()
        # create_virtual_pointer(the default seat, new id)
        self.client.send(manager, 0, struct.pack("<II", 0, self.pointer))
        self.client.roundtrip()

    def click(self, x, y):
        """The left button at (x, y) of the output."""
        self.client.send(self.pointer, 1, struct.pack("<IIIII", 0, x, y, *OUTPUT))  # to (x, y)
        self.client.send(self.pointer, 4, b"")  # frame
        for state in (1, 0):  # pressed, released
            self.client.send(self.pointer, 2, struct.pack("<III", 0, self.BUTTON_LEFT, state))
            self.client.send(self.pointer, 4, b"")
        self.client.roundtrip()

    def close(self):
        self.client.close()


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _read_string(body, offset):
    length, = struct.unpack_from("<I", body, offset)
    start = offset + 4
    text = body[start:start + length - 1].decode()
    return text, start + length + (-length % 4)


class _Client:
    """A Wayland client speaking the wire format directly, enough for requests without file
    descriptors: each message is the object id, then its size (high 16 bits) and opcode (low 16
    bits), then 32-bit aligned arguments. Object 1 is the display, 2 its registry."""

    def __init__(self, env):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        self.sock.connect(os.path.join(env["XDG_RUNTIME_DIR"], env["WAYLAND_DISPLAY"]))
        self.buffer = b""
        self.last_id = 2
        self.send(1, 1, struct.pack("<I", 2))  # get_registry
        self.globals = {}
        for obj, opcode, body in self.roundtrip():
            if (obj, opcode) == (2, 0):  # global(name, interface, version)
                name, = struct.unpack_from("<I", body)
                interface, _ = _read_string(body, 4)
                self.globals[interface] = name

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        self.sock.close()

    def new_id(self):
        self.last_id += 1
        return self.last_id

    def bind(self, interface, version):
        check(interface in self.globals, f"the compositor has no {interface}")
        bound = self.new_id()
        self.send(2, 0, struct.pack("<I", self.globals[interface]) + _string(interface) +
                  struct.pack("<II", version, bound))
        return bound

    def send(self, obj, opcode, body):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def roundtrip(self):
        """Every event up to the compositor's answer to a sync: all requests before it are done."""
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))
        return list(self.events(until=(callback, 0)))

    def events(self, until):
        """Yields (object, opcode, body) up to and including the event `until`."""
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from(
                    "<I", self.buffer, 4)[0] >> 16:
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise Failure("the compositor closed the connection")
                self.buffer += chunk
            obj, size_opcode = struct.unpack_from("<II", self.buffer)
            size = size_opcode >> 16
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            opcode = size_opcode & 0xFFFF
            if (obj, opcode) == (1, 0):
                _, code = struct.unpack_from("<II", body)
                raise Failure(f"protocol error {code}: {_read_string(body, 8)[0]}")
            yield obj, opcode, body
            if (obj, opcode) == until:
                return
