#!/usr/bin/env python3
"""Reads the bench server's chat stream the way a client must: joins, then
cuts the stream into 24-byte-header packets and parses every JSON body.

Usage: chat_stream_reader.py PORT COUNT
"""
import json
import resource
import socket
import struct
import sys
import time

HEADER = struct.Struct(">HHIIIIHH")


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    started = time.monotonic()
    cpu = resource.getrusage(resource.RUSAGE_SELF)
    conn = socket.create_connection(("127.0.0.1", port))
    body = b'{"roomId":7001,"token":"bench","uid":0,"cType":3,"cVersion":"bench","groupMode":0}'
    conn.sendall(HEADER.pack(261, 0, len(body), 0, 0, 0, 0, 0) + body)
    buffer = bytearray()
    start = 0
    messages = 0
    while messages < count:
        chunk = conn.recv(1 << 16)
        if not chunk:
            break
        buffer += chunk
        while len(buffer) - start >= 24:
            command, _, length, _, _, _, _, _ = HEADER.unpack_from(buffer, start)
            if len(buffer) - start < 24 + length:
                break
            parsed = json.loads(bytes(buffer[start + 24:start + 24 + length]))
            if command == 1025 and parsed.get("message"):
                messages += 1
            start += 24 + length
        del buffer[:start]
        start = 0
    elapsed = time.monotonic() - started
    used = resource.getrusage(resource.RUSAGE_SELF)
    cpu_seconds = used.ru_utime - cpu.ru_utime + used.ru_stime - cpu.ru_stime
    print("python reader: %d lines in %.3f s, %.0f lines/s, CPU %.3f s, %.2f us a line" %
          (messages, elapsed, messages / elapsed, cpu_seconds, cpu_seconds * 1e6 / max(messages, 1)))


main()
