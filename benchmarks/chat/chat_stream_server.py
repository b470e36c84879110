#!/usr/bin/env python3
"""Pushes a chat room's lines as fast as TCP takes them, for scripts/bench-chat.

Usage: chat_stream_server.py COUNT

Prints "port N", then for every connection waits for its join (command 261),
answers it (262, session 77 at offset 12) and sends COUNT pushed lines
(1025), each a JSON message from one of fifty users, then closes.
"""
import json
import socket
import struct
import sys
import threading

HEADER = struct.Struct(">HHIIIIHH")


def stream(count):
    packets = []
    for n in range(count):
        body = json.dumps({"message": "第%d条消息，比赛真精彩" % n, "addtime": "1450000000", "from": "ipad",
                           "user": {"uid": "u-%d" % (n % 50), "nickname": "球迷%d" % (n % 50)}},
                          ensure_ascii=False).encode()
        packets.append(HEADER.pack(1025, 0, len(body), 77, 0, 0, 0, 0) + body)
    return b"".join(packets)


def serve(conn, payload):
    with conn:
        header = b""
        while len(header) < 24:
            chunk = conn.recv(24 - len(header))
            if not chunk:
                return
            header += chunk
        command, _, length, _, _, _, _, _ = HEADER.unpack(header)
        remaining = length
        while remaining:
            remaining -= len(conn.recv(remaining))
        reply = b'{"code":0,"vtkey":"bench"}'
        conn.sendall(HEADER.pack(262, 0, len(reply), 77, 77, 0, 0, 0) + reply)
        conn.sendall(payload)
        conn.shutdown(socket.SHUT_WR)
        while conn.recv(65536):
            pass


def main():
    payload = stream(int(sys.argv[1]))
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print("port %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, payload), daemon=True).start()


main()
