#!/usr/bin/env python3
"""Serves one file as a static gzip file is served, on 127.0.0.1: the gzip
bytes with "Content-Encoding: gzip", a strong ETag, and byte ranges of the
gzip bytes honoured (RFC 9110 14.1.2), If-Range too; slowly, so that a
download can be stopped half way. A thread per connection, each closed
after its answer. Prints the port, the MD5 of the content and the size of
its gzip, one a line; appends "status range" (range "none" when not asked)
for every answer to LOG.

  ranged_gzip_answers.py LOG

/gzip   about 2 MiB of text lines, at about 400 kB/s of gzip bytes
"""
import gzip
import hashlib
import re
import sys
import threading
import time

import answer_server

ETAG = b'"gz-1"'
PIECE = 4096
PAUSE = 0.01


def content():
    return b"".join(b"%07d a line of a file %d\n" % (i, (i * 7919) % 100003) for i in range(60000))


def answer(connection, head, body, log, lock):
    fields = dict((m.group(1).lower(), m.group(2)) for m in re.finditer(rb"\r\n([^:\r\n]+): *([^\r\n]*)", head))
    asked = re.match(rb"bytes=(\d+)-(\d*)$", fields.get(b"range", b""))
    if_range = fields.get(b"if-range")
    size = len(body)
    extra = b"Content-Encoding: gzip\r\nETag: %s\r\nAccept-Ranges: bytes\r\n" % ETAG
    if asked and (if_range is None or if_range == ETAG):
        first = int(asked.group(1))
        last = min(int(asked.group(2)), size - 1) if asked.group(2) else size - 1
        if first >= size:
            status, start, part = 416, b"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */%d\r\n" % size, b""
        else:
            part = body[first:last + 1]
            status = 206
            start = b"HTTP/1.1 206 Partial Content\r\n%sContent-Range: bytes %d-%d/%d\r\n" % (extra, first, last, size)
    else:
        status, start, part = 200, b"HTTP/1.1 200 OK\r\n" + extra, body
    with lock:
        log.write("%d %s\n" % (status, fields.get(b"range", b"none").decode()))
        log.flush()
    try:
        connection.sendall(start + b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(part))
        for at in range(0, len(part), PIECE):
            connection.sendall(part[at:at + PIECE])
            time.sleep(PAUSE)
    except OSError:
        pass  # the engine let go


def main(log_path):
    plain = content()
    body = gzip.compress(plain, 6)
    log = open(log_path, "a")
    lock = threading.Lock()
    server = answer_server.listen()
    print(hashlib.md5(plain).hexdigest(), flush=True)
    print(len(body), flush=True)
    answer_server.serve(server, lambda connection, head: answer(connection, head, body, log, lock))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
