#!/usr/bin/env python3
"""A tracker collector on loopback for the tests.

Usage: msg_collector.py FOLDER
Listens on 127.0.0.1 on a free port and writes the port to FOLDER/port.
Every complete frame (7-byte header and body) is stored as
FOLDER/frame-NNNN.bin. The reply is chosen per connection by the text of
FOLDER/mode: a number (sent as one byte), "close" (close without a reply),
or "silent" (keep the connection open, never reply). Ends by itself after five minutes.
"""
import os
import socket
import struct
import sys
import time

folder = sys.argv[1]
deadline = time.time() + 300
held = []


def store(name, data):
    partial = os.path.join(folder, "." + name)
    with open(partial, "wb") as out:
        out.write(data)
    os.rename(partial, os.path.join(folder, name))


def mode():
    try:
        with open(os.path.join(folder, "mode")) as f:
            return f.read().strip() or "0"
    except OSError:
        return "0"


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
server.settimeout(1.0)
store("port", str(server.getsockname()[1]).encode())

frames = 0
while time.time() < deadline:
    try:
        conn, _ = server.accept()
    except socket.timeout:
        continue
    reply = mode()
    conn.settimeout(5.0)
    try:
        header = read_exactly(conn, 7)
        body = read_exactly(conn, struct.unpack(">I", header[3:7])[0]) if header else None
    except (OSError, struct.error):
        header = body = None
    if header is not None and body is not None:
        store("frame-%04d.bin" % frames, header + body)
        frames += 1
    if reply == "silent":
        held.append(conn)
        continue
    if reply != "close":
        try:
            conn.sendall(bytes([int(reply) & 0xFF]))
        except OSError:
            pass
    conn.close()
