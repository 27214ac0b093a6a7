#!/usr/bin/python3
"""The https fixture's pages over HTTP/2 (Debian's python3-h2, hence the system's Python): the root
page (with the fixture's load beacon) and the beacon's endpoint, logged like tls_fixture.py (each
TCP connection, its TLS handshake, each request with its connection's number). Only what the
network bench asks for is served: every other path is a 404.

usage: h2_fixture.py --cert CHAIN.pem --key KEY.pem --log LOG [--port 443] [--ready-file FILE]
                     [--root-padding BYTES]
"""

import asyncio
import itertools
import json
import os
import ssl
import sys
import time

import h2.config
import h2.connection
import h2.events
import h2.exceptions

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fixture"))
import game_server  # noqa: E402
import tls_fixture  # noqa: E402


class Log:
    def __init__(self, path):
        self.path = path
        open(path, "w").close()

    def record(self, entry):
        with open(self.path, "a") as f:
            f.write(json.dumps(entry, sort_keys=True) + "\n")


def page(path, padding):
    """(status, content type, body) of a request."""
    if path == "/report":
        return 204, "text/plain", b""
    if path != "/":
        return 404, "text/plain", b"not found"
    title, text = game_server.GAME_PAGES["/"]
    html = game_server.PAGE.format(title=title, text=text, scripts=game_server.REPORT_SCRIPT)
    if padding:
        html += "<!--" + "x" * padding + "-->"
    return 200, "text/html; charset=utf-8", html.encode()


async def serve(reader, writer, log, numbers, padding):
    conn = next(numbers)
    tls = writer.get_extra_info("ssl_object")
    log.record({"t": time.time(), "event": "tcp", "conn": conn})  # accepted and shaken hands
    log.record({"t": time.time(), "event": "tls", "conn": conn, "ok": True,
                "version": tls.version(), "resumed": tls.session_reused,
                "alpn": tls.selected_alpn_protocol()})
    h2c = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False,
                                                               header_encoding="utf-8"))
    h2c.initiate_connection()
    writer.write(h2c.data_to_send())
    streams = {}
    pending = []  # events read while a body waited for flow control
    while True:
        if not pending:
            data = await reader.read(65536)
            if not data:
                break
            arrived = time.time()
            pending.extend((arrived, e) for e in h2c.receive_data(data))
        while pending:
            arrived, event = pending.pop(0)
            if isinstance(event, h2.events.RequestReceived):
                streams[event.stream_id] = {"headers": dict(event.headers), "body": b""}
            elif isinstance(event, h2.events.DataReceived):
                streams[event.stream_id]["body"] += event.data
                h2c.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
            elif isinstance(event, h2.events.StreamEnded):
                request = streams.pop(event.stream_id)
                headers = request["headers"]
                path = headers.get(":path", "").split("?")[0]
                # The time it was read: a body waiting for flow control may have held it up.
                log.record({"t": arrived, "conn": conn, "method": headers.get(":method"),
                            "path": path, "headers": {k: v for k, v in headers.items()
                                                      if not k.startswith(":")},
                            "body": request["body"].decode("utf-8", "replace")})
                status, kind, body = page(path, padding)
                h2c.send_headers(event.stream_id, [(":status", str(status)),
                                                   ("content-type", kind),
                                                   ("content-length", str(len(body))),
                                                   ("cache-control", "no-store")],
                                 end_stream=not body)
                if not await send_body(h2c, writer, reader, event.stream_id, body, pending):
                    break
        writer.write(h2c.data_to_send())
        await writer.drain()
    writer.close()


async def send_body(h2c, writer, reader, stream, body, pending):
    """As much as flow control allows now, the rest as window updates come; events read meanwhile
    go to `pending`. False once the client has gone."""
    sent = 0
    while sent < len(body):
        try:
            window = h2c.local_flow_control_window(stream)
        except h2.exceptions.StreamClosedError:
            return True  # the client reset the stream: the rest is not wanted
        size = min(window, h2c.max_outbound_frame_size, len(body) - sent)
        if size <= 0:
            writer.write(h2c.data_to_send())
            await writer.drain()
            data = await reader.read(65536)
            if not data:
                return False
            arrived = time.time()
            pending.extend((arrived, e) for e in h2c.receive_data(data))
            continue
        h2c.send_data(stream, body[sent:sent + size], end_stream=sent + size == len(body))
        sent += size
    writer.write(h2c.data_to_send())
    await writer.drain()
    return True


async def main_async(args):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["h2"])
    log = Log(args.log)
    numbers = itertools.count(1)
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, log, numbers, args.root_padding), "0.0.0.0", args.port,
        ssl=context)
    if args.ready_file:
        with open(args.ready_file, "w") as ready:
            ready.write(str(os.getpid()))
    async with server:
        await server.serve_forever()


def main():
    asyncio.run(main_async(tls_fixture.arguments(__doc__.splitlines()[0])))


if __name__ == "__main__":
    sys.exit(main())
