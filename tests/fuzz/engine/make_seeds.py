#!/usr/bin/env python3
"""Writes the seeds of the engine's RTMP, local server, websocket and port
mapping fuzz targets into seeds/<target>/, from the same stream pieces and
gateway description the tests use.

  tests/fuzz/engine/make_seeds.py
"""
import base64
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "engine", "entrance"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "rtmfp"))
from amf import encode_amf0  # noqa: E402
from substream_node import chunk  # noqa: E402  (splits at 4096-byte chunks)

# SPS 67 42 C0 1E AB and PPS 68 CE 3C 80, as the channel tests use them.
AVC_HEADER = bytes([0x17, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x05, 0x67, 0x42,
                    0xC0, 0x1E, 0xAB, 0x01, 0x00, 0x04, 0x68, 0xCE, 0x3C, 0x80])
AAC_HEADER = bytes([0xAF, 0x00, 0x12, 0x10])
KEY_FRAME = bytes([0x17, 0x01, 0, 0, 0]) + struct.pack(">I", 6) + bytes([0x65, 0x88, 0x84, 0x00, 0x33, 0xFF])
INTER_FRAME = bytes([0x27, 0x01, 0, 0, 40]) + struct.pack(">I", 4) + bytes([0x41, 0x9A, 0x02, 0x04])
AAC_FRAME = bytes([0xAF, 0x01, 0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C])
METADATA = encode_amf0({"videocodecid": 7.0, "audiocodecid": 10.0, "width": 640.0, "height": 360.0,
                        "framerate": 25.0, "audiosamplerate": 44100.0, "stereo": True})


def command(transaction, name, *values):
    body = encode_amf0(name) + encode_amf0(transaction) + b"".join(encode_amf0(v) for v in values)
    return chunk(3, 20, 0, 0, body)


def rtmp_session():
    out = chunk(2, 1, 0, 0, struct.pack(">I", 4096))
    out += chunk(2, 5, 0, 0, struct.pack(">I", 2500000))
    out += command(1, "_result", {"fmsVer": "FMS/3,0,1,123"}, {"code": "NetConnection.Connect.Success"})
    out += command(2, "_result", None, 1.0)
    out += chunk(2, 4, 0, 0, struct.pack(">HI", 0, 1))
    out += chunk(2, 4, 0, 0, struct.pack(">HI", 6, 1234))
    out += chunk(3, 20, 1, 0, encode_amf0("onStatus") + encode_amf0(0) + encode_amf0(None) +
                 encode_amf0({"level": "status", "code": "NetStream.Play.Start"}))
    out += chunk(5, 18, 1, 0, encode_amf0("onMetaData") + METADATA)
    out += chunk(6, 9, 1, 0, AVC_HEADER) + chunk(7, 8, 1, 0, AAC_HEADER)
    for i in range(4):
        out += chunk(6, 9, 1, 40 * i, KEY_FRAME if i == 0 else INTER_FRAME)
        out += chunk(7, 8, 1, 40 * i + 10, AAC_FRAME)
    return out


def rtmp_sub_streams():
    out = chunk(2, 1, 0, 0, struct.pack(">I", 4096))
    out += command(1, "_result", {}, {"code": "NetConnection.Connect.Success"})
    out += command(2, "_result", None, 1.0)
    out += chunk(2, 4, 0, 0, struct.pack(">HHH", 70, 10, 13))
    out += chunk(2, 4, 0, 0, struct.pack(">HI", 72, 5))
    out += chunk(5, 18, 1, 0, encode_amf0("onMetaData") + METADATA)
    out += chunk(6, 9, 1, 0, AVC_HEADER) + chunk(10, 9, 1, 0, KEY_FRAME) + chunk(11, 9, 1, 40, INTER_FRAME)
    out += chunk(2, 2, 0, 0, struct.pack(">I", 11))
    out += bytes([0x01, 0x00, 0x01]) + bytes(3) + (4).to_bytes(3, "big") + bytes([5]) + bytes(4) + bytes(4)
    return out


def media_record(kind, body):
    return bytes([kind]) + struct.pack(">H", len(body)) + body


def rtmp_media():
    out = media_record(0, METADATA) + media_record(1, AVC_HEADER) + media_record(2, AAC_HEADER)
    for i in range(4):
        out += media_record(1, KEY_FRAME if i == 0 else INTER_FRAME) + media_record(2, AAC_FRAME)
    return out + media_record(3, b"\x01") + media_record(1, INTER_FRAME) + media_record(3, b"\x00")


def mask(payload, key=b"\x11\x22\x33\x44"):
    return bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def frame(opcode, payload, final=True):
    head = bytes([(0x80 if final else 0) | opcode])
    if len(payload) < 126:
        head += bytes([0x80 | len(payload)])
    else:
        head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
    return head + b"\x11\x22\x33\x44" + mask(payload)


UPGRADE = (b"GET /mtep-exchange-connection HTTP/1.1\r\nHost: 127.0.0.1:1443\r\nUpgrade: websocket\r\n"
           b"Connection: Upgrade\r\nSec-WebSocket-Key: " + base64.b64encode(b"0123456789abcdef") +
           b"\r\nSec-WebSocket-Version: 13\r\nX-MTEP-Peer-Id: 0011\r\n\r\n")

DESCRIPTION = open(os.path.join(HERE, "..", "..", "..", "testdata", "engine", "upnp", "igd-description.xml"),
                   "rb").read()
SOAP_ENTRY = (b'<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
              b'<u:GetGenericPortMappingEntryResponse xmlns:u="urn:schemas-upnp-org:service:WANIPConnection:1">'
              b"<NewRemoteHost></NewRemoteHost><NewExternalPort>1443</NewExternalPort><NewProtocol>TCP</NewProtocol>"
              b"<NewInternalPort>1443</NewInternalPort><NewInternalClient>127.0.0.1</NewInternalClient>"
              b"<NewEnabled>1</NewEnabled><NewPortMappingDescription>share</NewPortMappingDescription>"
              b"<NewLeaseDuration>0</NewLeaseDuration></u:GetGenericPortMappingEntryResponse></s:Body></s:Envelope>")
SOAP_ADDRESS = (b'<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
                b'<u:GetExternalIPAddressResponse xmlns:u="urn:schemas-upnp-org:service:WANIPConnection:1">'
                b"<NewExternalIPAddress>203.0.113.7</NewExternalIPAddress></u:GetExternalIPAddressResponse>"
                b"</s:Body></s:Envelope>")


def http_answer(body, head=b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n", sized=True):
    length = b"Content-Length: %d\r\n" % len(body) if sized else b""
    return head + length + b"\r\n" + body


def chunked(body, size=500):
    pieces = [body[i:i + size] for i in range(0, len(body), size)]
    return b"".join(b"%x\r\n" % len(p) + p + b"\r\n" for p in pieces) + b"0\r\n\r\n"


def raw_deflated(body):
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    return deflater.compress(body) + deflater.flush()


def gzipped(body):
    packer = zlib.compressobj(wbits=31)
    return packer.compress(body) + packer.flush()


def gzip_members(body):
    """body in two gzip members, one after the other."""
    return gzipped(body[:len(body) // 2]) + gzipped(body[len(body) // 2:])


SEEDS = {
    "rtmp_chunks": {"session.bin": rtmp_session(), "sub-streams.bin": rtmp_sub_streams()},
    "rtmp_media": {"stream.bin": rtmp_media()},
    "http_request": {
        "get.txt": b"GET /state/ok HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n",
        "pipelined.txt": b"GET /play?enc=raw&url=http%3A%2F%2Fa%2Fb HTTP/1.1\r\nHost: x\r\nRange: bytes=0-99\r\n\r\n"
                         b"HEAD /none HTTP/1.1\r\nHost: x\r\n\r\nPOST /log HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
        "rtsp.txt": b"OPTIONS rtsp://127.0.0.1:6990/stream RTSP/1.0\r\nCSeq: 1\r\n\r\n"
                    b"SETUP rtsp://127.0.0.1:6990/stream/0123456789abcdef0123456789abcdef_0 RTSP/1.0\r\nCSeq: 2\r\n"
                    b"Transport: RTP/AVP;unicast;client_port=5000-5001\r\n\r\n"
                    b"PLAY rtsp://127.0.0.1:6990/stream/ RTSP/1.0\r\nCSeq: 3\r\nSession: 00112233\r\n\r\n"
                    b"TEARDOWN rtsp://127.0.0.1:6990/stream/x_-5 RTSP/1.0\r\nCSeq: 4\r\nSession: 00112233\r\n\r\n",
        "bare-lf.txt": b"GET /state/ok HTTP/1.1\nHost: x\n\nPOST /x HTTP/1.1\r\nContent-Length: 3\r\n"
                       b"content-length: 3\n\r\nabc",
        "transfer-coded.txt": b"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc"
                              b"\r\n0\r\n\r\n",
        "expect-continue.txt": b"POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc"
                               b"GET /y HTTP/1.1\r\n\r\n",
        "defb64-url.txt": b"GET /play?enc=defb64&url=" +
                          base64.b64encode(zlib.compress(b"http://a/b.m3u8")).replace(b"+", b"%2B").replace(b"/", b"%2F")
                          .replace(b"=", b"%3D") + b" HTTP/1.1\r\n\r\n",
    },
    "websocket_server": {
        "exchange.bin": UPGRADE + frame(2, b"\x00\x01binary") + frame(1, b"echo text") +
                        frame(2, b"first ", final=False) + frame(9, b"ping") + frame(0, b"last") +
                        frame(2, bytes(300)) + frame(8, b"\x03\xe8bye"),
        "policy.bin": b"<policy-file-request/>\x00",
    },
    "upnp_ssdp_reply": {
        "search-reply.txt": b"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
                            b"ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\nUSN: uuid:gw::upnp:rootdevice"
                            b"\r\nEXT:\r\nSERVER: Test/1 UPnP/1.0 Gw/1\r\nLOCATION: http://127.0.0.1:5000/rootDesc.xml"
                            b"\r\n\r\n",
        "natpmp-address.bin": struct.pack(">BBHII", 0, 128, 0, 3600, 0xCB007107),
        "natpmp-mapping.bin": struct.pack(">BBHIHHI", 0, 130, 0, 3600, 1443, 1443, 7200),
    },
    # The first byte picks the output bound (even: 1 MiB, odd: 4 KiB), the
    # second the size of the parts the rest is fed in.
    "body_inflater": {
        "gzip.bin": b"\x00\x40" + gzipped(DESCRIPTION),
        "zlib.bin": b"\x01\x07" + zlib.compress(DESCRIPTION),
        "raw.bin": b"\x01\xff" + raw_deflated(DESCRIPTION),
        "gzip-members.bin": b"\x00\x10" + gzip_members(DESCRIPTION),
    },
    # The first byte picks who reads the body (even: the downloader; odd: an
    # owner that ends it after as many bytes as the second byte says, as
    # whole unless bit 1 is set), the rest is the answer.
    "http_answer": {
        "sized.bin": b"\x00\x00" + http_answer(DESCRIPTION),
        "chunked-extensions.bin": b"\x00\x00" + http_answer(
            b"5;x=1\r\nhello\r\n6 ; name=\"v\"\r\n world\r\n0\r\n\r\n",
            b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", False),
        "gzip-until-close.bin": b"\x00\x00" + http_answer(gzipped(DESCRIPTION),
                                                          b"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n", False),
        "owner-ends.bin": b"\x01\x40" + http_answer(DESCRIPTION, b"HTTP/1.0 200 OK\r\n", False),
        "owner-refuses.bin": b"\x03\x10" + http_answer(chunked(DESCRIPTION),
                                                        b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", False),
        "two-lengths.bin": b"\x00\x00" + b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        "chunked-and-length.bin": b"\x00\x00" + http_answer(chunked(DESCRIPTION),
                                                            b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"),
        "coded-and-chunked.bin": b"\x00\x00" + http_answer(
            chunked(gzipped(DESCRIPTION)), b"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n", False),
        "gzip-members-sized.bin": b"\x00\x00" + http_answer(gzip_members(DESCRIPTION),
                                                            b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"),
        "gzip-members-chunked.bin": b"\x00\x00" + http_answer(
            chunked(gzip_members(DESCRIPTION), 100),
            b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", False),
        "identity-and-length.bin": b"\x00\x00" + http_answer(DESCRIPTION,
                                                             b"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n"),
        "identity-and-chunked.bin": b"\x00\x00" + http_answer(
            chunked(DESCRIPTION), b"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, chunked\r\n", False),
        "gzip-body-in-steps.bin": b"\x00\x00" + http_answer(gzipped(bytes(1 << 20)),
                                                           b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"),
    },
    # The first byte gives the size of the parts the body arrives in, the
    # second the room the body has (64 bytes a unit).
    "http_chunked_reader": {
        "chunks.bin": b"\x06\xff" + chunked(DESCRIPTION[:4000], 700),
        "extensions.bin": b"\x00\x10" + b"5;x=1\r\nhello\r\n6 ; name=\"v\"\r\n world\r\nA\n0123456789\n0\r\n\r\n",
        "too-large.bin": b"\x03\x01" + chunked(DESCRIPTION[:500], 100),
        "bad-line-end.bin": b"\x01\x10" + b"5\r\nhelloXY0\r\n\r\n",
    },
    "upnp_description": {
        "sized.http": http_answer(DESCRIPTION),
        "chunked.http": http_answer(chunked(DESCRIPTION), b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", False),
        "gzip-until-close.http": http_answer(gzipped(DESCRIPTION), b"HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n",
                                             False),
        "redirect.http": b"HTTP/1.1 302 Found\r\nLocation: /igd.xml\r\nContent-Length: 0\r\n\r\n",
        "soap-entry.http": http_answer(SOAP_ENTRY),
        "soap-address.http": http_answer(SOAP_ADDRESS, b"HTTP/1.0 200 OK\r\n", False),
    },
}

for target, files in SEEDS.items():
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
