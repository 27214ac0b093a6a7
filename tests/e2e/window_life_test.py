#!/usr/bin/env python3
"""The window's life as the desktop sees it, in the real window under openbox.

Screen: a stand-in session manager on the test's session bus sees Inhibit (idle, for the program's
identifier and its window) when the window enters full screen and Uninhibit when it leaves it and
when it closes, with no GLib critical on standard error. With a stand-in portal on the bus as well,
the portal is asked instead: Register (the identifier), Inhibit (idle, the window) and, on leaving
full screen, Close of its request.

Closing: a page without beforeunload closes at once, with status 0. A page that arms beforeunload
(after a click, as browsers require) gets the window's question when the desktop closes the window
(wmctrl -c, as the title bar's button does): Stay keeps the page as it was, with no new request; a
second close while the question is up ends the program with status 0, and so does Leave.

Usage: window_life_test.py CLIENT INHIBIT_SERVICE
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check  # noqa: E402

IDLE = 8  # the session manager's and the portal's flag for "the screen stays on"
IDENTIFIER = "com.velkarithe.app"
ASK_AGAIN_AFTER_S = 3.5  # past the window's 3 s, so that a close asks the page again


class WindowLifeSession(harness.Session):
    """With the stand-in session manager and, with `portal`, the stand-in portal beside it."""

    def __init__(self, client, service, portal=False):
        super().__init__(client, window_manager=True, name="window-life")
        self.service_path = os.path.abspath(service)
        self.portal = portal

    def _start_fixture(self, extra=()):
        super()._start_fixture(extra)
        self.inhibited_path = self._start_service([])
        self.portal_path = self._start_service(["--portal"]) if self.portal else None

    def _start_service(self, options):
        log = os.path.join(self.dir, f"inhibited{''.join(options)}.jsonl")
        open(log, "w").close()
        service = subprocess.Popen([self.service_path, *options, log], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(service)
        check(service.stdout.readline().strip() == "ready", f"the stand-in {options} did not start")
        return log

    def calls(self, path=None):
        with open(path or self.inhibited_path) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

    def portal_calls(self):
        return self.calls(self.portal_path)

    def others(self, wid):
        """The client's other visible windows named like it: the question."""
        found = self.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkarithe$"]).split()
        return [w for w in found if w != wid]


def start(s, script):
    if script:
        s.control(f"/root?script={script}")
    mark = len(s.requests())
    s.launch()
    wid = s.window()
    harness.wait_for(lambda: [r for r in s.requests()[mark:] if r["path"] == "/report"], 30,
                     "the game's root page")
    return wid


def screen(s):
    wid = start(s, "")
    for step, (key, wanted) in enumerate((("F11", "Inhibit"), ("F11", "Uninhibit"),
                                          ("F11", "Inhibit"))):
        s.send_input(wid, "key", key)
        harness.wait_for(lambda: len(s.calls()) > step, 20, f"{wanted} after {key}")
        call = s.calls()[step]
        check(call["call"] == wanted, f"after {key} number {step + 1}: {s.calls()}")
        if wanted == "Inhibit":
            check(call["flags"] == IDLE, f"inhibited {call['flags']}, expected idle only")
            check(call["app_id"] == IDENTIFIER and call["toplevel"] == int(wid),
                  f"inhibited for {call['app_id']!r}, window {call['toplevel']} (the window: {wid})")
        else:
            check(call["cookie"] == s.calls()[step - 1]["cookie"], f"calls: {s.calls()}")
        print(f"{key}: {wanted}")
    # Closing in full screen: the page has no beforeunload, so the window closes at once.
    s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
    check(s.wait_exit(30) == 0, "the client's exit status")
    calls = s.calls()
    check(len(calls) == 4 and calls[3] == {"call": "Uninhibit", "cookie": calls[2]["cookie"]},
          f"calls after closing in full screen: {calls}")
    check("CRITICAL" not in s.stderr(), f"standard error: {s.stderr()[-2000:]}")
    print("close in full screen: Uninhibit, and the window closed at once with status 0")


def screen_portal(s):
    """With a portal on the bus, it is asked instead of the session manager, after being told who
    asks; leaving full screen closes its request."""
    wid = start(s, "")
    s.send_input(wid, "key", "F11")
    harness.wait_for(lambda: [c for c in s.portal_calls() if c["call"] == "Inhibit"], 20,
                     "the portal's Inhibit")
    calls = s.portal_calls()
    check(calls[0] == {"call": "Register", "app_id": IDENTIFIER}, f"portal calls: {calls}")
    inhibit = calls[1]
    check(inhibit["flags"] == IDLE and inhibit["window"] == f"x11:{int(wid):x}" and
          inhibit["reason"] == "Playing in full screen", f"portal calls: {calls}")
    s.send_input(wid, "key", "F11")
    harness.wait_for(lambda: len(s.portal_calls()) >= 3, 20, "the request closed")
    check(s.portal_calls()[2] == {"call": "Close", "request": inhibit["request"]},
          f"portal calls: {s.portal_calls()}")
    check(not s.calls(), f"the session manager was asked too: {s.calls()}")
    check("CRITICAL" not in s.stderr(), f"standard error: {s.stderr()[-2000:]}")
    s.end_client()
    print("portal: Register, Inhibit (idle) and Close; the session manager not asked")


def start_armed(s):
    """The page that asks, armed by a click."""
    wid = start(s, "leave")
    mark = len(s.requests())
    s.send_input(wid, "mousemove", "--window", wid, "400", "400", "click", "1")
    harness.wait_for(lambda: [r for r in s.requests()[mark:] if r["path"] == "/report" and
                              json.loads(r["body"])["kind"] == "armed"], 20, "the page to arm")
    return wid


def leave_question(s):
    wid = start_armed(s)
    # Close, Stay: the page stays as it was.
    mark = len(s.requests())
    s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
    question = harness.wait_for(lambda: s.others(wid), 20, "the question")[0]
    s.send_input(question, "key", "alt+s")  # "_Stay"
    harness.wait_for(lambda: not s.others(wid), 20, "the question to go")
    time.sleep(ASK_AGAIN_AFTER_S)
    check(s.client.poll() is None, "the client ended after Stay")
    check(not [r for r in s.requests()[mark:] if r["method"] == "GET"],
          f"requests after Stay: {s.requests()[mark:]}")
    print("close, Stay: the window and the page stay, no new request")
    # Close again: the question again; a second close while it is up closes the window.
    s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
    harness.wait_for(lambda: s.others(wid), 20, "the question, again")
    s.run(["wmctrl", "-i", "-c", wid], check_status=True)
    check(s.wait_exit(30) == 0, "the client's exit status")
    print("close, then close again while the question is up: status 0")
    # Close, Leave: the window closes.
    wid = start_armed(s)
    s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
    question = harness.wait_for(lambda: s.others(wid), 20, "the question")[0]
    s.send_input(question, "key", "alt+l")  # "_Leave"
    check(s.wait_exit(30) == 0, "the client's exit status after Leave")
    print("close, Leave: status 0")


def test(client):
    service = sys.argv[2]
    with WindowLifeSession(client, service) as s:
        screen(s)
        leave_question(s)
    with WindowLifeSession(client, service, portal=True) as s:
        screen_portal(s)


if __name__ == "__main__":
    harness.main(test)
