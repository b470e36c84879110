#!/usr/bin/env python3
"""A loopback CDN for a plain playlist whose one segment arrives in two
halves: the first at once, the second only once the file RELEASE exists.

  held_segment_server.py SEGMENT_FILE RELEASE_FILE

Prints "port N" once it listens. GET /plain.m3u8 is the playlist, GET
/seg0.ts the segment (200, with its length), anything else 404.
"""
import http.server
import os
import sys
import time

SEGMENT, RELEASE = sys.argv[1], sys.argv[2]
PLAYLIST = (b"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
            b"#EXTINF:4.000,\nseg0.ts\n#EXT-X-ENDLIST\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, body_type, length):
        self.send_response(200)
        self.send_header("Content-Type", body_type)
        self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/plain.m3u8":
            self.answer("application/vnd.apple.mpegurl", len(PLAYLIST))
            self.wfile.write(PLAYLIST)
        elif path == "/seg0.ts":
            with open(SEGMENT, "rb") as f:
                data = f.read()
            self.answer("video/mp2t", len(data))
            half = len(data) // 2
            self.wfile.write(data[:half])
            self.wfile.flush()
            deadline = time.monotonic() + 60
            while not os.path.exists(RELEASE) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.wfile.write(data[half:])
        else:
            self.send_error(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_address[1], flush=True)
server.serve_forever()
