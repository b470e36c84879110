"""Independent websocket peers for the engine's websocket tests (loopback only).

  client PORT     connect to ws://127.0.0.1:PORT/, check the handshake,
                  send text of 5 bytes and binary of 126 and 70000 bytes,
                  then print the two messages the server sends back
  server          a websocket server; prints its port, then per client:
                  prints the path and Host it asked for, sends "ab"+"cd"+"ef" as one fragmented message, prints each
                  message it receives, and closes when one says "close"
  raw REPLY       a plain TCP server; prints its port, answers the first
                  request head with REPLY (Python escapes; {accept} stands
                  for the right accept value) and prints how many bytes
                  arrive after the head (up to the first packet of them)
"""
import asyncio
import base64
import codecs
import hashlib
import socket
import sys

import websockets

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
LIMIT = 20  # seconds any mode may take


def accept_value(key):
    return base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()


async def run_client(port):
    async with websockets.connect("ws://127.0.0.1:%d/mtep?x=1" % port, compression=None,
                                  max_size=None) as ws:
        key = ws.request_headers["Sec-WebSocket-Key"]
        print("accept", "ok" if ws.response_headers["Sec-WebSocket-Accept"] == accept_value(key) else "bad")
        print("status", ws.response_headers.get("Server"))
        await ws.send("hello")
        await ws.send(bytes(range(126)))
        await ws.send(bytes(i % 251 for i in range(70000)))
        for _ in range(2):
            message = await ws.recv()
            if isinstance(message, str):
                print("text", message)
            else:
                print("binary", len(message), hashlib.md5(message).hexdigest())
    sys.stdout.flush()


async def run_server():
    done = asyncio.get_running_loop().create_future()

    async def handler(ws, path):
        print("path", path, ws.request_headers.get("Host"), flush=True)
        await ws.send(iter(["ab", "cd", "ef"]))
        async for message in ws:
            print("received", message if isinstance(message, str) else len(message), flush=True)
            if message == "close":
                await ws.close()
                break
        if not done.done():
            done.set_result(True)

    async with websockets.serve(handler, "127.0.0.1", 0, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await done


def run_raw(reply):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    listener.settimeout(LIMIT)
    connection, _ = listener.accept()
    connection.settimeout(2)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(65536)
        if not chunk:
            break
        data += chunk
    key = ""
    for line in data.decode("latin-1").split("\r\n"):
        if line.lower().startswith("sec-websocket-key:"):
            key = line.split(":", 1)[1].strip()
    reply = codecs.decode(reply, "unicode_escape").replace("{accept}", accept_value(key))
    connection.sendall(reply.encode("latin-1"))
    after = len(data) - data.find(b"\r\n\r\n") - 4
    try:
        while after == 0:
            chunk = connection.recv(65536)
            if not chunk:
                break
            after += len(chunk)
    except socket.timeout:
        pass
    print("after-head", after, flush=True)


def main():
    mode = sys.argv[1]
    if mode == "client":
        asyncio.run(asyncio.wait_for(run_client(int(sys.argv[2])), LIMIT))
    elif mode == "server":
        asyncio.run(asyncio.wait_for(run_server(), LIMIT))
    else:
        run_raw(sys.argv[2])


if __name__ == "__main__":
    main()
