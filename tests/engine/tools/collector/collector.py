#!/usr/bin/env python3
"""A loopback stand-in for the statistics host.

usage: collector.py MODE LOG PORTFILE
MODE "answer" replies 200 to every report; "hang" reads the request and never
replies. Each request is appended to LOG as one JSON line (time in seconds,
method, path, query keys and values, body) before any reply; the port goes to
PORTFILE once the server listens.
"""
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODE, LOG, PORT_FILE = sys.argv[1:4]
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body):
        parts = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
        line = {"time": time.time(), "method": self.command, "path": parts.path,
                "query": query, "body": body}
        with lock, open(LOG, "a") as log:
            log.write(json.dumps(line) + "\n")

    def reply(self, body=b""):
        self.record(body.decode("utf-8", "replace"))
        if MODE == "hang":
            time.sleep(60)
            return
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"OK")

    def do_GET(self):
        self.reply()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.reply(self.rfile.read(length))


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(PORT_FILE + ".part", "w") as out:
    out.write(str(server.server_address[1]))
import os
os.rename(PORT_FILE + ".part", PORT_FILE)
server.serve_forever()
