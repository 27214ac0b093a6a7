#!/usr/bin/env python3
"""The engine's sandbox around the game's web process, and the game without it where bubblewrap
cannot make its namespaces. Run as root here (the Wayland case `sandbox` runs it as an ordinary
user, with a user namespace of its own): the web process has its own mount, PID and network
namespaces and does not see the home folder. With a bubblewrap that fails as a refused namespace
does (bind-mounted over the real one in the client's own mount namespace), the game still loads,
and standard error says why in one line."""

import os

import harness
from harness import check

BWRAP = "/usr/bin/bwrap"
REFUSED = """#!/bin/sh
echo 'bwrap: No permissions to create a new namespace, likely because the kernel does not allow \
non-privileged user namespaces.' >&2
exit 1
"""


def same_namespace(a, b, kind):
    return os.readlink(f"/proc/{a}/ns/{kind}") == os.readlink(f"/proc/{b}/ns/{kind}")


def sandboxed(s):
    marker = os.path.join(s.env["HOME"], "private-marker")
    with open(marker, "w") as f:
        f.write("the player's own\n")
    s.launch()
    harness.wait_for(lambda: s.reports("load"), 30, "the game page")
    check("sandbox" not in s.stderr(), f"standard error: {s.stderr().strip()}")
    pages = harness.wait_for(s.web_processes, 10, "the web process")
    for pid in pages:
        for kind in ("mnt", "pid", "net"):
            check(not same_namespace(pid, s.client.pid, kind),
                  f"web process {pid} shares the client's {kind} namespace")
        check(not os.path.exists(f"/proc/{pid}/root{marker}"), f"web process {pid} sees {marker}")
    check(os.path.exists(f"/proc/{s.client.pid}/root{marker}"), "the check sees nothing")


def refused(s, client):
    standin = os.path.join(s.dir, "bwrap")
    with open(standin, "w") as f:
        f.write(REFUSED)
    os.chmod(standin, 0o755)
    wrapper = os.path.join(s.dir, "client-without-namespaces")
    with open(wrapper, "w") as f:
        f.write(f'#!/bin/sh\nexec unshare --mount --propagation private -- sh -c \'mount --bind '
                f'"$0" {BWRAP} && exec "$@"\' {standin} {os.path.abspath(client)} "$@"\n')
    os.chmod(wrapper, 0o755)
    s.client_path = wrapper
    s.launch()
    harness.wait_for(lambda: s.reports("load"), 30, "the game page without the sandbox")
    lines = [line for line in s.stderr().splitlines() if "sandbox" in line]
    check(lines == ["Velkarithe: the web engine runs without its sandbox: bubblewrap cannot make its "
                    "namespaces here (exit status 1): bwrap: No permissions to create a new "
                    "namespace, likely because the kernel does not allow non-privileged user "
                    "namespaces."], f"standard error: {s.stderr().strip()}")
    pages = harness.wait_for(s.web_processes, 10, "the web process")
    check(all(same_namespace(pid, s.client.pid, "mnt") for pid in pages),
          "a web process is in a namespace of its own")


def test(client):
    with harness.Session(client, name="sandbox") as s:
        sandboxed(s)
    # The stand-in goes over this machine's bubblewrap; a root of another release has its own.
    if harness.ROOT is None and os.geteuid() == 0:
        with harness.Session(client, name="sandbox-refused") as s:
            refused(s, client)


if __name__ == "__main__":
    harness.main(test)
