#!/usr/bin/env python3
"""The shipped Windows program under Wine, with a scripted stand-in for the engine's loader DLL.

Each case copies the release folder unchanged, puts the stand-in WebView2Loader.dll (see
webview2_scripted_loader.cpp) in place of the SDK's, and runs the copy in a fresh Wine prefix
under the display xvfb-run gives it. What the engine saw comes from the stand-in's log: one line per
event (runtime-version, view, allow/cancel <address>, serve <target> <status> <type> <bytes>,
load <address>, page-navigate, reply, new-window, fullscreen-on/off, minimized, report, close).
Addresses the program hands to the user's browser reach a stand-in browser that records them.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_tests import pristine_prefix

TIMEOUT = 60.0


class case_env:
    def __init__(self, args):
        self.server = args.server
        self.root = tempfile.mkdtemp(prefix="velk-wv2-")
        app = os.path.join(self.root, "app")
        shutil.copytree(args.release, app)
        shutil.copy(args.loader, os.path.join(app, "WebView2Loader.dll"))
        self.exe = os.path.join(app, "velkarithe.exe")
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.join(self.root, "prefix")
        self.env["WINEDEBUG"] = "-all"
        self.env.pop("VELK_SCRIPTED_FAIL", None)
        self.log = os.path.join(self.root, "engine.log")
        self.rules = os.path.join(self.root, "pages.txt")
        self.opened = os.path.join(self.root, "opened.txt")
        # The log and rules paths as the Windows program sees them (Wine's Z: drive).
        self.env["VELK_SCRIPTED_LOG"] = windows_path(self.log)
        self.env["VELK_SCRIPTED_PAGES"] = windows_path(self.rules)
        subprocess.run(["cp", "-a", pristine_prefix(), self.env["WINEPREFIX"]], check=True)
        # Web addresses go to a stand-in browser, and never to a browser of the machine's own.
        browser = f'"{windows_path(args.tool)}" record "{windows_path(self.opened)}" "%1"'
        for key, name, data in [
                ("HKLM\\Software\\Classes\\http\\shell\\open\\command", None, browser),
                ("HKLM\\Software\\Classes\\https\\shell\\open\\command", None, browser),
                ("HKCU\\Software\\Wine\\WineBrowser", "Browsers", "velk-no-browser")]:
            command = ["wine", "reg", "add", key, "/d", data, "/f"]
            command[4:4] = ["/v", name] if name else ["/ve"]
            subprocess.run(command, env=self.env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=240)

    def write_rules(self, lines):
        with open(self.rules, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def start(self, *args, env=None):
        return subprocess.Popen(["wine", self.exe, *args], env=dict(self.env, **(env or {})),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def opened_lines(self):
        try:
            with open(self.opened, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, text, deadline):
        while time.monotonic() < deadline:
            if any(line.startswith(text) for line in self.lines()):
                return True
            time.sleep(0.2)
        return False

    def close(self):
        # Ends only what runs in this case's own prefix.
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def finish(process, what):
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError(f"{what} did not end")
    return process.returncode, err.decode("utf-8", "replace")


def expect(condition, message, log):
    if not condition:
        print("FAILED: " + message)
        print("engine log:\n  " + "\n  ".join(log))
        sys.exit(1)


def events(log):
    """The navigation events, in order, without the set-up lines."""
    return [line for line in log if line.split(" ", 1)[0] in
            ("allow", "cancel", "serve", "load", "page-navigate", "reply", "close")]


def start_page(c):
    # The start page hands over to the game server by itself; a page posts a command; then close.
    c.write_rules([
        f"http://velkarithe.localhost/ message velk-invoke\\n1\\n{{key}}\\nwindow::close",
        f"http://velkarithe.localhost/ message velk-invoke\\n2\\n{{key}}\\ngreet",
        f"http://velkarithe.localhost/ navigate {c.server}/",
        f"{c.server}/ close",
    ])
    status, err = finish(c.start(), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    expect(log[:1] == ["runtime-version 0.0.0.0-scripted"], "the runtime is asked first", log)
    view = [line for line in log if line.startswith("view ")]
    expect(len(view) == 1, "one view", log)
    expect("background=#0F1218" in view[0], "the view's background", log)
    expect(view[0].startswith("view user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)")
           and "Velkarithe/2.0.0 background=" in view[0], "the user agent", log)
    # The channel's entry point, the URL opener's page script, the bridge script.
    expect(view[0].endswith(" scripts=3"), "three page scripts", log)
    expect("data-folder=" in view[0] and view[0].split("data-folder=")[1].split(" ")[0]
           .endswith("\\com.velkarithe.app"), "the data folder", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        'reply {"id":1,"ok":false,"message":"Command window::close not allowed by ACL"}',
        'reply {"id":2,"ok":false,"message":"Command greet not found"}',
        f"page-navigate {c.server}/",
        f"allow {c.server}/",
        f"load {c.server}/",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "start page first, then the hand-over:\n  " + "\n  ".join(want), log)


def deep_link_first_launch(c):
    c.write_rules([f"{c.server}/?code=first close"])
    status, err = finish(c.start("velkarithe://auth?code=first"), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        f"allow {c.server}/?code=first",
        f"load {c.server}/?code=first",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "the start page, then the deep link's target:\n  " + "\n  ".join(want), log)


def deep_link_later_launch(c):
    c.write_rules([f"{c.server}/?code=later close"])
    first = c.start()
    deadline = time.monotonic() + TIMEOUT
    expect(c.wait_for("serve /index.html", deadline), "the first launch shows the start page",
           c.lines())
    second = c.start("velkarithe://auth?code=later")
    status, err = finish(second, "the later launch")
    expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
    status, err = finish(first, "the first launch")
    log = c.lines()
    expect(status == 0, f"the first launch's exit status {status}, stderr: {err}", log)
    # The later launch ended before any engine: one runtime question, one view.
    expect(sum(line.startswith("runtime-version") for line in log) == 1, "one engine", log)
    expect(sum(line.startswith("view ") for line in log) == 1, "one view", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        f"allow {c.server}/?code=later",
        f"load {c.server}/?code=later",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "the running window follows the later launch's deep link:\n  " + "\n  ".join(want),
           log)


def restore_and_focus(c):
    c.write_rules([
        f"{c.server}/?code=first minimize",
        f"{c.server}/?code=later report",
        f"{c.server}/?code=later close",
    ])
    first = c.start("velkarithe://auth?code=first")
    deadline = time.monotonic() + TIMEOUT
    expect(c.wait_for("minimized", deadline), "the window was minimised", c.lines())
    status, err = finish(c.start("velkarithe://auth?code=later"), "the later launch")
    expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
    status, err = finish(first, "the first launch")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    minimized = [line for line in log if line.startswith("minimized ")]
    expect(minimized and " iconic=1 " in minimized[0], "minimised before the later launch", log)
    report = [line for line in log if line.startswith("report ")]
    expect(len(report) == 1 and " iconic=0 " in report[0] and " foreground=1 " in report[0],
           "the later launch restored the window and brought it to the front", log)


def new_window(c):
    # No second window, ever; only a request a click started, for a web address, reaches the
    # browser.
    c.write_rules([
        f"{c.server}/ new-window click https://example.com/signin?x=1",
        f"{c.server}/ new-window script https://example.com/popup",
        f"{c.server}/ new-window click mailto:someone@example.com",
        f"{c.server}/ new-window click {c.server}/other",
        f"{c.server}/ report",
        f"{c.server}/ close",
    ])
    status, err = finish(c.start("velkarithe://auth?x"), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    asked = [line for line in log if line.startswith("new-window ")]
    expect(len(asked) == 4 and all(line.endswith(" handled=1 window=0") for line in asked),
           "every new-window request is handled and gets no window", log)
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline and len(c.opened_lines()) < 2:
        time.sleep(0.2)
    time.sleep(1)  # anything more would have come by now
    expect(sorted(c.opened_lines()) == sorted(["https://example.com/signin?x=1",
                                               f"{c.server}/other"]),
           f"the browser opened {c.opened_lines()!r}", log)


def creation_fails(c, step, cause):
    status, err = finish(c.start(env={"VELK_SCRIPTED_FAIL": step}), "the program")
    log = c.lines()
    expect(status not in (0, None), f"exit status {status}", log)
    expect(err.replace("\r\n", "\n") ==
           f"Failed to setup app: the WebView2 {step} could not be created (HRESULT {cause})\n",
           f"standard error: {err!r}", log)
    expect(not any(line.startswith(("allow ", "serve ", "load ")) for line in log),
           "no page was loaded", log)


def controller_fails(c):
    creation_fails(c, "controller", "0x80004005")


def environment_fails(c):
    creation_fails(c, "environment", "0x80070005")


def fullscreen(c):
    c.write_rules([
        f"{c.server}/ report",
        f"{c.server}/ fullscreen on",
        f"{c.server}/ fullscreen off",
        f"{c.server}/ close",
    ])
    status, err = finish(c.start("velkarithe://auth?x"), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)

    def fields(prefix):
        line = next((line for line in log if line.startswith(prefix + " ")), "")
        return dict(part.split("=", 1) for part in line.split(" ")[1:] if "=" in part)

    before, on, off = fields("report"), fields("fullscreen-on"), fields("fullscreen-off")
    expect(before.get("caption") == "1", "a framed window at first", log)
    expect(on.get("caption") == "0" and on.get("rect") == on.get("monitor"),
           "the page's fullscreen makes the window borderless over its monitor", log)
    expect(off.get("caption") == "1" and off.get("rect") == before.get("rect"),
           "leaving fullscreen puts the window back as it was", log)


CASES = {f.__name__: f for f in (start_page, deep_link_first_launch, deep_link_later_launch,
                                 restore_and_focus, new_window, controller_fails,
                                 environment_fails, fullscreen)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--release", required=True, help="the release folder")
    parser.add_argument("--loader", required=True, help="the stand-in WebView2Loader.dll")
    parser.add_argument("--tool", required=True, help="velk_wine_tool.exe (the stand-in browser)")
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    c = case_env(args)
    try:
        CASES[args.case](c)
        print("engine log:\n  " + "\n  ".join(c.lines()))
    finally:
        c.close()
    print(f"{args.case}: passed")


if __name__ == "__main__":
    main()
