"""A loopback stand-in for the remote-support log host (python3-websockets).

usage: support_server.py MODE
Prints its port, then one JSON line per message it receives: the path, the
header (parsed) and, for reports, the keys of the body after gunzip. Every
message is [4-byte length][JSON header][4-byte length][body], big-endian.

MODE  session        answers every session request with session id "12345",
                     report interval 1 s
      expired-once   the first session it creates has already expired;
                     later ones are answered as in "session"
      redirect       redirects every session request to itself
      garbage        sends a message with trailing bytes before its answer
      close          closes the connection instead of answering

The server ends by itself once its clients have gone (or after LIMIT s).
"""
import asyncio
import gzip
import json
import struct
import sys

import websockets

LIMIT = 30  # seconds at most
IDLE_END = 1.0  # seconds without a client after which the server ends


def encode(header, body=b""):
    text = json.dumps(header).encode()
    return struct.pack(">I", len(text)) + text + struct.pack(">I", len(body)) + body


def decode(message):
    (size,) = struct.unpack(">I", message[:4])
    header = json.loads(message[4:4 + size])
    (body_size,) = struct.unpack(">I", message[4 + size:8 + size])
    assert len(message) == 8 + size + body_size, "trailing bytes"
    return header, message[8 + size:]


async def main(mode):
    port = None
    sessions = 0
    active = 0
    seen = asyncio.Event()

    async def handler(ws, path=None):
        nonlocal sessions, active
        active += 1
        seen.set()
        try:
            async for message in ws:
                header, body = decode(message)
                line = {"path": ws.path, "header": header}
                if header.get("action") == "reportLogRequest":
                    if header.get("contentEncoding") == "gzip":
                        body = gzip.decompress(body)
                    line["bodyKeys"] = sorted(json.loads(body))
                    await ws.send(encode({"action": "reportLogResponse", "serverTime": 1000}))
                print(json.dumps(line, sort_keys=True), flush=True)
                if header.get("action") != "createSessionRequest":
                    continue
                sessions += 1
                answer = {"action": "createSessionResponse", "errorCode": 0, "redirectTo": "",
                          "sessionId": "12345", "serverTime": 1000, "expireTime": 5000,
                          "reportInterval": 1}
                if mode == "close":
                    await ws.close()
                    return
                if mode == "redirect":
                    answer["redirectTo"] = "ws://127.0.0.1:%d" % port
                    answer["sessionId"] = ""
                if mode == "expired-once" and sessions == 1:
                    answer["expireTime"] = 900
                if mode == "garbage":
                    await ws.send(encode({"action": "createSessionResponse", "sessionId": "999"}) + b"x")
                await ws.send(encode(answer))
        except websockets.ConnectionClosed:
            pass
        finally:
            active -= 1

    async with websockets.serve(handler, "127.0.0.1", 0, compression=None) as server:
        port = server.sockets[0].getsockname()[1]
        print(port, flush=True)
        await seen.wait()
        idle = 0.0
        while idle < IDLE_END:
            await asyncio.sleep(0.1)
            idle = idle + 0.1 if active == 0 else 0.0


if __name__ == "__main__":
    try:
        asyncio.run(asyncio.wait_for(main(sys.argv[1]), LIMIT))
    except asyncio.TimeoutError:
        pass
