#!/usr/bin/env python3
"""The client in a Wayland session, as most Linux players run it: a headless sway (wayland.py) with
its own runtime folder and session bus, the fixture game server, and the real window.

Usage: wayland_test.py CLIENT CASE. Each case runs in its own compositor, bus, home and fixture, in
a network namespace of its own as root (harness.private_network).
"""

import json
import os
import sys
import time

import harness
import wayland
from harness import Image, check, near, wait_for

ROOT = f"http://127.0.0.1:{harness.GAME_PORT}/"
INNER = (1100, 820)  # the window's inner size at start
GAME_PAGE = (0x20, 0x30, 0x48)  # the fixture's pages' background
ENTRY = wayland.APP_ID + ".desktop"
CANCEL = (47, 22)  # the save dialog's Cancel button, from its top left corner


def reports_since(s, mark, kind):
    """The page's reports of this kind among the requests from the `mark`th on."""
    found = []
    for r in s.requests()[mark:]:
        if r["method"] == "POST" and r["path"] == "/report":
            body = json.loads(r["body"])
            if body.get("kind") == kind:
                found.append(body)
    return found


def root_gets_since(s, mark):
    return [r for r in s.requests()[mark:] if r["method"] == "GET" and r["path"] == "/"]


def gets_with(s, query):
    return [r for r in s.root_gets() if r["query"] == query]


def wait_for_none(predicate, timeout):
    """Whether predicate() came true within timeout seconds."""
    try:
        return wait_for(predicate, timeout, "")
    except harness.Failure:
        return False


def away(s):
    """Another workspace in front, so that the window has neither the focus nor the screen."""
    s.swaymsg("workspace", "2")
    wait_for(lambda: not s.window()["focused"], 10, "the window to lose the focus")


def painted(s, name, background, view):
    """A screenshot of the window once most of it shows `background` (the page has painted)."""
    def shot():
        image = Image(s.screenshot(name, view))
        matching = image.count(lambda p: near(p, background, 3), (0, 0, image.width, image.height))
        return image if matching > image.width * image.height // 2 else None
    return wait_for(shot, 30, f"{name}: the page to paint", interval=0.5)


# ---- cases ----

def handover(client):
    """The start page (server off, then Retry with the server up), the hand-over to the game page,
    both seen in screenshots; the app id is the desktop entry's name; closing ends with status 0."""
    with wayland.Session(client, name="wayland-handover", mode="refuse") as s:
        s.launch()
        view = s.window()
        check(view["shell"] == "xdg_shell", f"the window is not a Wayland one: {view['shell']}")
        check(view["app_id"] == wayland.APP_ID, f"app id {view['app_id']!r}")
        entries = os.path.join(s.env["XDG_DATA_HOME"], "applications")
        wait_for(lambda: os.path.exists(os.path.join(entries, ENTRY)), 10, "the desktop entry")
        check(view["app_id"] + ".desktop" == ENTRY, f"the entry is not {view['app_id']}.desktop")
        wait_for(lambda: s.content_rect(s.window())[2:] == INNER, 10, f"an inner size of {INNER}")
        view = s.window()

        # The start page with the server off: the page's outer colour at its bottom edge, the
        # gradient's centre (50% across, 30% down) and the Retry button, as under X11.
        def off():
            image = Image(s.screenshot("start-off", view))
            button = image.bounds(harness.button_pixel,
                                  (0, image.height // 2, image.width, image.height))
            return (image, button) if button and button[2] - button[0] >= 40 else None
        image, button = wait_for(off, 30, "the off notice", interval=0.5)
        check((image.width, image.height) == INNER, f"screenshot {image.width}x{image.height}")
        check(near(image.pixel(2, INNER[1] - 3), harness.BACKGROUND, 3),
              f"the page's bottom edge is {image.pixel(2, INNER[1] - 3)}")
        centre = image.pixel(INNER[0] // 2, INNER[1] * 3 // 10)
        check(near(centre, (0x1D, 0x23, 0x40), 8), f"the gradient's centre is {centre}")
        check(not s.requests(), "a request reached a server that was not listening")

        # Retry, clicked with the session's mouse, with the server up: the game page.
        s.set_mode("up")
        s.click(view, (button[0] + button[2]) // 2, (button[1] + button[3]) // 2)
        load = wait_for(lambda: s.reports("load"), 30, "the game page after Retry")[0]
        check(load["href"] == ROOT, f"the window shows {load['href']}")
        check((load["innerWidth"], load["innerHeight"]) == INNER,
              f"the page's viewport is {load['innerWidth']}x{load['innerHeight']}")
        check(len(s.root_gets()) == 2, f"{len(s.root_gets())} GET /: expected the probe and page")
        image = painted(s, "handover", GAME_PAGE, view)
        # The heading's white text near the top left, nothing of the start page's gradient.
        text = image.count(lambda p: min(p) >= 0xE0, (0, 0, 400, 160))
        check(text > 200, f"{text} light pixels where the page's heading is")
        check(image.count(lambda p: near(p, (0x1D, 0x23, 0x40), 4)) == 0,
              "the start page's gradient is still shown")

        # Closing as a user does (the compositor asks the window to close): status 0.
        s.swaymsg(f'[app_id="{wayland.APP_ID}"]', "kill")
        status = s.wait_exit(15)
        check(status == 0, f"exit status {status} after closing; stderr: {s.stderr()[-2000:]}")
        check(not s.windows(), "a window is left")


def deeplink(client):
    """Started by a launcher with an activation token, the client passes the spent token on to none
    of the processes it starts. Later launches with a deep link, with and without a token: each
    exits 0 and hands the link over, the one window shows it, and with the token the window takes
    the focus."""
    with wayland.Session(client, name="wayland-deeplink") as s:
        s.launch(env={"XDG_ACTIVATION_TOKEN": s.activation_token()})
        first = s.window()
        wait_for(lambda: s.reports("load"), 30, "the game page")
        started = s.descendants()
        check(any(name.startswith("WebKitWebProces") for _, name in started),
              f"no web process among {started}")
        for pid, name in started:
            with open(f"/proc/{pid}/environ", "rb") as f:
                inherited = [v for v in f.read().split(b"\0")
                             if v.startswith((b"XDG_ACTIVATION_TOKEN=", b"DESKTOP_STARTUP_ID="))]
            check(not inherited, f"{name} was started with {inherited}")
        # (name, token given, query)
        rows = [("without a token", False, "code=plain&state=1"),
                ("with a token", True, "code=token&state=2")]
        for name, with_token, query in rows:
            away(s)
            env = {"XDG_ACTIVATION_TOKEN": s.activation_token()} if with_token else {}
            mark = len(s.requests())
            status, err = s.later(f"velkarithe://auth?{query}", env=env)
            check(status == 0, f"{name}: the later launch exited {status}: {err[-2000:]}")
            shown = wait_for(lambda: reports_since(s, mark, "load"), 30, f"{name}: the link")
            check(shown[-1]["href"] == f"{ROOT}?{query}", f"{name}: the window shows "
                                                          f"{shown[-1]['href']}")
            check(len(gets_with(s, query)) == 1, f"{name}: {len(gets_with(s, query))} GETs")
            windows = s.windows()
            check([w["id"] for w in windows] == [first["id"]], f"{name}: windows {windows}")
            if with_token:
                wait_for(lambda: s.window()["focused"], 10, f"{name}: the window to take the focus")
            print(f"ok: {name} (focused: {s.window()['focused']})", flush=True)
        check(s.client.poll() is None, "the running instance ended")


def keys(client):
    """F5 reloads, Ctrl+plus and Ctrl+0 zoom, F11 toggles full screen, typed through the
    compositor's virtual keyboard into the focused window."""
    with wayland.Session(client, name="wayland-keys") as s:
        s.control("/root?script=keys")
        s.launch()
        view = s.window()
        wait_for(lambda: s.reports("load"), 30, "the game page")
        wait_for(lambda: s.window()["focused"], 10, "the window to have the focus")

        def viewport(size):
            def witness(mark):
                def latest():
                    resized = reports_since(s, mark, "resize")
                    return (resized[-1]["innerWidth"], resized[-1]["innerHeight"]) if resized \
                        else None

                def matches():
                    got = latest()
                    return got and abs(got[0] - size[0]) <= 1 and abs(got[1] - size[1]) <= 1
                try:
                    wait_for(matches, 30, f"a {size[0]}x{size[1]} viewport")
                except harness.Failure:
                    raise harness.Failure(f"the page reports {latest()}, expected {size}")
            return witness

        def reloaded(mark):
            wait_for(lambda: reports_since(s, mark, "load"), 30, "the page to load again")
            gets = root_gets_since(s, mark)
            check(len(gets) == 1, f"{len(gets)} requests for the page, expected 1")

        def full_screen(mode):
            def witness(mark):
                wait_for(lambda: s.view(view["id"])["fullscreen_mode"] == mode, 10,
                         f"the compositor's full-screen mode {mode}")
                viewport(wayland.OUTPUT if mode else INNER)(mark)
            return witness

        # (name, wtype arguments, witness)
        rows = [
            ("F5", ["-k", "F5"], reloaded),
            ("Ctrl+plus", ["-M", "ctrl", "-k", "plus", "-m", "ctrl"],
             viewport((round(INNER[0] / 1.1), round(INNER[1] / 1.1)))),
            ("Ctrl+0", ["-M", "ctrl", "-k", "0", "-m", "ctrl"], viewport(INNER)),
            ("F11", ["-k", "F11"], full_screen(1)),
            ("F11 again", ["-k", "F11"], full_screen(0)),
        ]
        for name, args, witness in rows:
            mark = len(s.requests())
            s.keys(*args)
            try:
                witness(mark)
            except harness.Failure as failure:
                raise harness.Failure(f"{name}: {failure}")
            print(f"ok: {name}", flush=True)


def downloads(client):
    """A player's click on a download in the game page opens the save dialog (a window of its own
    in the compositor); cancelling it writes nothing."""
    import test_downloads

    class Session(test_downloads.DownloadsSession, wayland.Session):
        pass

    with Session(client, name="wayland-downloads") as s:
        s.launch()
        view = s.window()
        wait_for(lambda: s.reported(0, '"load"', test_downloads.downloads_server.GAME_PORT), 30,
                 "the game page")
        baseline = s.files()
        mark = test_downloads.show(s, view, "/case/click?name=click.bin")
        time.sleep(0.3)  # the page has laid out its one big link
        s.click(view, 400, 300)
        dialog = wait_for(lambda: s.windows("Save File"), 20, "the save dialog")[0]
        check(dialog["app_id"] == wayland.APP_ID, f"the dialog's app id is {dialog['app_id']!r}")
        check(dialog["pid"] == s.client.pid, "the dialog is not the client's")
        wait_for(lambda: s.view(dialog["id"])["focused"], 10, "the dialog to have the focus")
        check(s.fetched(mark, "click.bin"), "the download's request was not made")
        # Cancel, the header bar's first button, clicked, and again while the dialog stays (it may
        # still have been laying itself out). Escape typed with wtype cancels nothing here, though
        # typed text reaches the dialog's name field: each wtype run brings a keymap of its own.
        def cancelled():
            shown = s.windows("Save File")
            if shown:
                s.click(shown[0], *CANCEL)
            return wait_for_none(lambda: not s.windows("Save File"), 3)
        wait_for(cancelled, 30, "the dialog to close", interval=0)
        time.sleep(test_downloads.NOTHING_MORE_S)
        stray = sorted(p for p, info in s.files().items() if baseline.get(p) != info)
        check(not stray, f"files written after cancelling: {stray}")
        check(not s.marked(), f"the download's bytes in {s.marked()}")
        check(s.client.poll() is None, "the client exited")


def same_namespace(a, b, kind):
    return os.readlink(f"/proc/{a}/ns/{kind}") == os.readlink(f"/proc/{b}/ns/{kind}")


def sandbox(client):
    """The game's web process runs in the engine's sandbox, as the ordinary user players are:
    namespaces of its own, and the player's home folder out of its sight; the game page and what it
    stores still work across two launches."""
    with wayland.Session(client, name="wayland-sandbox") as s:
        marker = os.path.join(s.env["HOME"], "private-marker")
        with open(marker, "w") as f:
            f.write("the player's own\n")
        s.control("/root?script=runs")
        for launch, stored in enumerate((0, 1)):
            mark = len(s.requests())
            s.launch()
            s.window()
            found = wait_for(lambda: reports_since(s, mark, "runs"), 30, "the game page's count")[0]
            check(found.get("local") == stored and found.get("indexed") == stored,
                  f"launch {launch + 1}: the page found {found}, expected {stored} in both stores")
            check("sandbox" not in s.stderr(), f"standard error: {s.stderr().strip()}")
            pages = wait_for(s.web_processes, 10, "the web process")
            for pid in pages:
                for kind in ("mnt", "user", "pid", "net"):
                    check(not same_namespace(pid, s.client.pid, kind),
                          f"web process {pid} shares the client's {kind} namespace")
                seen = f"/proc/{pid}/root{marker}"
                check(not os.path.exists(seen), f"web process {pid} sees {marker}")
            check(os.path.exists(f"/proc/{s.client.pid}/root{marker}"), "the check sees nothing")
            s.swaymsg(f'[app_id="{wayland.APP_ID}"]', "kill")
            check(s.wait_exit(20) == 0, "closing did not end the client with status 0")


def opener(client):
    """A link the player clicks reaches the recording browser (links_test.py) with an activation
    token from the compositor, which lets the desktop bring the browser to the front."""
    import links_test
    import test_opener

    class Session(links_test.LinksSession, wayland.Session):
        def _install_browser(self):
            super()._install_browser()
            # The browser runs as the session's user and writes what it records.
            for path in (self.opened_path, self.environment_path, self.startup_path):
                self._give(path)

    with Session(client, name="wayland-opener") as s:
        s.launch()
        wait_for(lambda: links_test.reports_since(s, 0, "load", href=test_opener.GAME + "/"), 30,
                 "the runner page on the game server")
        view = s.window()
        test_opener.open_case(s)
        s.click(view, 120, 100)
        wait_for(lambda: s.opened(), 10, "the browser to be started")
        check(s.opened() == [test_opener.TARGET], f"the browser received {s.opened()}")
        seen = s.startup()
        check(len(seen) == 1 and "unset" not in seen[0], f"the browser got no token: {seen}")


CASES = {f.__name__: f for f in (handover, deeplink, keys, downloads, sandbox, opener)}

if __name__ == "__main__":
    harness.main(CASES[sys.argv[2]])
