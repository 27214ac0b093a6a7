#!/usr/bin/env python3
"""The URL opener as the desktop sees it, with the recording browser of links_test.py:
- a link the player clicks reaches the browser with a startup id, so the desktop can bring the
  browser to the front (X11; GDK makes it, GIO's plain launch does not);
- when the browser cannot be started (GIO reports the launch failed), the window says so in a bar
  above the page, and the page stays.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import links_cases  # noqa: E402
import links_test  # noqa: E402
from harness import check  # noqa: E402

GAME = links_cases.GAME
CASE = links_cases.BY_NAME["blank-link-http"]
TARGET = CASE["opens"][0]
# The page's background below the bar's place, and the bar's warning colour (Adwaita's orange).
PAGE = (0x20, 0x30, 0x48)


class BrokenBrowserSession(links_test.LinksSession):
    """The default browser is one that the session bus starts (D-Bus activation), and the bus knows
    no such service: the launch itself fails, as GIO reports it."""

    def _install_browser(self):
        super()._install_browser()
        name = "org.velkarithe.test.NoBrowser"
        apps = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        with open(os.path.join(apps, name + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Browser that is not there\n"
                    "Exec=/bin/true %u\nDBusActivatable=true\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write(f"[Default Applications]\nx-scheme-handler/http={name}.desktop\n"
                    f"x-scheme-handler/https={name}.desktop\n")


def open_case(s):
    mark = len(s.requests())
    s.queue(f"{links_cases.GAME}/case/{CASE['name']}")
    harness.wait_for(lambda: links_test.reports_since(s, mark, "ready", CASE["name"]), 15,
                     "the case page")


def start(s):
    s.launch()
    harness.wait_for(lambda: links_test.reports_since(s, 0, "load", href=links_cases.GAME + "/"),
                     30, "the runner page on the game server")
    return s.window()


def top_strip(s, wid, name):
    """How many pixels of the window's top 30 rows, right of the case's link, are not the page."""
    shot = harness.Image(s.screenshot(name, wid))
    return shot.count(lambda p: not harness.near(p, PAGE, 12), (450, 0, shot.width, 30))


def startup_id(client):
    with links_test.LinksSession(client, name="opener") as s:
        wid = start(s)
        open_case(s)
        links_test.click(s, wid, "")
        harness.wait_for(lambda: s.opened(), 10, "the browser to be started")
        check(s.opened() == [TARGET], f"the browser received {s.opened()}")
        seen = s.startup()
        check(len(seen) == 1 and seen[0][0] != "unset",
              f"the browser got no startup id: {seen}")
        check(top_strip(s, wid, "no-bar") == 0, "a bar over the page after a good launch")


def launch_fails(client):
    with BrokenBrowserSession(client, name="opener-broken") as s:
        wid = start(s)
        open_case(s)
        # The case page's first paint may come a moment after it reports.
        harness.wait_for(lambda: top_strip(s, wid, "before") == 0, 5, "the case page's paint",
                         interval=0.25)
        links_test.click(s, wid, "")
        harness.wait_for(lambda: top_strip(s, wid, "bar") > 2000, 10, "the bar over the page",
                         interval=0.25)
        check(not s.opened(), f"the browser ran: {s.opened()}")
        check(s.client.poll() is None, "the client ended")
        check(TARGET not in s.stderr(), "the address went to standard error")


def test(client):
    for name, row in [("startup-id", startup_id), ("launch-fails", launch_fails)]:
        try:
            row(client)
        except harness.Failure as failure:
            raise harness.Failure(f"{name}: {failure}")


if __name__ == "__main__":
    harness.main(test)
