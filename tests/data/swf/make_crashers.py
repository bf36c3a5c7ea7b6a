#!/usr/bin/env python3
"""Writes the damaged PNG files in crashers/. Each must be refused cleanly by
the PNG reader (and make vexmo fail without a movie). Run it from any folder;
the files are kept in the repository, this script only documents them."""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "crashers")
SIG = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data, crc=None):
    c = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", c & 0xFFFFFFFF)


def ihdr(w, h, depth=8, colour=3, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))


PLTE = chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255]))


def idat_for(w, h, bpp=1):
    raw = b"".join(b"\x00" + bytes((x + y) % 2 for x in range(w * bpp)) for y in range(h))
    return chunk(b"IDAT", zlib.compress(raw, 9))


END = chunk(b"IEND", b"")
good = SIG + ihdr(8, 8) + PLTE + idat_for(8, 8) + END

files = {
    "not-png.png": b"this is a text file, not a picture\n" * 3,
    "empty.png": b"",
    "signature-only.png": SIG,
    "truncated-header.png": (SIG + ihdr(8, 8))[:20],
    "truncated-idat.png": good[: len(good) - len(END) - 10],
    "bad-crc-ihdr.png": SIG + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 3, 0, 0, 0), crc=0) + PLTE
    + idat_for(8, 8) + END,
    "huge-dimensions.png": SIG + ihdr(100000, 100000) + PLTE + idat_for(8, 8) + END,
    "huge-area.png": SIG + ihdr(65535, 65535) + PLTE + idat_for(8, 8) + END,
    "very-tall.png": SIG + ihdr(240, 0x7FFFFFFF) + PLTE + idat_for(8, 8) + END,
    "zero-width.png": SIG + ihdr(0, 8) + PLTE + idat_for(8, 8) + END,
    "bad-colour-type.png": SIG + ihdr(8, 8, 8, 5) + idat_for(8, 8) + END,
    "bad-bit-depth.png": SIG + ihdr(8, 8, 16, 3) + PLTE + idat_for(8, 8) + END,
    "no-palette.png": SIG + ihdr(8, 8) + idat_for(8, 8) + END,
    "garbage-idat.png": SIG + ihdr(8, 8) + PLTE + chunk(b"IDAT", b"\x78\x9c" + b"\xff" * 40) + END,
    "short-idat.png": SIG + ihdr(8, 8) + PLTE + idat_for(8, 2) + END,
    "no-idat.png": SIG + ihdr(8, 8) + PLTE + END,
    "huge-chunk-length.png": SIG + ihdr(8, 8) + PLTE + struct.pack(">I", 0x7FFFFFF0) + b"tEXt" + b"x" * 16,
}

os.makedirs(HERE, exist_ok=True)
for name, data in files.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
