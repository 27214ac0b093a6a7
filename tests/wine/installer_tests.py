#!/usr/bin/env python3
"""The players' installer under Wine, one case per run, each machine a fresh Wine prefix.

Run under Xvfb (xvfb-run -a): the installer's pages and prompts, and the program's missing-runtime
dialog, need a display. No case touches the network: the WebView2 Runtime step finds the stand-in
curl.exe (installer_standin.cpp) in the prefix's system32, where Windows keeps its own.
"""
import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_tests import (COMMAND_KEY, SCHEME_KEY, check, expect_registration,  # noqa: E402
                        failures, finish_first, launched, prefix, utf16z)

PRODUCT = "Velkarithe"
VERSION = "2.0.0"
OLD_VERSION = "1.9.0"
IDENTIFIER = "com.velkarithe.app"
EXE = "velkarithe.exe"
UNINSTALLER = "uninstall.exe"
ARP_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + IDENTIFIER
RUNTIME_CLIENT = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_MACHINE_KEY = "HKLM\\SOFTWARE\\WOW6432Node\\" + RUNTIME_CLIENT
RUNTIME_USER_KEY = "HKCU\\Software\\" + RUNTIME_CLIENT
BOOTSTRAPPER_URL = "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
RUNTIME_PAGE = "https://developer.microsoft.com/en-us/microsoft-edge/webview2/"
SETUP_TITLE = PRODUCT + " Setup"
UNINSTALL_TITLE = PRODUCT + " Uninstall"
REG_SZ, REG_DWORD = 1, 4
# The program's missing-runtime dialog; it holds the single-instance mutex while it shows.
NO_RUNTIME_STDERR = "Failed to setup app: could not find the WebView2 Runtime\n"
WAIT_S = 180


def sz(text):
    data = utf16z(text)
    return (REG_SZ, len(data), data)


def dword(value):
    return (REG_DWORD, 4, struct.pack("<I", value))


def wait_until(condition, seconds=WAIT_S):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def tree(folder):
    """{relative path: bytes} of every file under folder."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


class machine:
    """A fresh Wine prefix and where the installer puts things in it."""

    def __init__(self, args):
        self.args = args
        self.wine = prefix()
        # Wine would mirror Start menu shortcuts into the Linux desktop's menus.
        self.wine.env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
        drive = os.path.join(self.wine.env["WINEPREFIX"], "drive_c")
        users = [u for u in os.listdir(os.path.join(drive, "users")) if u != "Public"]
        self.user = users[0]
        home = os.path.join(drive, "users", self.user)
        # wineboot links Desktop and the other user folders to the Linux home folder: real folders
        # here keep the shortcuts inside the prefix.
        for name in os.listdir(home):
            if os.path.islink(os.path.join(home, name)):
                os.unlink(os.path.join(home, name))
                os.mkdir(os.path.join(home, name))
        self.local = os.path.join(home, "AppData", "Local")
        self.install_dir = os.path.join(self.local, "Programs", PRODUCT)
        self.data_dir = os.path.join(self.local, IDENTIFIER)
        self.start_menu = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows",
                                       "Start Menu", "Programs", PRODUCT + ".lnk")
        self.desktop = os.path.join(home, "Desktop", PRODUCT + ".lnk")
        self.system32 = os.path.join(drive, "windows", "system32")
        self.win_local = f"C:\\users\\{self.user}\\AppData\\Local"
        self.win_install_dir = self.win_local + "\\Programs\\" + PRODUCT
        self.win_exe = self.win_install_dir + "\\" + EXE
        self.log = os.path.join(self.wine.root, "standin.log")

    def close(self):
        self.wine.close()

    def windows(self, path):
        return self.wine.windows_path(path)

    def run(self, command, env=None, timeout=WAIT_S):
        process = launched(command, dict(self.wine.env, **(env or {})), None, self.wine.root)
        process.wait(timeout=timeout)
        return process

    def reg_add(self, key, name, data):
        added = self.run(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f"])
        check(added.returncode == 0, f"could not seed {key} {name}")

    def registry(self, *keys):
        """{(key, value name): (type, size, bytes)}, and the keys that are missing."""
        out = self.wine.run(self.args.probe, "reg", *keys)
        values, missing = {}, set()
        for line in out.stdout.decode("utf-8").splitlines():
            parts = line.split("\t")
            if len(parts) == 2 and parts[1] == "missing":
                missing.add(parts[0])
            elif len(parts) == 5:
                values[(parts[0], parts[1])] = (int(parts[2]), int(parts[3]),
                                                bytes.fromhex(parts[4]))
        return values, missing

    def scheme(self):
        keys = [SCHEME_KEY, SCHEME_KEY + "\\DefaultIcon", COMMAND_KEY]
        values, missing = self.registry(*["HKCU\\" + key for key in keys])
        return ({(k[len("HKCU\\"):], n): v for (k, n), v in values.items()},
                {k[len("HKCU\\"):] for k in missing})

    def shortcut(self, path):
        out = self.wine.run(self.args.probe, "shortcut", self.windows(path))
        return out.stdout.decode("utf-8").splitlines()

    def signer(self, work, signer):
        """The stand-in signed as the row says (its root trusted by this prefix or not), or
        unsigned."""
        if signer is UNSIGNED:
            return self.args.standin
        signed, der = signed_standin(self.args, work, signer)
        if signer[1]:
            out = self.wine.run(self.args.probe, "trust-root", self.windows(der))
            check(out.stdout.decode().strip() == "trusted",
                  f"root not trusted: {out.stdout!r}, status {out.returncode}, "
                  f"standard error {out.stderr[-300:]!r}")
        return signed

    def standins(self, curl="ok", bootstrapper="ok", standin=None):
        """The stand-in curl.exe where Windows keeps its own, and the environment it reads. It
        hands out a copy of itself as the bootstrapper, signature included."""
        shutil.copy(standin or self.args.standin, os.path.join(self.system32, "curl.exe"))
        return {"VELK_STANDIN_LOG": self.windows(self.log), "VELK_STANDIN_CURL": curl,
                "VELK_STANDIN_BOOTSTRAPPER": bootstrapper}

    def standin_log(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [line.rstrip("\n").split("\t") for line in f if line.strip()]

    def install(self, installer, *options, env=None, silent=True):
        """Runs the installer and waits for it; returns the process and its time in seconds."""
        started = time.monotonic()
        flags = ["/S"] if silent else []
        process = self.wine.start(installer, *flags, *options, env=env)
        if silent:
            process.wait(timeout=WAIT_S)
        return process, time.monotonic() - started

    def runtime_present(self):
        self.reg_add(RUNTIME_MACHINE_KEY, "pv", "120.0.2210.91")

    def quiet_uninstall(self):
        """Runs Apps & features' quiet uninstall command; returns the process and its time."""
        values, _ = self.registry(ARP_KEY)
        quiet = values.get((ARP_KEY, "QuietUninstallString"))
        check(quiet is not None, "no QuietUninstallString")
        command = quiet[2].decode("utf-16-le").rstrip("\0") if quiet else '"" /S'
        exe, _, rest = command[1:].partition('" ')
        started = time.monotonic()
        # The last argument, _?=folder, runs to the end of the line, blanks included.
        flag, _, in_place = rest.partition(" ")
        process = self.wine.start(exe, flag, *([in_place] if in_place else []))
        process.wait(timeout=WAIT_S)
        return process, time.monotonic() - started

    def uninstall(self):
        """The quiet uninstall, which lasts until everything but the uninstaller's own file is
        removed; a copy of it removes that file and the folder after it has ended."""
        process, took = self.quiet_uninstall()
        check(process.returncode == 0, f"the uninstaller ended with {process.returncode}")
        left = sorted(tree(self.install_dir)) if os.path.exists(self.install_dir) else []
        check(left in ([], [UNINSTALLER]), f"left when the uninstaller ended: {left}")
        check(wait_until(lambda: not os.path.exists(self.install_dir)),
              "the install folder is still there")
        return took

    def start_client(self):
        """The installed client, started as the Start menu does: with no runtime it shows its
        dialog, holding the single-instance mutex until OK is pressed."""
        return self.wine.start(self.win_exe)


def old_release(args, folder):
    """An older build's release folder: the program with different bytes, and a file the new
    version no longer ships."""
    shutil.copytree(args.release, folder)
    with open(os.path.join(folder, EXE), "ab") as f:
        f.write(b"older build")
    with open(os.path.join(folder, "old-only.txt"), "w") as f:
        f.write("shipped by the older version only\r\n")


def make_installer(args, release, output, version, env=None):
    built = subprocess.run([args.make, args.config, release, output, version],
                           env=dict(os.environ, **(env or {})), capture_output=True, timeout=300)
    check(built.returncode == 0, f"makensis failed: {built.stderr.decode(errors='replace')}")
    return output


def expect_installed(args, m, version):
    """Files, shortcuts, Apps & features and the scheme, as a silent install leaves them."""
    installed = tree(m.install_dir)
    shipped = tree(args.release)
    check(set(installed) == set(shipped) | {UNINSTALLER},
          f"installed files {sorted(installed)}, shipped {sorted(shipped)}")
    for name, data in shipped.items():
        check(installed.get(name) == data, f"{name} differs from the release folder's")
    for leftover in [m.install_dir + ".new", m.install_dir + ".old"]:
        check(not os.path.exists(leftover), f"{leftover} was left behind")

    size_kb = sum(len(data) for data in installed.values()) // 1024
    uninstaller = '"' + m.win_install_dir + "\\" + UNINSTALLER + '"'
    expected = {
        "DisplayName": sz(PRODUCT),
        "DisplayVersion": sz(version),
        "DisplayIcon": sz(m.win_exe + ",0"),
        "Publisher": sz(PRODUCT),
        "InstallLocation": sz(m.win_install_dir),
        "UninstallString": sz(uninstaller),
        "QuietUninstallString": sz(uninstaller + " /S _?=" + m.win_install_dir),
        "EstimatedSize": dword(size_kb),
        "NoModify": dword(1),
        "NoRepair": dword(1),
    }
    values, missing = m.registry(ARP_KEY)
    check(not missing, "no Apps & features entry")
    got = {name: value for (_, name), value in values.items()}
    for name, value in expected.items():
        check(got.get(name) == value,
              f"Apps & features {name}: {got.get(name)!r}, expected {value!r}")
    extra = sorted(set(got) - set(expected))
    check(not extra, f"Apps & features holds {extra} too")

    scheme, missing = m.scheme()
    check(not missing, f"scheme keys missing: {missing}")
    expect_registration(scheme, m.win_exe, "after the install")
    check(len(scheme) == 4, f"scheme values: {sorted(scheme)}")

    lines = m.shortcut(m.start_menu)
    check(f"target\t{m.win_exe}" in lines, f"Start menu shortcut: {lines!r}")
    check(f"icon\t{m.win_exe}\t0" in lines, f"Start menu shortcut's icon: {lines!r}")


def case_install(args, _):
    m = machine(args)
    try:
        m.runtime_present()
        process, took = m.install(args.installer)
        check(process.returncode == 0, f"the silent install ended with {process.returncode}")
        expect_installed(args, m, VERSION)
        lines = m.shortcut(m.desktop)
        check(f"target\t{m.win_exe}" in lines and f"icon\t{m.win_exe}\t0" in lines,
              f"desktop shortcut: {lines!r}")
        print(f"installer: {os.path.getsize(args.installer)} bytes")
        print(f"silent install under Wine: {took:.2f} s")

        # The installed program starts; without a runtime it shows its dialog and ends after OK.
        # It registers the scheme itself at start, and finds nothing to change.
        before, _ = m.scheme()
        lines, status, err = finish_first(m.wine, m.start_client(), args.tool)
        check("pressed\tOK" in lines, f"the installed program's dialog: {lines!r}")
        check(status not in (0, None), f"the installed program ended with {status}")
        check(err.replace("\r\n", "\n") == NO_RUNTIME_STDERR, f"standard error: {err!r}")
        after, _ = m.scheme()
        check(after == before, f"the program wrote other scheme values: {before!r} -> {after!r}")

        # Installing again, leaving out the desktop shortcut.
        process, _ = m.install(args.installer, "/NoDesktopShortcut")
        check(process.returncode == 0, f"the second install ended with {process.returncode}")
        check(not os.path.exists(m.desktop), "/NoDesktopShortcut left a desktop shortcut")
        check(os.path.exists(m.start_menu), "the Start menu shortcut is gone")
        expect_installed(args, m, VERSION)
    finally:
        m.close()


def case_start_page(args, _):
    """The installed program, with the scripted loader in place of the engine's, shows its start
    page and ends when the window is closed."""
    m = machine(args)
    try:
        m.runtime_present()
        process, _ = m.install(args.installer)
        check(process.returncode == 0, f"the silent install ended with {process.returncode}")
        shutil.copy(args.loader, os.path.join(m.install_dir, "WebView2Loader.dll"))
        log = os.path.join(m.wine.root, "engine.log")
        rules = os.path.join(m.wine.root, "pages.txt")
        with open(rules, "w", encoding="utf-8") as f:
            f.write("http://velkarithe.localhost/ close\n")
        env = {"VELK_SCRIPTED_LOG": m.windows(log), "VELK_SCRIPTED_PAGES": m.windows(rules)}
        run = m.wine.run(m.win_exe, env=env, timeout=WAIT_S)
        check(run.returncode == 0, f"the installed program ended with {run.returncode}")
        seen = open(log, encoding="utf-8").read() if os.path.exists(log) else ""
        check("serve /index.html 200" in seen, f"the start page was not shown: {seen!r}")
    finally:
        m.close()


# Who signed the stand-in bootstrapper: nobody, or a throwaway self-signed certificate with this
# organisation, which the prefix trusts as a root or not.
UNSIGNED = None
MICROSOFT = ("Microsoft Corporation", True)
MICROSOFT_UNTRUSTED = ("Microsoft Corporation", False)
SOMEONE_ELSE = ("Someone Else", True)

# (name, runtime registry values to seed, curl and bootstrapper behaviour, the bootstrapper's
#  signer, whether each is run, whether a runtime is registered afterwards)
RUNTIME_ROWS = [
    ("installed for the machine", [(RUNTIME_MACHINE_KEY, "120.0.2210.91")], "ok", "ok",
     MICROSOFT, False, False, True),
    ("installed for the user", [(RUNTIME_USER_KEY, "121.0.2277.83")], "ok", "ok",
     MICROSOFT, False, False, True),
    ("missing", [], "ok", "ok", MICROSOFT, True, True, True),
    ("registered as 0.0.0.0", [(RUNTIME_MACHINE_KEY, "0.0.0.0")], "ok", "ok", MICROSOFT,
     True, True, True),
    ("fetch fails", [], "fail", "ok", MICROSOFT, True, False, False),
    ("bootstrapper fails", [], "ok", "fail", MICROSOFT, True, True, False),
    ("bootstrapper unsigned", [], "ok", "ok", UNSIGNED, True, False, False),
    ("signed as Microsoft, root not trusted", [], "ok", "ok", MICROSOFT_UNTRUSTED, True, False,
     False),
    ("signed by a trusted root, not Microsoft", [], "ok", "ok", SOMEONE_ELSE, True, False, False),
]


def signed_standin(args, work, signer):
    """The stand-in signed by a new self-signed code-signing certificate with the signer's
    organisation; returns it and the certificate (DER)."""
    organisation, _ = signer
    base = os.path.join(work, organisation.replace(" ", "-").lower())
    key, cert, der, signed = (base + ext for ext in [".key", ".pem", ".der", ".exe"])
    if not os.path.exists(signed):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/O={organisation}/CN={organisation} test code signing",
                        "-addext", "extendedKeyUsage=codeSigning", "-keyout", key, "-out", cert],
                       check=True, capture_output=True, timeout=120)
        subprocess.run(["openssl", "x509", "-in", cert, "-outform", "der", "-out", der],
                       check=True, capture_output=True, timeout=120)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", args.standin,
                        "-out", signed], check=True, capture_output=True, timeout=120)
    return signed, der


def runtime_registered(m):
    values, _ = m.registry(RUNTIME_MACHINE_KEY, RUNTIME_USER_KEY)
    versions = [v[2].decode("utf-16-le").rstrip("\0") for (_, name), v in values.items()
                if name == "pv"]
    return any(version not in ("", "0.0.0.0") for version in versions)


def case_runtime(args, work):
    for name, seeds, curl, bootstrapper, signer, fetched, ran, registered in RUNTIME_ROWS:
        m = machine(args)
        try:
            for key, version in seeds:
                m.reg_add(key, "pv", version)
            env = m.standins(curl, bootstrapper, m.signer(work, signer))
            process, took = m.install(args.installer, env=env)
            check(process.returncode == 0, f"{name}: the install ended with {process.returncode}")
            check(os.path.isfile(os.path.join(m.install_dir, EXE)), f"{name}: nothing installed")
            log = m.standin_log()
            roles = [line[0] for line in log]
            print(f"{name}: silent install {took:.2f} s, ran {roles}")
            check(roles == ["curl"] * fetched + ["bootstrapper"] * ran, f"{name}: ran {roles}")
            if fetched:
                curl_args = log[0][1:]
                check(curl_args[-1] == BOOTSTRAPPER_URL, f"{name}: fetched {curl_args[-1:]}")
                check("--fail" in curl_args and "--location" in curl_args,
                      f"{name}: curl arguments {curl_args}")
                output = curl_args[curl_args.index("--output") + 1] if "--output" in curl_args \
                    else ""
                check(output.endswith("\\MicrosoftEdgeWebview2Setup.exe"),
                      f"{name}: curl writes to {output!r}")
            if ran:
                check(log[1][1:] == ["/silent", "/install"], f"{name}: bootstrapper got {log[1]}")
            check(runtime_registered(m) == registered, f"{name}: runtime registered is not "
                  f"{registered}")
        finally:
            m.close()


def press(m, button, title=SETUP_TITLE):
    """Clicks a button of the installer's window or prompt; returns the window's texts."""
    out = m.wine.run(m.args.probe, "press", title, button, timeout=WAIT_S)
    lines = out.stdout.decode("utf-8").splitlines()
    if out.returncode != 0:
        # Nothing later in the case can happen without this click.
        raise RuntimeError(f"no {button!r} button: {lines!r}")
    return [line.split("\t", 1)[1].replace("\\n", "\n") for line in lines
            if line.startswith("text\t")]


def case_runtime_prompt(args, work):
    """Not silent, and no runtime comes of it: the player is told, with the download page, and the
    install finishes."""
    # (name, curl behaviour, the bootstrapper's signer, what ran)
    for name, curl, signer, ran in [("fetch fails", "fail", MICROSOFT, ["curl"]),
                                    ("bootstrapper unsigned", "ok", UNSIGNED, ["curl"])]:
        m = machine(args)
        try:
            env = m.standins(curl, "ok", m.signer(work, signer))
            process, _ = m.install(args.installer, env=env, silent=False)
            press(m, "Install")
            texts = press(m, "No")
            print(f"{name}: the player is told: " + " | ".join(texts))
            check(any(RUNTIME_PAGE in text and "could not be downloaded or installed" in text
                      for text in texts), f"{name}: the player was not told: {texts!r}")
            # The finish page: without starting the program.
            press(m, f"Start {PRODUCT}")
            press(m, "Finish")
            process.wait(timeout=WAIT_S)
            check(process.returncode == 0, f"{name}: the install ended with {process.returncode}")
            check(os.path.isfile(os.path.join(m.install_dir, EXE)), f"{name}: nothing installed")
            roles = [line[0] for line in m.standin_log()]
            check(roles == ran, f"{name}: ran {roles}")
        finally:
            m.close()


def case_upgrade(args, work):
    old_dir = os.path.join(work, "old-release")
    old_release(args, old_dir)
    old = make_installer(args, old_dir, os.path.join(work, "velkarithe-setup-old.exe"),
                         OLD_VERSION)
    m = machine(args)
    try:
        m.runtime_present()
        process, _ = m.install(old)
        check(process.returncode == 0, f"the older install ended with {process.returncode}")
        check(os.path.isfile(os.path.join(m.install_dir, "old-only.txt")), "older build missing")
        values, _ = m.registry(ARP_KEY)
        check(values.get((ARP_KEY, "DisplayVersion")) == sz(OLD_VERSION),
              "the older version is not listed")
        profile = os.path.join(m.data_dir, "EBWebView", "Default", "Preferences")
        os.makedirs(os.path.dirname(profile))
        with open(profile, "w") as f:
            f.write('{"signed_in": true}')
        process, took = m.install(args.installer)
        check(process.returncode == 0, f"the upgrade ended with {process.returncode}")
        expect_installed(args, m, VERSION)
        check(os.path.isfile(profile) and open(profile).read() == '{"signed_in": true}',
              "the profile did not survive the upgrade")
        print(f"silent upgrade under Wine: {took:.2f} s")
    finally:
        m.close()


def case_running(args, work):
    """An install or quiet uninstall while the client runs changes nothing: silently it fails,
    interactively it asks the player to close the client. Once closed, the install goes through."""
    old_dir = os.path.join(work, "old-release")
    old_release(args, old_dir)
    old = make_installer(args, old_dir, os.path.join(work, "velkarithe-setup-old.exe"),
                         OLD_VERSION)
    m = machine(args)
    try:
        m.runtime_present()
        process, _ = m.install(old)
        check(process.returncode == 0, f"the older install ended with {process.returncode}")
        before = tree(m.install_dir)
        client = m.start_client()
        counted = m.wine.run(args.tool, "count-dialogs")
        check(counted.stdout.decode().strip() == "1", "the installed client did not start")

        process, _ = m.install(args.installer)
        check(process.returncode == 2, f"the silent install ended with {process.returncode}")
        check(tree(m.install_dir) == before, "the install folder changed while the client ran")

        process, _ = m.install(args.installer, silent=False)
        texts = press(m, "Cancel")
        check(any(f"{PRODUCT} is running" in text for text in texts), f"the prompt: {texts!r}")
        process.wait(timeout=WAIT_S)
        check(process.returncode == 2, f"the cancelled install ended with {process.returncode}")
        check(tree(m.install_dir) == before, "the install folder changed after Cancel")
        values, _ = m.registry(ARP_KEY)
        check(values.get((ARP_KEY, "DisplayVersion")) == sz(OLD_VERSION), "the version changed")

        # Nor does the quiet uninstall, which says so in its exit code.
        process, _ = m.quiet_uninstall()
        check(process.returncode == 2, f"the quiet uninstall ended with {process.returncode}")
        check(tree(m.install_dir) == before, "the quiet uninstall changed the install folder")
        _, missing = m.registry(ARP_KEY)
        check(not missing, "the quiet uninstall removed the Apps & features entry")

        lines, _, _ = finish_first(m.wine, client, args.tool)
        check("pressed\tOK" in lines, "the client's dialog was not closed")
        process, _ = m.install(args.installer)
        check(process.returncode == 0, f"the install after closing ended with {process.returncode}")
        expect_installed(args, m, VERSION)
    finally:
        m.close()


def case_uninstall(args, _):
    # (name, whether another copy registered the scheme last)
    for name, other_copy in [("scheme of this install", False), ("scheme of another copy", True)]:
        m = machine(args)
        try:
            m.runtime_present()
            process, _ = m.install(args.installer)
            check(process.returncode == 0, f"{name}: the install ended with {process.returncode}")
            profile = os.path.join(m.data_dir, "EBWebView", "Local State")
            os.makedirs(os.path.dirname(profile))
            with open(profile, "w") as f:
                f.write("{}")
            if other_copy:
                # Another copy of the program, started once, registers itself.
                other = os.path.join(m.wine.root, "elsewhere", EXE)
                os.makedirs(os.path.dirname(other))
                shutil.copy(os.path.join(args.release, EXE), other)
                finish_first(m.wine, m.wine.start(other), args.tool)
                before, _ = m.scheme()
                expect_registration(before, m.windows(other), f"{name}: the other copy")
            took = m.uninstall()
            print(f"{name}: silent uninstall under Wine: {took:.2f} s")
            for path in [m.install_dir, m.start_menu, m.desktop]:
                check(not os.path.exists(path), f"{name}: {path} is left")
            values, missing = m.registry(ARP_KEY)
            check(ARP_KEY in missing, f"{name}: the Apps & features entry is left: {values!r}")
            scheme, missing = m.scheme()
            if other_copy:
                check(scheme == before, f"{name}: the other copy's scheme changed: {scheme!r}")
            else:
                check(SCHEME_KEY in missing, f"{name}: the scheme key is left: {scheme!r}")
            check(os.path.isfile(profile), f"{name}: the profile was deleted")
            leftovers = glob.glob(os.path.join(m.local, "Programs", PRODUCT + "*"))
            check(not leftovers, f"{name}: left {leftovers}")
        finally:
            m.close()


def case_uninstall_prompt(args, _):
    """Not silent: the uninstaller asks whether to delete the game data, and does when told to."""
    m = machine(args)
    try:
        m.runtime_present()
        process, _ = m.install(args.installer)
        check(process.returncode == 0, f"the install ended with {process.returncode}")
        profile = os.path.join(m.data_dir, "EBWebView", "Local State")
        os.makedirs(os.path.dirname(profile))
        with open(profile, "w") as f:
            f.write("{}")
        first = m.wine.start(m.win_install_dir + "\\" + UNINSTALLER)
        press(m, "Uninstall", UNINSTALL_TITLE)
        texts = press(m, "Yes", UNINSTALL_TITLE)
        print("the player is asked: " + " | ".join(texts))
        check(any("delete your Velkarithe game data" in text for text in texts),
              f"the question: {texts!r}")
        press(m, "Close", UNINSTALL_TITLE)
        first.wait(timeout=WAIT_S)
        check(wait_until(lambda: not os.path.exists(m.install_dir)), "the install folder is left")
        check(not os.path.exists(m.data_dir), "the game data was kept after Yes")
    finally:
        m.close()


def case_signing(args, work):
    """Signed with a throwaway self-signed certificate: the installer, and the program and
    uninstaller it installs, carry signatures that osslsigncode verifies."""
    key, cert, pfx = (os.path.join(work, name) for name in ["key.pem", "cert.pem", "cert.pfx"])
    password = "throwaway password"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Velkarithe test signing", "-addext",
                    "extendedKeyUsage=codeSigning", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
                    "-passout", "env:VELK_TEST_PASSWORD"],
                   env=dict(os.environ, VELK_TEST_PASSWORD=password), check=True,
                   capture_output=True)
    signed = make_installer(args, args.release, os.path.join(work, "velkarithe-setup-signed.exe"),
                            VERSION, env={"VELKARITHE_SIGN_CERT": pfx,
                                          "VELKARITHE_SIGN_PASSWORD": password})

    def verify(path):
        out = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", path],
                             capture_output=True, timeout=120)
        text = out.stdout.decode(errors="replace")
        check(out.returncode == 0 and "Signature verification: ok" in text,
              f"{os.path.basename(path)}: {text}{out.stderr.decode(errors='replace')}")
        print(f"{os.path.basename(path)}: signature verified")

    verify(signed)
    leftovers = glob.glob(signed + ".*")
    check(not leftovers, f"the build left {leftovers}")
    unsigned = os.path.join(args.release, EXE)
    out = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", unsigned],
                         capture_output=True, timeout=120)
    check(out.returncode != 0, "signing changed the release folder's program")
    m = machine(args)
    try:
        m.runtime_present()
        process, _ = m.install(signed)
        check(process.returncode == 0, f"the signed install ended with {process.returncode}")
        for name in [EXE, UNINSTALLER] + [n for n in os.listdir(m.install_dir)
                                          if n.lower().endswith(".dll")]:
            verify(os.path.join(m.install_dir, name))
    finally:
        m.close()


CASES = {
    "install": case_install,
    "start_page": case_start_page,
    "runtime": case_runtime,
    "runtime_prompt": case_runtime_prompt,
    "upgrade": case_upgrade,
    "running": case_running,
    "uninstall": case_uninstall,
    "uninstall_prompt": case_uninstall_prompt,
    "signing": case_signing,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    options = ["installer", "release", "make", "config", "probe", "standin", "tool", "loader"]
    for option in options:
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    for option in options:
        setattr(args, option, os.path.abspath(getattr(args, option)))
    work = tempfile.mkdtemp(prefix="velk-installer-")
    try:
        CASES[args.case](args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
