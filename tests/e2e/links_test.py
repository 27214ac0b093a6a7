#!/usr/bin/env python3
"""Link routing in the real window: every case of links_cases.py, one after the other in one client,
with a fake default browser. The browser is a recording handler for http and https registered in the
test's own XDG folders, so the addresses travel the desktop's real path (GIO, the desktop entry, the
handler's command line) and the client needs no test hook.

Usage: links_test.py CLIENT [CASE ...]   (no case names: all of them)
"""

import glob
import os
import sys
import time
from urllib.parse import quote, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import links_cases  # noqa: E402
from harness import check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "links_server.py")
GAME = links_cases.GAME
FOREIGN_PORT = 47841
NOTHING_MORE_S = 0.6  # how long to keep watching for an address that must not open
# Set by the client for the web engine when the machine has no render node; never for the browser.
ENGINE_ONLY = "WEBKIT_SKIA_ENABLE_CPU_RENDERING"


class LinksSession(harness.Session):
    """The window tests' world, with the link fixture in place of the game fixture and a browser
    that records what it is asked to open."""

    def _start_fixture(self):
        self._start_two_origin_fixture(SERVER, "the link fixture", "47831/47841")
        self._install_browser()

    def _install_browser(self):
        self.opened_path = os.path.join(self.dir, "opened.txt")
        self.environment_path = os.path.join(self.dir, "browser-environment.txt")
        self.startup_path = os.path.join(self.dir, "browser-startup.txt")
        open(self.opened_path, "w").close()
        open(self.environment_path, "w").close()
        open(self.startup_path, "w").close()
        recorder = os.path.join(self.dir, "browser.sh")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a" >> ' +
                    f"'{self.opened_path}'; done\n" +
                    f'printf \'%s\\n\' "${{{ENGINE_ONLY}-unset}}" >> \'{self.environment_path}\'\n' +
                    'printf \'%s %s\\n\' "${DESKTOP_STARTUP_ID:-unset}" "${XDG_ACTIVATION_TOKEN:-unset}" '
                    f">> '{self.startup_path}'\n")
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "links-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                    "StartupNotify=true\n")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=links-test-browser.desktop\n"
                    "x-scheme-handler/https=links-test-browser.desktop\n")

    def opened(self):
        with open(self.opened_path) as f:
            return f.read().splitlines()

    def startup(self):
        """(startup id, activation token) as each launch of the browser saw them ("unset": none)."""
        with open(self.startup_path) as f:
            return [tuple(line.split(" ")) for line in f.read().splitlines()]

    def browser_environment(self):
        """The engine-only variable as each launch of the browser saw it ("unset" if it had none)."""
        with open(self.environment_path) as f:
            return f.read().splitlines()

    def queue(self, url):
        self.control("/next?url=" + quote(url, safe=""))


def reports_since(s, mark, kind, case=None, href=None):
    found = []
    for r in s.requests()[mark:]:
        if r.get("port") == 47831 and r["method"] == "POST" and r["path"] == "/report":
            body = harness.json.loads(r["body"])
            if body.get("kind") == kind and (case is None or body.get("case") == case) and \
                    (href is None or body.get("href") == href) and body.get("top"):
                found.append(body)
    return found


def click(s, wid, modifiers):
    """A real click on the case's link; "middle" among the modifiers clicks the middle button."""
    keys = [k for k in modifiers.split("+") if k and k != "middle"]
    button = "2" if "middle" in modifiers.split("+") else "1"
    s.run(["xdotool", "mousemove", "--window", wid, "120", "100"], check_status=True)
    for k in keys:
        s.run(["xdotool", "keydown", k], check_status=True)
    s.run(["xdotool", "click", button], check_status=True)
    for k in reversed(keys):
        s.run(["xdotool", "keyup", k], check_status=True)


QUIET_S = 2.5  # longer than the URL opener's flood window


def run_case(s, wid, case):
    if case["flood"]:
        time.sleep(QUIET_S)  # openings of the case before must not count
    name = case["name"]
    url = f"{GAME}/case/{name}"
    mark = len(s.requests())
    opened_before = len(s.opened())
    s.queue(url)
    if case["click"] is not None:
        harness.wait_for(lambda: reports_since(s, mark, "ready", name), 15, f"{name}: ready")
        click(s, wid, case["click"])

    after = case["after"]
    if after in ("stay", "same"):
        settled = harness.wait_for(
            lambda: [r for r in reports_since(s, mark, "settled", name)
                     if r["acted"] == (after == "stay")], 20,
            f"{name}: the case page settling ({after})")[0]
        check(settled["href"] == url, f"{name}: the window shows {settled['href']}")
        check(settled["bridge"] == "object", f"{name}: no bridge on the game page")
        for key, value in case["expect"].items():
            check(settled["result"].get(key, "<missing>") == value,
                  f"{name}: result.{key} is {settled['result'].get(key, '<missing>')!r}, "
                  f"expected {value!r} (all: {settled['result']})")
    else:
        page = harness.wait_for(lambda: reports_since(s, mark, "load", href=after), 20,
                                f"{name}: the window reaching {after}")[0]
        on_game = urlsplit(after)._replace(path="", query="", fragment="").geturl() == GAME
        check(page["bridge"] == ("object" if on_game else "undefined"),
              f"{name}: VelkaritheDesktop is {page['bridge']} on {after}")

    expected = case["opens"]
    if case["flood"]:
        harness.wait_for(lambda: len(s.opened()) - opened_before >= 3, 10,
                         f"{name}: the browser receiving 3 addresses")
        time.sleep(QUIET_S)
        got = s.opened()[opened_before:]
        check(len(got) == 3 and all(g.startswith(case["flood"]) for g in got),
              f"{name}: the browser received {got}, expected 3 addresses from the flood")
        expected = got
    elif expected:
        harness.wait_for(lambda: len(s.opened()) - opened_before >= len(expected), 10,
                         f"{name}: the browser receiving {expected}")
    time.sleep(NOTHING_MORE_S)
    got = s.opened()[opened_before:]
    check(got == expected, f"{name}: the browser received {[g[:120] for g in got]}, "
                           f"expected {[e[:120] for e in expected]}")

    for path, most in case["at_most"].items():
        asked = [r for r in s.requests()[mark:] if r.get("port") == 47831 and r["path"] == path]
        check(len(asked) <= most, f"{name}: the game server was asked for {path} {len(asked)} times")

    foreign = [r["path"] for r in s.requests()[mark:] if r.get("port") == FOREIGN_PORT]
    check(foreign == (case["foreign"] or []),
          f"{name}: the foreign site saw {foreign}, expected {case['foreign'] or []}")
    if case["flood"]:
        time.sleep(QUIET_S)


def test(client, names=None):
    cases = [links_cases.BY_NAME[n] for n in names] if names else links_cases.CASES
    failures = []
    with LinksSession(client, name="links") as s:
        s.launch()
        harness.wait_for(lambda: reports_since(s, 0, "load", href=GAME + "/"), 30,
                         "the runner page on the game server")
        wid = s.window()
        if not glob.glob("/dev/dri/renderD*"):
            # No render node: the web engine paints on the CPU, told so by the client.
            for pid in s.web_processes():
                with open(f"/proc/{pid}/environ", "rb") as f:
                    seen = f.read().split(b"\0")
                check(f"{ENGINE_ONLY}=1".encode() in seen,
                      f"web process {pid} was not told to paint on the CPU")
        for case in cases:
            try:
                run_case(s, wid, case)
                print(f"ok   {case['name']}", flush=True)
            except harness.Failure as failure:
                failures.append(str(failure))
                print(f"FAIL {failure}", flush=True)
                # Put the window back on the runner for the next case.
                s.queue(GAME + "/")
                time.sleep(2)
        everything = s.opened()
        check(all(a.startswith(("http://", "https://")) for a in everything),
              f"a non-web address reached the browser: {everything}")
        seen = s.browser_environment()
        check(len(seen) == len(everything) and all(v == "unset" for v in seen),
              f"the browser's environment held {ENGINE_ONLY}: {seen}")
        check(s.client.poll() is None, "the client ended during the cases")
    check(not failures, f"{len(failures)} of {len(cases)} cases failed:\n  " + "\n  ".join(failures))
    print(f"{len(cases)} cases passed")


if __name__ == "__main__":
    harness.main(lambda client: test(client, sys.argv[2:]))
