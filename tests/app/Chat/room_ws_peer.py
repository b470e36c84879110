#!/usr/bin/env python3
"""A support websocket server written from the protocol's description, for tests.

Usage: room_ws_peer.py SCENARIO [PORT]

Every frame is a text frame with one JSON object. The first line printed is
"port N"; then one JSON line per event: {"event": "open", "path"} for each
connection, {"event": "recv", "packet"} for each frame received.

Scenarios:
  talk    after the open, send like totals (camp_likes {"501": 12.0,
          "502": "7"}, user u-7) and the online users (3 online, users u-7
          and u-8), then keep the connection
  close   close every connection at once after it opened
  counts  after the open, send online numbers -3, 1e12, "abc", 5.0 and "7"
          and like totals {"501": -5, "502": 1e15}, then {"501": 20,
          "502": "8"}; then keep the connection
"""
import asyncio
import json
import sys

import websockets


def say(event):
    print(json.dumps(event, ensure_ascii=False), flush=True)


async def handler(socket, path):
    say({"event": "open", "path": path})
    if SCENARIO == "close":
        await socket.close()
        return
    if SCENARIO == "talk":
        await socket.send(json.dumps({"data_type": "TYPE_ROOMLIKESINFOTO", "data": {
            "camp_likes": {"501": 12.0, "502": "7"},
            "user": {"uid": "u-7", "nickname": "七号", "ossToken": "stolen", "loginState": True}}}))
        await socket.send(json.dumps({"data_type": "TYPE_ONLINENUMBERTO", "data": {
            "online_number": 3, "users": [{"uid": "u-7", "nickname": "七号"}, {"uid": "u-8", "nickname": "八号"}]}}))
        await socket.send("not json")
        await socket.send(json.dumps({"data_type": "OTHER", "data": {}}))
    if SCENARIO == "counts":
        for number in (-3, 1e12, "abc", 5.0, "7"):
            await socket.send(json.dumps({"data_type": "TYPE_ONLINENUMBERTO", "data": {
                "online_number": number, "users": []}}))
        for likes in ({"501": -5, "502": 1e15}, {"501": 20, "502": "8"}):
            await socket.send(json.dumps({"data_type": "TYPE_ROOMLIKESINFOTO", "data": {"camp_likes": likes}}))
    async for frame in socket:
        say({"event": "recv", "packet": json.loads(frame)})


async def main(port):
    async with websockets.serve(handler, "127.0.0.1", port) as server:
        print("port %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


SCENARIO = sys.argv[1]
asyncio.run(main(int(sys.argv[2]) if len(sys.argv) > 2 else 0))
