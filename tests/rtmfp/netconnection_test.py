#!/usr/bin/env python3
"""The rendezvous as the peers' Flash server: Flash clients of our own open
RTMFP sessions with it over loopback, connect, announce addresses and ask
for the other members of their group; the command handling alone is also
fed what a careless or hostile client could send."""
import os
import socket
import struct
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from amf import COMMAND_AMF0, COMMAND_AMF3, Message, decode_message, encode_message  # noqa: E402
from netconnection import SIGNATURE, SUCCESS, NetConnectionServer  # noqa: E402
from rendezvous import DEFAULT_KEY, Reader, chunk, option, vlu  # noqa: E402
from rendezvous_process import Rendezvous  # noqa: E402
from rfc_initiator import Initiator  # noqa: E402

ONE = struct.pack(">d", 1.0)


def connect_command(url):
    command = {"app": "", "flashVer": "WIN 11,5,502,135", "tcUrl": url, "fpad": False,
               "capabilities": 235, "videoFunction": 1, "objectEncoding": 3}
    return encode_message(Message(COMMAND_AMF0, "connect", ONE, [None, command]))


def call(name, *args):
    return encode_message(Message(COMMAND_AMF3, name, bytes(8), [None] + list(args)))


def read_address(r):
    flags = r.u8()
    host = socket.inet_ntop(socket.AF_INET6 if flags & 0x80 else socket.AF_INET, r.take(16 if flags & 0x80 else 4))
    return "%s:%d" % (host, r.u16())


class FlashClient(Initiator):
    """An RTMFP initiator with one NetConnection flow out, and the messages
    that come back on flows that answer it (one fragment a packet, in
    order)."""

    def __init__(self, server_port, host="127.0.0.1"):
        super().__init__(server_port, host)
        self.sequence, self.partial = 0, b""

    def send(self, message):
        """One whole message on the NetConnection flow (flow 1)."""
        self.sequence += 1
        flags = 0x00
        options = b""
        if self.sequence == 1:
            flags |= 0x80
            options = option(0x00, SIGNATURE) + b"\x00"
        head = bytes([flags]) + vlu(1) + vlu(self.sequence) + vlu(self.sequence)
        self.send_chunks(chunk(0x10, head + options + message))

    def next_message(self, timeout=10.0):
        """The next whole message on a flow that answers flow 1."""
        give_up = time.monotonic() + timeout
        while True:
            _, body = self.receive(self.decrypt, [0x10], max(0.0, give_up - time.monotonic()))
            r = Reader(body)
            flags = r.u8()
            r.vlu(), r.vlu(), r.vlu()
            if flags & 0x80:
                answers = None
                while True:
                    length = r.vlu()
                    if length == 0:
                        break
                    o = Reader(r.take(length))
                    if o.vlu() == 0x0A:
                        answers = o.vlu()
                assert answers == 1, "a flow that does not answer the NetConnection flow"
            control = (flags >> 4) & 3
            self.partial = (self.partial if control in (2, 3) else b"") + r.rest()
            if control in (0, 2):
                message, self.partial = self.partial, b""
                return decode_message(message)


class FlashServerOverRtmfp(unittest.TestCase):
    def setUp(self):
        self.rendezvous = Rendezvous()
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        self.rendezvous.close()

    def connected_client(self, host):
        client = FlashClient(self.rendezvous.port, host)
        self.clients.append(client)
        client.open_session()
        client.send(connect_command("rtmfp://127.0.0.1:%d" % self.rendezvous.port))
        result = client.next_message()
        self.assertEqual((result.kind, result.name, result.transaction), (COMMAND_AMF0, "_result", ONE))
        self.assertEqual(result.args[0], None)
        self.assertEqual(result.args[1]["code"], SUCCESS)
        self.assertEqual(result.args[1]["level"], "status")
        return client

    def peer_list(self, client, group, expect):
        client.send(call("getPeerList", {"streamId": group, "peerId": "forged", "expect": expect, "neighbors": 0}))
        answer = client.next_message()
        self.assertEqual((answer.kind, answer.name, answer.args[0]), (COMMAND_AMF3, "setPeerList", None))
        self.assertEqual(answer.args[1]["status"], 0)
        return [peer["peerid"] for peer in answer.args[1]["peerlist"]]

    def test_members_of_a_group_learn_each_other_and_announced_loopback_addresses(self):
        first = self.connected_client("127.0.0.2")
        second = self.connected_client("127.0.0.3")
        other_group = self.connected_client("127.0.0.4")
        self.assertEqual(self.peer_list(first, "match.rtl", 10), [])
        self.assertEqual(self.peer_list(other_group, "another", 10), [])
        first.send(call("setMorePeerInfo", {"streamId": "match.rtl", "expect": 0}))
        third = self.connected_client("127.0.0.5")
        third.send(call("setMorePeerInfo", {"streamId": "match.rtl"}))
        self.assertEqual(self.peer_list(second, "match.rtl", 10), [third.peer_id.hex(), first.peer_id.hex()])
        self.assertEqual(self.peer_list(second, "match.rtl", 1), [third.peer_id.hex()])
        self.assertEqual(self.peer_list(first, "match.rtl", 0), [])

        # Announced addresses reach askers only where they are loopback.
        first.send(call("setPeerInfo", "127.0.0.9:4242", "10.1.2.3:4242", "nonsense", "127.0.0.9:0"))
        self.rendezvous.wait_for_line("peerinfo 1001 127.0.0.9:4242 10.1.2.3:4242")
        tag = os.urandom(16)
        second.hello((0x0F, first.peer_id), tag)
        r = Reader(second.receive(DEFAULT_KEY, [0x71])[1])
        self.assertEqual(r.take(r.vlu()), tag)
        addresses = []
        while r.left():
            addresses.append(read_address(r))
        self.assertEqual(addresses, [first.address, "127.0.0.9:4242"])

    def test_commands_before_connect_get_no_answer(self):
        client = FlashClient(self.rendezvous.port)
        self.clients.append(client)
        client.open_session()
        client.send(call("getPeerList", {"streamId": "g", "expect": 5}))
        self.rendezvous.wait_for_line("ignored 1001 getPeerList")
        client.send(connect_command("rtmfp://x"))
        self.assertEqual(client.next_message().name, "_result")


class CommandHandling(unittest.TestCase):
    """What the server does with single messages, without the transport."""

    def setUp(self):
        self.said = []
        self.server = NetConnectionServer(self.said.append)

    def answers(self, sid, data, peer_id=None):
        return [decode_message(m) for m in self.server.handle(sid, peer_id or bytes([sid]) * 32, data)]

    def test_each_message_gets_its_answer_or_none(self):
        self.assertEqual(self.answers(1, call("getPeerList", {"streamId": "g"})), [], "before connect")
        cases = [
            (connect_command("rtmfp://h"), "_result"),
            (encode_message(Message(COMMAND_AMF0, "connect", ONE, [None])), "_error"),
            (encode_message(Message(COMMAND_AMF0, "connect", ONE, [])), "_error"),
            (b"", None),
            (b"\x14\x00", None),
            (b"\x11\x00\x00\x00\x00\x00\x02\x00\xff", None),
            (call("deleteStream", 1), None),
            (encode_message(Message(COMMAND_AMF0, "getPeerList", ONE, [None, {"streamId": "g"}])), None),
        ]
        for data, name in cases:
            with self.subTest(data=data.hex()):
                server = NetConnectionServer()
                server.handle(9, b"\x09" * 32, connect_command("rtmfp://h"))
                replies = [decode_message(m) for m in server.handle(9, b"\x09" * 32, data)]
                self.assertEqual([r.name for r in replies], [name] if name else [])
        rejected = self.answers(2, encode_message(Message(COMMAND_AMF0, "connect", ONE, [None])))[0]
        self.assertEqual(rejected.args[1]["code"], "NetConnection.Connect.Rejected")
        self.assertEqual(rejected.transaction, ONE)

    def test_peer_lists_are_bounded_and_name_proved_ids(self):
        for sid in range(1, 50):
            self.answers(sid, connect_command("rtmfp://h"))
            self.answers(sid, call("setMorePeerInfo", {"streamId": "g", "peerId": "00" * 32}))
        cases = [(1000, 32), ("12", 32), (True, 32), (-3, 0), (3, 3)]
        for expect, count in cases:
            with self.subTest(expect=expect):
                answer = self.answers(1, call("getPeerList", {"streamId": "g", "expect": expect}))[0].args[1]
                self.assertEqual(len(answer["peerlist"]), count)
                self.assertNotIn({"peerid": "00" * 32}, answer["peerlist"])
                self.assertNotIn({"peerid": "01" * 32}, answer["peerlist"], "the caller itself")
        for info in [{}, {"streamId": ""}, {"streamId": 5}, {"streamId": "x" * 300}]:
            with self.subTest(info=info):
                answer = self.answers(1, call("getPeerList", info))[0].args[1]
                self.assertEqual((answer["status"], answer["peerlist"]), (1, []))
        self.server.forget(49)
        ids = [p["peerid"] for p in self.answers(1, call("getPeerList", {"streamId": "g", "expect": 2}))[0].args[1]["peerlist"]]
        self.assertEqual(ids, [bytes([48]).hex() * 32, bytes([47]).hex() * 32], "latest joiners first, the gone left out")


if __name__ == "__main__":
    unittest.main()
