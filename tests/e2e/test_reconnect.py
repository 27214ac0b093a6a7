#!/usr/bin/env python3
"""When the game server goes away mid-session, a game page that cannot be loaded gives way to the off
notice, in the start page's language and look, and the window comes back to that page by itself.

Each row starts with the game in the window, takes the server away (its process ended, or switched
to a way of failing) and sends the page to the lobby with a key the root page listens to ("n"):
- stopped, in English and in Spanish: the notice (read from the screen: "Reintentar" is much wider
  than "Retry"), then the server started again and the lobby back with no click;
- resetting every request: the tries follow the schedule (2, 4, 8 s apart), then Retry and F5
  each make exactly one try, and the notice stays;
- resetting, then the network back (a default route added): a try at once;
- answering with bytes that are no HTTP, then resetting, then serving: the notice through both ways
  of failing, the lobby back by itself, and a history as a browser leaves it (two entries, one Back
  to the root page);
- silent: the notice after the shell's 30 s answer time-out, and the lobby once the server answers;
- a deep link whose target is down: the notice rather than the start page, then the target itself
  once the server is up, with no click (the start page would wait for one).
The tries are counted in the fixture's request log; the engine may send a request again on a
connection the server reset, at once or, on a busy machine, a moment later, so requests less than a
second apart are one try (the window's tries are 2 s apart or more, the test's own 1.5 s)."""

import os
import time

import harness
import startpage
from harness import check

ROOT = f"http://127.0.0.1:{harness.GAME_PORT}/"
LOBBY = ROOT + "game/lobby"
# The button's width in pixels: "Retry" is well under this, "Reintentar" well over it.
SPANISH_MIN_WIDTH = 110
ANSWER_TIMEOUT = 30
SAME_TRY_S = 1.0


def lobby_tries(s):
    """Start times of the tries of the lobby page, requests less than 1 s after the try's first
    taken as that try's."""
    tries = []
    for r in s.requests():
        if r["method"] == "GET" and r["path"] == "/game/lobby":
            if not tries or r["t"] - tries[-1] >= SAME_TRY_S:
                tries.append(r["t"])
    return tries


def start_game(s, env=None):
    s.control("/root?script=keys")
    s.launch(env=env)
    wid = s.window()
    harness.wait_for(lambda: s.reports("load"), 30, "the game's root page")
    return wid


def to_lobby(s, wid):
    s.send_input(wid, "key", "n")


def back_in_lobby(s, timeout):
    return harness.wait_for(lambda: [r for r in s.reports("load") if r["href"] == LOBBY], timeout,
                            "the lobby to load by itself")[0]


def check_language(button, spanish, what):
    width = button[2] - button[0]
    check((width >= SPANISH_MIN_WIDTH) == spanish,
          f"{what}: the Retry button is {width} px wide, so the texts are "
          f"{'Spanish' if width >= SPANISH_MIN_WIDTH else 'English'}")


def stopped(client, name, env, spanish):
    with harness.Session(client, name=f"reconnect-{name}", window_manager=True) as s:
        wid = start_game(s, env)
        s.stop_server()
        to_lobby(s, wid)
        button = startpage.wait_off(s, wid, 20, "notice")
        check_language(button, spanish, name)
        s.start_server()
        back_in_lobby(s, 30)
        # The lobby has loaded; on a busy machine its first paint can come a moment later.
        harness.wait_for(lambda: startpage.retry_button(s, wid, "back") is None, 5,
                         "the notice to give way to the lobby", interval=0.25)
        check(s.client.poll() is None, "the client ended")


def resetting(client):
    with harness.Session(client, name="reconnect-reset", window_manager=True) as s:
        wid = start_game(s)
        s.set_mode("reset")
        to_lobby(s, wid)
        # The load that failed and the tries after 2, 4 and 8 s; the next is 16 s after the last.
        tries = harness.wait_for(lambda: (lambda t: t if len(t) >= 4 else None)(lobby_tries(s)),
                                 40, "three tries")
        gaps = [round(b - a, 1) for a, b in zip(tries, tries[1:])]
        for gap, delay in zip(gaps, (2, 4, 8)):
            check(delay - 0.2 <= gap <= delay + 5, f"tries {gaps} s apart, expected 2, 4, 8")
        last = tries[3]

        # Retry, then F5: one try each, and the notice again. Each waits until the notice is back
        # from the try before.
        time.sleep(max(0.0, last + 1.5 - time.time()))
        button = startpage.wait_off(s, wid, 5, "notice")
        startpage.click(s, wid, button)
        harness.wait_for(lambda: len(lobby_tries(s)) >= 5, 10, "Retry's try")
        time.sleep(1.5)
        startpage.wait_off(s, wid, 5, "notice-after-retry")
        s.send_input(wid, "key", "F5")
        harness.wait_for(lambda: len(lobby_tries(s)) >= 6, 10, "F5's try")
        time.sleep(1.5)
        startpage.wait_off(s, wid, 5, "notice-after-f5")
        # Nothing else until the schedule's next try, 16 s or more after the last one it made.
        time.sleep(max(0.0, last + 15.5 - time.time()))
        extra = [t for t in lobby_tries(s)[4:] if t < last + 15.5]
        check(len(extra) == 2, f"{len(extra)} tries after Retry and F5 before the schedule's next")
        harness.wait_for(lambda: len(lobby_tries(s)) >= 7, 10, "the schedule's next try")
        check(s.client.poll() is None, "the client ended")


def garbled(client):
    with harness.Session(client, name="reconnect-garbage", window_manager=True) as s:
        wid = start_game(s)
        s.set_mode("garbage")
        to_lobby(s, wid)
        startpage.wait_off(s, wid, 20, "notice")
        # A try answered with the same bytes leaves the notice; then one that is reset does too.
        for mode, count in (("garbage", 2), ("reset", 3)):
            s.set_mode(mode)
            harness.wait_for(lambda: len(lobby_tries(s)) >= count, 20, f"a try while {mode}")
            time.sleep(1.5)
            startpage.wait_off(s, wid, 5, f"notice-after-{mode}")
        s.set_mode("up")
        lobby = back_in_lobby(s, 30)
        harness.wait_for(lambda: startpage.retry_button(s, wid, "back") is None, 5,
                         "the notice to give way to the lobby", interval=0.25)
        # As in a browser, the tries left no history: the root page and the lobby, and one Back
        # goes to the root page.
        check(lobby["historyLength"] == 2, f"history.length {lobby['historyLength']} after the tries")
        before = len(s.reports())
        s.send_input(wid, "key", "alt+Left")
        back = harness.wait_for(lambda: s.reports()[before:], 10, "the page one Back goes to")[0]
        check(back["href"] == ROOT and back["kind"] in ("load", "shown"),
              f"one Back went to {back['href']} ({back['kind']})")


def network_back(client):
    """The test's network namespace has no default route, which the desktop's network monitor takes
    for offline; adding one is the network coming back."""
    if os.environ.get("VELK_PRIVATE_NET") is None:
        print("network-back: skipped (needs the private network namespace, which needs root)")
        return
    with harness.Session(client, name="reconnect-network", window_manager=True) as s:
        wid = start_game(s)
        s.set_mode("reset")
        to_lobby(s, wid)
        tries = harness.wait_for(lambda: (lambda t: t if len(t) >= 3 else None)(lobby_tries(s)),
                                 30, "two tries")
        # The schedule's next try is 8 s after the last; the network's comes at once.
        time.sleep(max(0.0, tries[2] + 1.5 - time.time()))
        s.set_mode("up")
        s.run(["ip", "route", "add", "default", "dev", "lo"], check_status=True)
        back_in_lobby(s, 30)
        check(lobby_tries(s)[3] < tries[2] + 7.5,
              f"the lobby came back {lobby_tries(s)[3] - tries[2]:.1f} s after the last try")


def silent(client):
    with harness.Session(client, name="reconnect-silent", window_manager=True) as s:
        wid = start_game(s)
        s.set_mode("silent")
        to_lobby(s, wid)
        asked = harness.wait_for(lambda: lobby_tries(s), 10, "the lobby's request")[0]
        time.sleep(max(0.0, asked + ANSWER_TIMEOUT - 5 - time.time()))
        check(startpage.retry_button(s, wid, "before-timeout") is None, "the notice before 30 s")
        startpage.wait_off(s, wid, 30, "notice")
        shown = time.time() - asked
        check(ANSWER_TIMEOUT - 0.5 <= shown, f"the notice {shown:.1f} s after the request")
        s.set_mode("up")
        back_in_lobby(s, 30)


def deep_link(client):
    with harness.Session(client, name="reconnect-deep-link", mode="refuse") as s:
        s.launch(args=["velkarithe://auth?code=7"])
        wid = s.window()
        startpage.wait_off(s, wid, 30, "notice")
        s.set_mode("up")
        report = harness.wait_for(lambda: s.reports("load"), 40, "the deep link's target")[0]
        check(report["href"] == ROOT + "?code=7", f"came back to {report['href']}")


def test(client):
    for name, row in [
        ("stopped-en", lambda: stopped(client, "en", {}, False)),
        ("stopped-es", lambda: stopped(client, "es", {"LANGUAGE": "es"}, True)),
        ("reset", lambda: resetting(client)),
        ("garbage", lambda: garbled(client)),
        ("network-back", lambda: network_back(client)),
        ("silent", lambda: silent(client)),
        ("deep-link", lambda: deep_link(client)),
    ]:
        try:
            row()
        except harness.Failure as failure:
            raise harness.Failure(f"{name}: {failure}")


if __name__ == "__main__":
    harness.main(test)
