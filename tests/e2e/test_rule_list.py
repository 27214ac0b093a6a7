#!/usr/bin/env python3
"""The compiled content rule list across launches of one profile. A launch puts in force the list
that an earlier launch compiled from the same source, without compiling it again; a stored list it
cannot load is compiled again; lists stored under the names of earlier sources are removed, and
other files of the store are left alone. In every launch the list is in force: a foreign frame that
navigates the top frame is stopped, and its address goes to the browser.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import links_cases  # noqa: E402
import links_test  # noqa: E402
from harness import check  # noqa: E402

CASE = links_cases.BY_NAME["iframe-navigates-top"]  # only the rule list stops it
PREFIX = "ContentRuleList-top-frame-navigations"
CURRENT = re.compile(PREFIX + "-[0-9a-f]{64}$")
EARLIER = {PREFIX: b"a list of an earlier version", PREFIX + "-0123": b"another source's list"}
OTHERS = {"ContentRuleList-somebody-else": b"not ours"}


def launch_and_check(s, meanwhile=lambda: None):
    """A launch that reaches the game page with the list in force; then the client is ended."""
    mark = len(s.requests())
    s.launch()
    harness.wait_for(lambda: links_test.reports_since(s, mark, "load", href=links_test.GAME + "/"),
                     30, "the runner page on the game server")
    links_test.run_case(s, s.window(), CASE)
    meanwhile()
    s.end_client()


def current_list(store):
    lists = [name for name in os.listdir(store) if CURRENT.match(name)]
    check(len(lists) == 1, f"the store holds {sorted(os.listdir(store))}")
    return os.path.join(store, lists[0])


def test(client):
    with links_test.LinksSession(client, name="rule-list") as s:
        store = os.path.join(s.env["XDG_CACHE_HOME"], "com.velkarithe.app", "content-rules")

        launch_and_check(s)
        first = os.stat(current_list(store))

        # What the first launch compiled is loaded: the file is the same one.
        launch_and_check(s)
        again = os.stat(current_list(store))
        check((again.st_ino, again.st_mtime_ns) == (first.st_ino, first.st_mtime_ns),
              "the second launch compiled the list again")

        # A list that cannot be loaded, and lists of earlier sources beside other files.
        with open(current_list(store), "wb") as f:
            f.write(b"not a compiled list")
        for name, content in {**EARLIER, **OTHERS}.items():
            with open(os.path.join(store, name), "wb") as f:
                f.write(content)
        launch_and_check(s, lambda: harness.wait_for(
            lambda: not any(os.path.exists(os.path.join(store, n)) for n in EARLIER), 10,
            f"the removal of {sorted(EARLIER)}"))
        check(os.path.getsize(current_list(store)) == first.st_size,
              "the unreadable list was not compiled again")
        check(all(os.path.exists(os.path.join(store, n)) for n in OTHERS),
              "a file that is not one of our lists was removed")


if __name__ == "__main__":
    harness.main(test)
