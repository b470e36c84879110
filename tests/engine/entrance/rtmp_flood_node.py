#!/usr/bin/env python3
"""A hostile loopback RTMP node: takes a player up to play, then floods it.

  rtmp_flood_node.py MODE COUNT [LENGTH]

MODE "abort" sends COUNT Abort messages, each naming a chunk stream id that
was never used; MODE "streams" sends one small message on each of COUNT new
chunk stream ids from 64 up, and goes on past COUNT until the player hangs
up (a slow player may take all COUNT into its socket buffers before it reads
them); MODE "unfinished" sets the chunk size to LENGTH - 1 and leaves a
message of LENGTH bytes one byte short on each of COUNT chunk streams. Prints "port N" once it listens, then per player "flooded <player>
<messages>" when all went out, or "closed <player> <messages>" when the
player hung up first; "gone <player>" at the end.
Ends when its standard input closes.
"""
import os
import struct
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import substream_node as node_base  # noqa: E402

BATCH = 4096


def abort_message(chunk_stream_id):
    return node_base.chunk(2, 2, 0, 0, struct.pack(">I", chunk_stream_id))


def message_on_new_stream(chunk_stream_id):
    # The three-byte basic header reaches every id from 64 to 65599.
    header = bytes([1]) + struct.pack("<H", chunk_stream_id - 64)
    body = struct.pack(">I", 2500000)
    return header + bytes(3) + len(body).to_bytes(3, "big") + bytes([5]) + struct.pack("<I", 0) + body


def unfinished_message(chunk_stream_id, length):
    """The first chunk of a video message of length bytes: all but its last byte."""
    header = bytes([1]) + struct.pack("<H", chunk_stream_id - 64)
    header += bytes(3) + length.to_bytes(3, "big") + bytes([9]) + struct.pack("<I", 1)
    return header + bytes(length - 1)


class FloodPlayer(node_base.Player):
    def stream(self):
        mode, count = self.node.mode, self.node.flood_count
        sent = 0
        try:
            if mode == "unfinished":
                length = self.node.length
                self.send(node_base.chunk(2, 1, 0, 0, struct.pack(">I", length - 1)))
                for sent in range(count):
                    self.send(unfinished_message(64 + sent, length))
                sent = count
                node_base.log("flooded", self.number, sent)
                return
            while sent < count or mode == "streams":
                batch = BATCH if mode == "streams" else min(BATCH, count - sent)
                if mode == "abort":
                    data = b"".join(abort_message(1000 + sent + i) for i in range(batch))
                else:
                    data = b"".join(message_on_new_stream(64 + (sent + i) % 65536) for i in range(batch))
                self.send(data)
                sent += batch
            node_base.log("flooded", self.number, sent)
        except OSError:
            node_base.log("closed", self.number, sent)


class FloodNode(node_base.Node):
    player_class = FloodPlayer

    # No recorded stream to load: only the listener of the base.
    def __init__(self, mode, count, length):
        self.mode, self.flood_count, self.length = mode, count, length
        self.count, self.first = 1, 0
        self.listener = node_base.loopback_listener()


def main():
    node = FloodNode(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) > 3 else 0)
    node_base.log("port", node.listener.getsockname()[1])
    threading.Thread(target=node.serve, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
