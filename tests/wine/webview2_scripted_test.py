#!/usr/bin/env python3
"""The whole Windows program under Wine with the scripted engine in place of the runtime.

Each case runs in a fresh Wine prefix under the display xvfb-run gives it, and reads what the
engine saw from its log: one line per event (runtime-version, view, allow/cancel <address>,
serve <target> <status> <type> <key> <bytes>, load <address>, page-navigate, reply, close).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 60.0


class case_env:
    def __init__(self, exe, server):
        self.exe = exe
        self.server = server
        self.root = tempfile.mkdtemp(prefix="velk-wv2-")
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.join(self.root, "prefix")
        self.env["WINEDEBUG"] = "-all"
        self.log = os.path.join(self.root, "engine.log")
        self.rules = os.path.join(self.root, "pages.txt")
        # The log and rules paths as the Windows program sees them (Wine's Z: drive).
        self.env["VELK_SCRIPTED_LOG"] = "Z:" + self.log.replace("/", "\\")
        self.env["VELK_SCRIPTED_PAGES"] = "Z:" + self.rules.replace("/", "\\")
        os.makedirs(self.env["WINEPREFIX"])
        subprocess.run(["wineboot", "-i"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=240)

    def write_rules(self, lines):
        with open(self.rules, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def start(self, *args):
        return subprocess.Popen(["wine", self.exe, *args], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as f:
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
    expect("data-folder=" in view[0] and view[0].split("data-folder=")[1].split(" ")[0]
           .endswith("\\com.velkarithe.app"), "the data folder", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html /index.html",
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
        "serve /index.html 200 text/html /index.html",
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
        "serve /index.html 200 text/html /index.html",
        f"allow {c.server}/?code=later",
        f"load {c.server}/?code=later",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "the running window follows the later launch's deep link:\n  " + "\n  ".join(want),
           log)


CASES = {f.__name__: f for f in (start_page, deep_link_first_launch, deep_link_later_launch)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--exe", required=True)
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    c = case_env(os.path.abspath(args.exe), args.server)
    try:
        CASES[args.case](c)
        print("engine log:\n  " + "\n  ".join(c.lines()))
    finally:
        c.close()
    print(f"{args.case}: passed")


if __name__ == "__main__":
    main()
