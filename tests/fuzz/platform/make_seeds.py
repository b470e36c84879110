#!/usr/bin/env python3
"""Writes the seeds of the picture decoder targets into seeds/<target>/:
PNG files of each colour type written here, JPEG and GIF files through
their libraries' own encoders (make_picture_seeds.cpp, built on the way).

  tests/fuzz/platform/make_seeds.py
"""
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def adam7_passes(width, height):
    """The sub-images of an interlaced picture: (x0, y0, dx, dy) of each pass."""
    starts = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    return [(x0, y0, dx, dy) for x0, y0, dx, dy in starts if x0 < width and y0 < height]


def png(width, height, depth, colour_type, sample, extra=b"", interlaced=False):
    """sample(x, y) gives one pixel's bytes; every row uses filter 0."""
    raw = b""
    passes = adam7_passes(width, height) if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        for y in range(y0, height, dy):
            raw += b"\0" + b"".join(sample(x, y) for x in range(x0, width, dx))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
            png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))


def write(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    write("platform_png", "rgba.png", png(5, 3, 8, 6, lambda x, y: bytes([x * 50, y * 80, 90, 255 - x * 40])))
    palette = png_chunk(b"PLTE", bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255]))
    transparency = png_chunk(b"tRNS", bytes([0, 255, 128]))
    write("platform_png", "palette-transparency.png",
          png(6, 4, 8, 3, lambda x, y: bytes([(x + y) % 4]), palette + transparency))
    write("platform_png", "grey16.png", png(4, 4, 16, 0, lambda x, y: struct.pack(">H", x * 9000 + y * 300)))
    write("platform_png", "grey-alpha-interlaced.png",
          png(9, 9, 8, 4, lambda x, y: bytes([x * 20, 255 - y * 20]), interlaced=True))
    write("platform_png", "rgb-gamma.png",
          png(3, 2, 8, 2, lambda x, y: bytes([x * 80, y * 120, 40]), png_chunk(b"gAMA", struct.pack(">I", 45455))))
    # Found by the target: three ancillary chunks with bad checksums, then
    # IHDR; libpng skips the damaged chunks, the header reader finds no size.
    write("platform_png", "ihdr-after-damaged-chunks.png", bytes.fromhex(
        "89504e470d0a1a0a00000004674c4c4c89504e470d0a1a0a00000004674c4c4c4c504e470d0a1a0a00000004674c4c4c8950"
        "0d470d0a1a0a0000000d4948445200000004000000041000000000dc0a1de10000002c49444154789c63606050d6700bc8ac"
        "6060d4510971afc95ac2c014a1dae0b122fb0203738bda1acf2b397f009d080b414eaee09a0000000049454e44ae4260820a"
        "4c4c4c4c4c4c4c4c4c4c4c4c"))
    with tempfile.TemporaryDirectory() as build:
        maker = os.path.join(build, "make_picture_seeds")
        subprocess.run(["c++", "-std=c++20", "-O1", os.path.join(HERE, "make_picture_seeds.cpp"), "-ljpeg", "-lgif",
                        "-o", maker], check=True)
        subprocess.run([maker, SEEDS], check=True)


if __name__ == "__main__":
    main()
