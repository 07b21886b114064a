#!/usr/bin/env python3
"""Packs the program's PNG icons into the Windows icon vrillane.ico.

Every size is stored as PNG, which Windows Vista and later read at any size:
    python3 dist/windows/makeico.py dist/icons dist/windows/vrillane.ico
"""
import struct
import sys
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def main(icons, target):
    images = []
    for size in SIZES:
        data = (Path(icons) / f"vrillane-{size}.png").read_bytes()
        if png_size(data) != (size, size):
            raise ValueError(f"vrillane-{size}.png is not {size} x {size}")
        images.append((size, data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        # Width and height 0 mean 256; 32 bits per pixel.
        side = size % 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    Path(target).write_bytes(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: makeico.py <icons folder> <file.ico>")
    main(sys.argv[1], sys.argv[2])
