#!/usr/bin/env python3
"""The Windows program under Wine, one case per run, each in a fresh Wine prefix.

Run under Xvfb (xvfb-run -a): the missing-runtime dialog needs a display. The test programs
(--probe, --tool, --reg) are built with the program; see the .cpp files beside this script.
"""
import argparse
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

EXPECTED_TEXT = (
    "Could not find the WebView2 Runtime.\n\n"
    "Make sure it is installed or download it from "
    '<A href="https://developer.microsoft.com/en-us/microsoft-edge/webview2/">'
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/</A>\n\n"
    "You may have it installed on another user account, but it is not available for this one.")
MISSING_LOADER_TEXT = (
    "Velkarithe cannot start because its installation is incomplete: the file "
    "WebView2Loader.dll is missing from the program's folder.\n\n"
    "Reinstall Velkarithe, or unpack the whole zip file into one folder and start "
    "velkarithe.exe from there.")
SCHEME_KEY = "Software\\Classes\\velkarithe"
ICON_KEY = SCHEME_KEY + "\\DefaultIcon"
COMMAND_KEY = SCHEME_KEY + "\\shell\\open\\command"
REG_SZ = 1
# A later launch looks for the running instance for at most 5 s and waits at most 5 s for it.
LATER_LAUNCH_LIMIT_S = 30

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)


def pristine_prefix():
    """A prefix just made by wineboot and never used since: each test runs in a copy of it."""
    template = os.path.join(tempfile.gettempdir(), f"velk-wine-pristine-{os.getuid()}")
    with open(template + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(template, ".complete")):
            shutil.rmtree(template, ignore_errors=True)
            env = dict(os.environ, WINEPREFIX=template, WINEDEBUG="-all")
            subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=240, check=False)
            # Everything written to disk before the copy is taken.
            subprocess.run(["wineserver", "-w"], env=env, timeout=120, check=False)
            open(os.path.join(template, ".complete"), "w").close()
    return template


class launched:
    """A program started under Wine; like subprocess.Popen, with its output read from files."""

    def __init__(self, command, env, cwd, folder):
        self.out = tempfile.TemporaryFile(dir=folder)
        self.err = tempfile.TemporaryFile(dir=folder)
        self.process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)

    @property
    def returncode(self):
        return self.process.returncode

    def poll(self):
        return self.process.poll()

    def kill(self):
        self.process.kill()

    def wait(self, timeout=None):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise

    def _read(self, file):
        file.seek(0)
        return file.read()

    @property
    def stdout(self):
        return self._read(self.out)

    @property
    def stderr(self):
        return self._read(self.err)

    def communicate(self, timeout=None):
        self.process.wait(timeout=timeout)
        return self.stdout, self.stderr


class prefix:
    """A fresh Wine prefix with its own wineserver, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velk-wine-")
        path = os.path.join(self.root, "prefix")
        subprocess.run(["cp", "-a", pristine_prefix(), path], check=True)
        self.env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all")
        self.env.pop("WINEDLLOVERRIDES", None)
        # One wineserver for the whole case (ended in close), not one per program started.
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=False)
        shutil.rmtree(self.root, ignore_errors=True)

    # Output goes to files, not pipes: Wine's own background processes (services, devices, the
    # desktop) inherit the handles and live as long as the wineserver, so a pipe would never close.
    def start(self, exe, *args, env=None, cwd=None):
        return launched(["wine", exe, *args], dict(self.env, **(env or {})), cwd, self.root)

    def run(self, exe, *args, env=None, cwd=None, timeout=120):
        process = self.start(exe, *args, env=env, cwd=cwd)
        process.wait(timeout=timeout)
        return process

    def windows_path(self, path):
        out = launched(["winepath", "-w", path], self.env, None, self.root)
        out.wait(timeout=60)
        return out.stdout.decode("utf-8").strip()


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def read_registry(wine, reg):
    """{(key, value name): (type, size, bytes)}, and the keys that are missing."""
    out = wine.run(reg)
    values, missing = {}, set()
    for line in out.stdout.decode("utf-8").splitlines():
        parts = line.split("\t")
        if len(parts) == 2 and parts[1] == "missing":
            missing.add(parts[0])
        elif len(parts) == 5:
            values[(parts[0], parts[1])] = (int(parts[2]), int(parts[3]), bytes.fromhex(parts[4]))
    return values, missing


def expect_registration(values, exe_path, where):
    quoted = '"' + exe_path + '"'
    table = {
        (SCHEME_KEY, ""): "URL:Velkarithe",
        (SCHEME_KEY, "URL Protocol"): "",
        (ICON_KEY, ""): quoted + ",0",
        (COMMAND_KEY, ""): quoted + ' "%1"',
    }
    for key, text in table.items():
        data = utf16z(text)
        got = values.get(key)
        check(got == (REG_SZ, len(data), data),
              f"{where}: {key} is {got!r}, expected REG_SZ of {len(data)} bytes {text!r}")
        if got:
            check(got[2].endswith(b"\0\0"), f"{where}: {key} lacks its terminator")


def dismiss_dialog(wine, tool):
    """Reads the dialog back and presses OK; returns the tool's lines."""
    out = wine.run(tool, "dialog", timeout=120)
    return out.stdout.decode("utf-8").splitlines()


def finish_first(wine, first, tool):
    lines = dismiss_dialog(wine, tool)
    try:
        _, err = first.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        first.kill()
        _, err = first.communicate()
        check(False, "the program did not end after OK")
    return lines, first.returncode, err.decode("utf-8", "replace")


def case_registry(args, wine):
    # Values of our own under the keys, and stale data in the ones the program writes.
    for key, name, kind, data in [(SCHEME_KEY, "Other", "REG_SZ", "keep me"),
                                  (ICON_KEY, "Extra", "REG_DWORD", "7"),
                                  (COMMAND_KEY, "", "REG_SZ", "stale.exe %1")]:
        cmd = ["wine", "reg", "add", "HKCU\\" + key, "/t", kind, "/d", data, "/f"]
        cmd[4:4] = ["/v", name] if name else ["/ve"]
        added = launched(cmd, wine.env, None, wine.root)
        added.wait(timeout=60)
        check(added.returncode == 0, f"could not seed {key} {name!r}")
    before, _ = read_registry(wine, args.reg)

    for label, folder in [("first folder", "first"), ("another folder", "second"),
                          ("a path with spaces", "Program Files/Velk arithe")]:
        target_dir = os.path.join(wine.root, folder)
        os.makedirs(target_dir, exist_ok=True)
        exe = os.path.join(target_dir, "velkarithe.exe")
        shutil.copy(args.exe, exe)
        first = wine.start(exe)
        _, status, _ = finish_first(wine, first, args.tool)
        check(status != 0, f"{label}: the launch without a runtime ended with status 0")
        values, missing = read_registry(wine, args.reg)
        check(not missing, f"{label}: missing keys {missing}")
        expect_registration(values, wine.windows_path(exe), label)
        for key in [(SCHEME_KEY, "Other"), (ICON_KEY, "Extra")]:
            check(values.get(key) == before.get(key) and before.get(key) is not None,
                  f"{label}: {key} changed: {before.get(key)!r} -> {values.get(key)!r}")
        check(len(values) == 6, f"{label}: expected 6 values, found {sorted(values)}")
    command = read_registry(wine, args.reg)[0][(COMMAND_KEY, "")][2].decode("utf-16-le")
    check(command.startswith('"') and "Velk arithe\\velkarithe.exe\" \"%1\"" in command,
          f"a path with spaces is not one quoted argument: {command!r}")


def case_missing_runtime(args, wine):
    started = time.monotonic()
    first = wine.start(args.exe)
    counted = wine.run(args.tool, "count-dialogs")
    check(counted.stdout.decode().strip() == "1", f"dialogs before a later launch: {counted.stdout!r}")
    # A later launch of the program itself, while the first shows its dialog: handed over, status 0,
    # no window and no second dialog of its own.
    later_started = time.monotonic()
    later = wine.run(args.exe, "velkarithe://auth?code=1", timeout=LATER_LAUNCH_LIMIT_S)
    later_took = time.monotonic() - later_started
    check(later.returncode == 0, f"the later launch ended with {later.returncode}")
    check(later.stderr == b"", f"the later launch wrote {later.stderr!r}")
    counted = wine.run(args.tool, "count-dialogs")
    check(counted.stdout.decode().strip() == "1", f"dialogs after a later launch: {counted.stdout!r}")
    lines, status, err = finish_first(wine, first, args.tool)
    print("\n".join(lines))
    check("title\tError" in lines, f"dialog title: {lines!r}")
    texts = [line.split("\t", 2)[2].replace("\\n", "\n") for line in lines
             if line.startswith("control\t") and line.count("\t") >= 2]
    check(EXPECTED_TEXT in texts, "the dialog's text differs")
    buttons = [line for line in lines if line.startswith("control\tButton\t")]
    check(buttons == ["control\tButton\tOK"], f"buttons: {buttons!r}")
    check("pressed\tOK" in lines, "OK was not pressed")
    check(status not in (0, None), f"exit status after OK: {status}")
    # Standard error is in text mode, as for every Windows program: lines end in CR LF.
    check(err.replace("\r\n", "\n") == "Failed to setup app: could not find the WebView2 Runtime\n",
          f"standard error: {err!r}")
    print(f"launch to exit, dialog included: {time.monotonic() - started:.2f} s")
    print(f"later launch of velkarithe.exe, start to exit: {later_took:.2f} s")


def case_missing_loader(args, wine):
    # The exe copied out of the release folder alone, as a player might: the dialog says that the
    # installation is incomplete, not that the runtime is missing, and start-up fails.
    alone = os.path.join(wine.root, "alone")
    os.makedirs(alone)
    exe = os.path.join(alone, "velkarithe.exe")
    shutil.copy(args.exe, exe)
    lines, status, err = finish_first(wine, wine.start(exe), args.tool)
    print("\n".join(lines))
    check("title\tError" in lines, f"dialog title: {lines!r}")
    texts = [line.split("\t", 2)[2].replace("\\n", "\n") for line in lines
             if line.startswith("control\t") and line.count("\t") >= 2]
    check(MISSING_LOADER_TEXT in texts, f"the dialog's text: {texts!r}")
    check(EXPECTED_TEXT not in texts, "the missing runtime's text")
    buttons = [line for line in lines if line.startswith("control\tButton\t")]
    check(buttons == ["control\tButton\tOK"], f"buttons: {buttons!r}")
    check(status not in (0, None), f"exit status after OK: {status}")
    check(err.replace("\r\n", "\n") == "Failed to setup app: the installation is incomplete: "
          "WebView2Loader.dll could not be loaded\n", f"standard error: {err!r}")


def probe_env(wine, name):
    log = os.path.join(wine.root, name + ".log")
    ready = os.path.join(wine.root, name + ".ready")
    return log, ready, {"VELK_PROBE_LOG": wine.windows_path(log),
                        "VELK_PROBE_READY": wine.windows_path(ready)}


def start_probe(args, wine, env, ready):
    first = wine.start(args.probe, env=env)
    for _ in range(600):
        if os.path.exists(ready) or first.poll() is not None:
            break
        time.sleep(0.1)
    check(os.path.exists(ready), "the first probe instance did not get ready")
    return first


def unhex(text):
    # An argument that was not valid text holds a lone surrogate in its three-byte form.
    return bytes.fromhex(text).decode("utf-8", "surrogatepass")


def decode_line(line, with_link=False):
    args_part, cwd_part, link_part = line.split(" | ")
    args = [unhex(a) for a in args_part.split(" ")] if args_part else []
    if with_link:
        return args, unhex(cwd_part), unhex(link_part)
    return args, unhex(cwd_part)


def wait_probe_end(first):
    try:
        first.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        first.kill()
        check(False, "the running probe did not end")


def read_log(log, with_link=False):
    with open(log, encoding="utf-8") as f:
        return [decode_line(line.rstrip("\n"), with_link) for line in f if line.strip()]


def case_single_instance(args, wine):
    log, ready, env = probe_env(wine, "instance")
    first = start_probe(args, wine, env, ready)
    cwd = os.path.join(wine.root, "dossier été")
    os.makedirs(cwd)
    launches = [
        ["velkarithe://auth?code=\u00e9\u65e5\U0001F600&state=x y", "", "--flag", ""],
        [],
        ["a\"b", "back\\slash\\", "\u0436"],
    ]
    times = []
    for extra in launches:
        started = time.monotonic()
        later = wine.run(args.probe, *extra, env=env, cwd=cwd, timeout=LATER_LAUNCH_LIMIT_S)
        times.append(time.monotonic() - started)
        check(later.returncode == 0, f"later launch {extra!r} ended with {later.returncode}")
    wine.run(args.probe, "--probe-quit", env=env, cwd=cwd, timeout=LATER_LAUNCH_LIMIT_S)
    wait_probe_end(first)
    check(first.returncode == 0, f"running probe ended with {first.returncode}")
    got = read_log(log)
    probe_path = wine.windows_path(args.probe)
    cwd_path = wine.windows_path(cwd)
    expected = [([probe_path, *extra], cwd_path) for extra in launches + [["--probe-quit"]]]
    # argv[0] is what the command line says; Wine gives the path it was started with.
    got_normalised = [([probe_path] + a[1:], c) for a, c in got]
    check(len(got) == len(expected), f"{len(got)} handovers arrived, expected {len(expected)}")
    for (g_args, g_cwd), (e_args, e_cwd) in zip(got_normalised, expected):
        check(g_args == e_args, f"arguments arrived as {g_args!r}, expected {e_args!r}")
        check(g_cwd.rstrip("\\") == e_cwd.rstrip("\\"), f"cwd arrived as {g_cwd!r}, expected {e_cwd!r}")
    print("later launch, start to exit (s): " + ", ".join(f"{t:.2f}" for t in times))


def case_malformed_handover(args, wine):
    log, ready, env = probe_env(wine, "malformed")
    first = start_probe(args, wine, env, ready)
    sent = wine.run(args.tool, "send-bad")
    lines = sent.stdout.decode("utf-8").splitlines()
    print("\n".join(lines))
    check(len(lines) == 10 and all(line.endswith(" dropped") for line in lines),
          f"malformed handovers were not all dropped: {lines!r}")
    check(first.poll() is None, "the running instance ended after malformed handovers")
    after = wine.run(args.probe, "after", "--probe-quit", env=env, timeout=LATER_LAUNCH_LIMIT_S)
    check(after.returncode == 0, "a good later launch after the malformed ones failed")
    wait_probe_end(first)
    got = read_log(log)
    check([a[1:] for a, _ in got] == [["after", "--probe-quit"]],
          f"the handler saw {got!r}, expected only the good launch")


def case_refused_handover(args, wine):
    # The running instance does not take the launch (as one started as administrator could not,
    # before it let the message through): the later launch says so instead of ending as handed over.
    holder = wine.start(args.tool, "refusing-instance", "60")
    deadline = time.monotonic() + 60
    while b"ready" not in holder.stdout and time.monotonic() < deadline:
        check(holder.poll() is None, f"the refusing instance ended: {holder.stdout!r}")
        time.sleep(0.2)
    later = wine.run(args.exe, "velkarithe://auth?code=lost", timeout=LATER_LAUNCH_LIMIT_S)
    err = later.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    holder.kill()
    check(later.returncode not in (0, None), f"the later launch ended with {later.returncode}")
    check(err == "Velkarithe failed to start: the running instance did not take this launch\n",
          f"standard error: {err!r}")


def case_arguments(args, wine):
    log = os.path.join(wine.root, "args.log")
    env = {"VELK_PROBE_LOG": wine.windows_path(log)}
    wine.run(args.probe, env=dict(env, VELK_PROBE_MODE="register"))
    values, _ = read_registry(wine, args.reg)
    expect_registration(values, wine.windows_path(args.probe), "probe registration")
    link = 'velkarithe://auth?a" --x "b'
    # Wine's ShellExecuteW does not consult HKEY_CURRENT_USER\Software\Classes for URL schemes, so
    # the tool does what the Windows shell does: the registered command with "%1" replaced.
    opened = wine.run(args.tool, "launch", link, env=dict(env, VELK_PROBE_MODE="args"))
    print(opened.stdout.decode("utf-8", "replace"))
    check(opened.returncode == 0, f"the registered command did not run: {opened.stdout!r}")
    for _ in range(300):
        if os.path.exists(log):
            break
        time.sleep(0.1)
    time.sleep(1)
    with open(log, encoding="utf-8") as f:
        line = f.readline().rstrip("\n")
    parts = line.split(" | ")
    argv = [bytes.fromhex(a).decode("utf-8") for a in parts[0].split(" ")]
    found = bytes.fromhex(parts[1]).decode("utf-8")
    target = bytes.fromhex(parts[2]).decode("utf-8")
    print(f"arguments: {argv!r}\ndeep link: {found!r}\ntarget: {target!r}")
    # "%1" in quotes: the quote inside the address ends the argument, Windows rules split the rest.
    check(argv[1:] == ["velkarithe://auth?a", "--x", "b"], f"arguments: {argv[1:]!r}")
    check(found == "velkarithe://auth?a", f"deep link: {found!r}")
    check(target == args.server + "/?a", f"target: {target!r}")


def case_lone_surrogate(args, wine):
    """A lone surrogate in the command line: that argument is never a deep link, at the first launch
    and through the hand-over, so the next valid link is the one followed."""
    bad, good = "velkarithe://auth?bad={lone}", "velkarithe://auth?ok=1"
    kept = "velkarithe://auth?bad=\ud800"
    # First launch: the program's own lookup, as the set-up hook makes it.
    log = os.path.join(wine.root, "first.log")
    env = {"VELK_PROBE_LOG": wine.windows_path(log), "VELK_PROBE_MODE": "args"}
    ran = wine.run(args.tool, "lone", wine.windows_path(args.probe), bad, good, env=env)
    print(ran.stdout.decode("utf-8", "replace"))
    check(ran.returncode == 0, f"the tool could not run the probe: {ran.stdout!r}")
    with open(log, encoding="utf-8") as f:
        parts = f.readline().rstrip("\n").split(" | ")
    argv = [unhex(a) for a in parts[0].split(" ")]
    found, target = unhex(parts[1]), unhex(parts[2])
    print(f"first launch: arguments {argv[1:]!r}, deep link {found!r}, target {target!r}")
    check(argv[1:] == [kept, good], f"arguments: {argv[1:]!r}")
    check(found == good, f"deep link: {found!r}")
    check(target == args.server + "/?ok=1", f"target: {target!r}")

    # Later launches: the running instance gets the argument still marked, and skips it.
    log, ready, env = probe_env(wine, "lone")
    first = start_probe(args, wine, env, ready)
    for extra in ([bad, good], [bad]):
        ran = wine.run(args.tool, "lone", wine.windows_path(args.probe), *extra, env=env,
                       timeout=LATER_LAUNCH_LIMIT_S)
        check(b"status\t0" in ran.stdout, f"later launch {extra!r}: {ran.stdout!r}")
    wine.run(args.probe, "--probe-quit", env=env, timeout=LATER_LAUNCH_LIMIT_S)
    wait_probe_end(first)
    got = read_log(log, with_link=True)
    print("\n".join(f"handed over: {a[1:]!r}, deep link {link!r}" for a, _, link in got))
    check([(a[1:], link) for a, _, link in got] ==
          [([kept, good], good), ([kept], "-"), (["--probe-quit"], "-")],
          f"the running instance saw {got!r}")


def read_png_size(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "an icon entry is not PNG-compressed")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def wrestool(exe, *args):
    return subprocess.run(["wrestool", *args, exe], capture_output=True, check=True).stdout


def parse_version(data):
    """VS_VERSIONINFO as nested (key, value, children) blocks."""
    def block(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = at + length
        pos = at + 6
        key_end = pos
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[pos:key_end].decode("utf-16-le")
        pos = (key_end + 2 + 3) & ~3
        if kind == 1:  # text: value_length counts UTF-16 units, terminator included
            value = data[pos:pos + value_length * 2]
            pos += value_length * 2
        else:
            value = data[pos:pos + value_length]
            pos += value_length
        pos = (pos + 3) & ~3
        children = []
        while pos < end:
            child, pos = block(pos)
            children.append(child)
        return (key, value, children), (end + 3) & ~3
    return block(0)[0]


def case_resources(args, _wine):
    listing = wrestool(args.exe, "-l").decode()
    print(listing)
    lines = [line for line in listing.splitlines() if line.strip()]
    check(len(lines) == 9, "expected 6 icons, one group, one version and one manifest resource")
    check(all("--language=1033" in line for line in lines), "a resource is not in language 1033")
    group = wrestool(args.exe, "-x", "--raw", "-t", "14", "-n", "32512")
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    check((reserved, kind, count) == (0, 1, 6), f"icon group header {(reserved, kind, count)}")
    sizes = [16, 24, 32, 48, 64, 256]
    for k in range(count):
        w, h, colours, _, planes, bits, size, entry_id = struct.unpack_from("<BBBBHHIH", group,
                                                                           6 + 14 * k)
        check(entry_id == k + 1, f"icon entry {k} has id {entry_id}")
        check((w or 256, h or 256) == (sizes[k], sizes[k]), f"icon entry {k + 1} is {w}x{h}")
        check(bits == 32, f"icon entry {k + 1} has {bits} bits per pixel")
        image = wrestool(args.exe, "-x", "--raw", "-t", "3", "-n", str(entry_id))
        check(len(image) == size, f"icon {entry_id}: group says {size} bytes, resource has {len(image)}")
        width, height, depth, colour = read_png_size(image)
        check((width, height) == (sizes[k], sizes[k]), f"icon {entry_id} PNG is {width}x{height}")
        check((depth, colour) == (8, 6), f"icon {entry_id} PNG is not 32-bit RGBA")

    version = parse_version(wrestool(args.exe, "-x", "--raw", "-t", "16", "-n", "1"))
    key, fixed, children = version
    check(key == "VS_VERSION_INFO", f"version key {key!r}")
    fields = struct.unpack("<13I", fixed)
    check(fields[0] == 0xFEEF04BD, "fixed part signature")
    check(fields[2:4] == (0x00020000, 0x00000000), f"file version {fields[2:4]}")
    check(fields[4:6] == (0x00020000, 0x00000000), f"product version {fields[4:6]}")
    check(fields[6:] == (0x3F, 0, 0x40004, 1, 0, 0, 0),
          f"mask, flags, OS, type, subtype, date: {fields[6:]}")
    names = [child[0] for child in children]
    check(names == ["StringFileInfo", "VarFileInfo"], f"version blocks {names}")
    tables = children[0][2]
    check([t[0] for t in tables] == ["000004b0"], f"string tables {[t[0] for t in tables]}")
    strings = [(s[0], s[1].decode("utf-16-le").rstrip("\0")) for s in tables[0][2]]
    expected = [("CompanyName", "Velkarithe"), ("FileDescription", "Velkarithe"),
                ("FileVersion", "2.0.0"), ("ProductName", "Velkarithe"),
                ("ProductVersion", "2.0.0")]
    copyright_ = [s for s in strings if s[0] == "LegalCopyright"]
    check([s[0] for s in strings] == ["CompanyName", "FileDescription", "FileVersion",
                                      "LegalCopyright", "ProductName", "ProductVersion"],
          f"string order {[s[0] for s in strings]}")
    check([s for s in strings if s[0] != "LegalCopyright"] == expected, f"strings {strings}")
    check(len(copyright_) == 1 and copyright_[0][1] and "\n" not in copyright_[0][1],
          "LegalCopyright is not a one-line notice")
    translation = children[1][2]
    check([(t[0], t[1]) for t in translation] == [("Translation", struct.pack("<HH", 0, 0x04B0))],
          f"translation {translation}")

    manifest = wrestool(args.exe, "-x", "--raw", "-t", "24", "-n", "1").decode("utf-8")
    import xml.etree.ElementTree as tree
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    root = tree.fromstring(manifest)
    check(root.tag == ns + "assembly" and root.get("manifestVersion") == "1.0", "manifest root")
    check([child.tag for child in root] == [ns + "dependency"], "the manifest declares more than one dependency")
    identities = root.findall(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
    check(len(identities) == 1 and identities[0].attrib == {
        "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
        "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"},
        f"dependency {[i.attrib for i in identities]}")
    check(len(list(root.iter())) == 4, "the manifest holds more than the one dependency")

    pe = open(args.exe, "rb").read()
    offset = struct.unpack_from("<I", pe, 0x3C)[0]
    machine = struct.unpack_from("<H", pe, offset + 4)[0]
    subsystem = struct.unpack_from("<H", pe, offset + 24 + 68)[0]
    check(machine == 0x8664, f"machine {machine:#x} is not x86-64")
    check(subsystem == 2, f"subsystem {subsystem} is not the GUI subsystem")
    print(f"velkarithe.exe: {len(pe)} bytes")


def case_unwritable_classes(args, wine):
    # With HKCU\Software\Classes refusing every write, the program starts as ever and says
    # nothing: the shipped exe with the scripted engine shows its start page, then is closed.
    app = os.path.join(wine.root, "app")
    shutil.copytree(os.path.dirname(args.exe), app)
    shutil.copy(args.loader, os.path.join(app, "WebView2Loader.dll"))
    locked = wine.run(args.tool, "lock-classes")
    check(locked.returncode == 0, f"the classes key could not be locked: {locked.stdout!r}")
    log = os.path.join(wine.root, "engine.log")
    rules = os.path.join(wine.root, "pages.txt")
    with open(rules, "w", encoding="utf-8") as f:
        f.write("http://velkarithe.localhost/ close\n")
    env = {"VELK_SCRIPTED_LOG": wine.windows_path(log), "VELK_SCRIPTED_PAGES": wine.windows_path(rules)}
    run = wine.run(os.path.join(app, "velkarithe.exe"), env=env, timeout=120)
    check(run.returncode == 0, f"exit status {run.returncode}")
    check(run.stderr == b"", f"standard error: {run.stderr!r}")
    seen = open(log, encoding="utf-8").read() if os.path.exists(log) else ""
    check("serve /index.html 200" in seen, f"the start page was not shown: {seen!r}")
    _, missing = read_registry(wine, args.reg)
    check(SCHEME_KEY in missing, f"the scheme key was written after all: missing {missing}")


CASES = {
    "registry": case_registry,
    "single_instance": case_single_instance,
    "malformed_handover": case_malformed_handover,
    "missing_runtime": case_missing_runtime,
    "missing_loader": case_missing_loader,
    "resources": case_resources,
    "arguments": case_arguments,
    "unwritable_classes": case_unwritable_classes,
    "lone_surrogate": case_lone_surrogate,
    "refused_handover": case_refused_handover,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ["exe", "probe", "tool", "reg", "loader"]:
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--server", required=True, help="the game server origin built in")
    args = parser.parse_args()
    for option in ["exe", "probe", "tool", "reg", "loader"]:
        setattr(args, option, os.path.abspath(getattr(args, option)))
    wine = None if args.case == "resources" else prefix()
    try:
        CASES[args.case](args, wine)
    finally:
        if wine:
            wine.close()
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
