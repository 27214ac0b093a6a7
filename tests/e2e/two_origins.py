"""What the window tests' two-origin fixtures share (links_server.py, downloads_server.py,
permissions_server.py): a game origin and a foreign origin on 127.0.0.1 that record every request as
one JSON line (time, port, method, path, query, headers, body), and a control port whose
POST /next?url=URL queues the next page for the window, which the game origin hands out once at
"/next". Each fixture names its own ports: a test reads them from the fixture it starts."""

import argparse
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class State:
    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.log_path = log_path
        self.next_url = None
        open(log_path, "w").close()

    def record(self, entry):
        line = json.dumps(entry, sort_keys=True)
        with self.lock, open(self.log_path, "a") as log:
            log.write(line + "\n")

    def take_next(self):
        """The queued page as the "/next" answer's body; the queue is then empty."""
        with self.lock:
            url, self.next_url = self.next_url, None
        return json.dumps({"url": url})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, handler, state):
        self.state = state
        super().__init__(("127.0.0.1", port), handler)


class RecordingHandler(BaseHTTPRequestHandler):
    """Reads and records each request, then hands it to respond(parts, body)."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        self.server.state.record({"t": time.time(), "port": self.server.server_port,
                                  "method": self.command, "path": parts.path,
                                  "query": parts.query, "headers": dict(self.headers.items()),
                                  "body": body})
        self.respond(parts, body)

    do_GET = do_POST = do_HEAD = handle_any


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        state = self.server.state
        parts = urlsplit(self.path)
        query = parse_qs(parts.query)
        if parts.path == "/next" and "url" in query:
            with state.lock:
                state.next_url = query["url"][0]
            return self.reply(200, {"next": query["url"][0]})
        return self.reply(400, {"error": "unknown control request"})

    def reply(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def serve(description, ports, handler):
    """Serves `handler` on each of `ports` and the control port, until the process is ended."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--log", required=True)
    parser.add_argument("--control-port", type=int, required=True)
    parser.add_argument("--ready-file")
    args = parser.parse_args()
    state = State(args.log)
    servers = [Server(port, handler, state) for port in ports]
    servers.append(Server(args.control_port, ControlHandler, state))
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.ready_file:
        with open(args.ready_file, "w") as ready:
            ready.write(str(os.getpid()))
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
