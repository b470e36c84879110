#!/usr/bin/env python3
"""Writes the bodies of the download client's compression tests into a
folder, compressed by python's own zlib and gzip as a server would send them.

  compressed_bodies.py FOLDER

plain        the content: about 300 KB of text that compresses well
gzip         gzip of plain
zlib         deflate in the zlib wrapper (what RFC 9110 calls deflate)
raw          deflate without the wrapper (what many servers send instead)
corrupt      gzip of plain with one byte of the deflate data changed
truncated    gzip of plain without its last 100 bytes
bomb         gzip of 100 MiB of zeros (about 100 KiB)
members      two gzip members of 9,000 bytes each, one after the other
members-plain  what python's gzip reads from members: 18,000 bytes
first-member   the first of the two members alone
"""
import gzip
import os
import sys
import zlib


def main(folder):
    plain = b"".join(b"%06d the quick brown fox jumps over the lazy dog\n" % i for i in range(6000))
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    bodies = {
        "plain": plain,
        "gzip": gzip.compress(plain),
        "zlib": zlib.compress(plain),
        "raw": raw.compress(plain) + raw.flush(),
        "bomb": gzip.compress(bytes(100 * 1024 * 1024)),
    }
    corrupt = bytearray(bodies["gzip"])
    corrupt[len(corrupt) // 2] ^= 0x55
    bodies["corrupt"] = bytes(corrupt)
    bodies["truncated"] = bodies["gzip"][:-100]
    first = gzip.compress(plain[:9000])
    bodies["first-member"] = first
    bodies["members"] = first + gzip.compress(plain[-9000:])
    bodies["members-plain"] = gzip.decompress(bodies["members"])
    for name, body in bodies.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(body)


if __name__ == "__main__":
    main(sys.argv[1])
