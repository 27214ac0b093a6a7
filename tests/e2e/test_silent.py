#!/usr/bin/env python3
"""A server that accepts the connection and never answers: the off notice comes after 8 seconds, not
before."""

import time

import harness
import startpage
from harness import check


def test(client):
    with harness.Session(client, name="silent", mode="silent") as s:
        s.launch()
        wid = s.window()
        probe = harness.wait_for(s.root_gets, 20, "the probe")[0]
        # Well inside the 8 seconds: still waiting.
        time.sleep(max(0.0, probe["t"] + 5 - time.time()))
        check(startpage.retry_button(s, wid, "waiting") is None, "off notice before 8 s")
        startpage.wait_off(s, wid, 10)
        elapsed = time.time() - probe["t"]
        check(7.5 <= elapsed <= 12, f"the off notice came {elapsed:.1f} s after the probe")


if __name__ == "__main__":
    harness.main(test)
