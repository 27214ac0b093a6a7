#!/usr/bin/env python3
"""A game server that answers with an error status (503) counts as up: the window moves on."""

import harness
from harness import check


def test(client):
    with harness.Session(client, name="server-error", mode="error") as s:
        s.launch()
        harness.wait_for(lambda: s.reports("load"), 20, "the root page (a 503 page) to load")
        check(len(s.root_gets()) == 2, f"{len(s.root_gets())} GET / instead of probe + root page")
        check(s.reports("load")[0]["href"] == "http://127.0.0.1:47831/", "not on the root page")


if __name__ == "__main__":
    harness.main(test)
