#!/usr/bin/env python3
"""Hostile members of the demo service's chat rooms, for tests.

Usage: hostile_chat_peers.py SCENARIO ARGS...

Each scenario prints one JSON object with what it saw.

  refused-twice CHAT_PORT
      two joins with a bad token in one write; the replies (command, code)
      until the server closes, and whether it closed
  join-deadline CHAT_PORT
      a silent connection and one that only sends heartbeats; the seconds
      until the server closed each (null: still open after 40 s)
  lockout CHAT_PORT TOKEN SILENT
      SILENT connections that never speak, held open while a member joins
      room 7001 with TOKEN; the join reply's code (null: none within 20 s)
      and the seconds it took
  rooms HTTP_PORT
      70 room ids the service does not know, then the fixture rooms 7002 and
      7003; then a member adds likes in 7003 and leaves, and the next member
      of 7003 reports the totals it hears first
  likes HTTP_PORT
      like packets with numbers in and out of range; the last totals heard
  drop HTTP_PORT
      a member that never reads while another sends like packets without
      reading; whether the service dropped each (seen without reading), and
      how many members a newcomer then hears are online
  stall HTTP_PORT
      a member with a small receive window that never reads, while another
      member sends a few likes that carry long user fields and reads all it
      is sent; the seconds until the service dropped the first (null: not
      within 40 s) and how many frames the second heard
  flood HTTP_PORT PID MEMBERS SECONDS
      MEMBERS support members that never read, each sending a 60 KB nickname
      once a second; the service's resident memory before and at its
      highest (KiB), and the slowest answer to an HTTP request meanwhile
"""
import asyncio
import base64
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.request

import websockets

HEADER = struct.Struct(">HHIIIIHH")


def packet(command, body=b""):
    return HEADER.pack(command, 0, len(body), 0, 0, 0, 0, 0) + body


def read_packet(conn):
    """(command, body) of the next packet; None once the server closed."""
    data = b""
    while len(data) < 24:
        chunk = conn.recv(24 - len(data))
        if not chunk:
            return None
        data += chunk
    command, _, length, _, _, _, _, _ = HEADER.unpack(data)
    body = b""
    while len(body) < length:
        chunk = conn.recv(length - len(body))
        if not chunk:
            return None
        body += chunk
    return command, body


def join(room, token):
    return packet(261, json.dumps({"roomId": room, "token": token, "uid": 0, "cType": 3,
                                   "cVersion": "Korvanta_iPad_V1.0.0", "groupMode": 0}).encode())


def refused_twice(chat_port):
    conn = socket.create_connection(("127.0.0.1", chat_port), timeout=20)
    conn.sendall(packet(261, b"{}") * 2)
    replies = []
    closed = False
    try:
        while True:
            got = read_packet(conn)
            if got is None:
                closed = True
                break
            replies.append([got[0], json.loads(got[1]).get("code")])
    except (socket.timeout, ConnectionResetError):
        pass
    return {"replies": replies, "closed": closed}


def seconds_until_closed(conn, started, heartbeat):
    conn.settimeout(1.0)
    while time.monotonic() - started < 40:
        try:
            if heartbeat:
                conn.sendall(packet(1))
            if conn.recv(4096) == b"":
                return round(time.monotonic() - started, 1)
        except socket.timeout:
            continue
        except OSError:
            return round(time.monotonic() - started, 1)
    return None


def join_deadline(chat_port):
    results = {}

    def watch(name, heartbeat):
        conn = socket.create_connection(("127.0.0.1", chat_port), timeout=5)
        results[name] = seconds_until_closed(conn, time.monotonic(), heartbeat)

    threads = [threading.Thread(target=watch, args=(name, beat)) for name, beat in
               (("silent", False), ("heartbeats", True))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def lockout(chat_port, token, silent):
    held = [socket.create_connection(("127.0.0.1", chat_port), timeout=5) for _ in range(silent)]
    started = time.monotonic()
    member = socket.create_connection(("127.0.0.1", chat_port), timeout=20)
    member.sendall(join(7001, token))
    code = None
    try:
        got = read_packet(member)
        if got and got[0] == 262:
            code = json.loads(got[1]).get("code")
    except socket.timeout:
        pass
    seconds = round(time.monotonic() - started, 2)
    for conn in held + [member]:
        conn.close()
    return {"code": code, "seconds": seconds}


def room_url(http_port, room):
    return "ws://127.0.0.1:%d/api/chartroom/websocket?session_type=ROOM&session_id=%s" % (http_port, room)


async def opens(http_port, room):
    try:
        async with websockets.connect(room_url(http_port, room), open_timeout=10):
            return True
    except (OSError, asyncio.TimeoutError, websockets.exceptions.WebSocketException):
        return False


async def first_likes(socket_):
    while True:
        frame = json.loads(await asyncio.wait_for(socket_.recv(), 10))
        if frame.get("data_type") == "TYPE_ROOMLIKESINFOTO":
            return frame["data"]


def like(number, camp=1):
    return json.dumps({"type": "REQTYPE_LIKESTO", "camp_id": camp, "number": number})


async def rooms(http_port):
    unknown_opened = [room for room in range(9000, 9070) if await opens(http_port, room)]
    fixtures_open = {str(room): await opens(http_port, room) for room in (7002, 7003)}
    async with websockets.connect(room_url(http_port, 7003)) as first:
        await first_likes(first)
        await first.send(like(5))
        while (await first_likes(first))["camp_likes"].get("1") != 5:
            pass
    await asyncio.sleep(0.5)  # the server sees the close
    async with websockets.connect(room_url(http_port, 7003)) as second:
        heard = (await first_likes(second))["camp_likes"]
    return {"unknownOpened": unknown_opened, "fixturesOpen": fixtures_open, "likesAfterRoomEmptied": heard}


async def likes(http_port):
    numbers = [7, 18446744073709551615, 1001, -1, "5", 2.5, 1000, 9223372036854775808]
    async with websockets.connect(room_url(http_port, 7001)) as member:
        await first_likes(member)
        for number in numbers:
            await member.send(like(number))
        # Likes totals name the member who caused them: the last one is the marker's.
        await member.send(json.dumps({"type": "REQTYPE_USERINFOTO", "userId": "u-end"}))
        await member.send(json.dumps({"type": "REQTYPE_USERCAMPTO", "camp_id": 1}))
        while True:
            data = await first_likes(member)
            if data["user"].get("uid") == "u-end":
                return {"totals": data["camp_likes"]}


TCP_ESTABLISHED = 1


def still_open(conn):
    """Whether the connection is still established, seen without reading from
    it: a member that reads is no longer one that stopped."""
    return conn.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == TCP_ESTABLISHED


def dropped(conn, within=40):
    """Whether the service closed the connection within the seconds given."""
    deadline = time.monotonic() + within
    while still_open(conn):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


async def drop(http_port):
    # Neither member reads, and a small receive buffer keeps the kernel from
    # taking megabytes for them before their window shuts: what waits for them
    # then waits at the service, whose bounds this test is about.
    lazy = handshake(http_port, 7001, receive_buffer=4096)
    sender = handshake(http_port, 7001, receive_buffer=4096)
    sender.settimeout(10)
    try:
        for _ in range(100000):
            sender.sendall(text_frame(like(1)))
    except OSError:
        pass
    result = {"lazyDropped": dropped(lazy), "senderDropped": dropped(sender)}
    await asyncio.sleep(0.5)  # the gathered online list
    async with websockets.connect(room_url(http_port, 7001)) as newcomer:
        while True:
            frame = json.loads(await asyncio.wait_for(newcomer.recv(), 10))
            if frame.get("data_type") == "TYPE_ONLINENUMBERTO":
                result["onlineAfter"] = frame["data"]["online_number"]
                return result


async def stall(http_port):
    lazy = handshake(http_port, 7001, receive_buffer=4096)
    heard = [0]
    async with websockets.connect(room_url(http_port, 7001), max_size=None) as reader:
        async def listen():
            async for _ in reader:
                heard[0] += 1

        listening = asyncio.ensure_future(listen())
        # Each likes total names this member: about 1 KB a frame, so a few
        # hundred fill the lazy member's socket but neither bound of its queue.
        await reader.send(json.dumps({"type": "REQTYPE_USERINFOTO", "userId": "u" * 250, "nickName": "n" * 250,
                                      "avatar": "a" * 250}))
        for _ in range(240):
            await reader.send(like(1))
        started = time.monotonic()
        seconds = None
        while time.monotonic() - started < 40:
            if not still_open(lazy):
                seconds = round(time.monotonic() - started, 1)
                break
            await asyncio.sleep(0.1)
        listening.cancel()
    return {"lazyDroppedAfter": seconds, "readerHeard": heard[0]}


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def handshake(http_port, room, receive_buffer=None):
    conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    conn.settimeout(10)
    conn.connect(("127.0.0.1", http_port))
    key = base64.b64encode(os.urandom(16)).decode()
    conn.sendall(("GET /api/chartroom/websocket?session_type=ROOM&session_id=%s HTTP/1.1\r\n"
                  "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (room, key)).encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = conn.recv(1)
        if not chunk:
            raise ConnectionError("upgrade refused")
        head += chunk
    if b" 101 " not in head.split(b"\r\n")[0]:
        raise ConnectionError("upgrade refused")
    return conn


def text_frame(text):
    payload = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    elif len(payload) < 65536:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
    keystream = (mask * (len(payload) // 4 + 1))[:len(payload)]
    masked = (int.from_bytes(payload, "big") ^ int.from_bytes(keystream, "big")).to_bytes(len(payload), "big")
    return head + mask + masked


def timed_http(http_port):
    started = time.monotonic()
    try:
        urllib.request.urlopen("http://127.0.0.1:%d/chat/history?roomId=7001" % http_port, timeout=60).read()
    except OSError:
        return 60.0
    return time.monotonic() - started


def flood(http_port, pid, members, seconds):
    # Beyond this the service has already lost: stop before the machine does.
    give_up_kib = 1 << 20
    before = resident_kib(pid)
    conns = [handshake(http_port, 7001) for _ in range(members)]
    for conn in conns:
        conn.setblocking(False)
    peak = before
    slowest = [0.0]
    flooding = [True]

    def ask_meanwhile():
        while flooding[0]:
            slowest[0] = max(slowest[0], timed_http(http_port))
            time.sleep(0.2)

    asker = threading.Thread(target=ask_meanwhile)
    asker.start()
    pending = {conn: b"" for conn in conns}
    end = time.monotonic() + seconds
    next_round = time.monotonic()
    while time.monotonic() < end and peak < give_up_kib:
        if time.monotonic() >= next_round:
            for number, conn in enumerate(conns):
                nick = ("%03d" % number) + "名" * 20000  # 60 KB of UTF-8
                pending[conn] += text_frame(json.dumps({"type": "REQTYPE_USERINFOTO", "userId": "u-%d" % number,
                                                        "nickName": nick}, ensure_ascii=False))
            next_round += 1.0
        for conn in conns:
            if not pending[conn]:
                continue
            try:
                sent = conn.send(pending[conn])
                pending[conn] = pending[conn][sent:]
            except BlockingIOError:
                pass
            except OSError:
                pending[conn] = b""  # the service dropped this member
        peak = max(peak, resident_kib(pid))
        time.sleep(0.01)
    for _ in range(20):
        peak = max(peak, resident_kib(pid))
        time.sleep(0.05)
    flooding[0] = False
    asker.join()
    for conn in conns:
        conn.close()
    return {"beforeKiB": before, "peakKiB": peak, "slowestHttpSeconds": round(slowest[0], 2)}


def main():
    scenario, args = sys.argv[1], sys.argv[2:]
    if scenario == "refused-twice":
        result = refused_twice(int(args[0]))
    elif scenario == "join-deadline":
        result = join_deadline(int(args[0]))
    elif scenario == "lockout":
        result = lockout(int(args[0]), args[1], int(args[2]))
    elif scenario == "rooms":
        result = asyncio.run(rooms(int(args[0])))
    elif scenario == "likes":
        result = asyncio.run(likes(int(args[0])))
    elif scenario == "drop":
        result = asyncio.run(drop(int(args[0])))
    elif scenario == "stall":
        result = asyncio.run(stall(int(args[0])))
    elif scenario == "flood":
        result = flood(int(args[0]), int(args[1]), int(args[2]), float(args[3]))
    else:
        sys.exit("unknown scenario " + scenario)
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    main()
