#!/usr/bin/env python3
"""Start-up failures: with no display the shell cannot be built, so the process ends with a non-zero
status and "Velkarithe failed to start: " and the reason on standard error, without a window."""

import harness
from harness import check

ROWS = [
    ("no DISPLAY at all", {"DISPLAY": ""}),
    ("a display that does not exist", {"DISPLAY": ":4095"}),
]


def test(client):
    for name, env in ROWS:
        with harness.Session(client, name="failures") as s:
            s.launch(env=env)
            status = s.wait_exit(30)
            err = s.stderr()
            check(status != 0, f"{name}: exit status 0")
            check(err.startswith("Velkarithe failed to start: ") and err.endswith("\n"),
                  f"{name}: standard error is {err!r}")
            check(err.count("\n") == 1, f"{name}: more than the one line on standard error: {err!r}")
            check(not s.requests(), f"{name}: the game server was contacted")


if __name__ == "__main__":
    harness.main(test)
