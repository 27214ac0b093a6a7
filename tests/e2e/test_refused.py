#!/usr/bin/env python3
"""A refused connection shows the off notice at once, without waiting for the 8-second timer;
Retry probes again and, with the server up, the window moves on."""

import time

import harness
import startpage
from harness import check


def test(client):
    with harness.Session(client, name="refused", mode="refuse") as s:
        s.launch()
        wid = s.window()
        started = time.monotonic()
        button = startpage.wait_off(s, wid, 20)
        elapsed = time.monotonic() - started
        check(elapsed < 5, f"the off notice took {elapsed:.1f} s")
        check(not s.requests(), "a request reached a server that was not listening")

        # Retry while still refused: Waiting, then Off again.
        startpage.click(s, wid, button)
        button = startpage.wait_off(s, wid, 10, "off-again")

        s.set_mode("up")
        startpage.click(s, wid, button)
        harness.wait_for(lambda: s.reports("load"), 20, "the root page after Retry")
        check(len(s.root_gets()) == 2, f"{len(s.root_gets())} GET / after one successful retry")


if __name__ == "__main__":
    harness.main(test)
