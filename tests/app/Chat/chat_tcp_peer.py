#!/usr/bin/env python3
"""A chat TCP server written from the protocol's description, for tests.

Usage: chat_tcp_peer.py SCENARIO [PORT]

Packets are a 24-byte big-endian header (command u16, reserved u16, body
length u32, session id u32, then 12 reserved bytes; a join reply carries the
new session id at offset 12) and a JSON body. The first line printed is
"port N"; then one JSON line per event: {"event": "connected"}, {"event":
"packet", "command", "length", "session", "header" (hex), "body"} for every
packet the client sends, and {"event": "closed"} when the client goes.

Scenarios, played after the client's join (261):
  join77   reply 262 with session 77 at offset 12 and a vtkey, then three
           1025 packets in one send, then a packet with a 20-byte body whose
           first 30 bytes come alone and the last 14 after 0.3 s
  refuse   reply 262 with code 5 and msg "满员"
  empty    reply 262 with an empty body
  huge     send a header announcing a 4 GiB body
  plain    reply 262 with code 0 and session 88, nothing more
  partial  the first connection gets the reply and 10 bytes of a packet,
           then is closed; later ones get the reply and one whole line
  break    every connection gets the reply (code 0), then a header
           announcing a 4 GiB body
  heal     as break for the first three connections; later ones get the
           reply and are broken only when their first heartbeat comes
  flood    the reply, then 100 lines of 1 MiB and one short line "过"
           after them, as fast as TCP takes them
"""
import json
import socket
import struct
import sys
import threading
import time

HEADER = struct.Struct(">HHIIIIHH")
CONNECTIONS = []
# Each connection is served by its own thread; print() writes the text and
# the newline apart, so two events could otherwise share a line.
SAY_LOCK = threading.Lock()


def packet(command, body=b"", session=0, offset12=0):
    return HEADER.pack(command, 0, len(body), session, offset12, 0, 0, 0) + body


def say(event):
    line = json.dumps(event, ensure_ascii=False) + "\n"
    with SAY_LOCK:
        sys.stdout.write(line)
        sys.stdout.flush()


def message(text):
    return json.dumps({"message": text, "user": {"uid": "u-9", "nickname": "路人"}}, ensure_ascii=False).encode()


def play(scenario, conn):
    if scenario == "join77":
        conn.sendall(packet(262, json.dumps({"code": 0, "msg": "", "vtkey": "vk-77"}).encode(), 77, 77))
        time.sleep(0.2)
        conn.sendall(b"".join(packet(1025, message("第%d条" % n)) for n in (1, 2, 3)))
        time.sleep(0.2)
        split = packet(1025, b'{"message":"tail!!"}')
        assert len(split) == 44
        conn.sendall(split[:30])
        time.sleep(0.3)
        conn.sendall(split[30:])
    elif scenario == "refuse":
        conn.sendall(packet(262, json.dumps({"code": 5, "msg": "满员"}, ensure_ascii=False).encode(), 0, 5))
    elif scenario == "empty":
        conn.sendall(packet(262, b"", 0, 12))
    elif scenario == "huge":
        conn.sendall(HEADER.pack(1025, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0))
    elif scenario == "partial":
        conn.sendall(packet(262, json.dumps({"code": 0, "vtkey": "vk"}).encode(), 5, 5))
        CONNECTIONS.append(conn)
        if len(CONNECTIONS) == 1:
            conn.sendall(packet(1025, message("半截"))[:10])
            time.sleep(0.2)
            conn.shutdown(socket.SHUT_RDWR)
        else:
            conn.sendall(packet(1025, message("完整")))
    elif scenario == "plain":
        conn.sendall(packet(262, json.dumps({"code": 0, "vtkey": "vk-88"}).encode(), 88, 88))
    elif scenario in ("break", "heal"):
        CONNECTIONS.append(conn)
        conn.sendall(packet(262, json.dumps({"code": 0, "vtkey": "vk"}).encode(), 9, 9))
        if scenario == "break" or len(CONNECTIONS) <= 3:
            conn.sendall(HEADER.pack(1025, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0))
    elif scenario == "flood":
        conn.sendall(packet(262, json.dumps({"code": 0, "vtkey": "vk"}).encode(), 9, 9))
        big = packet(1025, json.dumps({"message": "长" * ((1 << 20) // 3 - 20)}, ensure_ascii=False).encode())
        assert len(big) <= 24 + (1 << 20)
        try:
            for _ in range(100):
                conn.sendall(big)
            conn.sendall(packet(1025, message("过")))
        except OSError:
            pass


def heartbeat(scenario, conn):
    """What the scenario does when the client's heartbeat (1) comes."""
    if scenario == "heal":
        conn.sendall(HEADER.pack(1025, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0))


def serve(scenario, conn):
    say({"event": "connected"})
    buffer = b""
    with conn:
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            buffer += chunk
            while len(buffer) >= 24:
                command, _, length, session, _, _, _, _ = HEADER.unpack(buffer[:24])
                if len(buffer) < 24 + length:
                    break
                body = buffer[24:24 + length]
                say({"event": "packet", "command": command, "length": length, "session": session,
                     "header": buffer[:24].hex(), "body": body.decode("utf-8", "replace")})
                buffer = buffer[24 + length:]
                if command == 261:
                    threading.Thread(target=play, args=(scenario, conn), daemon=True).start()
                elif command == 1:
                    heartbeat(scenario, conn)
    say({"event": "closed"})


def main():
    scenario = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    print("port %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(scenario, conn), daemon=True).start()


if __name__ == "__main__":
    main()
