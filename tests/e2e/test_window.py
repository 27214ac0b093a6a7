#!/usr/bin/env python3
"""The main window under a window manager: title, initial inner size, minimum size, no maximum, and
closing it as a user would ends the process with status 0."""

import harness
from harness import check


def test(client):
    with harness.Session(client, window_manager=True, name="window", screen="2400x1800") as s:
        s.launch()
        wid = s.window()
        title = s.run(["xdotool", "getwindowname", wid]).strip()
        check(title == "Velkarithe", f"title is {title!r}")
        harness.wait_for(lambda: s.inner_size(wid) == (1100, 820), 10,
                         f"an inner size of 1100x820 (it is {s.inner_size(wid)})")

        # Smaller than the minimum: clamped to 380x600.
        s.run(["xdotool", "windowsize", "--sync", wid, "200", "200"])
        harness.wait_for(lambda: s.inner_size(wid) == (380, 600), 10,
                         f"the minimum inner size (it is {s.inner_size(wid)})")
        # No maximum: a size larger than the first one is taken as asked.
        s.run(["xdotool", "windowsize", "--sync", wid, "2000", "1500"])
        harness.wait_for(lambda: s.inner_size(wid) == (2000, 1500), 10,
                         f"a large inner size (it is {s.inner_size(wid)})")

        # The page got there too, so closing happens with the game server shown.
        harness.wait_for(lambda: s.reports("load"), 20, "the game server's root page")
        s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
        status = s.wait_exit(15)
        check(status == 0, f"exit status {status} after closing the window; stderr: {s.stderr()}")


if __name__ == "__main__":
    harness.main(test)
