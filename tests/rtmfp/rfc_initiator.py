"""The opening side of an RTMFP session for the tests, written from RFC 7016
and the crypto profile of RFC 7425 with just what the tests need: the
handshake with a responder (the rendezvous), then sealing and opening the
session's packets."""
import hashlib
import os
import select
import socket
import struct
import time

from rendezvous import DEFAULT_KEY, PRIME, Reader, chunk, hmac256, open_datagram, option, options, seal, vlu


class Initiator:
    HANDSHAKE_TRIES = 5
    HANDSHAKE_WAIT_S = 2.0

    def __init__(self, server_port, host="127.0.0.1"):
        self.server = ("127.0.0.1", server_port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, 0))
        self.address = "%s:%d" % self.sock.getsockname()
        self.private = int.from_bytes(os.urandom(128), "big") % (PRIME - 2) + 1
        self.certificate = option(0x1D, b"\x02" + pow(2, self.private, PRIME).to_bytes(128, "big"))
        self.peer_id = hashlib.sha256(self.certificate).digest()
        self.sid = 77

    def close(self):
        self.sock.close()

    def receive(self, key, wanted, timeout=10.0):
        """The first chunk of a kind in wanted, from datagrams under key."""
        give_up = time.monotonic() + timeout
        while time.monotonic() < give_up:
            if not select.select([self.sock], [], [], max(0.0, give_up - time.monotonic()))[0]:
                break
            for kind, body in open_datagram(key, self.sock.recv(2048)) or []:
                if kind in wanted:
                    return kind, body
        raise AssertionError("no chunk of kinds %s came" % wanted)

    def hello(self, epd_option, tag):
        epd = option(*epd_option)
        self.sock.sendto(seal(DEFAULT_KEY, 0, 0x03, chunk(0x30, vlu(len(epd)) + epd + tag)), self.server)

    def exchange(self, send, wanted):
        """send() until a chunk of kind wanted comes: a path that loses
        datagrams may lose a handshake's."""
        for _ in range(self.HANDSHAKE_TRIES - 1):
            send()
            try:
                return self.receive(DEFAULT_KEY, [wanted], self.HANDSHAKE_WAIT_S)[1]
            except AssertionError:
                continue
        send()
        return self.receive(DEFAULT_KEY, [wanted], self.HANDSHAKE_WAIT_S)[1]

    def open_session(self):
        tag = os.urandom(16)
        url = b"rtmfp://127.0.0.1:%d/app" % self.server[1]
        r = Reader(self.exchange(lambda: self.hello((0x0A, url), tag), 0x70))
        assert r.take(r.vlu()) == tag
        cookie = r.take(r.vlu())
        far_public = next(v[1:] for k, v in options(r.rest()) if k == 0x1D)
        skic = option(0x0A, os.urandom(32))
        keying = (struct.pack(">I", self.sid) + vlu(len(cookie)) + cookie + vlu(len(self.certificate))
                  + self.certificate + vlu(len(skic)) + skic + b"X")
        r = Reader(self.exchange(lambda: self.sock.sendto(seal(DEFAULT_KEY, 0, 0x03, chunk(0x38, keying)), self.server),
                                 0x78))
        self.far_sid = r.u32()
        skrc = r.take(r.vlu())
        shared = pow(int.from_bytes(far_public, "big"), self.private, PRIME)
        secret = shared.to_bytes((shared.bit_length() + 7) // 8, "big")
        self.encrypt = hmac256(secret, hmac256(skrc, skic))[:16]
        self.decrypt = hmac256(secret, hmac256(skic, skrc))[:16]

    def send_chunks(self, chunks):
        """Chunks in one packet of the session, without timestamps."""
        self.sock.sendto(seal(self.encrypt, self.far_sid, 0x01, chunks), self.server)
