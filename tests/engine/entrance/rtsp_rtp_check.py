#!/usr/bin/env python3
"""Plays an RTSP URL over UDP as a player would and checks what arrives.

usage: rtsp_rtp_check.py URL SECONDS

Reads the SDP, sets up every stream on its own even/odd UDP port pair,
plays, collects RTP and RTCP for SECONDS, tears down, then checks the
packets: sequence numbers without gaps from RTP-Info on, H.264 FU-A
fragments that reassemble and access units that end with the marker bit,
AAC packets with one AU-header that describes the payload, and RTCP sender
reports once per 5 s of stream, until the end (the player sends receiver
reports every 2 s to keep its session). Prints "ok ..." and exits 0, or prints each
problem and exits 1. Loopback only.
"""
import re
import select
import socket
import struct
import sys
import time
from urllib.parse import urlsplit


# An empty RTCP receiver report from SSRC 0x52564E31.
RECEIVER_REPORT = bytes([0x80, 201, 0, 1, 0x52, 0x56, 0x4E, 0x31])


class Rtsp:
    def __init__(self, url):
        parts = urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=15)
        self.cseq = 0
        self.pending = b""

    def request(self, method, url, headers=None):
        self.cseq += 1
        lines = [f"{method} {url} RTSP/1.0", f"CSeq: {self.cseq}"]
        lines += [f"{k}: {v}" for k, v in (headers or {}).items()]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        while b"\r\n\r\n" not in self.pending:
            self.pending += self.receive()
        head, self.pending = self.pending.split(b"\r\n\r\n", 1)
        lines = head.decode().split("\r\n")
        status = int(lines[0].split()[1])
        fields = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            fields[name.strip().lower()] = value.strip()
        length = int(fields.get("content-length", "0"))
        while len(self.pending) < length:
            self.pending += self.receive()
        body, self.pending = self.pending[:length], self.pending[length:]
        if fields.get("cseq") != str(self.cseq):
            raise RuntimeError(f"{method}: CSeq {fields.get('cseq')} for {self.cseq}")
        return status, fields, body.decode()

    def receive(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the server closed the connection")
        return data


def port_pair():
    """Two UDP sockets on consecutive loopback ports, the first even."""
    for _ in range(100):
        rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        rtp.bind(("127.0.0.1", 0))
        port = rtp.getsockname()[1]
        if port % 2 == 0 and port < 65535:
            rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                rtcp.bind(("127.0.0.1", port + 1))
            except OSError:
                rtcp.close()
            else:
                for s in (rtp, rtcp):
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
                return rtp, rtcp
        rtp.close()
    raise RuntimeError("no free UDP port pair")


def parse_sdp(sdp):
    streams = []
    for line in sdp.splitlines():
        if line.startswith("m="):
            kind, _, _, pt = line[2:].split()[:4]
            streams.append({"kind": kind, "pt": int(pt)})
        elif line.startswith("a=control:") and streams:
            streams[-1]["control"] = line[len("a=control:"):]
        elif line.startswith("a=rtpmap:") and streams:
            streams[-1]["clock"] = int(line.split()[1].split("/")[1])
    return streams


class Checker:
    def __init__(self):
        self.problems = []

    def expect(self, condition, text):
        if not condition and len(self.problems) < 20:
            self.problems.append(text)

    def sequence(self, name, packets, first):
        self.expect(packets, f"{name}: no RTP packets")
        if not packets:
            return
        self.expect(packets[0]["seq"] == first, f"{name}: first sequence {packets[0]['seq']}, RTP-Info said {first}")
        for a, b in zip(packets, packets[1:]):
            self.expect(b["seq"] == (a["seq"] + 1) & 0xFFFF, f"{name}: sequence {a['seq']} then {b['seq']}")

    def video(self, packets, pt):
        units = []
        fragment = None
        for i, p in enumerate(packets):
            payload = p["payload"]
            self.expect(p["pt"] == pt, f"video: payload type {p['pt']}")
            nal_type = payload[0] & 0x1F
            if i + 1 < len(packets):
                same = packets[i + 1]["ts"] == p["ts"]
                self.expect(same != p["marker"], f"video: marker {p['marker']} at {p['seq']} with the next "
                            f"timestamp {'the same' if same else 'new'}")
            if nal_type == 28:
                start, end = payload[1] & 0x80, payload[1] & 0x40
                if start:
                    self.expect(fragment is None, f"video: FU-A start at {p['seq']} inside another unit")
                    fragment = {"header": (payload[0] & 0xE0) | (payload[1] & 0x1F), "data": bytearray(),
                                "ts": p["ts"]}
                if fragment is None:
                    self.expect(False, f"video: FU-A fragment at {p['seq']} without a start")
                    continue
                self.expect(fragment["ts"] == p["ts"], f"video: fragment at {p['seq']} changes the timestamp")
                fragment["data"] += payload[2:]
                if end:
                    units.append((p["ts"], bytes([fragment["header"]]) + bytes(fragment["data"])))
                    fragment = None
            else:
                self.expect(fragment is None, f"video: single unit at {p['seq']} inside a fragmented one")
                self.expect(nal_type in range(1, 24), f"video: NAL type {nal_type}")
                units.append((p["ts"], payload))
        self.expect(units and units[0][1][0] & 0x1F in (5, 6, 7, 8, 9), "video: does not start at a key frame")
        self.expect(any(u[1][0] & 0x1F == 5 for u in units), "video: no IDR unit")
        times = sorted({ts for ts, _ in units})
        return len(units), len(times)

    def audio(self, packets, pt, clock):
        for a, b in zip(packets, packets[1:]):
            step = (b["ts"] - a["ts"]) & 0xFFFFFFFF
            # 1024 samples a frame; the stream's times are whole milliseconds.
            slack = clock // 1000 + 1
            self.expect(1024 - slack <= step <= 1024 + slack, f"audio: timestamp step {step} at {b['seq']} ({a['ts']} to {b['ts']})")
        for p in packets:
            payload = p["payload"]
            self.expect(p["pt"] == pt and p["marker"], f"audio: payload type {p['pt']}, marker {p['marker']}")
            headers_bits, au = struct.unpack(">HH", payload[:4])
            self.expect(headers_bits == 16, f"audio: AU-headers-length {headers_bits}")
            self.expect(au >> 3 == len(payload) - 4 and au & 7 == 0, f"audio: AU-header {au:#06x} for "
                        f"{len(payload) - 4} bytes")

    def rtcp(self, name, datagrams, ssrc, seconds, clock):
        reports = []
        for d in datagrams:
            self.expect(len(d) == 80, f"{name}: RTCP datagram of {len(d)} bytes")
            if len(d) != 80:
                continue
            self.expect(d[0] == 0x81 and d[1] == 202 and d[8:33] == b"\x01\x17RVN_rtlmodule@127.0.0.1",
                        f"{name}: source description {d[:12].hex()}")
            self.expect(d[52] == 0x80 and d[53] == 200, f"{name}: sender report {d[52:56].hex()}")
            self.expect(d[56:60] == ssrc, f"{name}: sender report SSRC {d[56:60].hex()}, RTP {ssrc.hex()}")
            reports.append(struct.unpack(">IIIII", d[60:80]))
        # One round per 5 s of stream, the first at once.
        most = int(seconds / 5) + 2
        self.expect(1 <= len(reports) <= most, f"{name}: {len(reports)} sender reports in {seconds} s")
        for a, b in zip(reports, reports[1:]):
            # A round per 5 s of stream, read off the reports' stream clock;
            # the wall clock they also carry moves on with it, give or take
            # what a loaded machine delays one round of a live relay.
            stream_gap = ((b[2] - a[2]) & 0xFFFFFFFF) / clock
            wall_gap = (b[0] + b[1] / 2**32) - (a[0] + a[1] / 2**32)
            self.expect(4.99 <= stream_gap <= 5.2, f"{name}: sender reports {stream_gap:.3f} s of stream apart")
            self.expect(abs(wall_gap - stream_gap) <= 2, f"{name}: sender reports {wall_gap:.3f} s apart")
            self.expect(b[3] > a[3] and b[4] > a[4], f"{name}: sender counts do not grow")
        return len(reports)


def main():
    url, seconds = sys.argv[1], float(sys.argv[2])
    rtsp = Rtsp(url)
    status, fields, _ = rtsp.request("OPTIONS", url)
    assert status == 200, f"OPTIONS {status}"
    status, fields, sdp = rtsp.request("DESCRIBE", url, {"Accept": "application/sdp"})
    assert status == 200, f"DESCRIBE {status}"
    base = fields["content-base"]
    streams = parse_sdp(sdp)
    assert streams, "no media in the SDP"
    session = None
    for stream in streams:
        stream["rtp"], stream["rtcp"] = port_pair()
        port = stream["rtp"].getsockname()[1]
        headers = {"Transport": f"RTP/AVP;unicast;client_port={port}-{port + 1}"}
        if session:
            headers["Session"] = session
        status, fields, _ = rtsp.request("SETUP", base + stream["control"], headers)
        assert status == 200, f"SETUP {status}"
        session = fields["session"]
        stream["server"] = int(re.search(r"server_port=(\d+)-", fields["transport"]).group(1))
    status, fields, _ = rtsp.request("PLAY", base, {"Session": session, "Range": "npt=0.000-"})
    assert status == 200, f"PLAY {status}"
    first = {m.group(1): int(m.group(2)) for m in re.finditer(r"url=([^;,]+);seq=(\d+)", fields["rtp-info"])}
    by_socket = {}
    for stream in streams:
        stream["packets"], stream["reports"] = [], []
        by_socket[stream["rtp"]] = (stream, "packets")
        by_socket[stream["rtcp"]] = (stream, "reports")
    end = time.monotonic() + seconds
    next_report = 0
    while time.monotonic() < end:
        # A receiver report every 2 s, as players send them: the server
        # ends a session whose player stays silent.
        if time.monotonic() >= next_report:
            next_report = time.monotonic() + 2
            for stream in streams:
                stream["rtcp"].sendto(RECEIVER_REPORT, ("127.0.0.1", stream["server"] + 1))
        ready, _, _ = select.select(list(by_socket), [], [], 0.2)
        for s in ready:
            stream, key = by_socket[s]
            stream[key].append(s.recv(65536))
            if key == "packets":
                stream["last"] = time.monotonic()
    rtsp.request("TEARDOWN", base, {"Session": session})

    check = Checker()
    summary = []
    for stream in streams:
        name = stream["kind"]
        packets = []
        for data in stream["packets"]:
            packets.append({"marker": bool(data[1] & 0x80), "pt": data[1] & 0x7F,
                            "seq": struct.unpack(">H", data[2:4])[0], "ts": struct.unpack(">I", data[4:8])[0],
                            "ssrc": data[8:12], "payload": data[12:]})
        check.sequence(name, packets, first.get(base + stream["control"]))
        if not packets:
            continue
        check.expect(end - stream["last"] < 1.5, f"{name}: the stream stopped {end - stream['last']:.1f} s early")
        if name == "video":
            units, frames = check.video(packets, stream["pt"])
            summary.append(f"video {len(packets)} packets {units} units {frames} frames")
        else:
            check.audio(packets, stream["pt"], stream["clock"])
            summary.append(f"audio {len(packets)} packets")
        reports = check.rtcp(name, stream["reports"], packets[0]["ssrc"], seconds, stream["clock"])
        summary.append(f"{name} {reports} sender reports")
    if check.problems:
        print("\n".join(check.problems))
        return 1
    print("ok " + ", ".join(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
