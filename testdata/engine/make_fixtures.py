#!/usr/bin/env python3
"""Writes the engine playlists and the checksum XML for seg0.ts .. seg2.ts.

The segments were cut once with:
  ffmpeg -f lavfi -i testsrc=size=96x64:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
    -t 3 -c:v libx264 -preset ultrafast -g 10 -b:v 40k -c:a aac -b:a 16k -ac 1 \
    -f hls -hls_time 1 -hls_segment_filename 'seg%d.ts' out.m3u8
Run this script again whenever they change. Checksums are computed here, apart
from the engine's code, so tests compare two independent implementations.
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PIECE_SIZE = 6016  # 32 TS packets
SEGMENTS = ["seg0.ts", "seg1.ts", "seg2.ts"]
DURATIONS_MS = [1000, 1000, 1000]


def fold_checksum(data):
    """16-bit fold over the big-endian words at 4, 51, 98, ... of a piece."""
    word = 0xFFFFFFFF
    if len(data) >= 188:
        offset = 0
        while True:
            word ^= int.from_bytes(data[offset + 4:offset + 8], "big")
            if offset + 98 >= len(data):
                break
            offset += 47
    return ~((word + (word >> 16)) & 0xFFFFFFFF) & 0xFFFF


def pieces_of(data):
    return [data[at:at + PIECE_SIZE] for at in range(0, len(data), PIECE_SIZE)]


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def write(name, lines):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


def vod_playlist_lines(names, datas, durations_ms, program_id, width, height):
    """An on-demand engine playlist: TN pieces numbered across the whole video,
    each with its segment as KEY and its 16-bit fold checksum."""
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-ALLOW-CACHE:YES",
             "#EXT-X-TARGETDURATION:%d" % ((max(durations_ms) + 999) // 1000),
             "#EXT-X-MEDIA-SEQUENCE:0", "#EXT-ZENTO-M3U8-TYPE:vod", "#EXT-ZENTO-M3U8-VER:2",
             "#EXT-ZENTO-PIC-WIDTH:%d" % width, "#EXT-ZENTO-PIC-HEIGHT:%d" % height,
             "#EXT-ZENTO-TOTAL-TS-LENGTH:%d" % sum(len(d) for d in datas)]
    piece_id = 0
    for index, (name, data) in enumerate(zip(names, datas)):
        if index == 0:
            lines.append("#EXT-ZENTO-PROGRAM-ID:%s" % program_id)
        lines.append("#EXT-ZENTO-SEGMENT-ID:%d" % index)
        lines.append("#EXT-ZENTO-TOTAL-DURATION:%d" % sum(durations_ms))
        for piece in pieces_of(data):
            lines.append("#EXT-ZENTO-CKS:TN=%d,KEY=%d,SZ=%d,CKS=%d"
                         % (piece_id, index, len(piece), fold_checksum(piece)))
            piece_id += 1
        lines.append("#EXTINF:%d.%03d," % divmod(durations_ms[index], 1000))
        lines.append(name)
    lines.append("#EXT-X-ENDLIST")
    return lines


def vod_playlist():
    datas = [read(name) for name in SEGMENTS]
    write("vod.m3u8", vod_playlist_lines(SEGMENTS, datas, DURATIONS_MS, "fixture-program", 96, 64))


def live_playlist():
    """Ids 100.. starting at 1000 s, with node paths, a direct head segment
    and a discontinuity; PN pieces written in lower case."""
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:1", "#EXT-X-MEDIA-SEQUENCE:100",
             "#EXT-ZENTO-M3U8-TYPE:live", "#EXT-ZENTO-PROGRAM-ID:fixture-live"]
    piece_id = 500
    for index, name in enumerate(SEGMENTS):
        data = read(name)
        if index == 2:
            lines.append("#EXT-X-DISCONTINUITY")
        lines.append("#EXT-ZENTO-SEGMENT-ID:%d" % (100 + index))
        lines.append("#EXT-ZENTO-START-TIME:%d.5" % (1000 + index))
        lines.append("#EXT-ZENTO-PATH1:node2/%s" % name)
        lines.append("#EXT-ZENTO-PATH2:http://127.0.0.1:9/node3/%s" % name)
        for piece in pieces_of(data):
            lines.append("#ext-zento-cks:pn=%d,sz=%d,cks=%d" % (piece_id, len(piece), fold_checksum(piece)))
            piece_id += 1
        lines.append("#EXTINF:1.000,")
        lines.append(name)
    write("live.m3u8", lines)


def checksum_xml_lines(whole):
    """CRC-32 of each piece of one whole file, as a file meta's checksum list."""
    clips = ['  <clip id="%d" ck="%d"/>' % (i, zlib.crc32(p)) for i, p in enumerate(pieces_of(whole))]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<checksums chunkSize="%d">' % PIECE_SIZE]
    return lines + clips + ["</checksums>"]


def checksum_xml():
    """CRC-32 per piece of the whole file seg0.ts + seg1.ts + seg2.ts."""
    write("checksum.xml", checksum_xml_lines(b"".join(read(name) for name in SEGMENTS)))


if __name__ == "__main__":
    vod_playlist()
    live_playlist()
    checksum_xml()
