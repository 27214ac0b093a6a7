#!/usr/bin/env python3
"""What a web game needs of the engine works in the client's window: the fixture's feature pages
(tests/fixture/feature_pages.py) run one after the other in one client, each reporting its answer,
and some answers are checked at the server too."""

import harness
from harness import check


def cached_script_fetches(s):
    return len([r for r in s.requests()
                if r["method"] == "GET" and r["path"] == "/feature/cached.js"])


def click_when_ready(s):
    """The player's click that lets the clip play with sound, once the page is ready for it."""
    harness.wait_for(lambda: s.reports("media-ready"), 90, "the clip to be ready to play")
    wid = s.window()
    width, height = s.inner_size(wid)
    s.run(["xdotool", "mousemove", "--window", wid, str(width // 2), str(height // 2), "click",
           "1"], check_status=True)


# feature: what the page shows, what the test does meanwhile, what the server must have seen.
FEATURES = [
    ("webgl", "a WebGL context draws a triangle and reads its colour back", None, None),
    ("web-audio", "an AudioContext is made and an OfflineAudioContext renders an oscillator", None,
     None),
    ("media", "an <audio> element loads a generated WAV clip and plays it on a click",
     click_when_ready, None),
    ("storage", "localStorage and IndexedDB give back after a reload what was written", None, None),
    ("http-cache", "a cacheable script is fetched once for two pages", None,
     lambda s: cached_script_fetches(s) == 1 or f"fetched {cached_script_fetches(s)} times"),
    ("history", "history.back() and history.forward() move between two game pages", None, None),
]


def test(client):
    with harness.Session(client, name="game-features") as s:
        s.control("/root?script=features")
        s.launch()
        failures = []
        for feature, what, action, server_check in FEATURES:
            try:
                if action is not None:
                    action(s)
                answer = harness.wait_for(
                    lambda feature=feature: next((r for r in s.reports("feature")
                                                  if r.get("name") == feature), None),
                    90, f"the {feature} page's answer")
            except harness.Failure as failure:
                failures.append(f"{feature}: {failure}")
                break  # the pages run in a chain: the later ones never came
            seen = True if server_check is None else server_check(s)
            if not answer.get("ok"):
                failures.append(f"{feature} ({what}): {answer.get('detail')}")
            elif seen is not True:
                failures.append(f"{feature} ({what}): {seen}")
            print(f"{feature}: {'ok' if answer.get('ok') else 'FAILED'} ({answer.get('detail')})")
        if not failures:
            harness.wait_for(lambda: s.reports("features-done"), 30, "the end of the feature pages")
        check(not failures, "; ".join(failures) + f"; stderr: {s.stderr()[-2000:]}")


if __name__ == "__main__":
    harness.main(test)
