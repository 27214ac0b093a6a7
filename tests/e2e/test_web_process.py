#!/usr/bin/env python3
"""When the web process dies, the window loads its page again instead of staying blank. When it dies
a third time within 30 s, the window stops reloading and shows a bar above the page instead, in the
start page's language, whose Retry button loads the page again; after that the count starts over.
Each row kills the web process until the bar shows, reads the bar and its button from the screen
("Reintentar" is much wider than "Retry") and clicks the button."""

import os
import signal
import time

import harness
import startpage
from harness import check, Image

ROOT = f"http://127.0.0.1:{harness.GAME_PORT}/"

# (name, environment, Spanish texts)
ROWS = [
    ("en", {}, False),
    ("es", {"LANGUAGE": "es"}, True),
]

# The button's width in pixels: "Retry" is well under this, "Reintentar" well over it.
SPANISH_MIN_WIDTH = 97
# More kills than this without the bar is a failure: three within 30 s should have stopped it.
MAX_KILLS = 6


def light(p):
    return min(p) >= 0x80


def find_bar(s, wid, name):
    """(height of the bar, box of its button) from a screenshot, or None when the page (dark) fills
    the window. The bar is light, and its button sits at its right end."""
    shot = Image(s.screenshot(name, wid))
    height = 0
    while height < shot.height and light(shot.pixel(2, height)):
        height += 1
    if height < 20:
        return None
    background = shot.pixel(2, height // 2)
    # Inside the bar's edges (its bottom row is a border line).
    button = shot.bounds(lambda p: not harness.near(p, background, 3),
                         (shot.width * 3 // 4, 2, shot.width, height - 2))
    check(button and button[2] - button[0] >= 40, f"the bar has no button: {button}")
    return height, button


def kill_web_process(s):
    web = harness.wait_for(s.web_processes, 30, "a web process below the client")
    for pid in web:
        os.kill(pid, signal.SIGKILL)


def run_row(client, name, env, spanish):
    with harness.Session(client, name=f"web-process-{name}") as s:
        s.launch(env=env)
        wid = s.window()
        harness.wait_for(lambda: s.reports("load"), 20, "the root page")

        # Killed again and again: reloaded, until the third death within 30 s.
        kills, outcome = [], None
        while outcome != "bar":
            check(len(kills) < MAX_KILLS, f"{len(kills)} kills and no bar")
            loads, gets = len(s.reports("load")), len(s.root_gets())
            kill_web_process(s)
            kills.append(time.monotonic())

            def settled():
                if len(s.reports("load")) > loads:
                    return "reloaded"
                return "bar" if find_bar(s, wid, "bar") else None
            outcome = harness.wait_for(settled, 60, "a reload or the bar", interval=0.25)
            if outcome == "reloaded":
                check(s.reports("load")[-1]["href"] == ROOT,
                      f"reloaded {s.reports('load')[-1]['href']}")
        check(len(kills) >= 3, f"the bar after {len(kills)} kills")
        if kills[2] - kills[0] < 25:
            check(len(kills) == 3, f"three kills within {kills[2] - kills[0]:.0f} s were reloaded")
        check(s.client.poll() is None, "the client ended with its web process")

        height, button = find_bar(s, wid, "bar")
        width = button[2] - button[0]
        check((width >= SPANISH_MIN_WIDTH) == spanish,
              f"the bar's button is {width} px wide, so its texts are "
              f"{'Spanish' if width >= SPANISH_MIN_WIDTH else 'English'}")

        # Retry makes the only request since the last kill: the window had stopped reloading.
        startpage.click(s, wid, button)
        harness.wait_for(lambda: len(s.reports("load")) > loads, 30, "the page after Retry")
        check(len(s.root_gets()) == gets + 1,
              f"{len(s.root_gets()) - gets} requests for the page since the last kill, expected "
              "only Retry's")
        harness.wait_for(lambda: not find_bar(s, wid, "after-retry"), 20, "the bar to go")

        # The count starts over: the next death is reloaded.
        loads = len(s.reports("load"))
        kill_web_process(s)
        harness.wait_for(lambda: len(s.reports("load")) > loads, 30,
                         "the page to load again after Retry and a kill")


def test(client):
    for name, env, spanish in ROWS:
        try:
            run_row(client, name, env, spanish)
        except harness.Failure as failure:
            raise harness.Failure(f"{name}: {failure}")


if __name__ == "__main__":
    harness.main(test)
