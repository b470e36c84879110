#!/usr/bin/env python3
"""A chat-history host whose room floods, for the application's tests.

Usage: chat_flood_host.py

Prints "port N" (its HTTP port) first. GET /chat/history answers an open
room whose chat server is this script's own TCP server; /chat/message
takes every line. The TCP server answers a join (code 0), then sends 1 MiB
lines as fast as TCP takes them, with a short line "第N条" after every
fiftieth, until the client goes.
"""
import http.server
import json
import socket
import struct
import threading
import time

HEADER = struct.Struct(">HHIIIIHH")


def packet(command, body=b"", session=0, offset12=0):
    return HEADER.pack(command, 0, len(body), session, offset12, 0, 0, 0) + body


def line(text, uid, nickname):
    return packet(1025, json.dumps({"message": text, "user": {"uid": uid, "nickname": nickname}},
                                   ensure_ascii=False).encode())


BIG = line("长" * ((1 << 20) // 3 - 40), "u-flood", "洪水")


def flood(conn):
    with conn:
        try:
            conn.recv(65536)
            conn.sendall(packet(262, b'{"code":0,"vtkey":"vk"}', 9, 9))
            sent = 0
            while True:
                conn.sendall(BIG)
                sent += 1
                if sent % 50 == 0:
                    conn.sendall(line("第%d条" % sent, "u-short", "小"))
        except OSError:
            pass


def accept(server):
    while True:
        conn, _ = server.accept()
        threading.Thread(target=flood, args=(conn,), daemon=True).start()


class Host(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        now = int(time.time())
        if self.path.startswith("/chat/message"):
            body = {"code": 2000, "data": {"result": {"message": "收到"}}}
        else:
            body = {"code": 200, "data": {"status": 1, "result": {
                "server": {"server": "127.0.0.1:%d" % TCP_PORT, "token": "t"},
                "roomInfo": {"roomId": "7001", "startTime": str(now - 3600), "endTime": str(now + 86400)},
                "list": []}}}
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


tcp = socket.socket()
tcp.bind(("127.0.0.1", 0))
tcp.listen(8)
TCP_PORT = tcp.getsockname()[1]
threading.Thread(target=accept, args=(tcp,), daemon=True).start()
http_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Host)
print("port %d" % http_server.server_address[1], flush=True)
http_server.serve_forever()
