#!/usr/bin/env python3
"""The tracker's configuration endpoint on loopback for the tests.

Usage: msg_config_server.py FOLDER
Answers GET /veltra_home/config/query with the bytes of FOLDER/reply and
appends each query text to FOLDER/queries. Writes its port to FOLDER/port.
Ends by itself after five minutes.
"""
import http.server
import os
import sys
import threading
import urllib.parse

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/veltra_home/config/query":
            self.send_error(404)
            return
        with open(os.path.join(folder, "queries"), "a") as log:
            log.write(url.query + "\n")
        with open(os.path.join(folder, "reply"), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, ".port"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, ".port"), os.path.join(folder, "port"))
threading.Timer(300, server.shutdown).start()
server.serve_forever()
