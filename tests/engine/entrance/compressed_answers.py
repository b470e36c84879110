#!/usr/bin/env python3
"""Serves the inflating download test's answers on 127.0.0.1, a thread per
connection, each closed after its answer. Prints the port, then the SHA-256
of the content /plain and /gzip carry, one a line.

  compressed_answers.py

/plain  64 MiB of text lines (the engine's body bound), Content-Length
/gzip   the same content gzip-compressed, Content-Length
/bomb   a gzip member of 10 GiB of zeros, made as it is sent (the same
        fully flushed megabyte again and again), until the connection ends
"""
import hashlib
import struct
import sys
import zlib

import answer_server

CONTENT_SIZE = 64 << 20
BOMB_MEGABYTES = 10 << 10


def content():
    line_count = CONTENT_SIZE // 40 + 1
    text = b"".join(b"%09d a line of an offline media file\n" % i for i in range(line_count))
    return text[:CONTENT_SIZE]


def gzip_member(data):
    packer = zlib.compressobj(1, zlib.DEFLATED, 31)
    return packer.compress(data) + packer.flush()


def bomb_parts():
    """The bomb, a part at a time: header, megabytes, trailer."""
    zeros = bytes(1 << 20)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    # A full flush: the next megabyte refers to nothing before it, so the
    # same bytes stand for every one.
    megabyte = packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)
    yield b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
    crc = 0
    for _ in range(BOMB_MEGABYTES):
        crc = zlib.crc32(zeros, crc)
        yield megabyte
    # An empty final block, then the member's check and length.
    yield b"\x03\x00" + struct.pack("<II", crc, (BOMB_MEGABYTES << 20) & 0xFFFFFFFF)


def answer(connection, head, answers):
    path = head.split(b" ")[1].decode()
    try:
        if path == "/bomb":
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n")
            for part in bomb_parts():
                connection.sendall(part)
            return
        body, coding = answers.get(path, (b"", None))
        extra = b"Content-Encoding: %s\r\n" % coding if coding else b""
        connection.sendall(b"HTTP/1.1 200 OK\r\n%sContent-Length: %d\r\nConnection: close\r\n\r\n" %
                           (extra, len(body)) + body)
    except OSError:
        pass  # the engine let go, as it does of a bomb


def main():
    plain = content()
    answers = {"/plain": (plain, None), "/gzip": (gzip_member(plain), b"gzip")}
    server = answer_server.listen()
    print(hashlib.sha256(plain).hexdigest(), flush=True)
    answer_server.serve(server, lambda connection, head: answer(connection, head, answers))


if __name__ == "__main__":
    sys.exit(main())
