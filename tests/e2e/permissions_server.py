#!/usr/bin/env python3
"""The game server and a foreign site for the permission tests, both on 127.0.0.1.

Game origin (the client's SERVER, port 47831): "/" and every "/case/..." page poll "/next" and go
where the control port says. "/case/NAME" is the game's own page for a case (NAME one of CASES);
"/case/frame?how=NAME" fills the window with a foreign frame, "/frame?how=NAME" on the foreign origin
(port 47851), that does the same case. Pages report to "/report" on their own origin: "ready" once
they can be clicked, and what came of the case. Every request on either origin is recorded as one
JSON line (port, method, path, query, headers, body).

Control port: POST /next?url=URL queues the next page for the window.
"""

import json
import os
import sys
from urllib.parse import parse_qs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import two_origins  # noqa: E402

GAME_PORT = 47831
FOREIGN_PORT = 47851
GAME = f"http://127.0.0.1:{GAME_PORT}"
FOREIGN = f"http://127.0.0.1:{FOREIGN_PORT}"
FLOOD = 25  # top navigations after one click, 250 ms apart

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title>
<style>
  html, body { margin: 0; height: 100%%; background: #203048; color: #f0f4ff; font: 20px sans-serif; }
  .big { position: fixed; inset: 0; display: block; border: 0; background: #305070; color: #ffd166;
         font: 28px sans-serif; width: 100%%; height: 100%%; }
  #field { position: fixed; left: 20px; top: 20px; width: 300px; height: 40px; font: 20px sans-serif; }
  #link { position: fixed; left: 20px; top: 100px; width: 300px; height: 40px; display: block;
          color: #ffd166; }
  #picture { position: fixed; left: 20px; top: 180px; width: 100px; height: 100px; }
</style></head><body>
%(body)s
<script>
const FRAME = %(frame)s;
function report(kind, extra) {
  const body = Object.assign({kind: kind, href: location.href, frame: FRAME}, extra || {});
  return fetch('/report', {method: 'POST', body: JSON.stringify(body)}).catch(() => {});
}
%(poll)s
</script>
<script>%(script)s</script>
</body></html>
"""

POLL = """
setInterval(() => {
  fetch('/next', {cache: 'no-store'}).then((r) => r.json()).then((j) => {
    if (j.url) { location.href = j.url; }
  }).catch(() => {});
}, 150);
"""

CAPTURE = """
document.getElementById('go').addEventListener('click', () => {
  navigator.mediaDevices.getUserMedia(%(constraints)s)
    .then((stream) => {
      stream.getTracks().forEach((t) => t.stop());
      report('%(kind)s', {got: true});
    })
    .catch((e) => report('%(kind)s', {got: false, error: e.name}));
});
report('ready');
"""

# What each case's page does; every one reports "ready" when it can be clicked.
CASES = {
    # A click asks for pointer lock; the page says whether it got it.
    "lock": """
document.addEventListener('pointerlockchange', () =>
  report('lock', {locked: document.pointerLockElement !== null}));
document.addEventListener('pointerlockerror', () => report('lock', {locked: false, error: true}));
document.getElementById('go').addEventListener('click', () => {
  const asked = document.getElementById('go').requestPointerLock();
  if (asked && asked.catch) { asked.catch((e) => report('lock', {locked: false, error: String(e)})); }
});
report('ready');
""",
    # A notification at load, where the permission already says it may.
    "notify": """
(async () => {
  let permission = Notification.permission;
  if (permission === 'default') { permission = await Notification.requestPermission(); }
  if (permission === 'granted') {
    new Notification('Your turn ' + (FRAME ? 'foreign' : 'game'), {body: 'Table 3 waits.'});
  }
  report('notify', {permission: permission});
})();
report('ready');
""",
    # A click asks for notifications, as games do before they notify; the page says the answer.
    "ask-notify": """
document.getElementById('go').addEventListener('click', async () => {
  report('ask-notify', {permission: await Notification.requestPermission()});
});
report('ready');
""",
    # Music that starts by itself, before any input: a looping second of a quiet tone, a WAV made
    # here. The page says whether it plays once it does, or after 10 s.
    "autoplay": """
(() => {
  const rate = 8000, samples = rate, wav = new DataView(new ArrayBuffer(44 + 2 * samples));
  const text = (at, s) => [...s].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF'); wav.setUint32(4, 36 + 2 * samples, true); text(8, 'WAVEfmt ');
  wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, 1, true);
  wav.setUint32(24, rate, true); wav.setUint32(28, 2 * rate, true); wav.setUint16(32, 2, true);
  wav.setUint16(34, 16, true); text(36, 'data'); wav.setUint32(40, 2 * samples, true);
  for (let i = 0; i < samples; ++i) {
    wav.setInt16(44 + 2 * i, Math.round(2000 * Math.sin(2 * Math.PI * 440 * i / rate)), true);
  }
  const audio = document.createElement('audio');
  audio.autoplay = true;
  audio.loop = true;
  audio.src = URL.createObjectURL(new Blob([wav.buffer], {type: 'audio/wav'}));
  document.body.appendChild(audio);
  // Until it plays, or for 10 s: the engine's first sound of a session may take a few seconds to
  // start (the media framework looks through its plugins once per home folder).
  const started = Date.now();
  const look = () => {
    const playing = !audio.paused && audio.currentTime > 0;
    if (playing || Date.now() - started >= 10000) {
      report('autoplay', {playing, time: audio.currentTime, muted: audio.muted});
    } else {
      setTimeout(look, 250);
    }
  };
  setTimeout(look, 250);
  report('ready');
})();
""",
    # A click asks for the camera, or the microphone; the page says what came of it.
    "camera": CAPTURE % {"kind": "camera", "constraints": "{video: true}"},
    "microphone": CAPTURE % {"kind": "microphone", "constraints": "{audio: true}"},
    # One click, then the top frame sent to this frame's site FLOOD times, 250 ms apart: the first
    # in the click itself.
    "flood": """
document.getElementById('go').addEventListener('click', () => {
  for (let i = 0; i < %(flood)d; ++i) {
    const go = () => { top.location.href = location.origin + '/landing?i=' + i; };
    if (i === 0) { go(); } else { setTimeout(go, 250 * i); }
  }
  setTimeout(() => report('flooded'), 250 * %(flood)d + 200);
});
report('ready');
""" % {"flood": FLOOD},
    # One click, then every way a frame has to another program: the top frame, the frame itself, a
    # new window and a link, to schemes the desktop has handlers for.
    "schemes": """
document.getElementById('go').addEventListener('click', () => {
  const to = ['mailto:player@example.invalid', 'ms-settings:privacy', 'mailto:again@example.invalid'];
  try { top.location.href = to[0]; } catch (e) {}
  setTimeout(() => { try { window.open(to[1]); } catch (e) {} }, 200);
  setTimeout(() => { location.href = to[2]; }, 400);
  setTimeout(() => report('schemes'), 1000);
});
report('ready');
""",
    # A text field, a link, an image and empty space, for the context menu.
    "menu": "report('ready');",
}

BODIES = {
    "menu": ('<input id="field" value="hello world"><a id="link" href="/game/lobby">Lobby</a>'
             '<img id="picture" alt="" src="data:image/svg+xml,'
             "%3Csvg xmlns='http://www.w3.org/2000/svg' width='100' height='100'%3E"
             "%3Crect width='100' height='100' fill='%23ffd166'/%3E%3C/svg%3E\">"),
}
BUTTON = '<button id="go" class="big">Go</button>'


def page(title, frame, how):
    if how in CASES:
        body, script = BODIES.get(how, BUTTON), CASES[how]
    else:
        body, script = "<p>runner</p>", "report('ready');"
    return PAGE % {"title": title, "frame": json.dumps(frame), "body": body,
                   "poll": "" if frame else POLL, "script": script}


class Handler(two_origins.RecordingHandler):
    def respond(self, parts, _body):
        port = self.server.server_port
        query = {k: v[0] for k, v in parse_qs(parts.query).items()}
        how = query.get("how", "")
        if parts.path == "/report":
            return self.answer(204, "text/plain", b"")
        if parts.path == "/next":
            return self.answer(200, "application/json", self.server.state.take_next().encode())
        if port == FOREIGN_PORT:
            if parts.path == "/frame":
                return self.answer(200, "text/html", page("foreign", True, how).encode())
            return self.answer(200, "text/html", b"<!doctype html><title>foreign</title>")
        if parts.path == "/case/frame":
            # The foreign frame may use the camera as far as the page can allow it.
            body = (f'<iframe class="big" allow="camera; microphone" '
                    f'src="{FOREIGN}/frame?how={how}"></iframe>')
            text = PAGE % {"title": "frame", "frame": "false", "body": body, "poll": POLL,
                           "script": "report('ready');"}
            return self.answer(200, "text/html", text.encode())
        name = parts.path[len("/case/"):] if parts.path.startswith("/case/") else ""
        return self.answer(200, "text/html", page(name or "runner", False, name).encode())

    def answer(self, status, content_type, data):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)


if __name__ == "__main__":
    two_origins.serve(__doc__.splitlines()[0], (GAME_PORT, FOREIGN_PORT), Handler)
