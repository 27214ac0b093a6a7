#!/usr/bin/env python3
"""The game server and a foreign site for the link-routing tests, both on 127.0.0.1.

Game origin (the client's SERVER, port 47831): "/" is the runner page, "/case/NAME" the case pages
of links_cases.py, "/plain/..." a plain page, "/redirect?to=URL[&code=N]" a redirect, "/slow" answers after SLOW_MS, "/report"
takes a page's report, "/next" hands the runner the next page to show (once). The foreign origin
(port 47841) serves "/top-nav?to=URL" (navigates the top frame), "/top-flood?to=URL" (does so 8 times after a click),
"/opener?to=URL&when=click|load" (window.open), "/printer" (window.print in a loop), "/self-nav" (navigates itself to
"/self-nav/moved") and a plain page for anything else. Every request on either origin is recorded as
one JSON line (port, method, path, query, headers, body), like the window tests' fixture.

Control port: POST /next?url=URL queues the next page for the runner.
"""

import json
import os
import sys
import time
from urllib.parse import parse_qs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import links_cases  # noqa: E402
import two_origins  # noqa: E402

GAME_PORT = 47831
FOREIGN_PORT = 47841
SETTLE_MS = 900
SLOW_MS = 2500
SLOW_ANSWER = "the slow answer"

PRELUDE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title>
<style>body { background: #203048; color: #f0f4ff; font: 18px sans-serif; margin: 0; padding: 260px 20px; }</style>
</head><body>
<script>
const CASE = %(case)s;
const result = {};
const pending = [];  // promises the settled report waits for
let acted = false;
function report(kind, extra) {
  const body = Object.assign({kind: kind, case: CASE, href: location.href,
    bridge: typeof VelkaritheDesktop, top: window.top === window}, extra || {});
  return fetch('/report', {method: 'POST', body: JSON.stringify(body)}).catch(() => {});
}
function poll() {
  if (window.top !== window) { return; }
  setInterval(() => {
    fetch('/next', {cache: 'no-store'}).then((r) => r.json()).then((j) => {
      if (j.url) { location.href = j.url; }
    }).catch(() => {});
  }, 150);
}
function whenLoaded(fn) {
  if (document.readyState === 'complete') { setTimeout(fn, 250); }
  else { addEventListener('load', () => setTimeout(fn, 250)); }
}
function once() {
  const key = 'acted-' + CASE;
  if (sessionStorage.getItem(key)) { return false; }
  sessionStorage.setItem(key, '1');
  acted = true;
  return true;
}
function settle(delay) {
  setTimeout(() => Promise.all(pending).then(() => report('settled', {acted: acted, result: result})),
             delay);
}
function inflight() {
  // A save and a poll the fixture answers only after SLOW_MS: still out when the page acts.
  const x = new XMLHttpRequest();
  pending.push(new Promise((done) => {
    x.onload = () => { result.xhr = x.responseText; done(); };
    x.onerror = x.onabort = () => { result.xhr = 'failed'; done(); };
  }));
  x.open('POST', '/slow?by=xhr');
  x.send('save');
  pending.push(fetch('/slow?by=fetch', {method: 'POST', body: 'poll'}).then((r) => r.text()).then(
    (t) => { result.fetch = t; }, (e) => { result.fetch = String(e); }));
}
function act(fn) {
  whenLoaded(() => {
    if (once()) {
      report('acting');
      try { fn(); } catch (e) { result.error = String(e); }
    }
    settle(%(settle)d);
  });
}
function ready() {
  whenLoaded(() => {
    if (once()) { report('ready'); }
    settle(%(settle)d * 3);
  });
}
report('load');
poll();
</script>
"""

PLAIN = """<!doctype html><html><head><meta charset="utf-8"><title>plain</title></head>
<body><p>plain page %(path)s</p>
<script>
function report(kind) {
  return fetch('/report', {method: 'POST', body: JSON.stringify({kind: kind, case: null,
    href: location.href, bridge: typeof VelkaritheDesktop, top: window.top === window})}).catch(() => {});
}
report('load');
if (window.top === window) {
  setInterval(() => {
    fetch('/next', {cache: 'no-store'}).then((r) => r.json()).then((j) => {
      if (j.url) { location.href = j.url; }
    }).catch(() => {});
  }, 150);
}
</script></body></html>
"""

TOP_NAV = """<!doctype html><title>top-nav</title><p>foreign frame</p>
<script>setTimeout(() => { try { top.location.href = %s; } catch (e) {} }, 150);</script>
"""

# After one click anywhere in it, navigates the top frame again and again (each a while after the
# last: the engine drops a navigation that a newer one replaces before it starts).
TOP_FLOOD = """<!doctype html><title>top-flood</title>
<body style="margin:0;background:#543;height:100vh"><p>foreign frame</p>
<script>addEventListener('click', () => { let i = 0; const t = setInterval(() => {
  try { top.location.href = %s + '?i=' + i; } catch (e) {} if (++i === 8) { clearInterval(t); } }, 100); });
</script></body>
"""

# Asks for a new window at load, or at each click in it.
OPENER = """<!doctype html><title>opener</title>
<body style="margin:0;background:#354;height:100vh"><p>foreign frame</p>
<script>const to = %s; if (%s) { addEventListener('click', () => { window.open(to); }); }
else { setTimeout(() => { window.open(to); }, 100); }</script></body>
"""

# Asks to print again and again, telling the top frame how many of its calls came back.
PRINTER = """<!doctype html><title>printer</title><p>foreign frame</p>
<script>let n = 0; const t = setInterval(() => { window.print(); n++; parent.postMessage({prints: n}, '*');
  if (n === 5) { clearInterval(t); } }, 50);</script>
"""

SELF_NAV = """<!doctype html><title>self-nav</title><p>foreign frame</p>
<script>if (location.pathname === '/self-nav') { setTimeout(() => { location.href = '/self-nav/moved'; }, 150); }</script>
"""


class Handler(two_origins.RecordingHandler):
    def respond(self, parts, _body):
        query = parse_qs(parts.query)
        if self.server.server_port == GAME_PORT:
            self.game(parts.path, query)
        else:
            self.foreign(parts.path, query)

    def game(self, path, query):
        if path == "/report":
            return self.answer(204, "")
        if path == "/next":
            return self.answer(200, self.server.state.take_next(), "application/json")
        if path == "/slow":
            time.sleep(SLOW_MS / 1000)
            return self.answer(200, SLOW_ANSWER, "text/plain")
        if path == "/redirect":
            self.send_response(int(query.get("code", ["302"])[0]))
            self.send_header("Location", query.get("to", ["/"])[0])
            self.send_header("Content-Length", "0")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            return None
        if path.startswith("/case/") and path[len("/case/"):] in links_cases.BY_NAME:
            case = links_cases.BY_NAME[path[len("/case/"):]]
            page = PRELUDE % {"title": "case " + case["name"], "case": json.dumps(case["name"]),
                              "settle": SETTLE_MS}
            page += case["body"]
            if case["click"] is not None:
                page += "<script>ready();</script>"
            return self.answer(200, page + "\n</body></html>\n")
        return self.answer(200, PLAIN % {"path": path})

    def foreign(self, path, query):
        if path == "/top-nav":
            return self.answer(200, TOP_NAV % json.dumps(query.get("to", [""])[0]))
        if path == "/top-flood":
            return self.answer(200, TOP_FLOOD % json.dumps(query.get("to", [""])[0]))
        if path == "/opener":
            return self.answer(200, OPENER % (json.dumps(query.get("to", [""])[0]),
                                              json.dumps(query.get("when", [""])[0] == "click")))
        if path == "/printer":
            return self.answer(200, PRINTER)
        if path.startswith("/self-nav"):
            return self.answer(200, SELF_NAV)
        return self.answer(200, "<!doctype html><title>foreign</title><p>foreign page</p>")

    def answer(self, status, text, content_type="text/html"):
        data = text.encode("utf-8")
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type + "; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD" and data:
            self.wfile.write(data)


if __name__ == "__main__":
    two_origins.serve(__doc__.splitlines()[0], (GAME_PORT, FOREIGN_PORT), Handler)
