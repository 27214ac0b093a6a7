#!/usr/bin/env python3
"""The web view's profile lives in folders named after the identifier under the XDG data and cache
folders, and what the game server stores there (a cookie) is still there at the next launch."""

import os

import harness
from harness import check


def test(client):
    with harness.Session(client, window_manager=True, name="data-folder") as s:
        data = os.path.join(s.env["XDG_DATA_HOME"], "com.velkarithe.app")
        cache = os.path.join(s.env["XDG_CACHE_HOME"], "com.velkarithe.app")

        s.launch()
        harness.wait_for(lambda: s.reports("load"), 30, "the root page at the first launch")
        first = s.root_gets()
        check(all("velk_seen" not in r["headers"].get("Cookie", "") for r in first),
              "the first launch already had the cookie")
        s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
        check(s.wait_exit(20) == 0, "the first launch did not end with status 0")
        check(os.path.isfile(os.path.join(data, "cookies.sqlite")),
              f"no cookie store in {data}: {os.listdir(data) if os.path.isdir(data) else 'none'}")
        check(os.path.isdir(cache), f"no cache folder {cache}")

        s.launch()
        harness.wait_for(lambda: len(s.reports("load")) >= 2, 30, "the root page again")
        again = s.root_gets()[len(first):]
        check(len(again) == 2, f"the second launch made {len(again)} GET / instead of 2")
        # The probe is a cross-origin fetch, which sends no cookies; the root page's request is a
        # navigation and carries what the server stored at the first launch.
        cookie = again[1]["headers"].get("Cookie", "")
        check("velk_seen=1" in cookie, f"the root page's request carried Cookie {cookie!r}")


if __name__ == "__main__":
    harness.main(test)
