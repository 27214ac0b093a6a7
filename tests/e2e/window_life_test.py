#!/usr/bin/env python3
"""The window's life as the desktop sees it, in the real window under openbox.

Screen: a stand-in session manager on the test's session bus, where the toolkit asks to keep the
screen on, sees Inhibit (idle) when the window enters full screen and Uninhibit when it leaves it and
when it closes.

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

IDLE = 8  # the session manager's flag for "the screen stays on"
ASK_AGAIN_AFTER_S = 3.5  # past the window's 3 s, so that a close asks the page again


class WindowLifeSession(harness.Session):
    def __init__(self, client, service):
        super().__init__(client, window_manager=True, name="window-life")
        self.service_path = os.path.abspath(service)

    def _start_fixture(self, extra=()):
        super()._start_fixture(extra)
        self.inhibited_path = os.path.join(self.dir, "inhibited.jsonl")
        open(self.inhibited_path, "w").close()
        service = subprocess.Popen([self.service_path, self.inhibited_path], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(service)
        check(service.stdout.readline().strip() == "ready", "the inhibit service did not start")

    def calls(self):
        with open(self.inhibited_path) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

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
        else:
            check(call["cookie"] == s.calls()[step - 1]["cookie"], f"calls: {s.calls()}")
        print(f"{key}: {wanted}")
    # Closing in full screen: the page has no beforeunload, so the window closes at once.
    s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
    check(s.wait_exit(30) == 0, "the client's exit status")
    calls = s.calls()
    check(len(calls) == 4 and calls[3] == {"call": "Uninhibit", "cookie": calls[2]["cookie"]},
          f"calls after closing in full screen: {calls}")
    print("close in full screen: Uninhibit, and the window closed at once with status 0")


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


if __name__ == "__main__":
    harness.main(test)
