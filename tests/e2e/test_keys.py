#!/usr/bin/env python3
"""The keys and mouse buttons players know from browsers, in the real window: each row gives real
input (xdotool, to the active window under openbox) and the fixture's request log is the witness.
A reload is one new request for the page, past the cache with "Cache-Control: no-cache"; a zoom
changes the width of the page's viewport in CSS pixels (WebKit keeps devicePixelRatio at 1 for page
zoom, so the width is what the page can tell); back and forward show the page before or after; F11
gives the page the whole screen. The page gets every input first: a page that prevents an input's
default keeps it (it sees it, and nothing else happens), except Alt with an arrow, which the window
takes before the page; while the pointer is locked the window acts on none. The engine's actions
that are off (print, find, caret browsing, save, source, new windows, its own pages) leave the page
the key and do nothing else. The rows run in order in one window, each starting where the one before
left it."""

import json
import time

import harness
from harness import check

ROOT = f"http://127.0.0.1:{harness.GAME_PORT}/"
LOBBY = ROOT + "game/lobby"
SCREEN = (1600, 1200)
INNER = (1100, 820)  # the window's inner size at start


def new_requests(s, since):
    return s.requests()[since:]


def new_reports(s, since, kind):
    found = []
    for r in new_requests(s, since):
        if r["method"] == "POST" and r["path"] == "/report":
            body = json.loads(r["body"])
            if body.get("kind") == kind:
                found.append(body)
    return found


def root_gets(s, since):
    return [r for r in new_requests(s, since) if r["method"] == "GET" and r["path"] == "/"]


def reloaded(past_cache):
    """One new request for the page, and the page loaded from it. past_cache None: either way (a
    page loaded past the cache once is asked for with the same headers again by a plain reload)."""
    def witness(s, since, wid):
        harness.wait_for(lambda: new_reports(s, since, "load"), 30, "the page to load again")
        gets = root_gets(s, since)
        check(len(gets) == 1, f"{len(gets)} requests for the page, expected 1")
        if past_cache is not None:
            cache = gets[0]["headers"].get("Cache-Control")
            wanted = "no-cache" if past_cache else None
            check(cache == wanted, f"Cache-Control {cache!r}, expected {wanted!r}")
    return witness


def sized(width, height):
    """The page's latest resize report gives this viewport, in CSS pixels."""
    def witness(s, since, wid):
        def latest():
            resized = new_reports(s, since, "resize")
            return (resized[-1]["innerWidth"], resized[-1]["innerHeight"]) if resized else None

        def matches():
            size = latest()
            return size and abs(size[0] - width) <= 1 and abs(size[1] - height) <= 1

        try:
            harness.wait_for(matches, 30, f"a {width}x{height} viewport")
        except harness.Failure:
            raise harness.Failure(f"the page reports a viewport of {latest()}, "
                                  f"expected {width}x{height}")
    return witness


def zoomed(level):
    return sized(round(INNER[0] / level), round(INNER[1] / level))


def shows(address):
    """The page at `address` is shown: loaded afresh or brought back from the back-forward cache."""
    def witness(s, since, wid):
        harness.wait_for(lambda: [r for r in new_reports(s, since, "load") +
                                  new_reports(s, since, "shown") if r["href"] == address],
                         30, f"{address} to be shown")
    return witness


def kept_by_page(key):
    """The page saw the key and was not reloaded: Ctrl+R after it makes the only new request."""
    def witness(s, since, wid):
        harness.wait_for(lambda: [r for r in new_reports(s, since, "key") if r["key"] == key],
                         30, f"the page to see {key}")
        s.send_input(wid, "key", "ctrl+r")
        harness.wait_for(lambda: new_reports(s, since, "load"), 30, "the reload by Ctrl+R")
        gets = root_gets(s, since)
        check(len(gets) == 1, f"{len(gets)} requests for the page after {key} and Ctrl+R, "
                              "expected only Ctrl+R's")
    return witness


NOTHING_MORE_S = 1.5  # how long to keep watching for what must not come


def client_windows(s):
    return s.run(["xdotool", "search", "--onlyvisible", "--class", "com.velkarithe.app"]).split()


def page_saw(kind, **fields):
    """The page got the input: a report of this kind with these fields."""
    def witness(s, since, wid):
        harness.wait_for(lambda: [r for r in new_reports(s, since, kind)
                                  if all(r.get(k) == v for k, v in fields.items())],
                         30, f"the page to see {kind} {fields}")
    return witness


def only_page_saw(kind, **fields):
    """The page got the input and nothing else happened: no request, no new size, no dialog or bar
    (no new window of the client's)."""
    seen = page_saw(kind, **fields)

    def witness(s, since, wid):
        windows = client_windows(s)
        seen(s, since, wid)
        time.sleep(NOTHING_MORE_S)
        gets = [r["path"] for r in new_requests(s, since) if r["method"] == "GET"]
        check(not gets, f"requests after the input: {gets}")
        resized = new_reports(s, since, "resize")
        check(not resized, f"the page was resized: {resized}")
        check(client_windows(s) == windows, "a window of the client's came up")
    return witness


SIDE_EVENTS = ["pointerdown", "mousedown", "pointerup", "mouseup", "auxclick"]


def side_button(button, then=None):
    """The page was told of a side button as browsers tell it: each of SIDE_EVENTS once, with
    `button` (3 back, 4 forward), `buttons` its bit while held and 0 after, and no event of another
    button; then `then` (what the window did), or nothing else at all."""
    held = {3: 8, 4: 16}[button]
    expected = [{"type": t, "button": button, "buttons": held if t.endswith("down") else 0}
                for t in SIDE_EVENTS]
    told = only_page_saw("button", type="auxclick") if then is None else \
        page_saw("button", type="auxclick")

    def witness(s, since, wid):
        told(s, since, wid)
        if then is not None:
            then(s, since, wid)
        # The reports may reach the server in any order; the page sends them in SIDE_EVENTS's.
        seen = sorted(({k: r.get(k) for k in ("type", "button", "buttons")}
                       for r in new_reports(s, since, "button")),
                      key=lambda r: SIDE_EVENTS.index(r["type"]) if r["type"] in SIDE_EVENTS else -1)
        check(seen == expected, f"the page was told {seen}, expected {expected}")
    return witness


def both(*witnesses):
    def witness(s, since, wid):
        for each in witnesses:
            each(s, since, wid)
    return witness


def root_script(name):
    return lambda s: s.control(f"/root?script={name}")


def pointer(wid, *args):
    """Mouse input over the middle of the web view."""
    return ["mousemove", "--window", wid, "400", "400", *args]


# (name, set-up through the fixture or None, xdotool arguments (a function of the window), witness).
# The keypad arrows come before Ctrl+keypad 0, for which xdotool turns Num Lock on and leaves it so.
ROWS = [
    ("F5", None, lambda w: ["key", "F5"], reloaded(past_cache=False)),
    ("Ctrl+R", None, lambda w: ["key", "ctrl+r"], reloaded(past_cache=False)),
    ("Shift+F5", None, lambda w: ["key", "shift+F5"], reloaded(past_cache=True)),
    ("Ctrl+Shift+R", None, lambda w: ["key", "ctrl+shift+r"], reloaded(past_cache=True)),
    ("Ctrl+F5", None, lambda w: ["key", "ctrl+F5"], reloaded(past_cache=True)),
    # A key the shell leaves to the page: the page goes to the lobby, so there is a history.
    ("n (the page's own)", None, lambda w: ["key", "n"], shows(LOBBY)),
    ("Alt+Left", None, lambda w: ["key", "alt+Left"], shows(ROOT)),
    ("Alt+Right", None, lambda w: ["key", "alt+Right"], shows(LOBBY)),
    ("Alt+keypad Left", None, lambda w: ["key", "alt+KP_Left"], shows(ROOT)),
    ("Alt+keypad Right", None, lambda w: ["key", "alt+KP_Right"], shows(LOBBY)),
    # The lobby says nothing of its input: only the root page reports.
    ("mouse back button", None, lambda w: pointer(w, "click", "8"), shows(ROOT)),
    ("mouse forward button", None, lambda w: pointer(w, "click", "9"),
     side_button(4, shows(LOBBY))),
    ("Alt+Left to the page", None, lambda w: ["key", "alt+Left"], shows(ROOT)),
    ("Ctrl+plus", None, lambda w: ["key", "ctrl+plus"], zoomed(1.1)),
    ("Ctrl+0", None, lambda w: ["key", "ctrl+0"], zoomed(1.0)),
    ("Ctrl+equal (plus without Shift)", None, lambda w: ["key", "ctrl+equal"], zoomed(1.1)),
    ("Ctrl+plus to 125 %", None, lambda w: ["key", "ctrl+plus"], zoomed(1.25)),
    ("Ctrl+minus", None, lambda w: ["key", "ctrl+minus"], zoomed(1.1)),
    ("Ctrl+minus to 100 %", None, lambda w: ["key", "ctrl+minus"], zoomed(1.0)),
    ("Ctrl+minus to 90 %", None, lambda w: ["key", "ctrl+minus"], zoomed(0.9)),
    ("Ctrl+keypad plus", None, lambda w: ["key", "ctrl+KP_Add"], zoomed(1.0)),
    ("Ctrl+keypad minus", None, lambda w: ["key", "ctrl+KP_Subtract"], zoomed(0.9)),
    ("Ctrl+keypad 0", None, lambda w: ["key", "ctrl+KP_0"], zoomed(1.0)),
    ("Ctrl+wheel up", None, lambda w: pointer(w, "keydown", "ctrl", "click", "4", "keyup", "ctrl"),
     zoomed(1.1)),
    ("Ctrl+wheel down", None,
     lambda w: pointer(w, "keydown", "ctrl", "click", "5", "keyup", "ctrl"), zoomed(1.0)),
    ("F11", None, lambda w: ["key", "F11"], sized(*SCREEN)),
    ("F11 again", None, lambda w: ["key", "F11"], sized(*INNER)),
    ("Ctrl+R to a page that keeps F5", root_script("keys-prevent-f5"),
     lambda w: ["key", "ctrl+r"], reloaded(past_cache=None)),
    ("F5 kept by the page", None, lambda w: ["key", "F5"], kept_by_page("F5")),
    # The engine's actions that are off: print, find, caret browsing, save, view source, new
    # windows, the downloads and history pages. The page gets each key, and that is all.
    *[(f"{keys} (off)", None, lambda w, k=keys: ["key", k], only_page_saw("key", key=key))
      for keys, key in [("ctrl+p", "p"), ("ctrl+f", "f"), ("F3", "F3"), ("shift+F3", "F3"),
                        ("ctrl+g", "g"), ("F7", "F7"), ("ctrl+s", "s"), ("ctrl+u", "u"),
                        ("ctrl+n", "n"), ("ctrl+shift+n", "N"), ("ctrl+j", "j"),
                        ("ctrl+h", "h")]],
    # The page has the side buttons and Ctrl+wheel first, and the window acts after it.
    ("Ctrl+R to a page that locks the pointer", root_script("keys-lock"),
     lambda w: ["key", "ctrl+r"], reloaded(past_cache=None)),
    ("Ctrl+wheel up, the page first", None,
     lambda w: pointer(w, "keydown", "ctrl", "click", "4", "keyup", "ctrl"),
     both(page_saw("wheel"), zoomed(1.1))),
    ("Ctrl+wheel down, the page first", None,
     lambda w: pointer(w, "keydown", "ctrl", "click", "5", "keyup", "ctrl"),
     both(page_saw("wheel"), zoomed(1.0))),
    ("mouse forward button, the page first", None, lambda w: pointer(w, "click", "9"),
     side_button(4, shows(LOBBY))),
    ("Alt+Left back to the page", None, lambda w: ["key", "alt+Left"], shows(ROOT)),
    # Never while the pointer is locked: the page has the input, the window does nothing.
    ("a click locks the pointer", None, lambda w: pointer(w, "click", "1"),
     page_saw("lock", locked=True)),
    ("F5 while locked", None, lambda w: ["key", "F5"], only_page_saw("key", key="F5")),
    ("Ctrl+plus while locked", None, lambda w: ["key", "ctrl+plus"], only_page_saw("key", key="+")),
    ("F11 while locked", None, lambda w: ["key", "F11"], only_page_saw("key", key="F11")),
    ("mouse back button while locked", None, lambda w: ["click", "8"], side_button(3)),
    ("Ctrl+wheel while locked", None, lambda w: ["keydown", "ctrl", "click", "4", "keyup", "ctrl"],
     only_page_saw("wheel")),
    ("Escape frees the pointer", None, lambda w: ["key", "Escape"], page_saw("lock", locked=False)),
    # A page that prevents the default keeps the input, except Alt with an arrow: the engine says
    # every arrow key was the page's, so the window takes Alt+arrows before the page.
    ("Ctrl+R to a page that keeps everything", root_script("keys-prevent-all"),
     lambda w: ["key", "ctrl+r"], reloaded(past_cache=None)),
    ("F5 kept", None, lambda w: ["key", "F5"], only_page_saw("key", key="F5")),
    ("Ctrl+R kept", None, lambda w: ["key", "ctrl+r"], only_page_saw("key", key="r")),
    ("Ctrl+plus kept", None, lambda w: ["key", "ctrl+plus"], only_page_saw("key", key="+")),
    ("Ctrl+0 kept", None, lambda w: ["key", "ctrl+0"], only_page_saw("key", key="0")),
    ("F11 kept", None, lambda w: ["key", "F11"], only_page_saw("key", key="F11")),
    ("mouse forward button kept", None, lambda w: pointer(w, "click", "9"), side_button(4)),
    ("Ctrl+wheel kept", None,
     lambda w: pointer(w, "keydown", "ctrl", "click", "4", "keyup", "ctrl"), only_page_saw("wheel")),
    ("Alt+Right, still the window's", None, lambda w: ["key", "alt+Right"], shows(LOBBY)),
]


def test(client):
    with harness.Session(client, window_manager=True, name="keys") as s:
        s.control("/root?script=keys")
        s.launch()
        wid = s.window()
        first = harness.wait_for(lambda: s.reports("load"), 20, "the root page")[0]
        check((first["innerWidth"], first["innerHeight"]) == INNER,
              f"the page starts with a {first['innerWidth']}x{first['innerHeight']} viewport")
        for name, set_up, args, witness in ROWS:
            if set_up:
                set_up(s)
            since = len(s.requests())
            s.send_input(wid, *args(wid))
            try:
                witness(s, since, wid)
            except harness.Failure as failure:
                raise harness.Failure(f"{name}: {failure}")


if __name__ == "__main__":
    harness.main(test)
