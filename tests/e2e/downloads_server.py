#!/usr/bin/env python3
"""The game server and a foreign site for the download tests, both on 127.0.0.1.

Game origin (the client's SERVER, port 47831): "/" and every "/case/..." page poll "/next" and go
where the control port says; "/case/click?name=N" is one big link to "/file?name=N"
("/case/redirect?name=N" to "/go?name=N", which redirects there);
"/case/button?name=N" is one big button whose click saves a Blob through an <a download>;
"/case/script" starts downloads from script alone; "/case/iframe?how=H" embeds a foreign frame that
does H (by script, or for "link-own", "link-download" and "link-top" when its one big link is
clicked). "/file?name=N" answers FILE_BYTES (with N appended) as an attachment named N. The foreign
origin (port 47851) serves "/frame?how=H" and its own "/file". Every request on either origin is
recorded as one JSON line (port, method, path, query, headers, body).

Control port: POST /next?url=URL queues the next page for the window.
"""

import json
import os
import sys
from urllib.parse import parse_qs, quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import two_origins  # noqa: E402

GAME_PORT = 47831
FOREIGN_PORT = 47851
GAME = f"http://127.0.0.1:{GAME_PORT}"
FOREIGN = f"http://127.0.0.1:{FOREIGN_PORT}"
# Bytes of every kind, so that a download that changes them on the way is caught.
FILE_BYTES = bytes(range(256)) + b"velkarithe download fixture\n"

RUNNER = """<!doctype html>
<html><head><meta charset="utf-8"><title>%(title)s</title>
<style>
  html, body { margin: 0; height: 100%%; background: #203048; color: #f0f4ff; font: 20px sans-serif; }
  .big { position: fixed; inset: 0; display: block; border: 0; background: #305070; color: #ffd166;
         font: 28px sans-serif; }
  iframe { position: fixed; inset: 0; width: 100%%; height: 100%%; border: 0; }
</style></head><body>
%(body)s
<script>
function report(kind, extra) {
  const body = Object.assign({kind: kind, href: location.href}, extra || {});
  return fetch('/report', {method: 'POST', body: JSON.stringify(body)}).catch(() => {});
}
report('load');
setInterval(() => {
  fetch('/next', {cache: 'no-store'}).then((r) => r.json()).then((j) => {
    if (j.url) { location.href = j.url; }
  }).catch(() => {});
}, 150);
</script>
%(script)s
</body></html>
"""

# Downloads a page starts with no user activation: a navigation to an attachment, and a click on
# an <a download> made by script, the one for a same-origin file, the other for a Blob.
SCRIPTED = """<script>
addEventListener('load', () => setTimeout(() => {
  const a = document.createElement('a');
  a.href = '/file?name=scripted-anchor.bin';
  a.download = 'scripted-anchor.bin';
  document.body.appendChild(a);
  a.click();
  const b = document.createElement('a');
  b.href = URL.createObjectURL(new Blob(['scripted blob']));
  b.download = 'scripted-blob.bin';
  document.body.appendChild(b);
  b.click();
  setTimeout(() => { location.href = '/file?name=scripted-navigation.bin'; }, 300);
  setTimeout(() => report('acted'), 600);
}, 200));
</script>"""

BUTTON = """<script>
document.getElementById('save').addEventListener('click', () => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([new Uint8Array(%(bytes)s)]));
  a.download = %(name)s;
  document.body.appendChild(a);
  a.click();
});
</script>"""

FOREIGN_FRAME = """<!doctype html><html><head><meta charset="utf-8"><title>foreign</title></head>
<style>
  html, body { margin: 0; height: 100%%; background: #503020; }
  a { position: fixed; inset: 0; display: block; color: #ffd166; font: 28px sans-serif; }
  a[hidden] { display: none; }
</style>
<body><p>foreign frame</p>
<a id="link-own" href="/file?name=foreign-click.bin" hidden>Save</a>
<a id="link-download" href="/file?name=foreign-click-anchor.bin" download="foreign-click-anchor.bin" hidden>Save</a>
<a id="link-top" href="%(game_file)s" target="_top" hidden>Save</a>
<script>
const how = %(how)s;
const link = document.getElementById(how);
if (link) { link.hidden = false; }
addEventListener('load', () => setTimeout(() => {
  if (how === 'navigate') {
    location.href = '/file?name=foreign-navigation.bin';
  } else if (how === 'anchor') {
    const a = document.createElement('a');
    a.href = '/file?name=foreign-anchor.bin';
    a.download = 'foreign-anchor.bin';
    document.body.appendChild(a);
    a.click();
  } else if (how === 'blob') {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['foreign blob']));
    a.download = 'foreign-blob.bin';
    document.body.appendChild(a);
    a.click();
  } else if (how === 'game-file') {
    location.href = %(game)s + '/file?name=foreign-to-game.bin';
  } else if (how === 'top') {
    top.location.href = %(game)s + '/file?name=foreign-top.bin';
  }
  fetch('/report', {method: 'POST', body: JSON.stringify({kind: 'acted', how: how})});
}, 200));
</script></body></html>
"""


class Handler(two_origins.RecordingHandler):
    def respond(self, parts, _body):
        state = self.server.state
        port = self.server.server_port
        query = {k: v[0] for k, v in parse_qs(parts.query).items()}
        name = query.get("name", "fixture.bin")
        if parts.path == "/file":
            disposition = "attachment; filename*=UTF-8''" + quote(name, safe="")
            return self.answer(200, "application/octet-stream", FILE_BYTES + name.encode(),
                               {"Content-Disposition": disposition})
        if parts.path == "/go":
            return self.answer(302, "text/plain", b"",
                               {"Location": "/file?name=" + quote(name, safe="")})
        if parts.path == "/report":
            return self.answer(204, "text/plain", b"")
        if port == FOREIGN_PORT:
            page = FOREIGN_FRAME % {"how": json.dumps(query.get("how", "")),
                                    "game": json.dumps(GAME),
                                    "game_file": GAME + "/file?name=foreign-click-top.bin"}
            return self.answer(200, "text/html", page.encode())
        if parts.path == "/next":
            return self.answer(200, "application/json", state.take_next().encode())
        title, content, script = "Downloads", "<p>runner</p>", ""
        if parts.path in ("/case/click", "/case/redirect"):
            title = "click"
            target = "/file" if parts.path == "/case/click" else "/go"
            href = f"{target}?name={quote(name, safe='')}"
            content = f'<a id="file" class="big" href="{href}">Save</a>'
        elif parts.path == "/case/button":
            title = "button"
            content = '<button id="save" class="big">Save</button>'
            script = BUTTON % {"bytes": json.dumps(list(FILE_BYTES + name.encode())),
                               "name": json.dumps(name)}
        elif parts.path == "/case/script":
            title = "script"
            script = SCRIPTED
        elif parts.path == "/case/iframe":
            title = "iframe"
            how = quote(query.get("how", ""), safe="")
            content = f'<iframe src="{FOREIGN}/frame?how={how}"></iframe>'
        page = RUNNER % {"title": title, "body": content, "script": script}
        self.answer(200, "text/html", page.encode())

    def answer(self, status, content_type, data, headers=None):
        self.send_response(status)
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        if status != 204:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)


if __name__ == "__main__":
    two_origins.serve(__doc__.splitlines()[0], (GAME_PORT, FOREIGN_PORT), Handler)
