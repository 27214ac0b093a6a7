#!/usr/bin/env python3
"""When the web process dies, the window loads its page again instead of staying blank."""

import os
import signal

import harness
from harness import check


def test(client):
    with harness.Session(client, name="web-process") as s:
        s.launch()
        harness.wait_for(lambda: s.reports("load"), 20, "the root page")
        web = [pid for pid, name in s.descendants() if name.startswith("WebKitWebProces")]
        check(web, "no web process found below the client")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        harness.wait_for(lambda: len(s.reports("load")) >= 2, 30, "the page to load again")
        check(s.reports("load")[1]["href"] == "http://127.0.0.1:47831/",
              f"reloaded {s.reports('load')[1]['href']}")
        check(s.client.poll() is None, "the client ended with its web process")


if __name__ == "__main__":
    harness.main(test)
