#!/usr/bin/env python3
"""A selector and gather server on loopback for the RTMFP manager's tests.

Usage: discovery_server.py DIR

Listens on a free port of 127.0.0.1 and writes it to DIR/port. Each request
appends its target ("/query?..." or "/heartBeat?...") as one line to
DIR/requests.log, then takes its answer from DIR/replies.json, an object
that maps a path to a list of [status, body] pairs: the first pair answers,
and is removed unless it is the last one.
"""
import http.server
import json
import os
import sys
import urllib.parse

DIRECTORY = sys.argv[1]


def take_reply(path):
    name = os.path.join(DIRECTORY, "replies.json")
    with open(name) as f:
        replies = json.load(f)
    queue = replies.get(path, [[404, ""]])
    status, body = queue[0]
    if len(queue) > 1:
        replies[path] = queue[1:]
        with open(name + ".tmp", "w") as f:
            json.dump(replies, f)
        os.replace(name + ".tmp", name)
    return status, body


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(DIRECTORY, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        status, body = take_reply(urllib.parse.urlsplit(self.path).path)
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(DIRECTORY, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.replace(os.path.join(DIRECTORY, "port.tmp"), os.path.join(DIRECTORY, "port"))
server.serve_forever()
