#!/usr/bin/env python3
"""A refused connection shows the off notice at once, without waiting for the 8-second timer;
Retry probes again and, with the server up, the window moves on.

"At once" is judged against the earliest moment the page's timer could fire: 8 seconds after the web
process that runs the page started. Painting is slow on a loaded machine (the engine renders in
software here), so the bound is the timer's, not a guess at how fast a frame comes; and the engine is asked to paint
without its GL compositor, which costs a third of the CPU time in a virtual display and has no
bearing on what the page does."""

import time

import harness
import startpage
from harness import check


def test(client):
    with harness.Session(client, name="refused", mode="refuse") as s:
        s.launch(env={"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        wid = s.window()
        web = harness.wait_for(s.web_processes, 20, "the web process")
        earliest_timer = min(s.started_at(pid) for pid in web) + 8
        button = startpage.wait_off(s, wid, 30)
        shown = time.time()
        check(shown < earliest_timer,
              f"the off notice came {shown - earliest_timer:.1f} s after the page's timer could "
              "have fired")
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
