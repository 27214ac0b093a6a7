#!/usr/bin/env python3
"""The fixture game server (tests/fixture/game_server.py) over https on every address of its network
namespace, for the network bench. Besides each request it records each TCP connection it accepts
("event": "tcp") and the outcome of its TLS handshake ("event": "tls", with the protocol version
and whether a session was resumed); every request carries the number of the connection it came on
("conn"), so the log shows whether a navigation reused the probe's connection.

usage: tls_fixture.py --cert CHAIN.pem --key KEY.pem --log LOG [--port 443] [--ready-file FILE]
                      [--root-padding BYTES]
"""

import argparse
import itertools
import os
import socket
import ssl
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixture"))
import game_server  # noqa: E402

HANDSHAKE_TIMEOUT = 10  # seconds; a connection opened ahead of need may never say hello


class Handler(game_server.GameHandler):
    """Writes each answer in one piece, as production servers do: the fixture's own handler writes
    the head and the body apart, and with Nagle's algorithm the body then waits a round trip for
    the head's acknowledgement."""

    wbufsize = 1 << 16  # flushed by the base class once per request
    root_padding = 0  # bytes of comment added to the root page, for a page of a real game's size

    def answer(self, status, content_type, text, headers=None, cache_control="no-store"):
        if self.root_padding and self.path == "/" and status == 200:
            text += "<!--" + "x" * self.root_padding + "-->"
        super().answer(status, content_type, text, headers, cache_control)


class Fixture(game_server.Fixture):
    """Adds the connection's number to each record made on a connection's thread."""

    def __init__(self, port, log_path, context):
        super().__init__(port, log_path, "up")
        self.context = context
        self.numbers = itertools.count(1)
        self.local = threading.local()

    def record(self, entry):
        conn = getattr(self.local, "conn", None)
        if conn is not None:
            entry.setdefault("conn", conn)
        super().record(entry)

    def apply_listening(self):
        if self.server is None:
            self.server = TLSServer(("0.0.0.0", self.port), Handler, self)
            self.server_thread = threading.Thread(target=self.server.serve_forever, daemon=True)
            self.server_thread.start()


class TLSServer(game_server.GameHTTPServer):
    """Accepts plain TCP and does each handshake on the connection's own thread, so that one slow
    hello never holds up the others."""

    def finish_request(self, request, client_address):
        fixture = self.fixture
        fixture.local.conn = next(fixture.numbers)
        fixture.record({"t": time.time(), "event": "tcp", "peer": f"{client_address[0]}:"
                        f"{client_address[1]}"})
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            secure = fixture.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            fixture.record({"t": time.time(), "event": "tls", "ok": False, "error": str(error)})
            return
        fixture.record({"t": time.time(), "event": "tls", "ok": True, "version": secure.version(),
                        "resumed": secure.session_reused,
                        "alpn": secure.selected_alpn_protocol()})
        secure.settimeout(None)
        try:
            self.RequestHandlerClass(secure, client_address, self)
        except OSError:
            pass  # the client went away mid-request: its process was ended
        finally:
            secure.close()

    def shutdown_request(self, request):
        pass  # finish_request closed the secure socket, which owns the connection


def arguments(description):
    """The command line both fixtures take (this one and h2_fixture.py)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready-file")
    parser.add_argument("--root-padding", type=int, default=0)
    return parser.parse_args()


def main():
    args = arguments(__doc__.splitlines()[0])
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # HTTP/1.1 is all the fixture speaks; a client that offers h2 falls back to it.
    context.set_alpn_protocols(["http/1.1"])
    Handler.root_padding = args.root_padding
    fixture = Fixture(args.port, args.log, context)
    fixture.apply_listening()
    if args.ready_file:
        with open(args.ready_file, "w") as ready:
            ready.write(str(os.getpid()))
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
