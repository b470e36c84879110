#!/usr/bin/env python3
"""rtmfp-peer against itself on loopback: one listener echoing for clients
that reach it through the rendezvous of the tests, directly and through a
relay that loses, delays and duplicates datagrams.

Usage: peer_tool_test.py <path of rtmfp-peer> [unittest arguments]
With RTMFP_PEER_FULL=1 each client writes 2000 messages of up to 200 KB (a
few minutes on a loaded machine); by default fewer and smaller, so the suite
stays quick.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from rendezvous import DEFAULT_KEY, Reader, chunk, open_datagram, option, seal, vlu  # noqa: E402
from rendezvous_process import Rendezvous, wait_for  # noqa: E402
from udp_relay import UdpRelay  # noqa: E402

PEER = None
FULL = os.environ.get("RTMFP_PEER_FULL") == "1"
MESSAGES, MAX_SIZE = (2000, 200000) if FULL else (400, 100000)


def read_lines(path):
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def captured_with_report(path):
    """The captured datagrams once a flow exception report is among them."""
    with open(path) as f:
        packets = [json.loads(line) for line in f if line.endswith("\n")]
    return packets if any(kind == 0x5E for p in packets for kind, _ in p["chunks"]) else None



class PeerProcess:
    """One rtmfp-peer; its lines go to a file, so it never waits on a pipe."""

    def __init__(self, directory, name, args):
        self.out_path = os.path.join(directory, name + ".out")
        self.log_path = os.path.join(directory, name + ".log")
        env = dict(os.environ, RTMFP_PEER_LOG=self.log_path)
        with open(self.out_path, "w") as out:
            self.process = subprocess.Popen([PEER] + args, stdout=out, stderr=subprocess.STDOUT, env=env)

    def lines(self):
        return read_lines(self.out_path)

    def first(self, event, timeout=30):
        return wait_for(lambda: next((l for l in self.lines() if l["event"] == event), None), timeout,
                        event + " from " + self.out_path)

    def finish(self, timeout):
        self.process.wait(timeout=timeout)
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=15)


class PeerRig(unittest.TestCase):
    """A rendezvous for each test, and the rtmfp-peer processes it starts."""

    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="rtmfp-peer-")
        self.rendezvous = Rendezvous()
        self.peers = []

    def tearDown(self):
        for p in self.peers:
            p.stop()
        self.rendezvous.close()

    def start(self, name, *args):
        p = PeerProcess(self.directory, name, list(args))
        self.peers.append(p)
        return p

    def listener(self, *extra):
        listener = self.start("listener", "listen", "--url", self.rendezvous.url, "--echo", *extra)
        return listener, listener.first("connected")

    def client(self, name, peer_id, messages, max_size, seed, *extra):
        return self.start(name, "connect-peer", "--url", self.rendezvous.url, "--peer-id", peer_id,
                          "--messages", str(messages), "--max-size", str(max_size), "--seed", str(seed),
                          "--timeout", "900", *extra)

    def assert_all_back(self, client, messages):
        self.assertEqual(client.finish(timeout=960), 0, client.lines()[-3:])
        summary = client.first("summary")
        self.assertTrue(summary["ok"], summary)
        self.assertEqual(summary["sent"], messages)
        self.assertEqual(summary["echoed"], messages)
        self.assertEqual(summary["mismatches"], 0)
        # One write notification per message, each a delivery.
        self.assertEqual(summary["written_ok"], messages)
        self.assertEqual(summary["written_total"], messages)
        return summary


class PeerToolTest(PeerRig):
    def test_two_clients_get_every_message_back_intact_and_in_order(self):
        listener, hello = self.listener("--register")
        self.assertEqual(len(hello["peer_id"]), 64)
        self.assertGreater(hello["local_port"], 0)
        # The listener's one message to the server told it who is there.
        wait_for(lambda: any(l.startswith("data ") for l in self.rendezvous.lines), 30, "the register message")
        first = self.client("first", hello["peer_id"], MESSAGES, MAX_SIZE, 1)
        second = self.client("second", hello["peer_id"], MESSAGES, MAX_SIZE, 2)
        self.assert_all_back(first, MESSAGES)
        self.assert_all_back(second, MESSAGES)
        listener.stop()
        echoed = [l for l in listener.lines() if l["event"] == "message"]
        self.assertEqual(len(echoed), 2 * MESSAGES)
        self.assertTrue(all(1 <= l["size"] <= MAX_SIZE and len(l["sha256"]) == 64 for l in echoed))
        self.assertEqual(len([l for l in listener.lines() if l["event"] == "incoming"]), 2)

    def test_a_lossy_path_still_brings_every_message_back(self):
        listener, hello = self.listener()
        relay = UdpRelay(("127.0.0.1", hello["local_port"])).start()
        try:
            # The client reaches the listener only through the relay: the
            # rendezvous names the relay to it, and names the relay's other
            # side to the listener as the client's address.
            self.rendezvous.command("relay %s 127.0.0.1:%d 127.0.0.1:%d" % (
                hello["peer_id"], relay.client_address()[1], relay.server_address()[1]))
            client = self.client("lossy", hello["peer_id"], MESSAGES, MAX_SIZE, 3)
            summary = self.assert_all_back(client, MESSAGES)
        finally:
            relay.stop()
        listener.stop()
        self.assertGreater(relay.counts["dropped"], 0)
        self.assertGreater(relay.counts["delayed"], 0)
        self.assertGreater(relay.counts["duplicated"], 0)
        stopped = listener.first("stopped")
        # Losses were found from acknowledgements and by time-outs, on both
        # ends of the echo.
        self.assertGreater(summary["naks"] + stopped["naks"], 0, (summary, stopped))
        self.assertGreater(summary["backoffs"] + stopped["backoffs"], 0, (summary, stopped))


def flood_ihellos(port, peer_id, count, answers, host="127.0.0.2"):
    """Sends count IHellos for peer_id from host as fast as the socket takes
    them, and counts the RHellos that come back into answers[0]."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((host, 0))
    sock.setblocking(False)
    epd = option(0x0F, peer_id)
    hello = seal(DEFAULT_KEY, 0, 0x03, chunk(0x30, vlu(len(epd)) + epd + os.urandom(16)))

    def take_answers():
        while True:
            try:
                datagram = sock.recv(2048)
            except BlockingIOError:
                return
            chunks = open_datagram(DEFAULT_KEY, datagram) or []
            answers[0] += sum(1 for kind, _ in chunks if kind == 0x70)

    for i in range(count):
        while True:
            try:
                sock.sendto(hello, ("127.0.0.1", port))
                break
            except BlockingIOError:
                take_answers()
        if i % 64 == 0:
            take_answers()
    give_up = time.monotonic() + 2
    while time.monotonic() < give_up:
        take_answers()
        time.sleep(0.01)
    sock.close()


def user_data(flow, sequence, offset, data, control=0):
    return chunk(0x10, bytes([control << 4]) + vlu(flow) + vlu(sequence) + vlu(offset) + data)


# What a plain build's bound becomes for the sanitizer the peer is built
# with (the build sets it; tests/support/MemoryBound.h says why).
MEMORY_SCALE = int(os.environ.get("WN_SANITIZER_MEMORY_SCALE", "1"))


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))


class HandshakeFloodTest(PeerRig):
    # The listener answers at most this many IHellos an address a second.
    ANSWERS_PER_SECOND = 16

    def test_an_ihello_flood_from_one_address_gets_capped_answers_while_a_good_peer_connects(self):
        listener, hello = self.listener()
        answers = [0]
        started = time.monotonic()
        flood = threading.Thread(target=flood_ihellos,
                                 args=(hello["local_port"], bytes.fromhex(hello["peer_id"]), 20000, answers))
        flood.start()
        client = self.client("good", hello["peer_id"], 20, 5000, 4)
        self.assert_all_back(client, 20)
        flood.join(timeout=120)
        seconds = time.monotonic() - started
        self.assertFalse(flood.is_alive())
        self.assertGreater(answers[0], 0, "the flooding address is answered, within the cap")
        self.assertLessEqual(answers[0], self.ANSWERS_PER_SECOND * (int(seconds) + 2), seconds)
        self.assertIsNone(listener.process.poll(), "the listener is alive")


class SlowReceiverTest(PeerRig):
    def test_a_far_end_that_reads_slowly_with_a_large_window_never_overflows(self):
        # The rendezvous reads a datagram every 0.7 ms from a socket queue of
        # the default size while it advertises 16 MB of receive window: only
        # the sender's congestion control keeps that queue from overflowing.
        # A sender that only reacts to loss overflowed it by 1,700 to 3,500
        # datagrams here, and one that lost count of its packets in flight
        # (or grew its window by packets an acknowledgement) by a few dozen.
        # What is in flight waits in that queue, and the window keeps it to
        # about half of it, so a reader that stalls a while still loses none.
        self.rendezvous.command("slow 700 16383")
        self.rendezvous.command("timestamps on")
        self.rendezvous.command("echo on")
        client = self.start("fast", "connect", "--url", self.rendezvous.url, "--messages", "150",
                            "--max-size", "30000", "--seed", "10", "--timeout", "120")
        self.assert_all_back(client, 150)
        self.rendezvous.command("drops")
        line = wait_for(lambda: next((l for l in self.rendezvous.lines if l.startswith("drops ")), None), 30,
                        "the drop count")
        self.assertEqual(int(line.split()[1]), 0, line)


class PacketProtectionTest(PeerRig):
    """A far end written from RFC 7425 that always sends packet HMACs and
    session sequence numbers, and one that requires them of us."""

    def exchange_with_protection(self, mode):
        self.rendezvous.command("protection " + mode)
        self.rendezvous.command("echo on")
        client = self.start("protected", "connect", "--url", self.rendezvous.url, "--messages", "60",
                            "--max-size", "20000", "--seed", "6", "--timeout", "120")
        self.assert_all_back(client, 60)
        return next(l for l in self.rendezvous.lines if l.startswith("protection "))

    def test_a_far_end_that_always_sends_hmacs_and_sequence_numbers_is_verified(self):
        line = self.exchange_with_protection("always")
        self.assertTrue(line.endswith("send 16 1 receive 0 0"), line)

    def test_a_far_end_that_requires_hmacs_and_sequence_numbers_gets_them(self):
        line = self.exchange_with_protection("require")
        # Our offer: 10-byte HMACs; the far end refuses any packet without.
        self.assertTrue(line.endswith("send 0 0 receive 10 1"), line)
        refused = [l for l in self.rendezvous.lines if l.startswith("refused ")]
        self.assertEqual(refused, [])


class WireTest(PeerRig):
    """What the stack puts on the wire and what it takes from it, seen from
    the rendezvous, which holds the session keys."""

    def server_session_of(self, peer_id):
        line = wait_for(lambda: next((l for l in self.rendezvous.lines
                                      if l.startswith("peer ") and l.split()[2] == peer_id), None), 30, "the peer")
        return int(line.split()[1])

    def test_packets_number_next_user_data_by_the_chunk_before_and_report_a_refused_flow_before_its_ack(self):
        capture = os.path.join(self.directory, "capture.jsonl")
        self.rendezvous.command("capture " + capture)
        self.rendezvous.command("echo on")
        client = self.start("wire", "connect", "--url", self.rendezvous.url, "--messages", "200",
                            "--max-size", "20000", "--seed", "5", "--timeout", "120")
        # The echo is put together by numbering each Next User Data chunk one
        # above the chunk before it: every message back intact proves the
        # numbering the client used.
        self.assert_all_back(client, 200)
        # The client leaves once its close is acknowledged; the rendezvous, a
        # busy process of its own, may still be writing down what came before.
        packets = wait_for(lambda: captured_with_report(capture), 30, "the refused flow's report in the capture")
        self.assertLessEqual(max(p["size"] for p in packets), 1280)
        next_chunks = 0
        reports = 0
        for p in packets:
            kinds = [k for k, _ in p["chunks"]]
            for i, kind in enumerate(kinds):
                if kind == 0x11:
                    next_chunks += 1
                    self.assertIn(kinds[i - 1] if i else None, (0x10, 0x11), p)
                if kind == 0x5E:
                    reports += 1
                    # The report of the refused flow comes first, then that
                    # flow's acknowledgement.
                    self.assertLess(i + 1, len(kinds), p)
                    self.assertIn(kinds[i + 1], (0x50, 0x51), p)
                    reported = Reader(bytes.fromhex(p["chunks"][i][1])).vlu()
                    acknowledged = Reader(bytes.fromhex(p["chunks"][i + 1][1])).vlu()
                    self.assertEqual(reported, acknowledged)
        self.assertGreater(next_chunks, 0)
        self.assertEqual(reports, 1)

    def test_data_and_acknowledgement_packets_echo_the_far_ends_timestamp(self):
        capture = os.path.join(self.directory, "capture.jsonl")
        self.rendezvous.command("capture " + capture)
        self.rendezvous.command("timestamps on")
        self.rendezvous.command("echo on")
        client = self.start("echoing", "connect", "--url", self.rendezvous.url, "--messages", "100",
                            "--max-size", "20000", "--seed", "8", "--timeout", "120")
        self.assert_all_back(client, 100)
        with open(capture) as f:
            packets = [json.loads(line) for line in f if line.endswith("\n")]
        flow_kinds = {0x10, 0x11, 0x50, 0x51}
        flow_packets = [p for p in packets if any(kind in flow_kinds for kind, _ in p["chunks"])]
        first_echo = next(i for i, p in enumerate(flow_packets) if p["echo"] is not None)
        # From the first that could echo on, every one does, and each echo
        # names a time of this end's clock no older than the round trip.
        self.assertTrue(all(not p["sent_ts"] for p in flow_packets[:first_echo]), flow_packets[:first_echo])
        for p in flow_packets[first_echo:]:
            self.assertIsNotNone(p["echo"], p)
            self.assertLess(p["echo_age"], 250, p)
        self.assertGreater(len(flow_packets) - first_echo, 100)

    def test_echoes_of_a_longer_round_trip_lengthen_the_retransmission_time_out(self):
        # The rendezvous echoes as if each round trip took 1.5 s more: a
        # fragment it never acknowledges comes again only after that.
        self.rendezvous.command("timestamps on 1500")
        self.rendezvous.command("echo on")
        client = self.start("timed", "connect", "--url", self.rendezvous.url, "--messages", "2000",
                            "--max-size", "2000", "--seed", "9", "--timeout", "120")
        wait_for(lambda: sum(l.startswith("data ") for l in self.rendezvous.lines) >= 40, 30, "40 fragments")
        sid = int(next(l for l in self.rendezvous.lines if l.startswith("peer ")).split()[1])
        self.rendezvous.command("stall %d" % sid)
        line = wait_for(lambda: next((l for l in self.rendezvous.lines if l.startswith("resent ")), None), 60,
                        "a fragment sent again")
        waited_ms = int(line.split()[2])
        client.stop()
        # Without samples from the echoes the time-out would be 0.6 s.
        self.assertGreaterEqual(waited_ms, 1200, line)
        self.assertLess(waited_ms, 10000, line)

    def test_a_hostile_peer_leaves_memory_bounded_and_the_process_alive(self):
        listener, hello = self.listener("--register")
        sid = self.server_session_of(hello["peer_id"])
        wait_for(lambda: any(l.startswith("data ") for l in self.rendezvous.lines), 30, "the register message")
        before = rss_kib(listener.process.pid)
        hostile = [
            user_data(5, 1, 1, b"a"),
            user_data(5, 1 << 40, 1, b"far"),
            user_data(6, (1 << 31) + 10, 1 << 31, b"offset"),
            user_data(7, 1, 1, b"x") + user_data(8, 1, 1, b"y"),
            user_data(9, 3, 3, b"gap") + user_data(9, 3 + 20000, 3 + 20000 - 1, b"beyond"),
            # Ranges for the listener's own flow claiming 2^31 more received.
            chunk(0x51, vlu(2) + vlu(16) + vlu(0) + vlu(0) + vlu(1 << 31)),
            chunk(0x50, vlu(2) + vlu(16) + vlu(1) + b"\xff" * 600),
        ]
        for raw in hostile:
            self.rendezvous.command("raw %d %s" % (sid, raw.hex()))
        self.rendezvous.command("ping %d 0102" % sid)
        wait_for(lambda: any(l == "pong %d 0102" % sid for l in self.rendezvous.lines), 30, "the pong")
        self.assertIsNone(listener.process.poll(), "the listener is alive")
        self.assertLess(rss_kib(listener.process.pid) - before, 64 * 1024 * MEMORY_SCALE)
        # The listener prints what its flows delivered on its own time, which
        # a loaded machine can put after the pong.
        def messages_of_opened_flows():
            opened = [l for l in listener.lines() if l["event"] == "server_message"]
            return opened if len(opened) >= 3 else None
        wait_for(messages_of_opened_flows, 30, "the messages of the flows the hostile peer opened")


if __name__ == "__main__":
    PEER = sys.argv.pop(1)
    unittest.main()
