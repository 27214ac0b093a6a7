#!/usr/bin/env python3
"""Usage: test_downloads.py CLIENT [ROW NAME ...]

Downloads in the real window, one row after the other in one client: what no user activation
started, or a frame other than the game's main frame started, is refused (no dialog, nothing
written); a click in the game's own page opens the desktop's save dialog in the Downloads folder
with the suggested name made safe, and only what the player accepts there is written.

The save dialog is GTK's own (no portal runs here, and GTK_USE_PORTAL is 0), driven by real key
events. After every row the test's whole home (its XDG folders are inside it) and runtime folder are
searched for files that should not be there, and for the fixture's bytes anywhere but where the
dialog put them."""

import os
import stat
import sys
import time
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import downloads_server  # noqa: E402
import harness  # noqa: E402
from harness import check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "downloads_server.py")
GAME = downloads_server.GAME
MARKER = b"velkarithe download fixture"
DIALOG = "^Save File$"
NOTHING_MORE_S = 1.5  # how long to keep watching for a dialog or a file that must not come
# Written by the engine, GTK and Mesa for their own bookkeeping; never a download's place.
BOOKKEEPING = (".cache/com.velkarithe.app/", ".local/share/com.velkarithe.app/",
               ".cache/mesa_shader_cache/", ".cache/fontconfig/", ".cache/gstreamer-1.0/",
               ".local/share/recently-used.xbel", ".config/dconf/",
               "$XDG_RUNTIME_DIR/dconf/")


class DownloadsSession(harness.Session):
    """The window tests' world with the download fixture (game and foreign origin) in place of the
    game fixture, and a Downloads folder named in the test's XDG user folders."""

    def _start_fixture(self):
        self._start_two_origin_fixture(SERVER, "the download fixture", "47831/47851")
        self.home = self.env["HOME"]
        self.downloads = os.path.join(self.home, "Downloads")
        self.elsewhere = os.path.join(self.home, "Documents")
        os.makedirs(self.downloads)
        os.makedirs(self.elsewhere)
        os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n')
        self.env["GTK_USE_PORTAL"] = "0"

    def queue(self, url):
        self.control("/next?url=" + quote(url, safe=""))

    def files(self):
        """Every file under the home and runtime folders, by path relative to them, with its
        modification time and size; bookkeeping left out."""
        found = {}
        for top, prefix in ((self.home, ""), (self.env["XDG_RUNTIME_DIR"], "$XDG_RUNTIME_DIR/")):
            for folder, _, names in os.walk(top):
                for name in names:
                    path = os.path.join(folder, name)
                    relative = prefix + os.path.relpath(path, top)
                    if relative.startswith(BOOKKEEPING):
                        continue
                    try:
                        info = os.lstat(path)
                    except FileNotFoundError:
                        continue
                    found[path] = (info.st_mtime_ns, info.st_size)
        return found

    def marked(self):
        """Every file under the home and runtime folders, bookkeeping included, that holds the
        fixture's bytes."""
        found = []
        for top in (self.home, self.env["XDG_RUNTIME_DIR"]):
            for folder, _, names in os.walk(top):
                for name in names:
                    path = os.path.join(folder, name)
                    try:
                        with open(path, "rb") as f:
                            if MARKER in f.read():
                                found.append(path)
                    except OSError:
                        continue
        return sorted(found)

    def dialogs(self):
        return self.run(["xdotool", "search", "--onlyvisible", "--name", DIALOG]).split()

    def fetched(self, mark, name, port=None):
        return [r for r in self.requests()[mark:] if r["path"] == "/file" and
                r["query"] == "name=" + quote(name, safe="") and
                (port is None or r["port"] == port)]

    def reported(self, mark, kind, port=None):
        return [r for r in self.requests()[mark:] if r["path"] == "/report" and
                kind in r["body"] and (port is None or r["port"] == port)]


# The rows, in order. page: where the window goes; act: what the player does there ("none",
# "click"); dialog: what is done with the save dialog ("none" must not appear, "cancel", "accept" as
# offered, "elsewhere" a path typed in, "keep" when asked to replace a file, "replace" answering
# yes there); wait: the request
# that shows the page did what it does (a fetched file name, or a page report); writes: the file
# the row must leave, relative to the home, with the name the fixture served.
ROWS = [
    # A foreign iframe's scripted downloads: its own navigation to an attachment, its <a download>,
    # a Blob, its navigation to the game's attachment, and moving the top frame to one.
    dict(name="foreign frame navigates to an attachment", page="/case/iframe?how=navigate",
         act="none", dialog="none", wait=("fetched", "foreign-navigation.bin"), writes=None),
    dict(name="foreign frame clicks an <a download>", page="/case/iframe?how=anchor",
         act="none", dialog="none", wait=("report", "anchor"), writes=None),
    dict(name="foreign frame saves a Blob", page="/case/iframe?how=blob", act="none",
         dialog="none", wait=("report", "blob"), writes=None),
    dict(name="foreign frame navigates to the game's attachment", page="/case/iframe?how=game-file",
         act="none", dialog="none", wait=("fetched", "foreign-to-game.bin"), writes=None),
    dict(name="foreign frame moves the top frame to an attachment", page="/case/iframe?how=top",
         act="none", dialog="none", wait=("fetched", "foreign-top.bin"), writes=None),
    # The player's clicks in a foreign iframe: a link to its own attachment, its <a download>, and
    # a link that moves the top frame to the game's attachment.
    dict(name="a click in a foreign frame on an attachment link", page="/case/iframe?how=link-own",
         act="click", dialog="none", wait=("fetched", "foreign-click.bin"), writes=None),
    dict(name="a click in a foreign frame on an <a download>",
         page="/case/iframe?how=link-download", act="click", dialog="none", wait=None,
         writes=None),
    dict(name="a click in a foreign frame moving the top frame to the game's attachment",
         page="/case/iframe?how=link-top", act="click", dialog="none",
         wait=("fetched", "foreign-click-top.bin"), writes=None),
    # The game page's scripted downloads: a navigation, an <a download> and a Blob, no click.
    dict(name="game page's script downloads", page="/case/script", act="none", dialog="none",
         wait=("fetched", "scripted-navigation.bin"), writes=None),
    # The player's own.
    dict(name="a click opens the dialog; cancelled", page="/case/click?name=click.bin",
         act="click", dialog="cancel", wait=None, writes=None),
    dict(name="accepted as offered", page="/case/click?name=click.bin", act="click",
         dialog="accept", wait=None, writes=("Downloads/click.bin", "click.bin")),
    dict(name="a file that exists is kept unless replacing is confirmed",
         page="/case/click?name=click.bin", act="click", dialog="keep", wait=None,
         writes=("Downloads/click.bin", "click.bin")),
    dict(name="an executable file replaced when confirmed", page="/case/click?name=tool.sh",
         act="click", dialog="replace", wait=None, writes=("Downloads/tool.sh", "tool.sh")),
    dict(name="accepted where the player typed", page="/case/click?name=typed.bin", act="click",
         dialog="elsewhere", wait=None, writes=("Documents/chosen.bin", "typed.bin")),
    dict(name="a click on a link that redirects to an attachment",
         page="/case/redirect?name=redirected.bin", act="click", dialog="accept", wait=None,
         writes=("Downloads/redirected.bin", "redirected.bin")),
    dict(name="a button saving a Blob", page="/case/button?name=button.bin", act="click",
         dialog="accept", wait=None, writes=("Downloads/button.bin", "button.bin")),
    # Unsafe suggested names. The engine itself keeps only the last part of a path ("/" or "\\"),
    # drops a leading dot and turns control and reordering characters into "_"; what it passes on,
    # the client makes safe too (shell/downloads.h), and cuts to length.
    dict(name="a name with a path", page="/case/click?name=" + quote("../x", safe=""), act="click",
         dialog="accept", wait=None, writes=("Downloads/x", "../x")),
    dict(name="a hidden name", page="/case/click?name=.profile", act="click", dialog="accept",
         wait=None, writes=("Downloads/profile", ".profile")),
    dict(name="a name with an invisible reordering character",
         page="/case/click?name=" + quote("photo\u202egpj.exe", safe=""), act="click",
         dialog="accept", wait=None, writes=("Downloads/photo_gpj.exe", "photo\u202egpj.exe")),
    dict(name="a name with control characters",
         page="/case/click?name=" + quote("a\tb\x01c.txt", safe=""), act="click",
         dialog="accept", wait=None, writes=("Downloads/a_b_c.txt", "a\tb\x01c.txt")),
    dict(name="a long name", page="/case/click?name=" + "n" * 300 + ".png", act="click",
         dialog="accept", wait=None,
         writes=("Downloads/" + "n" * 196 + ".png", "n" * 300 + ".png")),
]


def show(s, wid, page):
    mark = len(s.requests())
    s.queue(GAME + page)
    harness.wait_for(lambda: [r for r in s.requests()[mark:] if r["path"] == "/report" and
                              r["port"] == downloads_server.GAME_PORT and
                              '"load"' in r["body"]], 20, page)
    return mark


def click(s, wid):
    s.run(["xdotool", "mousemove", "--window", wid, "400", "300"], check_status=True)
    s.run(["xdotool", "click", "1"], check_status=True)


def keys(s, dialog, *names):
    s.run(["xdotool", "windowactivate", "--sync", dialog], check_status=False)
    s.run(["xdotool", "key", "--delay", "80", *names], check_status=True)


def expected_bytes(served_name):
    return downloads_server.FILE_BYTES + served_name.encode()


def test(client):
    with DownloadsSession(client, name="downloads", window_manager=True) as s:
        s.launch()
        wid = s.window()
        harness.wait_for(lambda: s.reported(0, '"load"', downloads_server.GAME_PORT), 30,
                         "the game server's root page")
        baseline = s.files()
        written = {}  # path: bytes every later row must still find there
        only = sys.argv[2:]  # row names to run alone while working on one; all of them by default
        for row in ROWS:
            what = row["name"]
            if only and what not in only:
                continue
            mark = show(s, wid, row["page"])
            before = s.files()
            if row["dialog"] == "keep":
                # The player's own copy, which the download must not replace.
                path = os.path.join(s.home, row["writes"][0])
                written[path] = b"the player's own file\n"
                with open(path, "wb") as f:
                    f.write(written[path])
                before = s.files()
            if row["dialog"] == "replace":
                # An executable file of the player's, which the confirmed download replaces.
                path = os.path.join(s.home, row["writes"][0])
                with open(path, "wb") as f:
                    f.write(b"#!/bin/sh\n")
                os.chmod(path, 0o755)
                before = s.files()
            if row["act"] == "click":
                time.sleep(0.3)  # the page has laid out its one big link or button
                click(s, wid)
            if row["wait"]:
                kind, value = row["wait"]
                if kind == "fetched":
                    harness.wait_for(lambda: s.fetched(mark, value), 20, f"{what}: the request")
                else:
                    harness.wait_for(lambda: s.reported(mark, f'"how":"{value}"',
                                                        downloads_server.FOREIGN_PORT),
                                     20, f"{what}: the frame")
            if row["dialog"] == "none":
                time.sleep(NOTHING_MORE_S)
                check(not s.dialogs(), f"{what}: a save dialog opened")
            else:
                dialog = harness.wait_for(s.dialogs, 20, f"{what}: the save dialog")[0]
                if row["dialog"] == "cancel":
                    keys(s, dialog, "Escape")
                elif row["dialog"] == "accept":
                    keys(s, dialog, "Return")
                elif row["dialog"] == "replace":
                    keys(s, dialog, "Return")
                    confirm = harness.wait_for(
                        lambda: [w for w in s.run(["xdotool", "search", "--onlyvisible", "--pid",
                                                   str(s.client.pid), ""]).split()
                                 if w != dialog and w != wid], 20,
                        f"{what}: the question whether to replace")
                    keys(s, confirm[-1], "Return")
                elif row["dialog"] == "elsewhere":
                    target = os.path.join(s.home, row["writes"][0])
                    keys(s, dialog, "ctrl+a")
                    s.run(["xdotool", "type", "--delay", "20", target], check_status=True)
                    keys(s, dialog, "Return")
                elif row["dialog"] == "keep":
                    # Accepting the offered name of a file that exists asks first; Escape there
                    # answers "no", and the chooser stays for a second Escape.
                    keys(s, dialog, "Return")
                    time.sleep(NOTHING_MORE_S)
                    keys(s, dialog, "Escape")
                    time.sleep(0.5)
                    if s.dialogs():
                        keys(s, s.dialogs()[0], "Escape")
                harness.wait_for(lambda: not s.dialogs(), 20, f"{what}: the dialog to close")
            if row["writes"] and row["dialog"] != "keep":
                path = os.path.join(s.home, row["writes"][0])
                want = expected_bytes(row["writes"][1])

                def complete():
                    try:
                        with open(path, "rb") as f:
                            return f.read() == want
                    except FileNotFoundError:
                        return False
                harness.wait_for(complete, 20, f"{what}: {path} with the fixture's bytes")
                mode = os.stat(path).st_mode
                check(not mode & (stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH),
                      f"{what}: {path} is executable ({oct(mode)})")
                written[path] = want
            else:
                time.sleep(NOTHING_MORE_S)

            # Nothing but what the dialog said, anywhere in the home or runtime folders.
            now = s.files()
            stray = sorted(p for p, info in now.items()
                           if p not in written and baseline.get(p) != info and
                           before.get(p) != info)
            check(not stray, f"{what}: stray files {stray}")
            marked = [p for p in s.marked() if p not in written]
            check(not marked, f"{what}: the fixture's bytes in {marked}")
            for path, want in written.items():
                with open(path, "rb") as f:
                    check(f.read() == want, f"{what}: {path} changed")
            print(f"ok: {what}", flush=True)
        check(s.client.poll() is None, "the client exited")


if __name__ == "__main__":
    harness.main(test)
