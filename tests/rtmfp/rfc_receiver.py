#!/usr/bin/env python3
"""A receiver written from RFC 7016 (rfc_flows.py) that opens a session with
the rendezvous and takes what the rendezvous's senders send it: the far end
to set beside our receiver, behind the same sender.

Usage: rfc_receiver.py <port> <messages> <acks>
The rendezvous (or a relay to it) listens on 127.0.0.1:<port>. acks is
"every": a Range Acknowledgement for each packet with data, at once; or
"paired": at once only when a packet opens, fills or leaves a gap,
otherwise after every second packet with data or 200 ms after the first
one not yet acknowledged, as a receiver that saves acknowledgements does.
Prints "peer <peer id hex>" once the session is open, then "received
<messages> <bytes> <seconds from the first fragment>" once that many
messages came, and ends once nothing more came for a while (a sender whose
last acknowledgement was lost sends again).
"""
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rendezvous import Reader, chunk, open_datagram  # noqa: E402
from rfc_flows import FlowReceiver  # noqa: E402
from rfc_initiator import Initiator  # noqa: E402

ACK_DELAY_S = 0.200
PACKETS_PER_ACK = 2
BUFFER_BYTES = 4096 * 1024
QUIET_S = 2.0
# Datagrams read at one wake-up: a window's worth, so acknowledgements
# follow the data without a wait each.
BATCH = 64


class Receiver:
    def __init__(self, initiator, paired):
        self.initiator, self.paired = initiator, paired
        self.flows = {}
        self.unacknowledged = set()
        self.packets = 0
        self.ack_due = None
        self.last = None
        self.messages = self.bytes = 0
        self.first_at = None
        self.heard = time.monotonic()

    def on_packet(self, chunks, now):
        touched, gap = set(), False
        for kind, body in chunks:
            if kind not in (0x10, 0x11):
                continue
            flow, gap_here = self.on_user_data(kind, body)
            if flow is not None:
                touched.add(flow)
                gap = gap or gap_here
        if not touched:
            return
        self.unacknowledged |= touched
        self.packets += 1
        if not self.paired or gap or self.packets >= PACKETS_PER_ACK:
            self.acknowledge()
        elif self.ack_due is None:
            self.ack_due = now + ACK_DELAY_S

    def on_user_data(self, kind, body):
        """Takes one fragment; its flow, and whether it came beside a gap."""
        r = Reader(body)
        flags = r.u8()
        if kind == 0x10:
            flow, sequence, offset = r.vlu(), r.vlu(), r.vlu()
        elif self.last is None:
            return None, False
        else:
            flow, sequence, offset = self.last[0], self.last[1] + 1, self.last[2] + 1
        self.last = (flow, sequence, offset)
        if flags & 0x80:
            while True:
                length = r.vlu()
                if length == 0:
                    break
                r.take(length)
        if self.first_at is None:
            self.first_at = time.monotonic()
        receiver = self.flows.setdefault(flow, FlowReceiver(flow, BUFFER_BYTES))
        in_order = sequence == receiver.cumulative + 1
        had_gap = bool(receiver.waiting)
        receiver.on_fragment(sequence, sequence - offset, (flags >> 4) & 3, bool(flags & 0x02), r.rest())
        while receiver.unread:
            self.bytes += len(receiver.read())
            self.messages += 1
        return flow, had_gap or not in_order or bool(receiver.waiting)

    def acknowledge(self):
        chunks = b"".join(chunk(0x51, self.flows[f].ack_body()) for f in sorted(self.unacknowledged))
        self.initiator.send_chunks(chunks)
        self.unacknowledged.clear()
        self.packets = 0
        self.ack_due = None

    def on_timer(self, now):
        if self.ack_due is not None and now >= self.ack_due:
            self.acknowledge()


def serve(initiator, receiver, done):
    """Reads and acknowledges until done() holds."""
    while not done():
        wait = 0.1 if receiver.ack_due is None else max(0.0, receiver.ack_due - time.monotonic())
        if select.select([initiator.sock], [], [], wait)[0]:
            for _ in range(BATCH):
                try:
                    datagram = initiator.sock.recv(2048, socket.MSG_DONTWAIT)
                except BlockingIOError:
                    break
                chunks = open_datagram(initiator.decrypt, datagram)
                if chunks:
                    receiver.heard = time.monotonic()
                    receiver.on_packet(chunks, receiver.heard)
        receiver.on_timer(time.monotonic())


def main():
    port, messages, acks = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    initiator = Initiator(port)
    initiator.open_session()
    print("peer %s" % initiator.peer_id.hex(), flush=True)
    receiver = Receiver(initiator, acks == "paired")
    serve(initiator, receiver, lambda: receiver.messages >= messages)
    # The last acknowledgement goes at once: the sender waits for it.
    if receiver.unacknowledged:
        receiver.acknowledge()
    print("received %d %d %.3f" % (receiver.messages, receiver.bytes, time.monotonic() - receiver.first_at),
          flush=True)
    serve(initiator, receiver, lambda: time.monotonic() - receiver.heard > QUIET_S)


if __name__ == "__main__":
    main()
