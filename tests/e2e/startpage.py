"""Looking at the start page from outside: its state (Waiting or Off) and its Retry button, read from
screenshots of the window."""

import harness
from harness import Image


def retry_button(s, wid, name):
    """The box of the Retry button in a screenshot of the window, or None (Waiting state)."""
    shot = Image(s.screenshot(name, wid))
    # The button sits below the middle of the window, under the logo and the heading.
    box = (0, shot.height // 2, shot.width, shot.height)
    bounds = shot.bounds(harness.button_pixel, box)
    if bounds and (bounds[2] - bounds[0]) >= 40 and (bounds[3] - bounds[1]) >= 20:
        return bounds
    return None


def wait_off(s, wid, timeout, name="off"):
    return harness.wait_for(lambda: retry_button(s, wid, name), timeout, "the off notice",
                            interval=0.25)


def click(s, wid, box):
    x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    s.run(["xdotool", "mousemove", "--window", wid, str(x), str(y)], check_status=True)
    s.run(["xdotool", "click", "1"], check_status=True)
