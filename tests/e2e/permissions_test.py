#!/usr/bin/env python3
"""What pages may ask for, in the real window: sound without a click, pointer lock, notifications
and the microphone from the game's own page and from a foreign frame (the player's question about
the microphone answered both ways, in English and in Spanish), the context menu under a real
right-click, and a foreign frame that floods the top frame with navigations after one click.

Notifications go to a stand-in notification service on the test's session bus; openings go to a
recording browser registered in the test's XDG folders, so both travel the desktop's real path. A
sound server of the test's own gives the engine speakers that play into nothing and a silent
microphone: the display has no camera, and the camera takes the same way through the shell.

Usage: permissions_test.py CLIENT NOTIFICATION_SERVICE
"""

import json
import os
import subprocess
import sys
import time
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import permissions_server  # noqa: E402
from harness import check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "permissions_server.py")
GAME = permissions_server.GAME
FOREIGN = permissions_server.FOREIGN
NOTHING_MORE_S = 1.5  # how long to keep watching for what must not come


class PermissionsSession(harness.Session):
    def __init__(self, client, service):
        super().__init__(client, window_manager=True, name="permissions")
        self.service_path = os.path.abspath(service)

    def _start_fixture(self):
        self._start_two_origin_fixture(SERVER, "the permission fixture", "47831/47851")
        self._install_browser()
        self._start_notification_service()
        self._start_sound_server()

    def _install_browser(self):
        self.opened_path = os.path.join(self.dir, "opened.txt")
        open(self.opened_path, "w").close()
        recorder = os.path.join(self.dir, "browser.sh")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf \'%s\\n\' "$a" >> ' +
                    f"'{self.opened_path}'; done\n")
        os.chmod(recorder, 0o755)
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, "permissions-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                    f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                    "x-scheme-handler/mailto;x-scheme-handler/ms-settings;\n")
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n" + "".join(
                f"x-scheme-handler/{scheme}=permissions-test-browser.desktop\n"
                for scheme in ("http", "https", "mailto", "ms-settings")))

    def _start_notification_service(self):
        self.notified_path = os.path.join(self.dir, "notified.jsonl")
        open(self.notified_path, "w").close()
        service = subprocess.Popen([self.service_path, self.notified_path], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(service)
        check(service.stdout.readline().strip() == "ready", "the notification service did not start")

    def _start_sound_server(self):
        """A sound server with one silent microphone, so that the engine has a device to ask for
        (the display has no camera), and speakers that play into nothing."""
        server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
             "--load=module-native-protocol-unix",
             "--load=module-null-source source_name=microphone",
             "--load=module-null-sink sink_name=speakers"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(server)
        harness.wait_for(lambda: "microphone" in self.run(["pactl", "list", "short", "sources"]),
                         20, "the sound server's microphone")

    def opened(self):
        with open(self.opened_path) as f:
            return f.read().splitlines()

    def notified(self):
        with open(self.notified_path) as f:
            return [json.loads(line) for line in f if line.endswith("\n")]

    def queue(self, url):
        self.control("/next?url=" + quote(url, safe=""))

    def reports_since(self, mark, kind):
        found = []
        for r in self.requests()[mark:]:
            if r["method"] == "POST" and r["path"] == "/report":
                body = json.loads(r["body"])
                if body.get("kind") == kind:
                    body["port"] = r["port"]
                    found.append(body)
        return found

    def visit(self, how, frame):
        """Shows the case page (in a foreign frame when frame is true) and waits until the page that
        does the case can be clicked; gives the log position from before."""
        mark = len(self.requests())
        self.queue(f"{GAME}/case/frame?how={how}" if frame else f"{GAME}/case/{how}")
        def ready(r):
            if r["frame"] != frame:
                return False
            return "how=" + how in r["href"] if frame else r["href"].endswith("/case/" + how)
        harness.wait_for(lambda: [r for r in self.reports_since(mark, "ready") if ready(r)], 20,
                         f"{how}: the page to be ready")
        return mark

    def click_middle(self, wid):
        width, height = self.inner_size(wid)
        self.send_input(wid, "mousemove", "--window", wid, str(width // 2), str(height // 2),
                        "click", "1")


def pointer_lock(s, wid):
    for frame, locked in ((False, True), (True, False)):
        mark = s.visit("lock", frame)
        s.click_middle(wid)
        if locked:
            got = harness.wait_for(lambda: s.reports_since(mark, "lock"), 10, "the game's lock")
            check(got[0]["locked"] is True, f"the game page was not locked: {got}")
            s.key(wid, "Escape")
        else:
            time.sleep(NOTHING_MORE_S)
            got = [r for r in s.reports_since(mark, "lock") if r["locked"]]
            check(not got, f"a foreign frame locked the pointer: {got}")
        print(f"pointer lock from {'a foreign frame' if frame else 'the game'}: "
              f"{'locked' if locked else 'not locked'}")


def notifications(s, wid):
    # Once in about fifteen runs the first notification of a new client never reached the service
    # (the engine's own way to it); a second page then gets through.
    for visit in (1, 2):
        mark = s.visit("notify", False)
        got = harness.wait_for(lambda: s.reports_since(mark, "notify"), 10,
                               "the game's notification")
        check(got[0]["permission"] == "granted", f"the game's permission: {got}")
        try:
            shown = harness.wait_for(
                lambda: [n for n in s.notified() if n["summary"] == "Your turn game"], 10,
                "the game's notification at the service")
            break
        except harness.Failure:
            if visit == 2:
                raise
            print("notification from the game: the first one did not arrive, asking again")
    check(shown[0]["body"] == "Table 3 waits.", f"the notification: {shown}")
    print(f"notification from the game: {shown[0]}")
    mark = s.visit("notify", True)
    got = harness.wait_for(lambda: s.reports_since(mark, "notify"), 10, "the frame's answer")
    time.sleep(NOTHING_MORE_S)
    check(got[0]["permission"] == "denied", f"the foreign frame's permission: {got}")
    foreign = [n for n in s.notified() if "foreign" in n["summary"]]
    check(not foreign, f"a foreign frame's notification was shown: {foreign}")
    print(f"notification from a foreign frame: {got[0]['permission']}, nothing shown")
    # requestPermission() after a click, answered for the frame clicked.
    for frame, wanted in ((False, "granted"), (True, "denied")):
        mark = s.visit("ask-notify", frame)
        s.click_middle(wid)
        got = harness.wait_for(lambda: s.reports_since(mark, "ask-notify"), 10, "the answer")
        check(got[0]["permission"] == wanted,
              f"requestPermission() in {'a foreign frame' if frame else 'the game'}: {got}")
        print(f"requestPermission() after a click in {'a foreign frame' if frame else 'the game'}: "
              f"{got[0]['permission']}")


def autoplay(s, wid, frames=(False, True)):
    """The game's own music starts by itself, with sound; a foreign frame gets the engine's
    default, which lets only muted media start."""
    for frame in frames:
        wanted = not frame
        mark = s.visit("autoplay", frame)
        got = harness.wait_for(lambda: s.reports_since(mark, "autoplay"), 20, "the page's answer")
        check(got[0]["playing"] is wanted and got[0]["muted"] is False,
              f"autoplay in {'a foreign frame' if frame else 'the game'}: {got}")
        print(f"autoplay with sound in {'a foreign frame' if frame else 'the game'}: "
              f"{'plays' if got[0]['playing'] else 'paused'} at {got[0]['time']:.2f} s")


def dialogs(s):
    return s.run(["xdotool", "search", "--onlyvisible", "--name", "^Velkarithe$"]).split()


def microphone_from_foreign_frame(s, wid):
    windows_before = set(dialogs(s))
    mark = s.visit("microphone", True)
    s.click_middle(wid)
    got = harness.wait_for(lambda: s.reports_since(mark, "microphone"), 10, "the frame's answer")
    check(got[0]["got"] is False, f"a foreign frame got the microphone: {got}")
    check(set(dialogs(s)) == windows_before, "a dialog came up for a foreign frame")
    print(f"microphone from a foreign frame: {got[0].get('error')}, no dialog")


def ask_microphone(s, wid, answer_keys):
    """The game page asks for the microphone after a click; with answer_keys, the player's question
    must come up and is answered with them. Gives what the page got."""
    before = set(dialogs(s))
    mark = s.visit("microphone", False)
    s.click_middle(wid)
    if answer_keys:
        dialog = harness.wait_for(lambda: set(dialogs(s)) - before, 10, "the question")
        s.send_input(next(iter(dialog)), "key", answer_keys)
    got = harness.wait_for(lambda: s.reports_since(mark, "microphone"), 10, "the page's answer")
    check(set(dialogs(s)) == before, "a question is still up, or came up again")
    return got[0]


def microphone_question(s, wid):
    """Answered no in English, then yes in Spanish after a new start; each answer holds until the
    program ends."""
    got = ask_microphone(s, wid, "alt+b")  # "_Block"
    check(got["got"] is False, f"blocked, yet the page got the microphone: {got}")
    got = ask_microphone(s, wid, None)
    check(got["got"] is False, f"asked again after a no: {got}")
    print("microphone question, English: blocked, and the answer held")
    s.end_client()
    s.launch(env={"LANG": "es_ES.UTF-8"})
    wid = s.window()
    mark = len(s.requests())
    harness.wait_for(lambda: [r for r in s.requests()[mark:] if r["path"] == "/next"], 30,
                     "the runner page")
    got = ask_microphone(s, wid, "alt+p")  # "_Permitir": only the Spanish dialog has it
    check(got["got"] is True, f"allowed, yet the page did not get the microphone: {got}")
    got = ask_microphone(s, wid, None)
    check(got["got"] is True, f"asked again after a yes: {got}")
    print("microphone question, Spanish: allowed, and the answer held")


def external_schemes(s, wid):
    """No frame starts another program: the desktop has a handler for each scheme tried, and it is
    never run."""
    s.run(["gio", "open", "mailto:check@example.invalid"])
    harness.wait_for(lambda: "mailto:check@example.invalid" in s.opened(), 10,
                     "the desktop's mailto: handler")
    for frame in (False, True):
        before = len(s.opened())
        mark = s.visit("schemes", frame)
        s.click_middle(wid)
        harness.wait_for(lambda: s.reports_since(mark, "schemes"), 10, "the schemes tried")
        time.sleep(NOTHING_MORE_S)
        opened = s.opened()[before:]
        check(not opened, f"{'a foreign frame' if frame else 'the game'} started {opened}")
        print(f"external schemes from {'a foreign frame' if frame else 'the game'}: none started")


def flood(s, wid):
    time.sleep(2.5)  # longer than the URL opener's flood window
    before = len(s.opened())
    mark = s.visit("flood", True)
    s.click_middle(wid)
    harness.wait_for(lambda: s.reports_since(mark, "flooded"), 20, "the end of the flood")
    time.sleep(NOTHING_MORE_S)
    opened = s.opened()[before:]
    check(len(opened) <= 1, f"one click opened {len(opened)} addresses: {opened}")
    check(all(a.startswith(FOREIGN + "/landing?i=") for a in opened), f"opened: {opened}")
    print(f"one click in a foreign frame, {permissions_server.FLOOD} top navigations: "
          f"{len(opened)} opening(s)")


def popups(s):
    """The client's viewable windows that no window manager placed (menus), by id."""
    found = set()
    for line in s.run(["xwininfo", "-root", "-children"]).splitlines():
        fields = line.split()
        if len(fields) > 1 and '"com.velkarithe.app"' in line and fields[0].startswith("0x"):
            info = s.window_info(fields[0])
            if info.get("Map State") == "IsViewable" and int(info.get("Height", 0)) > 10:
                found.add(fields[0])
    return found


def menu_items(s, menu):
    """How many items a menu shows: bands of rows holding text, which is darker than the menu's
    background, its border and its separators."""
    path = s.screenshot("menu", menu)
    image = harness.Image(path)
    bands, inside = 0, False
    for y in range(2, image.height - 2):
        text = any(sum(image.pixel(x, y)) < 3 * 180 for x in range(2, image.width - 2))
        if text and not inside:
            bands += 1
        inside = text
    return bands


# Where the menu page's parts are, and how many items a right-click there shows (0: no menu).
MENU_ROWS = [
    ("a text field", (100, 40), 4),   # Cut, Copy, Paste, Select All
    ("a link", (100, 120), 1),        # Copy Link Address
    ("an image", (60, 220), 0),
    ("empty space", (600, 500), 0),
]


def context_menu(s, wid):
    s.visit("menu", False)
    for what, (x, y), items in MENU_ROWS:
        before = popups(s)
        s.send_input(wid, "mousemove", "--window", wid, str(x), str(y), "click", "3")
        if items:
            menu = harness.wait_for(lambda: popups(s) - before, 5, f"the menu on {what}")
            shown = menu_items(s, next(iter(menu)))
            check(shown == items, f"the menu on {what} shows {shown} items, expected {items}")
            s.send_input(wid, "key", "Escape")
            harness.wait_for(lambda: not popups(s) - before, 5, f"the menu on {what} to close")
        else:
            time.sleep(NOTHING_MORE_S)
            check(not popups(s) - before, f"a menu opened on {what}")
        print(f"context menu on {what}: {items or 'no'} item(s)")


def test(client):
    service = sys.argv[2]
    with PermissionsSession(client, service) as s:
        s.launch()
        wid = s.window()
        harness.wait_for(lambda: [r for r in s.requests() if r["path"] == "/next"], 30,
                         "the runner page")
        failures = []
        # The question last: it starts the client again.
        for row in (autoplay, pointer_lock, notifications, microphone_from_foreign_frame,
                    context_menu,
                    external_schemes, flood, microphone_question):
            try:
                row(s, wid)
            except harness.Failure as failure:
                failures.append(f"{row.__name__}: {failure}")
                print(f"{row.__name__}: FAILED ({failure})")
        check(not failures, "; ".join(failures) + f"; stderr: {s.stderr()[-2000:]}")

    # Without a content rule list (neither the cache folder nor a temporary folder can hold one,
    # both lying under a plain file) the navigation guard decides every navigation itself, and the
    # game's pages still start with sound (a foreign frame cannot load at all then).
    with PermissionsSession(client, service) as s:
        blocker = os.path.join(s.dir, "not-a-folder")
        open(blocker, "w").close()
        s.launch(env={"XDG_CACHE_HOME": os.path.join(blocker, "cache"),
                      "TMPDIR": os.path.join(blocker, "tmp")})
        wid = s.window()
        harness.wait_for(lambda: [r for r in s.requests() if r["path"] == "/next"], 30,
                         "the runner page without a rule list")
        try:
            autoplay(s, wid, frames=(False,))
        except harness.Failure as failure:
            raise harness.Failure(f"without a rule list: {failure}")


if __name__ == "__main__":
    harness.main(test)
