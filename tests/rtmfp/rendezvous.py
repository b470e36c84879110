#!/usr/bin/env python3
"""A small RTMFP rendezvous server for the stack's tests, written from RFC 7016
and the crypto profile of RFC 7425, independently of the stack's own code.

It opens sessions with the peers that connect to it by URL, answers their
pings and close requests, and introduces a peer that asks for another peer's
id: a Redirect with the target's address (and the loopback addresses the
target announced with "setPeerInfo") to the asker, and a Forwarded IHello to
the target inside the target's session.

On a flow with the NetConnection signature it is the peers' Flash server
(netconnection.py): it answers "connect", keeps "setPeerInfo" addresses,
and answers "getPeerList" by calling "setPeerList" with the other members of
the caller's group, on a flow that answers the caller's.

Prints "port <n>" once bound, then one line per event:
  "peer <session id> <peer id hex> <certificate hex>" when a session opens,
  "redirect <asker port> <target port>" when it introduces two peers,
  "closed <session id>" when a peer acknowledged the end of its session,
  "data <session id> <flow id> <sequence number>" for each User Data chunk
  a peer sends it (each is acknowledged at once, up to the last one received
  in order),
  "connect <session id> <url>", "peerinfo <session id> <host:port>...",
  "group <session id> <name>", "peerlist <session id> <count>",
  "ignored <session id> <command>", "rejected <session id>" and
  "bad-command <session id> <error>" for the NetConnection commands.
Takes one command a line on its standard input:
  "close <session id>" sends a Session Close Request in that session;
  "relay <peer id hex> <host:port> <host:port>" introduces that peer from
  now on through a relay: askers are told the first address, the peer is
  told to answer the second;
  "data lines off" prints no more "data" lines (a long transfer would
  print thousands);
  "echo on" sends every whole message a peer sends back on a flow that
  answers the peer's flow, in place of the Flash server's answers;
  "echo resending" does the same on a flow with the RFC's loss detection
  (rfc_flows.py), which sends again what comes late or not at all;
  "capture <path>" writes each datagram a session receives to that file,
  one JSON line each: {"sid", "size", "chunks": [[type, body hex], ...],
  "ts", "echo" (null when left out), "echo_age" (ticks of 4 ms from the
  echoed time to now), "sent_ts" (whether a timestamp had gone out),
  "at" (seconds since the rendezvous started)};
  "timestamps on [<ms>]" puts a timestamp (RFC 7016, 4 ms ticks) on every
  session packet from then on, and the echo of the peer's latest timestamp,
  moved back by <ms> so the peer measures that much more round trip;
  "slow <us> <blocks>" pauses that many microseconds after each datagram
  read and gives each receiving flow a buffer of that many 1024-byte blocks
  (4096 until then); "drops" prints "drops <n>", the datagrams the kernel
  dropped for a full receive queue of the rendezvous's socket;
  "buffer <blocks> <ms>" gives each new receiving flow a buffer of that many
  blocks and reads one whole message from it every <ms> milliseconds (0:
  at once); every flow's acknowledgement, sent for each packet at once with
  its gaps (rfc_flows.py), advertises the blocks still free, and a read
  that frees some sends one too; "held" prints "held <bytes> <buffer bytes>",
  the most any flow ever held; "rcvbuf <bytes>" sets the size of the
  socket's receive queue (the system's default until then);
  "send <session id> <messages> <max size> <seed>" sends that many messages
  of random size and content on a new flow with the RFC's loss detection
  (rfc_flows.py), and prints "sent <session id> <seconds> <resends>
  <time-outs> <sha256 of all messages>" once every fragment is acknowledged
  (the SHA-256 of the messages' SHA-256 digests, in order);
  "senders deployed" makes the flows that "send" starts from then on read
  only the cumulative acknowledgement of a Bitmap Acknowledgement, as many
  deployed senders do; "senders rfc5681" gives them RFC 5681's congestion
  window in place of a fixed one (rfc_flows.py), and their "sent" lines
  end with the window's cuts;
  "stall <session id>" makes that session ignore and acknowledge no more
  data, and print "resent <session id> <ms>" once a fragment comes again,
  with the time since it first came;
  "raw <session id> <hex>" sends those chunk bytes in that session;
  "ping <session id> <hex>" sends a Ping with those bytes, and the Ping Reply
  that comes back is printed as "pong <session id> <hex>";
  "protection always" makes the sessions opened from then on send a 16-byte
  packet HMAC and a session sequence number on every packet whether asked or
  not, "protection require" makes them ask the peer for both (RFC 7425),
  and refuse its packets without them; each such session prints
  "protection <session id> send <hmac length> <sequence numbers 0/1>
  receive <hmac length> <sequence numbers 0/1>", and every datagram refused
  for a bad HMAC or a replayed sequence number "refused <session id>".
Ends when its standard input closes.
"""
import functools
import hashlib
import hmac
import json
import os
import random
import select
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from netconnection import SIGNATURE as NETCONNECTION_SIGNATURE, NetConnectionServer  # noqa: E402
from rfc_flows import FlowReceiver, FlowSender, Rfc5681Window, parse_ack  # noqa: E402
from wire_reader import Reader, vlu  # noqa: E402

DEFAULT_KEY = b"Adobe Systems 02"
# The signature of the flows that answer a peer's flow.
ANSWER_SIGNATURE = b"\x54\x43\x04\x00"
# The 1024-bit MODP group of RFC 2409 (Oakley group 2).
PRIME = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
    "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
    "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF", 16)


def option(kind, value):
    body = vlu(kind) + value
    return vlu(len(body)) + body


def options(data):
    r = Reader(data)
    while r.left():
        length = r.vlu()
        if length == 0:
            continue
        o = Reader(r.take(length))
        yield o.vlu(), o.rest()


# origin: 0 unknown (as observed), 1 announced by the peer itself.
def address(host, port, origin=0):
    if ":" in host:
        return bytes([0x80 | origin]) + socket.inet_pton(socket.AF_INET6, host) + struct.pack(">H", port)
    return bytes([origin]) + socket.inet_aton(host) + struct.pack(">H", port)


def checksum(data):
    """The ones' complement of the ones' complement sum of data's 16-bit
    big-endian words (an odd last byte counts as it is). As 2**16 is 1
    modulo 0xFFFF, that sum is the number the words make modulo 0xFFFF, or
    0xFFFF where that is 0 and a word is not."""
    even = len(data) & ~1
    total = int.from_bytes(data[:even], "big") + (data[-1] if len(data) % 2 else 0)
    folded = total % 0xFFFF or (0xFFFF if total else 0)
    return ~folded & 0xFFFF


@functools.lru_cache(maxsize=256)
def cbc(key):
    """AES-128 in CBC mode from the zero IV every packet starts from; each
    packet takes a fresh encryptor or decryptor of it."""
    return Cipher(algorithms.AES(key), modes.CBC(bytes(16)))


class Protection:
    """How one direction of a session protects its packets (RFC 7425 §4.7):
    an HMAC-SHA256 of the cipher blocks cut to hmac_length bytes behind them,
    in place of the checksum, and a session sequence number in front of the
    packet, from zero. The HMAC key of a direction is the HMAC-SHA256 under
    the shared secret of its whole 32-byte key (§4.6.4)."""

    def __init__(self, hmac_key=None, hmac_length=0, sequence=False):
        self.hmac_key, self.hmac_length, self.sequence = hmac_key, hmac_length, sequence
        self.next_sequence = 0
        self.seen = set()


NO_PROTECTION = Protection()


def seal(key, far_sid, flags, chunks, protection=NO_PROTECTION):
    body = bytes([flags]) + chunks
    prefix = b""
    if protection.sequence:
        prefix = vlu(protection.next_sequence)
        protection.next_sequence += 1
    if protection.hmac_length:
        padded = body + b"\xff" * (-(len(prefix) + len(body)) % 16)
        plain = prefix + padded
    else:
        padded = body + b"\xff" * (-(len(prefix) + len(body) + 2) % 16)
        plain = prefix + struct.pack(">H", checksum(padded)) + padded
    enc = cbc(key).encryptor()
    cipher = enc.update(plain) + enc.finalize()
    if protection.hmac_length:
        cipher += hmac256(protection.hmac_key, cipher)[:protection.hmac_length]
    w1, w2 = struct.unpack(">II", cipher[:8])
    return struct.pack(">I", far_sid ^ w1 ^ w2) + cipher


def open_datagram(key, datagram, protection=NO_PROTECTION):
    """The chunks of a datagram; None when its checksum or HMAC fails or its
    sequence number came before."""
    opened = open_packet(key, datagram, protection)
    return opened[1] if opened else None


def open_packet(key, datagram, protection=NO_PROTECTION):
    """The header of a datagram's packet, {"flags", "ts", "echo"} (the
    timestamps None where left out), and its chunks; None as open_datagram."""
    cipher = datagram[4:]
    if protection.hmac_length:
        cipher, mac = cipher[:-protection.hmac_length], cipher[-protection.hmac_length:]
        if len(cipher) < 16 or len(cipher) % 16 or not hmac.compare_digest(
                hmac256(protection.hmac_key, cipher)[:protection.hmac_length], mac):
            return None
    dec = cbc(key).decryptor()
    plain = dec.update(cipher) + dec.finalize()
    r = Reader(plain)
    sequence = r.vlu() if protection.sequence else None
    if not protection.hmac_length:
        carried = r.u16()
        if carried != checksum(plain[r.pos:]):
            return None
    if sequence is not None:
        if sequence in protection.seen:
            return None
        protection.seen.add(sequence)
    r = Reader(plain[r.pos:])
    flags = r.u8()
    header = {"flags": flags, "ts": r.u16() if flags & 0x08 else None, "echo": r.u16() if flags & 0x04 else None}
    chunks = []
    while r.left() >= 3:
        kind = r.u8()
        length = r.u16()
        if kind == 0xFF or length > r.left():
            break
        chunks.append((kind, r.take(length)))
    return header, chunks


def hmac256(key, msg):
    return hmac.new(key, msg, hashlib.sha256).digest()


def chunk(kind, body):
    return bytes([kind]) + struct.pack(">H", len(body)) + body




class Session:
    pass


class Rendezvous:
    # The most datagrams read from the socket before the senders fill their
    # windows again and stdin and the timers are looked at: a sender's whole
    # window of acknowledgements, a few milliseconds of work.
    BATCH = 64

    def __init__(self, host):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((host, 0))
        self.private = int.from_bytes(os.urandom(128), "big") % (PRIME - 2) + 1
        public = pow(2, self.private, PRIME).to_bytes(128, "big")
        self.certificate = option(0x1D, bytes([2]) + public)
        self.cookies = set()
        self.sessions = {}
        self.relays = {}
        self.flows = {}
        self.echo = False
        self.capture = None
        self.protection_mode = None
        self.started = time.monotonic()
        self.timestamps = False
        self.echo_delay_s = 0.0
        # Whether a timestamped session packet went out yet.
        self.sent_timestamp = False
        self.stalled = set()
        self.data_lines = True
        self.echo_resending = False
        # The receive buffer of each new receiving flow, in 1024-byte blocks,
        # how often a whole message is read from it (0: at once), and the
        # pause after each datagram read, in seconds.
        self.window_blocks = 4096
        self.read_interval_s = 0.0
        self.read_pause_s = 0.0
        self.most_held = 0
        # Flows that have a message read from them when their time comes.
        self.reading = {}
        self.senders = {}
        self.senders_read_bitmaps = True
        self.senders_back_off = False
        # Flows that got data in the packet being read: each is acknowledged
        # once the packet is done.
        self.touched = []
        self.next_sid = 1001
        self.netconnection = NetConnectionServer(self.say)

    def say(self, line):
        print(line, flush=True)

    def send_default(self, far_sid, chunks, to):
        self.sock.sendto(seal(DEFAULT_KEY, far_sid, 0x03, chunks), to)

    def tick(self):
        return int((time.monotonic() - self.started) * 250) & 0xFFFF

    def send_session(self, s, chunks):
        flags, head = 0x02, b""
        if self.timestamps:
            flags |= 0x08
            head = struct.pack(">H", self.tick())
            if getattr(s, "ts_rx", None) is not None:
                # The echo as RFC 7016 makes it, moved back by the pretended
                # extra round trip.
                held = time.monotonic() - s.ts_rx_time - self.echo_delay_s
                flags |= 0x04
                head += struct.pack(">H", (s.ts_rx + int(held * 250)) & 0xFFFF)
        self.sock.sendto(seal(s.encrypt, s.far_sid, flags, head + chunks, s.send_protection), s.address)
        self.sent_timestamp = self.sent_timestamp or self.timestamps

    def receive(self, datagram, source):
        if len(datagram) < 20:
            return
        w0, w1, w2 = struct.unpack(">III", datagram[:12])
        sid = w0 ^ w1 ^ w2
        session = self.sessions.get(sid)
        if session is None and len(datagram) % 16 != 4:
            return
        opened = open_packet(session.decrypt if session else DEFAULT_KEY, datagram,
                             session.receive_protection if session else NO_PROTECTION)
        if opened is None:
            if session is not None and session.receive_protection is not NO_PROTECTION:
                self.say("refused %d" % session.sid)
            return
        header, chunks = opened
        if session is not None and header["ts"] is not None and header["ts"] != getattr(session, "ts_rx", None):
            session.ts_rx, session.ts_rx_time = header["ts"], time.monotonic()
        if session is not None and self.capture is not None:
            line = {"sid": session.sid, "size": len(datagram), "chunks": [[k, b.hex()] for k, b in chunks],
                    "ts": header["ts"], "echo": header["echo"], "sent_ts": self.sent_timestamp,
                    "at": round(time.monotonic() - self.started, 6)}
            if header["echo"] is not None:
                line["echo_age"] = (self.tick() - header["echo"]) & 0xFFFF
            self.capture.write(json.dumps(line) + "\n")
            self.capture.flush()
        if session is not None:
            session.last = None
        for kind, body in chunks:
            if session is None and kind == 0x30:
                self.ihello(body, source)
            elif session is None and kind == 0x38:
                self.iikeying(body, source)
            elif session is not None:
                self.control(session, kind, body)
        if session is not None:
            self.acknowledge_touched(session)

    def ihello(self, body, source):
        r = Reader(body)
        epd = r.take(r.vlu())
        tag = r.rest()
        for kind, value in options(epd):
            if kind == 0x0A:
                cookie = os.urandom(64)
                self.cookies.add(cookie)
                rhello = vlu(len(tag)) + tag + vlu(len(cookie)) + cookie + self.certificate
                self.send_default(0, chunk(0x70, rhello), source)
            elif kind == 0x0F:
                self.introduce(value, tag, source)

    def introduce(self, peer_id, tag, asker):
        target = next((s for s in self.sessions.values() if s.peer_id == peer_id), None)
        if target is None:
            return
        host, port = target.address
        reply_to = asker
        addresses = address(host, port)
        if peer_id in self.relays:
            (host, port), reply_to = self.relays[peer_id]
            addresses = address(host, port)
        else:
            for announced in self.netconnection.announced(peer_id):
                if announced != (host, port):
                    addresses += address(*announced, origin=1)
        self.send_default(0, chunk(0x71, vlu(len(tag)) + tag + addresses), asker)
        epd = option(0x0F, peer_id)
        forwarded = vlu(len(epd)) + epd + address(*reply_to) + tag
        self.send_session(target, chunk(0x0F, forwarded))
        self.say("redirect %d %d" % (asker[1], port))

    def iikeying(self, body, source):
        r = Reader(body)
        far_sid = r.u32()
        cookie = r.take(r.vlu())
        certificate = r.take(r.vlu())
        skic = r.take(r.vlu())
        known = next((s for s in self.sessions.values()
                      if s.address == source and s.far_sid == far_sid), None)
        if known is not None:
            self.send_default(far_sid, known.rikeying, source)
            return
        if cookie not in self.cookies:
            return
        far_public = next((v[1:] for k, v in options(certificate) if k == 0x1D and v[:1] == b"\x02"), None)
        if far_public is None:
            return
        shared = pow(int.from_bytes(far_public, "big"), self.private, PRIME)
        secret = shared.to_bytes((shared.bit_length() + 7) // 8, "big")
        skrc = option(0x0E, os.urandom(64))
        if self.protection_mode == "always":
            skrc += option(0x1A, b"\x04\x10") + option(0x1E, b"\x04")
        elif self.protection_mode == "require":
            # Asks for both and sends neither: an HMAC length of 0.
            skrc += option(0x1A, b"\x01\x00") + option(0x1E, b"\x01")
        s = Session()
        s.sid, s.far_sid, s.address = self.next_sid, far_sid, source
        self.next_sid += 1
        encrypt_key = hmac256(secret, hmac256(skic, skrc))
        decrypt_key = hmac256(secret, hmac256(skrc, skic))
        s.encrypt, s.decrypt = encrypt_key[:16], decrypt_key[:16]
        s.send_protection = s.receive_protection = NO_PROTECTION
        if self.protection_mode == "always":
            s.send_protection = Protection(hmac256(secret, encrypt_key), 16, True)
        elif self.protection_mode == "require":
            offered = dict(options(skic))
            hmac_offer = Reader(offered.get(0x1A, b"\x00"))
            flags = hmac_offer.vlu()
            length = hmac_offer.vlu() if hmac_offer.left() else 0
            sequence_flags = Reader(offered.get(0x1E, b"\x00")).vlu()
            # The peer sends what is asked only if it said it would.
            if not flags & 0x06 or not sequence_flags & 0x06 or not 4 <= length <= 32:
                return
            s.receive_protection = Protection(hmac256(secret, decrypt_key), length, True)
        s.peer_id = hashlib.sha256(certificate).digest()
        s.rikeying = chunk(0x78, struct.pack(">I", s.sid) + vlu(len(skrc)) + skrc + b"X")
        self.sessions[s.sid] = s
        self.cookies.discard(cookie)
        self.send_default(far_sid, s.rikeying, source)
        self.say("peer %d %s %s" % (s.sid, s.peer_id.hex(), certificate.hex()))
        if self.protection_mode:
            self.say("protection %d send %d %d receive %d %d" % (
                s.sid, s.send_protection.hmac_length, s.send_protection.sequence,
                s.receive_protection.hmac_length, s.receive_protection.sequence))

    def control(self, s, kind, body):
        if kind == 0x01:
            self.send_session(s, chunk(0x41, body))
        elif kind == 0x41:
            self.say("pong %d %s" % (s.sid, body.hex()))
        elif kind == 0x0C:
            self.send_session(s, chunk(0x4C, b""))
            del self.sessions[s.sid]
            self.netconnection.forget(s.sid)
        elif kind == 0x4C:
            self.sessions.pop(s.sid, None)
            self.netconnection.forget(s.sid)
            self.say("closed %d" % s.sid)
        elif kind in (0x10, 0x11):
            self.user_data(s, kind, body)
        elif kind in (0x50, 0x51):
            self.sender_ack(s, kind, body)
        elif kind == 0x18:
            state = self.flows.get((s.sid, Reader(body).vlu()))
            if state is not None:
                self.send_session(s, chunk(0x51, state["receiver"].ack_body()))

    def user_data(self, s, kind, body):
        r = Reader(body)
        flags = r.u8()
        if kind == 0x10:
            flow, sequence, offset = r.vlu(), r.vlu(), r.vlu()
        elif getattr(s, "last", None) is None:
            return
        else:
            flow, sequence, offset = s.last[0], s.last[1] + 1, s.last[2] + 1
        s.last = (flow, sequence, offset)
        if s.sid in self.stalled:
            self.stall_seen(s, flow, sequence)
            return
        signature = None
        if flags & 0x80:
            while True:
                length = r.vlu()
                if length == 0:
                    break
                o = Reader(r.take(length))
                if o.vlu() == 0x00:
                    signature = o.rest()
        state = self.flows.get((s.sid, flow))
        if state is None:
            state = self.flows[(s.sid, flow)] = {"receiver": FlowReceiver(flow, self.window_blocks * 1024),
                                                 "out": None, "signature": None, "session": s}
        if signature is not None:
            state["signature"] = signature
        receiver = state["receiver"]
        receiver.on_fragment(sequence, sequence - offset, (flags >> 4) & 3, bool(flags & 0x02), r.rest())
        self.most_held = max(self.most_held, receiver.most_held)
        if self.read_interval_s:
            self.reading.setdefault((s.sid, flow), time.monotonic() + self.read_interval_s)
        else:
            self.read_all(s, flow, state)
        if (s.sid, flow) not in self.touched:
            self.touched.append((s.sid, flow))
        if self.data_lines:
            self.say("data %d %d %d" % (s.sid, flow, sequence))

    def read_all(self, s, flow, state):
        while state["receiver"].unread:
            self.delivered(s, flow, state, state["receiver"].read())

    def acknowledge_touched(self, s):
        for key in self.touched:
            state = self.flows.get(key)
            if state is not None:
                self.send_session(s, chunk(0x51, state["receiver"].ack_body()))
        self.touched = []

    # The slow reader: one whole message from each flow whose time came, and
    # an acknowledgement that tells the sender of the room it freed.
    def read_due(self, now):
        for key, due in list(self.reading.items()):
            state = self.flows.get(key)
            if state is None or state["session"].sid not in self.sessions:
                del self.reading[key]
                continue
            if due > now or not state["receiver"].unread:
                continue
            s = state["session"]
            self.delivered(s, key[1], state, state["receiver"].read())
            self.send_session(s, chunk(0x51, state["receiver"].ack_body()))
            self.reading[key] = now + self.read_interval_s

    def start_sending(self, s, count, max_size, seed):
        r = random.Random(seed)
        messages = [r.randbytes(r.randint(1, max_size)) for _ in range(count)]
        flow = 3000 + len(self.senders)
        digest = hashlib.sha256(b"".join(hashlib.sha256(m).digest() for m in messages)).hexdigest()
        sender = FlowSender(flow, messages, NETCONNECTION_SIGNATURE, lambda body: self.send_session(s, chunk(0x10, body)),
                            reads_bitmaps=self.senders_read_bitmaps,
                            window=Rfc5681Window() if self.senders_back_off else None)
        self.senders[flow] = {"sender": sender, "session": s, "digest": digest}
        sender.pump(time.monotonic())

    def sender_ack(self, s, kind, body):
        if not self.senders:
            return
        flow, buffer_bytes, cumulative, ranges = parse_ack(kind, body)
        entry = self.senders.get(flow)
        if entry is None or entry["session"] is not s:
            return
        now = time.monotonic()
        entry["sender"].on_ack(buffer_bytes, cumulative, ranges, now, bitmap=kind == 0x50)
        # Each acknowledgement sends what it lets go at once, as TCP's does:
        # a sender that waited for a batch of them would find its flight
        # short of its window when it detects a loss, and cut deeper.
        entry["sender"].pump(now)

    def pump_senders(self, now):
        for flow, entry in list(self.senders.items()):
            sender = entry["sender"]
            # A flow that answers the peer's stays open for more.
            if sender.done() and entry["digest"] is not None:
                del self.senders[flow]
                line = "sent %d %.3f %d %d %s" % (entry["session"].sid, sender.finished - sender.started,
                                                   sender.resends, sender.timeouts, entry["digest"])
                if self.senders_back_off:
                    line += " %d" % sender.window.cuts
                self.say(line)
            else:
                sender.pump(now)

    def senders_due(self, now):
        for flow, entry in list(self.senders.items()):
            if entry["session"].sid not in self.sessions:
                del self.senders[flow]
                continue
            entry["sender"].on_timer(now)

    # A stalled session takes no data and acknowledges nothing: the peer can
    # only time out and send again.
    def stall_seen(self, s, flow, sequence):
        now = time.monotonic()
        first = self.stall_first.setdefault((flow, sequence), now)
        if first != now and not self.stall_reported:
            self.stall_reported = True
            self.say("resent %d %d" % (s.sid, int((now - first) * 1000)))

    # Echoing stands in for the Flash server: the stack's own tools write
    # their test messages on flows with the NetConnection signature too.
    def delivered(self, s, flow, state, message):
        if self.echo:
            self.answer(s, flow, state, message)
        elif state["signature"] == NETCONNECTION_SIGNATURE:
            for reply in self.netconnection.handle(s.sid, s.peer_id, message):
                self.answer(s, flow, state, reply)

    # Sends a message in fragments, one per packet, on the flow that answers
    # the peer's flow; its first fragment names the flow it answers.
    def answer(self, s, flow, state, message):
        if self.echo_resending:
            self.answer_resending(s, flow, state, message)
            return
        if state["out"] is None:
            state["out"] = {"id": 1000 + flow, "sequence": 0}
        out = state["out"]
        pieces = [message[i:i + 1000] for i in range(0, len(message), 1000)] or [b""]
        for i, piece in enumerate(pieces):
            out["sequence"] += 1
            control = (0 if len(pieces) == 1 else 1) if i == 0 else (2 if i == len(pieces) - 1 else 3)
            flags = control << 4
            options = b""
            if out["sequence"] == 1:
                flags |= 0x80
                options = option(0x00, ANSWER_SIGNATURE) + option(0x0A, vlu(flow)) + b"\x00"
            head = bytes([flags]) + vlu(out["id"]) + vlu(out["sequence"]) + vlu(out["sequence"])
            self.send_session(s, chunk(0x10, head + options + piece))

    # The same on a flow with the RFC's loss detection, which sends again
    # what the peer's acknowledgements show missing.
    def answer_resending(self, s, flow, state, message):
        if state["out"] is None:
            out = 1000 + flow
            state["out"] = FlowSender(out, [], ANSWER_SIGNATURE, lambda body: self.send_session(s, chunk(0x10, body)),
                                      answers=flow)
            self.senders[out] = {"sender": state["out"], "session": s, "digest": None}
        state["out"].add(message)

    def command(self, line):
        words = line.split()
        if words == ["echo", "on"]:
            self.echo = True
            return
        if words == ["echo", "resending"]:
            self.echo = self.echo_resending = True
            return
        if words == ["senders", "deployed"]:
            self.senders_read_bitmaps = False
            return
        if words == ["senders", "rfc5681"]:
            self.senders_back_off = True
            return
        if words == ["data", "lines", "off"]:
            self.data_lines = False
            return
        if len(words) in (2, 3) and words[:2] == ["timestamps", "on"]:
            self.timestamps = True
            self.echo_delay_s = int(words[2]) / 1000 if len(words) == 3 else 0.0
            return
        if len(words) == 3 and words[0] == "buffer":
            self.window_blocks = int(words[1])
            self.read_interval_s = int(words[2]) / 1000
            return
        if len(words) == 2 and words[0] == "rcvbuf":
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(words[1]))
            return
        if words == ["held"]:
            self.say("held %d %d" % (self.most_held, self.window_blocks * 1024))
            return
        if len(words) == 5 and words[0] == "send" and int(words[1]) in self.sessions:
            self.start_sending(self.sessions[int(words[1])], int(words[2]), int(words[3]), int(words[4]))
            return
        if len(words) == 3 and words[0] == "slow":
            self.read_pause_s = int(words[1]) / 1e6
            self.window_blocks = int(words[2])
            return
        if words == ["drops"]:
            self.say("drops %d" % self.socket_drops())
            return
        if len(words) == 2 and words[0] == "stall" and int(words[1]) in self.sessions:
            self.stalled.add(int(words[1]))
            self.stall_first, self.stall_reported = {}, False
            return
        if len(words) == 2 and words[0] == "protection" and words[1] in ("always", "require"):
            self.protection_mode = words[1]
            return
        if len(words) == 2 and words[0] == "capture":
            self.capture = open(words[1], "w")
            return
        if len(words) == 3 and words[0] == "raw" and int(words[1]) in self.sessions:
            self.send_session(self.sessions[int(words[1])], bytes.fromhex(words[2]))
            return
        if len(words) == 4 and words[0] == "relay":
            def parse(text):
                host, port = text.rsplit(":", 1)
                return host, int(port)
            self.relays[bytes.fromhex(words[1])] = (parse(words[2]), parse(words[3]))
            return
        session = self.sessions.get(int(words[1])) if len(words) >= 2 else None
        if session is None:
            return
        if words[0] == "close":
            self.send_session(session, chunk(0x0C, b""))
        elif words[0] == "ping" and len(words) == 3:
            self.send_session(session, chunk(0x01, bytes.fromhex(words[2])))

    def socket_drops(self):
        """Datagrams the kernel dropped because this socket's queue was full."""
        port = "%04X" % self.sock.getsockname()[1]
        with open("/proc/net/udp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(":" + port):
                    return int(fields[-1])
        return -1

    def run(self):
        self.say("port %d" % self.sock.getsockname()[1])
        pending = b""
        while True:
            wait = 0.002 if self.senders or self.reading else 1.0
            ready, _, _ = select.select([self.sock, sys.stdin], [], [], wait)
            now = time.monotonic()
            self.read_due(now)
            self.senders_due(now)
            if sys.stdin in ready:
                more = os.read(sys.stdin.fileno(), 4096)
                if not more:
                    return
                pending += more
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    self.command(line.decode())
            if self.sock in ready:
                self.receive_waiting()
                self.pump_senders(time.monotonic())

    def receive_waiting(self):
        """Reads what waits on the socket, up to a batch: the senders then
        fill their windows once for all the acknowledgements that came."""
        for _ in range(self.BATCH):
            try:
                datagram, source = self.sock.recvfrom(2048, socket.MSG_DONTWAIT)
            except BlockingIOError:
                return
            try:
                self.receive(datagram, source)
            except (ValueError, IndexError, struct.error):
                pass
            if self.read_pause_s:
                time.sleep(self.read_pause_s)


if __name__ == "__main__":
    Rendezvous(sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1").run()
