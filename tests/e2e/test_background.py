#!/usr/bin/env python3
"""Before any page has painted, the window and its web view show #0F1218, not white.

The web process is stopped as soon as it exists, so that nothing of the page can paint; the window is
then all background colour. After it is let go, the start page paints: dark edges, the lighter
centre of its gradient, the logo."""

import os
import signal
import time

import harness
from harness import Image, check, near


def test(client):
    with harness.Session(client, name="background", mode="silent") as s:
        s.launch()
        stopped = []

        def stop_web_processes():
            for pid, name in s.descendants():
                if name.startswith("WebKitWebProces") and pid not in stopped:
                    os.kill(pid, signal.SIGSTOP)
                    stopped.append(pid)
            return stopped

        harness.wait_for(stop_web_processes, 20, "a web process", interval=0.002)
        try:
            wid = s.window()
            time.sleep(1.0)  # anything the shell itself would draw has been drawn by now
            stop_web_processes()
            shot = Image(s.screenshot("before-paint", wid))
            check((shot.width, shot.height) == (1100, 820), f"window is {shot.width}x{shot.height}")
            off = shot.count(lambda p: not near(p, harness.BACKGROUND, 2))
            check(off == 0, f"{off} pixels differ from #0F1218 before the first paint "
                            f"(one at the centre is {shot.pixel(550, 410)})")
        finally:
            for pid in stopped:
                os.kill(pid, signal.SIGCONT)

        def painted():
            shot = Image(s.screenshot("start-page", wid))
            centre = shot.pixel(550, 80)
            return shot if not near(centre, harness.BACKGROUND, 2) else None

        shot = harness.wait_for(painted, 20, "the start page to paint", interval=0.5)
        # Below the gradient's ellipse the page is its outer colour, the window's own.
        check(near(shot.pixel(2, 817), harness.BACKGROUND, 3),
              f"the page's bottom edge is {shot.pixel(2, 817)}, not the gradient's outer colour")
        # The gradient's centre (50% across, 30% down) is close to #1d2340.
        centre = shot.pixel(550, 246)
        check(near(centre, (0x1D, 0x23, 0x40), 8), f"the gradient's centre is {centre}")


if __name__ == "__main__":
    harness.main(test)
