#!/usr/bin/env python3
"""The start page probes the game server and hands the window over to its root page; every request
and navigator.userAgent carry the client's user agent; going back from the root page does not return
to the start page."""

import time

import harness
from harness import check


def test(client):
    with harness.Session(client, name="handover") as s:
        s.control("/root?script=back")
        s.launch()
        harness.wait_for(lambda: s.reports("load"), 20, "the root page's report")
        gets = s.root_gets()
        check(len(gets) == 2, f"expected the probe and the root page, got {len(gets)} GET /")
        probe, root = gets
        for request, what in ((probe, "probe"), (root, "root page")):
            agent = request["headers"].get("User-Agent")
            check(agent == harness.USER_AGENT, f"the {what} was sent with User-Agent {agent!r}")
            check(request["query"] == "", f"the {what} has a query: {request['query']!r}")
        # The probe is a no-cors fetch, the hand-over a top-level navigation.
        check(probe["headers"].get("Sec-Fetch-Dest", "empty") == "empty",
              f"probe headers {probe['headers']}")
        check(root["headers"].get("Sec-Fetch-Dest", "document") == "document",
              f"root headers {root['headers']}")

        report = s.reports("load")[0]
        check(report["userAgent"] == harness.USER_AGENT,
              f"navigator.userAgent is {report['userAgent']!r}")
        check(len(report["userAgent"]) == 142, "the user agent is not 142 characters")
        check(report["href"] == "http://127.0.0.1:47831/", f"the window shows {report['href']}")
        check(report["historyLength"] == 1,
              f"history.length is {report['historyLength']}: the start page kept its entry")

        # The root page goes back once, then says it is still there.
        harness.wait_for(lambda: s.reports("stayed"), 10, "the root page after history.back()")
        time.sleep(1)
        check(len(s.root_gets()) == 2, "going back reached the start page, which probed again")
        check(len(s.reports("load")) == 1, "going back loaded another page")


if __name__ == "__main__":
    harness.main(test)
