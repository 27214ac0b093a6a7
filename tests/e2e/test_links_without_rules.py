#!/usr/bin/env python3
"""Link routing when no content rule list can be compiled: neither the cache folder nor a temporary
folder can hold one (both lie under a plain file). The game page's own navigations are still judged
(the navigation script), while no navigation of a foreign frame reaches the browser: such frames
cannot load at all then.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import links_cases  # noqa: E402
import links_test  # noqa: E402

FOREIGN = links_cases.FOREIGN
CASES = [
    links_cases.BY_NAME["script-nav-foreign"],
    links_cases.BY_NAME["plain-link-foreign"],
    links_cases.BY_NAME["inflight-window-open"],
    links_cases.BY_NAME["game-origin-nav"],
    links_cases.BY_NAME["subframe-has-no-bridge"],
    links_cases.BY_NAME["iframes-of-every-scheme"],
    # A foreign frame gets no request out, and its navigations never reach the browser.
    dict(links_cases.BY_NAME["iframe-navigates-top"], opens=[], foreign=None),
    dict(links_cases.BY_NAME["foreign-iframe-navigates-itself"], foreign=None),
    dict(links_cases.BY_NAME["iframe-window-open-unasked"], foreign=None),
]


def test(client):
    with links_test.LinksSession(client, name="links-without-rules") as s:
        blocker = os.path.join(s.dir, "not-a-folder")
        open(blocker, "w").close()
        s.launch(env={"XDG_CACHE_HOME": os.path.join(blocker, "cache"),
                      "TMPDIR": os.path.join(blocker, "tmp")})
        harness.wait_for(lambda: links_test.reports_since(s, 0, "load", href=links_test.GAME + "/"),
                         30, "the runner page on the game server")
        wid = s.window()
        for case in CASES:
            links_test.run_case(s, wid, case)
            print(f"ok   {case['name']}", flush=True)
        links_test.check(s.client.poll() is None, "the client ended during the cases")


if __name__ == "__main__":
    harness.main(test)
