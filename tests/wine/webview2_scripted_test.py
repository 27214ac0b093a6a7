#!/usr/bin/env python3
"""The shipped Windows program under Wine, with a scripted stand-in for the engine's loader DLL.

Each case copies the release folder unchanged, puts the stand-in WebView2Loader.dll (see
webview2_scripted_loader.cpp) in place of the SDK's, and runs the copy in a fresh Wine prefix
under the display xvfb-run gives it. What the engine saw comes from the stand-in's log: one line per
event (runtime-version, environment, view, allow/cancel <address>, serve <target> <status> <type>
<bytes>, load <address>, call <what> for the program's calls on the controller, page-navigate,
reply, new-window, fullscreen-on/off, minimized, report, notice, close). Addresses the program
hands to the user's browser reach a stand-in browser that records them. The display's size is
xvfb-run's (set by the test's declaration), its DPI this script's --dpi, and --taskbar keeps that
many pixels at the bottom of the screen out of the work area (Wine reads it from the root window's
_NET_WORKAREA; Xvfb must then run with -noreset to keep it).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from wine_tests import pristine_prefix

TIMEOUT = 60.0


class case_env:
    def __init__(self, args):
        self.server = args.server
        self.root = tempfile.mkdtemp(prefix="velk-wv2-")
        app = os.path.join(self.root, "app")
        shutil.copytree(args.release, app)
        shutil.copy(args.loader, os.path.join(app, "WebView2Loader.dll"))
        self.exe = os.path.join(app, "velkarithe.exe")
        self.env = dict(os.environ)
        self.env["WINEPREFIX"] = os.path.join(self.root, "prefix")
        self.env["WINEDEBUG"] = "-all"
        self.env.pop("VELK_SCRIPTED_FAIL", None)
        self.log = os.path.join(self.root, "engine.log")
        self.rules = os.path.join(self.root, "pages.txt")
        self.opened = os.path.join(self.root, "opened.txt")
        # The log and rules paths as the Windows program sees them (Wine's Z: drive).
        self.env["VELK_SCRIPTED_LOG"] = windows_path(self.log)
        self.env["VELK_SCRIPTED_PAGES"] = windows_path(self.rules)
        subprocess.run(["cp", "-a", pristine_prefix(), self.env["WINEPREFIX"]], check=True)
        # Web addresses go to a stand-in browser, and never to a browser of the machine's own.
        browser = f'"{windows_path(args.tool)}" record "{windows_path(self.opened)}" "%1"'
        values = [
            ("HKLM\\Software\\Classes\\http\\shell\\open\\command", None, browser),
            ("HKLM\\Software\\Classes\\https\\shell\\open\\command", None, browser),
            ("HKCU\\Software\\Wine\\WineBrowser", "Browsers", "velk-no-browser")]
        if args.dpi != 96:
            values.append(("HKCU\\Control Panel\\Desktop", "LogPixels", str(args.dpi)))
        for key, name, data in values:
            command = ["wine", "reg", "add", key, "/d", data, "/f"]
            command[4:4] = ["/v", name] if name else ["/ve"]
            if name == "LogPixels":
                command[4:4] = ["/t", "REG_DWORD"]
            # A write to a prefix whose wineserver is still starting can fail once: try again.
            for attempt in range(3):
                done = subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, timeout=120)
                if done.returncode == 0:
                    break
                if attempt == 2:
                    done.check_returncode()
                time.sleep(1)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=240)

    def write_rules(self, lines):
        with open(self.rules, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")

    def start(self, *args, env=None):
        return subprocess.Popen(["wine", self.exe, *args], env=dict(self.env, **(env or {})),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def reset_log(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def lines(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def opened_lines(self):
        try:
            with open(self.opened, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, text, deadline):
        while time.monotonic() < deadline:
            if any(line.startswith(text) for line in self.lines()):
                return True
            time.sleep(0.2)
        return False

    def close(self):
        # Ends only what runs in this case's own prefix.
        subprocess.run(["wineserver", "-k"], env=self.env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def finish(process, what):
    try:
        out, err = process.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError(f"{what} did not end")
    return process.returncode, err.decode("utf-8", "replace")


def expect(condition, message, log):
    if not condition:
        print("FAILED: " + message)
        print("engine log:\n  " + "\n  ".join(log))
        sys.exit(1)


def closing(line):
    """Whether a line is the close asking the page: its beforeunload, and the navigation that runs
    it, which the program cancels."""
    return line.startswith(("unload ", "cancel about:blank#leave-"))


def events(log):
    """The navigation events, in order, without the set-up lines and the close's asking."""
    return [line for line in log if line.split(" ", 1)[0] in
            ("allow", "cancel", "serve", "load", "page-navigate", "reply", "close")
            and not closing(line)]


def fields(log, prefix, nth=0):
    """The key=value fields of the nth line that starts with the prefix."""
    lines = [line for line in log if line.startswith(prefix + " ")]
    line = lines[nth] if len(lines) > nth else ""
    return dict(part.split("=", 1) for part in line.split(" ")[1:] if "=" in part)


def after(log, marker):
    """The log's lines after the first line that starts with the marker."""
    at = next((i for i, line in enumerate(log) if line.startswith(marker)), len(log))
    return log[at + 1:]


def size(text):
    return tuple(int(n) for n in text.split("x"))


def rect(text):
    return tuple(int(n) for n in text.split(","))


def run_rules(c, rules, *args, env=None):
    """Runs the program with the page rules given to its end, which must be status 0; its log."""
    c.write_rules(rules)
    status, err = finish(c.start(*args, env=env), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    return log


def start_page(c):
    # The start page hands over to the game server by itself; a page posts a command; then close.
    log = run_rules(c, [
        f"http://velkarithe.localhost/ message velk-invoke\\n1\\n{{key}}\\nwindow::close",
        f"http://velkarithe.localhost/ message velk-invoke\\n2\\n{{key}}\\ngreet",
        f"http://velkarithe.localhost/ navigate {c.server}/",
        f"{c.server}/ close",
    ])
    expect(log[:1] == ["runtime-version 0.0.0.0-scripted"], "the runtime is asked first", log)
    # The game's sound without a click, as the game origin's autoplay state in the profile
    # (COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY 9, COREWEBVIEW2_PERMISSION_STATE_ALLOW 1), and for
    # no other origin.
    states = [line for line in log if line.startswith("call permission-state ")]
    expect(states == [f"call permission-state 9 {c.server} 1"], f"the sound: {states}", log)
    # The engine's own sandbox stays whole: the environment carries no browser arguments at all
    # (none of --no-sandbox, --disable-gpu-sandbox, --disable-web-security and the like).
    arguments = [line for line in log if line.startswith("browser-arguments ")]
    expect(arguments == ["browser-arguments -"], f"no browser arguments: {arguments}", log)
    view = [line for line in log if line.startswith("view ")]
    expect(len(view) == 1, "one view", log)
    expect("background=#0F1218" in view[0], "the view's background", log)
    expect(view[0].startswith("view user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64)")
           and "Velkarithe/2.0.0 background=" in view[0], "the user agent", log)
    # The channel's entry point, the press script, the URL opener's page script, the bridge script.
    expect(view[0].endswith(" scripts=4"), "four page scripts", log)
    expect("data-folder=" in view[0] and view[0].split("data-folder=")[1].split(" ")[0]
           .endswith("\\com.velkarithe.app"), "the data folder", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        'reply {"id":1,"ok":false,"message":"Command window::close not allowed by ACL"}',
        'reply {"id":2,"ok":false,"message":"Command greet not found"}',
        f"page-navigate {c.server}/",
        f"allow {c.server}/",
        f"load {c.server}/",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "start page first, then the hand-over:\n  " + "\n  ".join(want), log)


def deep_link_first_launch(c):
    c.write_rules([f"{c.server}/?code=first close"])
    status, err = finish(c.start("velkarithe://auth?code=first"), "the program")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        f"allow {c.server}/?code=first",
        f"load {c.server}/?code=first",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "the start page, then the deep link's target:\n  " + "\n  ".join(want), log)


def deep_link_later_launch(c):
    c.write_rules([f"{c.server}/?code=later close"])
    first = c.start()
    deadline = time.monotonic() + TIMEOUT
    expect(c.wait_for("serve /index.html", deadline), "the first launch shows the start page",
           c.lines())
    second = c.start("velkarithe://auth?code=later")
    status, err = finish(second, "the later launch")
    expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
    status, err = finish(first, "the first launch")
    log = c.lines()
    expect(status == 0, f"the first launch's exit status {status}, stderr: {err}", log)
    # The later launch ended before any engine: one runtime question, one view.
    expect(sum(line.startswith("runtime-version") for line in log) == 1, "one engine", log)
    expect(sum(line.startswith("view ") for line in log) == 1, "one view", log)
    got = events(log)
    want = [
        "allow http://velkarithe.localhost/index.html",
        "serve /index.html 200 text/html ",
        f"allow {c.server}/?code=later",
        f"load {c.server}/?code=later",
        "close",
    ]
    expect(len(got) == len(want) and all(g.startswith(w) for g, w in zip(got, want)),
           "the running window follows the later launch's deep link:\n  " + "\n  ".join(want),
           log)


def restore_and_focus(c):
    c.write_rules([
        f"{c.server}/?code=first minimize",
        f"{c.server}/?code=later report",
        f"{c.server}/?code=later close",
    ])
    first = c.start("velkarithe://auth?code=first")
    deadline = time.monotonic() + TIMEOUT
    expect(c.wait_for("minimized", deadline), "the window was minimised", c.lines())
    status, err = finish(c.start("velkarithe://auth?code=later"), "the later launch")
    expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
    status, err = finish(first, "the first launch")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    minimized = [line for line in log if line.startswith("minimized ")]
    expect(minimized and " iconic=1 " in minimized[0], "minimised before the later launch", log)
    report = [line for line in log if line.startswith("report ")]
    expect(len(report) == 1 and " iconic=0 " in report[0] and " foreground=1 " in report[0],
           "the later launch restored the window and brought it to the front", log)
    expect("call move-focus programmatic" in after(log, f"allow {c.server}/?code=later"),
           "the view has the keys after the hand-over", log)


def new_window(c):
    # No second window, ever; only a request a click started, for a web address, reaches the
    # browser.
    log = run_rules(c, [
        f"{c.server}/ new-window click https://example.com/signin?x=1",
        f"{c.server}/ new-window script https://example.com/popup",
        f"{c.server}/ new-window click mailto:someone@example.com",
        f"{c.server}/ new-window click {c.server}/other",
        f"{c.server}/ report",
        f"{c.server}/ close",
    ], "velkarithe://auth?x")
    asked = [line for line in log if line.startswith("new-window ")]
    expect(len(asked) == 4 and all(line.endswith(" handled=1 window=0") for line in asked),
           "every new-window request is handled and gets no window", log)
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline and len(c.opened_lines()) < 2:
        time.sleep(0.2)
    time.sleep(1)  # anything more would have come by now
    expect(sorted(c.opened_lines()) == sorted(["https://example.com/signin?x=1",
                                               f"{c.server}/other"]),
           f"the browser opened {c.opened_lines()!r}", log)


def start_fails(c, env, message):
    status, err = finish(c.start(env=env), "the program")
    log = c.lines()
    expect(status == 1, f"exit status {status}", log)
    expect(err.replace("\r\n", "\n") == f"Failed to setup app: {message}\n",
           f"standard error: {err!r}", log)
    expect(not any(line.startswith(("allow ", "serve ", "load ")) for line in log),
           "no page was loaded", log)
    return log


def creation_fails(c, step, cause, fail=None):
    return start_fails(c, {"VELK_SCRIPTED_FAIL": fail or step},
                       f"the WebView2 {step} could not be created (HRESULT {cause})")


def controller_fails(c):
    # As the engine's reference advises: a failed controller is tried once more from a new
    # environment, and a second failure ends the start; ERROR_INVALID_STATE (options that do not
    # match a browser process already running) is not tried again.
    log = creation_fails(c, "controller", "0x80004005")
    expect(log.count("environment") == 2, "E_FAIL: tried from a new environment, once", log)
    c.reset_log()
    log = creation_fails(c, "controller", "0x8007139F", fail="controller-invalid-state")
    expect(log.count("environment") == 1, "ERROR_INVALID_STATE: not tried again", log)
    c.reset_log()
    log = run_rules(c, ["http://velkarithe.localhost/ close"],
                    env={"VELK_SCRIPTED_FAIL": "controller-once"})
    expect(log.count("environment") == 2 and "serve /index.html 200 text/html" in " ".join(log),
           "the second try made the view and showed the start page", log)


def environment_fails(c):
    # Not a failure that passes: no second try.
    log = creation_fails(c, "environment", "0x80070005")
    expect(log.count("environment") == 1, "one environment asked for", log)


def environment_busy(c):
    # ERROR_INVALID_STATE (a profile the last run's engine still holds) passes: tried once more,
    # the start goes on; every time, start-up fails as any other failed creation.
    log = run_rules(c, ["http://velkarithe.localhost/ close"],
                    env={"VELK_SCRIPTED_FAIL": "environment-invalid-state-once"})
    expect(log.count("environment") == 2 and "serve /index.html 200 text/html" in " ".join(log),
           "the second try made the view and showed the start page", log)
    c.reset_log()
    log = creation_fails(c, "environment", "0x8007139F", fail="environment-invalid-state")
    expect(log.count("environment") == 2, "tried twice, then given up", log)


def creation_never_answers(c):
    log = start_fails(c, {"VELK_SCRIPTED_START": "never"},
                      "the WebView2 runtime did not make the web view within 30 s")
    expect(log.count("environment") == 1, "one environment asked for", log)


def restart_fails(c):
    # The engine's own process ends while the page is in full screen, and the new engine cannot be
    # made: the window gets its frame back and shows the notice; Retry makes the engine again.
    log = run_rules(c, [
        f"{c.server}/?code=r fullscreen on",
        f"{c.server}/?code=r process-failed browser",
        f"{c.server}/?code=r wait 1500",  # the one retry of the new engine, a second later
        f"{c.server}/?code=r report",
        f"{c.server}/?code=r retry",
        f"{c.server}/?code=r report",
        f"{c.server}/?code=r close",
    ], "velkarithe://auth?code=r", env={"VELK_SCRIPTED_FAIL": "controller-after-restart"})
    page = f"allow {c.server}/?code=r"
    expect(log.count("environment") == 4,
           "the first engine, the failed one and its one retry, Retry's", log)
    stopped, retried = fields(log, "report"), fields(log, "report", 1)
    expect(stopped.get("caption") == "1", f"full screen left: {stopped}", log)
    notices = [line for line in after(log, "process-failed browser") if line.startswith("notice")]
    expect(notices[0] == "notice | The game page stopped working several times in a row, so it "
           "was not loaded again. | Retry", f"the notice: {notices}", log)
    expect(page in after(log, "retry"), "Retry brings the page back", log)
    expect(notices[1] == "notice -", f"the notice is gone after Retry: {notices}", log)


def restart_never_answers(c):
    # The engine's own process ends and the new engine never makes the view: after the start's time
    # limit the window shows the notice with Retry, as for a restart that fails.
    log = run_rules(c, [
        f"{c.server}/?code=n process-failed browser",
        f"{c.server}/?code=n wait 31000",
        f"{c.server}/?code=n report",
        f"{c.server}/?code=n close",
    ], "velkarithe://auth?code=n", env={"VELK_SCRIPTED_START": "restart-never"})
    expect(log.count("environment") == 2, "the first engine and the one that never answered", log)
    notices = [line for line in after(log, "process-failed browser") if line.startswith("notice")]
    expect(notices == ["notice | The game page stopped working several times in a row, so it was "
                       "not loaded again. | Retry"], f"the notice: {notices}", log)


def links_during_restart(c):
    # A deep link that comes while the engine is being made again, and one that comes while the
    # notice of a failed restart shows, are carried out once the view is back, after the page it
    # showed last.
    runs = [
        ("restart-slow", "during", [], "process-failed browser"),
        (None, "notice", ["wait 4000", "retry"], "notice | The game page"),
    ]
    for start, code, then, cue in runs:
        c.reset_log()
        c.write_rules([f"{c.server}/?code=r process-failed browser",
                       f"{c.server}/?code=r wait 1500",
                       f"{c.server}/?code=r report"] +
                      [f"{c.server}/?code=r {step}" for step in then] +
                      [f"{c.server}/?code={code} close"])
        env = {"VELK_SCRIPTED_START": start} if start else {"VELK_SCRIPTED_FAIL":
                                                           "controller-after-restart"}
        first = c.start("velkarithe://auth?code=r", env=env)
        expect(c.wait_for(cue, time.monotonic() + TIMEOUT), f"{cue} came", c.lines())
        status, err = finish(c.start(f"velkarithe://auth?code={code}"), "the later launch")
        expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
        status, err = finish(first, "the first launch")
        log = c.lines()
        expect(status == 0, f"exit status {status}, stderr: {err}", log)
        back = [line for line in after(log, "process-failed browser") if line.startswith("load ")]
        expect(back[-2:] == [f"load {c.server}/?code=r", f"load {c.server}/?code={code}"],
               f"the link {code} the restart: {back}", log)


def page_unresponsive(c):
    # The engine says that the page does not answer, every few seconds while it lasts. Once, then
    # quiet: it answers again and nothing shows. For 10 s and more: the notice with Reload.
    log = run_rules(c, [
        f"{c.server}/?code=u process-failed unresponsive",
        f"{c.server}/?code=u wait 16000",
        f"{c.server}/?code=u process-failed unresponsive",
        f"{c.server}/?code=u report",
        f"{c.server}/?code=u wait 5000",
        f"{c.server}/?code=u process-failed unresponsive",
        f"{c.server}/?code=u wait 5500",
        f"{c.server}/?code=u process-failed unresponsive",
        f"{c.server}/?code=u report",
        f"{c.server}/?code=u retry",
        f"{c.server}/?code=u report",
        f"{c.server}/?code=u close",
    ], "velkarithe://auth?code=u")
    notices = [line for line in log if line.startswith("notice")]
    expect(len(notices) == 3, f"three reports: {notices}", log)
    expect(notices[0] == "notice -", "a page that answers again shows no notice", log)
    expect(notices[1] == "notice | The game page is not responding. You can wait for it or reload "
           "it. | Reload", f"the notice after 10 s: {notices}", log)
    expect("call reload" in after(log, "retry") and notices[2] == "notice -",
           "Reload loads the page again and the notice goes", log)
    expect("call reload" not in log[:log.index("retry")], "no reload before the player's", log)


def fullscreen(c):
    log = run_rules(c, [
        f"{c.server}/ report",
        f"{c.server}/ fullscreen on",
        f"{c.server}/ fullscreen off",
        f"{c.server}/ close",
    ], "velkarithe://auth?x")
    before, on, off = (fields(log, "report"), fields(log, "fullscreen-on"),
                       fields(log, "fullscreen-off"))
    expect(before.get("caption") == "1", "a framed window at first", log)
    expect(on.get("caption") == "0" and on.get("rect") == on.get("monitor"),
           "the page's fullscreen makes the window borderless over its monitor", log)
    expect(off.get("caption") == "1" and off.get("rect") == before.get("rect"),
           "leaving fullscreen puts the window back as it was", log)
    expect([before.get("display-required"), on.get("display-required"),
            off.get("display-required")] == ["0", "1", "0"],
           "the screen stays on in full screen only", log)


def report_and_close(c):
    log = run_rules(c, [f"{c.server}/ report", f"{c.server}/ close"], "velkarithe://auth?x")
    return log, fields(log, "report")


def dpi_scaling(c):
    # 150 %: the first client area and the smallest one are the logical sizes times 1.5, and every
    # window, the single-instance one included, was made after the program declared its awareness.
    log, report = report_and_close(c)
    expect(report.get("dpi") == "144", f"the window's DPI: {report}", log)
    expect(size(report["client"]) == (1650, 1230), f"the first client area: {report}", log)
    expect(size(report["min-client"]) == (570, 900), f"the smallest client area: {report}", log)
    # Wine 8 reports a per-monitor v2 window as per monitor; an unaware one as unaware.
    aware = ("per-monitor-v2", "per-monitor")
    expect(report.get("awareness") in aware, f"the window's awareness: {report}", log)
    expect(report.get("instance-awareness") in aware,
           f"the single-instance window's awareness: {report}", log)


def fits_the_work_area(c):
    # A screen smaller than the first size, with a taskbar: the whole window (and so its title bar)
    # within the work area, and centred; the smallest size is capped to the work area.
    log, report = report_and_close(c)
    print(f"window {report['rect']} in the work area {report['work']}")
    outer, work = rect(report["rect"]), rect(report["work"])
    expect(work[0] <= outer[0] and work[1] <= outer[1] and outer[2] <= work[2]
           and outer[3] <= work[3], f"the window {outer} within the work area {work}", log)
    expect(abs((outer[0] - work[0]) - (work[2] - outer[2])) <= 1
           and abs((outer[1] - work[1]) - (work[3] - outer[3])) <= 1,
           f"the window {outer} centred in the work area {work}", log)
    client, least = size(report["client"]), size(report["min-client"])
    expect(client[0] >= least[0] and client[1] >= least[1], f"never below the minimum: {report}",
           log)


def window_states(c):
    # Minimised: the view hidden, its bounds kept; restored: shown. A move reaches the engine. The
    # view has the keys at start and whenever the window is active again. A frame's request to the
    # local origin is answered by the program.
    log = run_rules(c, [
        f"{c.server}/ minimize",
        f"{c.server}/ restore",
        f"{c.server}/ move",
        f"{c.server}/ reactivate",
        f"{c.server}/ frame-request http://velkarithe.localhost/index.html",
        f"{c.server}/ close",
    ], "velkarithe://auth?x")
    bounds = [rect(line.split(" ")[2]) for line in log if line.startswith("call bounds ")]
    expect(bounds and all(r[2] > r[0] and r[3] > r[1] for r in bounds),
           f"the view's bounds are never empty: {bounds}", log)
    before_page = log[:next(i for i, line in enumerate(log) if line.startswith("allow "))]
    expect("call move-focus programmatic" in before_page,
           "the view takes the focus when it is ready", log)
    minimizing = log[:next(i for i, line in enumerate(log) if line.startswith("minimized "))]
    expect("call visible 0" in after(minimizing, f"load {c.server}/"), "hidden when minimised",
           log)
    expect("call visible 1" in after(log, "minimized "), "shown again when restored", log)
    expect(fields(log, "restored").get("iconic") == "0", "restored", log)
    expect("call parent-moved" in after(log, "restored "), "the move reached the engine", log)
    expect("call move-focus programmatic" in after(log, "deactivated"),
           "the view has the keys again once the window is active again", log)
    answer = next((line for line in log if line.startswith("frame-request ")), "")
    expect(answer.split(" ")[2:3] == ["200"], f"a frame's local request: {answer!r}", log)


def process_failures(c):
    # The page's process ends: the page again. The engine's own: a new engine on the same page. The
    # third ending within 30 s: the notice, and Retry brings the page back.
    log = run_rules(c, [
        f"{c.server}/?code=p process-failed render",
        f"{c.server}/?code=p process-failed browser",
        f"{c.server}/?code=p process-failed render",
        f"{c.server}/?code=p report",
        f"{c.server}/?code=p retry",
        f"{c.server}/?code=p report",
        f"{c.server}/?code=p close",
    ], "velkarithe://auth?code=p")
    page = f"allow {c.server}/?code=p"
    first = after(log, "process-failed render")
    expect("call reload" in first and page in after(first, "call reload"),
           "the page's process ended: the page loads again", log)
    second = after(log, "process-failed browser")
    expect("environment" in second and page in after(second, "environment"),
           "the engine's process ended: a new engine on the same page", log)
    third = after(second, "process-failed render")
    expect("call reload" not in third[:third.index("retry")], "no reload after the third", log)
    notices = [line for line in log if line.startswith("notice")]
    expect(len(notices) == 2 and notices[0] == "notice | The game page stopped working several "
           "times in a row, so it was not loaded again. | Retry", f"the notice: {notices}", log)
    expect("call reload" in after(log, "retry") and page in after(log, "retry"),
           "Retry loads the page again", log)
    expect(notices[1] == "notice -", "the notice is gone after Retry", log)


def handover_during_start(c):
    # A later launch hands a deep link over while the first one's view is still being made: the
    # window ends up on the link, not on the start page.
    c.write_rules([f"{c.server}/?code=late close"])
    first = c.start(env={"VELK_SCRIPTED_START": "slow"})
    expect(c.wait_for("environment", time.monotonic() + TIMEOUT), "the engine starts", c.lines())
    status, err = finish(c.start("velkarithe://auth?code=late"), "the later launch")
    expect(status == 0, f"the later launch's exit status {status}, stderr: {err}", c.lines())
    status, err = finish(first, "the first launch")
    log = c.lines()
    expect(status == 0, f"exit status {status}, stderr: {err}", log)
    got = [line for line in events(log) if line.startswith(("allow ", "load "))]
    expect(got[-2:] == [f"allow {c.server}/?code=late", f"load {c.server}/?code=late"],
           f"the deep link came last: {got}", log)


def close_while_starting(c):
    status, err = finish(c.start(env={"VELK_SCRIPTED_START": "close"}), "the program")
    log = c.lines()
    expect("close-while-starting" in log, "the window was closed while the engine started", log)
    expect(status == 0 and err == "", f"exit status {status}, stderr: {err!r}", log)


def navigation_handler_fails(c):
    status, err = finish(c.start(env={"VELK_SCRIPTED_FAIL": "navigation-handler"}), "the program")
    log = c.lines()
    expect(status not in (0, None), f"exit status {status}", log)
    expect(err.replace("\r\n", "\n") == "Failed to setup app: the navigation handler could not be "
           "added (HRESULT 0x80004005)\n", f"standard error: {err!r}", log)
    expect(not any(line.startswith(("allow ", "serve ", "load ")) for line in log),
           "no page was loaded", log)


def server_lost(c):
    # The game server goes away under a game page: the off notice in the page's place, a try on the
    # schedule, Retry tries at once, and the page comes back by itself once the server answers. A
    # navigation the filter cancels is no failure. Each try asks for the server from the notice
    # first and navigates only when it answers, so no navigation fails while it is away and the
    # engine's own error page never shows.
    log = run_rules(c, [
        f"{c.server}/?code=s navigate https://example.com/elsewhere",
        f"{c.server}/?code=s server-down 12",
        f"{c.server}/?code=s navigate {c.server}/lobby",
        f"{c.server}/?code=s wait 2600",
        f"{c.server}/?code=s report",
        f"{c.server}/?code=s page-reload",
        f"{c.server}/?code=s server-up",
        f"{c.server}/lobby close",
    ], "velkarithe://auth?code=s")
    lobby = f"allow {c.server}/lobby"
    expect("call error-page 0" in log, "the engine's error page is off", log)
    expect("call show-page" not in " ".join(log[:log.index("server-down 12")]),
           "a cancelled navigation leaves the page alone", log)
    expect("call show-page lang=en" in after(log, f"fail {c.server}/lobby 12"),
           "the off notice in the failed page's place", log)
    expect([line for line in log if line.startswith(("fail ", "error-page "))] ==
           [f"fail {c.server}/lobby 12"], "one failed navigation, the first, and no error page",
           log)
    tries = [line for line in log if line == lobby]
    expect(len(tries) == 2, f"the first load and the one after the server answered: {tries}", log)
    probes = [line for line in log if line.startswith("probe ")]
    expect(probes[:2] == [f"probe {c.server}/ silent"] * 2 and
           probes[-1] == f"probe {c.server}/ answered",
           f"the 2 s try and Retry's asked while it was away, the last when it was back: {probes}",
           log)
    retried = [line for line in after(log, "page-reload") if not line.startswith("call ")]
    expect(retried[:2] == ["cancel about:blank", f"probe {c.server}/ silent"],
           f"Retry reloads nothing but tries the failed address: {retried[:2]}", log)
    seen = [line for line in log if not line.startswith("call ") and not closing(line)]
    expect(seen[-2:] == [f"load {c.server}/lobby", "close"], "back on the page that failed", log)


def server_lost_spanish(c):
    log = run_rules(c, [
        f"{c.server}/?code=s server-down 13",
        f"{c.server}/?code=s navigate {c.server}/lobby",
        f"{c.server}/?code=s close",
    ], "velkarithe://auth?code=s", env={"LANG": "es_ES.UTF-8", "LC_ALL": "es_ES.UTF-8"})
    expect("call show-page lang=es" in log, "the off notice in Spanish", log)


def server_lost_any_failure(c):
    # A failed game page is the server's unless it was cancelled, became a download or got an HTTP
    # answer: statuses the engine gives for a response that is no HTTP (UNKNOWN), an aborted
    # connection, a failed redirect, an unexpected error and a proxy that wants credentials each
    # give the notice, and the page comes back once the server answers.
    statuses = [0, 9, 15, 16, 18]
    rules, before = [], f"{c.server}/?code=s"
    for status in statuses:
        page = f"{c.server}/at{status}/"
        rules += [f"{before} server-down {status}", f"{before} navigate {page}",
                  f"{before} server-up", f"{before} page-reload"]
        before = page
    log = run_rules(c, rules + [f"{before} close"], "velkarithe://auth?code=s")
    for status in statuses:
        page = f"{c.server}/at{status}/"
        failed = after(log, f"fail {page} {status}")
        expect("call show-page lang=en" in failed, f"status {status}: the notice", log)
        expect(f"load {page}" in failed, f"status {status}: back on the page that failed", log)


def link_past_beforeunload(c):
    # A game page that armed beforeunload asks its bridge to open a link: the link reaches the
    # browser and the page is never asked, so the player keeps both the game and the link. A
    # navigation the page starts itself still asks, as in the engine's browser.
    log = run_rules(c, [
        f"{c.server}/?code=b beforeunload stay",
        f"{c.server}/?code=b bridge-open https://forum.example/t/1?a=b",
        f"{c.server}/?code=b wait 1000",
        f"{c.server}/?code=b report",
        f"{c.server}/?code=b navigate {c.server}/other",
        f"{c.server}/?code=b close",  # the page asks, and the player stays
        f"{c.server}/?code=b close",  # soon after: closes without asking
    ], "velkarithe://auth?code=b")
    opened = c.opened_lines()
    expect(opened == ["https://forum.example/t/1?a=b"], f"the browser opened {opened!r}", log)
    armed = after(log, "beforeunload armed")
    asked = [line for line in armed[:armed.index("close")] if line.startswith("unload ")]
    expect(asked == ["unload asked=1 answer=stay"],
           f"only the page's own navigation asked: {asked}", log)
    expect(not any(line.startswith("allow https://open.") for line in log),
           "the page was not navigated", log)


def browser_keys(c):
    # One table of browser keys: the page gets every key, prevented or not; a blocked key's engine
    # action is off for that press; a kept key and the page's own are the engine's as before.
    blocked = ["Ctrl+P", "Ctrl+Shift+P", "Ctrl+F", "F3", "Shift+F3", "Ctrl+G", "F7", "Ctrl+S",
               "Ctrl+U", "Ctrl+N", "Ctrl+Shift+N", "Ctrl+J", "Ctrl+H"]
    kept = {"F5": "reload", "Ctrl+R": "reload", "Ctrl+Shift+R": "reload-past-cache",
            "Ctrl+Plus": "zoom-in", "Ctrl+Minus": "zoom-out", "Ctrl+0": "zoom-reset",
            "Ctrl+Num0": "zoom-reset", "F11": "none", "Alt+Left": "back", "Alt+Right": "forward"}
    # The page's: keys no row names, and a blocked key with AltGr (Ctrl+Alt) held.
    page = ["Ctrl+A", "Ctrl+Alt+P"]
    want = {}
    for keys in blocked + list(kept) + page:
        for prevents in (True, False):
            seen = "prevented" if prevents else "got"
            enabled = 0 if keys in blocked else 1
            action = kept.get(keys, "none")
            want[(keys, seen)] = f"handled=0 browser-key={enabled} page={seen} action={action}"
    log = run_rules(c, [f"{c.server}/ key {keys} {'prevents' if seen == 'prevented' else 'leaves'}"
                        for keys, seen in want] + [f"{c.server}/ close"], "velkarithe://auth?k")
    got = {}
    for line in log:
        if line.startswith("key "):
            _, keys, rest = line.split(" ", 2)
            got[(keys, rest.split("page=")[1].split(" ")[0])] = rest
    wrong = [f"{keys} ({seen}): {got.get((keys, seen))!r}, not {answer!r}"
             for (keys, seen), answer in want.items() if got.get((keys, seen)) != answer]
    expect(not wrong, "the key table:\n  " + "\n  ".join(wrong), log)


def close_asks_the_page(c):
    # A page with beforeunload is asked on close: Stay keeps the window, and a second close soon
    # after closes without asking again; Leave closes; a page without it closes at once. Every end
    # is status 0, and the page never unloads for it.
    runs = [
        (["beforeunload stay", "close", "report", "close"], ["unload asked=1 answer=stay"]),
        (["beforeunload leave", "close"], ["unload asked=1 answer=leave"]),
        (["close"], ["unload asked=0"]),
    ]
    for steps, asked in runs:
        c.reset_log()
        log = run_rules(c, [f"{c.server}/?code=b {step}" for step in steps],
                        "velkarithe://auth?code=b")
        expect([line for line in after(log, "close") if line.startswith("unload ")] == asked,
               f"the page asked once: {asked}", log)
        expect(not any(line.startswith(("allow about:", "load about:")) for line in log),
               "the page stays until the window goes", log)
        if "report" in steps:
            expect(any(line.startswith("report ") for line in after(log, asked[0])),
                   "Stay keeps the window", log)


DOWNLOAD_BYTES = b"velkarithe download fixture "
FOREIGN = "https://ads.example"


def download_rows(server):
    """The downloads table, row for row as on Linux: (what, the download, the player's answers,
    the outcome, the file it leaves under the user's folders). Names are percent-encoded as the
    engine's default path would carry them."""
    game = f"{server}/file?name="
    return [
        # A foreign iframe's scripted downloads, and the top frame moved by a script.
        ("foreign frame navigates to an attachment",
         f"frame script {FOREIGN}/file foreign-navigation.bin", [], "refused", None),
        ("foreign frame's <a download>", f"frame script {FOREIGN}/a anchor.bin", [], "refused",
         None),
        ("foreign frame saves a Blob", f"frame script blob:{FOREIGN}/0b1e blob.bin", [],
         "refused", None),
        ("foreign frame navigates to the game's attachment",
         f"frame script {game}g foreign-to-game.bin", [], "refused", None),
        ("foreign frame moves the top frame to an attachment",
         f"main script {FOREIGN}/file foreign-top.bin", [], "not-started", None),
        # The player's clicks in a foreign iframe.
        ("a click in a foreign frame on an attachment link",
         f"frame click {FOREIGN}/file foreign-click.bin", [], "refused", None),
        ("a click in a foreign frame on an <a download>",
         f"frame click {FOREIGN}/a foreign-anchor.bin", [], "refused", None),
        # The engine does not say which frame started a top-level navigation: the press script
        # tells that the click went to a frame.
        ("a click in a foreign frame moving the top frame to the game's attachment",
         f"main click {game}ft foreign-click-top.bin", [], "refused", None),
        # The game page's script, no click.
        ("game page's script downloads", f"main script {game}s scripted-navigation.bin", [],
         "refused", None),
        # The player's own.
        ("a click opens the dialog; cancelled", f"main click {game}c click.bin",
         ["dialog cancel"], "cancelled", None),
        ("accepted as offered", f"main click {game}c click.bin", ["dialog accept"], "saved",
         ("Downloads/click.bin", "click.bin")),
        ("a file that exists is kept unless replacing is confirmed",
         f"main click {game}c click.bin", ["dialog accept", "prompt no", "dialog cancel"],
         "cancelled", None),
        ("an executable file replaced when confirmed", f"main click {game}t tool.exe",
         ["dialog accept", "prompt yes"], "saved", ("Downloads/tool.exe", "tool.exe")),
        ("accepted where the player typed", f"main click {game}y typed.bin",
         ["dialog type C:\\users\\Public\\chosen.bin"], "saved", ("Public/chosen.bin", "typed.bin")),
        ("a click on a link that redirects to an attachment",
         f"main click {server}/redirect redirected.bin {game}r", ["dialog accept"], "saved",
         ("Downloads/redirected.bin", "redirected.bin")),
        ("a button saving a Blob", f"main click blob:{server}/5e1f button.bin", ["dialog accept"],
         "saved", ("Downloads/button.bin", "button.bin")),
        # Unsafe suggested names, made safe by the client (shell/downloads.h) and for Windows.
        ("a name with a path", f"main click {game}p %2E%2E%2Fx", ["dialog accept"], "saved",
         ("Downloads/x", "../x")),
        ("a hidden name", f"main click {game}h .profile", ["dialog accept"], "saved",
         ("Downloads/profile", ".profile")),
        ("a name with an invisible reordering character",
         f"main click {game}o photo%E2%80%AEgpj.exe", ["dialog accept"], "saved",
         ("Downloads/photogpj.exe", "photo\u202egpj.exe")),
        ("a name with control characters", f"main click {game}k a%09b%01c.txt",
         ["dialog accept"], "saved", ("Downloads/abc.txt", "a\tb\x01c.txt")),
        ("a name with characters Windows forbids", f"main click {game}w a%3Cb%3E%7C%3F%2A.txt",
         ["dialog accept"], "saved", ("Downloads/a_b____.txt", "a<b>|?*.txt")),
        ("a long name", f"main click {game}l {'n' * 300}.png", ["dialog accept"], "saved",
         ("Downloads/" + "n" * 196 + ".png", "n" * 300 + ".png")),
    ]


def downloads(c):
    # Only the player's click in the game's own page reaches the save dialog, which opens in the
    # Downloads folder with the name made safe; everything else is cancelled in the engine's event,
    # and the engine's downloads list never shows. Afterwards the user's folders hold exactly what
    # the player accepted, and the page never left.
    users = os.path.join(c.env["WINEPREFIX"], "drive_c", "users")
    user = next(name for name in os.listdir(users) if name != "Public")
    folder = os.path.join(users, user, "Downloads")
    if os.path.islink(folder):
        os.remove(folder)  # never the machine's own Downloads folder
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "tool.exe"), "wb") as f:
        f.write(b"the player's own tool")
    rows = download_rows(c.server)
    page = f"{c.server}/?code=d"
    rules = []
    for what, download, answers, _, _ in rows:
        # Where the player's press went before the download: a click in the game page, or in a
        # frame.
        if " click " in f" {download} ":
            in_top = download.startswith("main") and "foreign" not in what
            rules.append(f"{page} press {'top' if in_top else 'frame'}")
        rules.append(f"{page} download {download}")
        rules += [f"{page} {answer}" for answer in answers]
    log = run_rules(c, rules + [f"{page} report", f"{page} close"], "velkarithe://auth?code=d")
    ended = [line for line in log if line.startswith("download ")]
    expect(len(ended) == len(rows), f"one outcome per row: {ended}", log)
    want_tail = {"refused": " cancelled handled=1 deferred=0 ui-thread=1",
                 "cancelled": " cancelled handled=1 deferred=1 ui-thread=1",
                 "not-started": " not-started"}
    dialogs = iter(line for line in log if line.startswith("dialog "))
    wrong = []
    for (what, download, answers, outcome, writes), line in zip(rows, ended):
        if outcome == "saved":
            ok = line.endswith(" handled=1 deferred=1 ui-thread=1") and " saved " in line
        else:
            ok = line.endswith(want_tail[outcome])
        if not ok:
            wrong.append(f"{what}: {line!r}, not {outcome}")
        for answer in (a for a in answers if a.startswith("dialog ")):
            shown = next(dialogs, "")
            if not shown.split("folder=", 1)[-1].split(" name=")[0].endswith("\\Downloads"):
                wrong.append(f"{what}: the dialog opens in Downloads: {shown!r}")
            if writes and writes[0].startswith("Downloads/") and \
                    shown.split(" name=", 1)[-1] != writes[0].split("/", 1)[1]:
                wrong.append(f"{what}: the name offered: {shown!r}")
    expect(next(dialogs, None) is None, "no dialog for any other row", log)
    expect(not wrong, "the downloads table:\n  " + "\n  ".join(wrong), log)
    # Exactly the accepted files hold the fixture's bytes, each with the name it was served with.
    found = {}
    for top, _, names in os.walk(users):
        for name in names:
            path = os.path.join(top, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if data.startswith(DOWNLOAD_BYTES):
                found[os.path.relpath(path, users).replace(user + "/", "", 1)] = \
                    data[len(DOWNLOAD_BYTES):].decode("utf-8", "replace")
    want = {writes[0]: writes[1] for _, _, _, _, writes in rows if writes}
    expect(found == want, f"the files written: {found}, not {want}", log)
    expect("call show-page" not in " ".join(log), "no download leaves the page", log)


CASES = {f.__name__: f for f in (downloads, link_past_beforeunload, restart_never_answers, links_during_restart, server_lost_any_failure, start_page, deep_link_first_launch, deep_link_later_launch,
                                 restore_and_focus, new_window, controller_fails,
                                 environment_fails, environment_busy, creation_never_answers,
                                 restart_fails, page_unresponsive, fullscreen, dpi_scaling,
                                 fits_the_work_area, window_states, process_failures,
                                 handover_during_start, close_while_starting,
                                 navigation_handler_fails, server_lost, server_lost_spanish,
                                 browser_keys, close_asks_the_page)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--release", required=True, help="the release folder")
    parser.add_argument("--loader", required=True, help="the stand-in WebView2Loader.dll")
    parser.add_argument("--tool", required=True, help="velk_wine_tool.exe (the stand-in browser)")
    parser.add_argument("--server", required=True)
    parser.add_argument("--dpi", type=int, default=96, help="the display's DPI (Wine's LogPixels)")
    parser.add_argument("--taskbar", type=int, default=0,
                        help="pixels at the bottom of the screen outside the work area")
    args = parser.parse_args()
    if args.taskbar:
        screen = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
        width, height = next(line.split()[1] for line in screen.splitlines()
                             if line.strip().startswith("dimensions:")).split("x")
        subprocess.run(["xprop", "-root", "-format", "_NET_WORKAREA", "32c", "-set",
                        "_NET_WORKAREA", f"0,0,{width},{int(height) - args.taskbar}"], check=True)
    c = case_env(args)
    try:
        CASES[args.case](c)
        print("engine log:\n  " + "\n  ".join(c.lines()))
    finally:
        c.close()
    print(f"{args.case}: passed")


if __name__ == "__main__":
    main()
