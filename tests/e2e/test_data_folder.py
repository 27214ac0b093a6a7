#!/usr/bin/env python3
"""The web view's profile lives in folders named after the identifier under the XDG data and cache
folders, private to the player (0700 with the desktop's usual umask 022, and an open folder of an
earlier version tightened), and what the game server stores there (a cookie) is still there at the
next launch. A profile folder that cannot be written (mounted read-only here) still shows the game,
and standard error says so once."""

import os
import stat

import harness
from harness import check


READ_ONLY = "is read-only: the game's sign-in and settings will not be kept"


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def read_only(s, client, folder):
    """The client with `folder` mounted read-only in a mount namespace of its own."""
    wrapper = os.path.join(s.dir, "client-read-only-profile")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec unshare --mount --propagation private -- sh -c \'mount --bind "$0" '
                f'"$0" && mount -o remount,bind,ro "$0" && exec "$@"\' {folder} '
                f'{os.path.abspath(client)} "$@"\n')
    os.chmod(wrapper, 0o755)
    s.client_path = wrapper
    s.launch()
    harness.wait_for(lambda: s.reports("load"), 30, "the root page with a read-only profile")
    lines = [line for line in s.stderr().splitlines() if READ_ONLY in line]
    check(lines == [f"Velkarithe: the profile folder {folder} {READ_ONLY}"],
          f"standard error: {s.stderr().strip()}")


def test(client):
    os.umask(0o022)
    with harness.Session(client, window_manager=True, name="data-folder") as s:
        data = os.path.join(s.env["XDG_DATA_HOME"], "com.velkarithe.app")
        cache = os.path.join(s.env["XDG_CACHE_HOME"], "com.velkarithe.app")
        # An earlier version's profile, open to every local user.
        os.makedirs(cache, mode=0o755)
        os.chmod(cache, 0o755)

        s.launch()
        harness.wait_for(lambda: s.reports("load"), 30, "the root page at the first launch")
        first = s.root_gets()
        check(all("velk_seen" not in r["headers"].get("Cookie", "") for r in first),
              "the first launch already had the cookie")
        s.run(["wmctrl", "-c", "Velkarithe"], check_status=True)
        check(s.wait_exit(20) == 0, "the first launch did not end with status 0")
        check(os.path.isfile(os.path.join(data, "cookies.sqlite")),
              f"no cookie store in {data}: {os.listdir(data) if os.path.isdir(data) else 'none'}")
        check(os.path.isdir(cache), f"no cache folder {cache}")
        for folder in (data, cache):
            check(mode(folder) == 0o700, f"{folder} is {oct(mode(folder))}, not 0o700")

        s.launch()
        harness.wait_for(lambda: len(s.reports("load")) >= 2, 30, "the root page again")
        again = s.root_gets()[len(first):]
        check(len(again) == 2, f"the second launch made {len(again)} GET / instead of 2")
        # The probe is a cross-origin fetch, which sends no cookies; the root page's request is a
        # navigation and carries what the server stored at the first launch.
        cookie = again[1]["headers"].get("Cookie", "")
        check("velk_seen=1" in cookie, f"the root page's request carried Cookie {cookie!r}")
        check(READ_ONLY not in s.stderr(), f"standard error: {s.stderr().strip()}")

    if os.geteuid() == 0:  # mounting needs root; permissions alone do not stop root
        with harness.Session(client, window_manager=True, name="data-folder-read-only") as s:
            data = os.path.join(s.env["XDG_DATA_HOME"], "com.velkarithe.app")
            os.makedirs(data)
            read_only(s, client, data)


if __name__ == "__main__":
    harness.main(test)
