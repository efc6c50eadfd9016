#!/usr/bin/env python3
"""Writes a broad set of small PNG files into OUT_DIR as fuzz seeds, made byte by byte here
(zlib and struct only, independent of the PNG library the readers use):

- every colour type with every bit depth it allows, plain and Adam7-interlaced;
- odd sizes from 1x1 to 40x40 (the interlace passes of small pictures are partly empty);
- every filter type, and rows with mixed filters;
- ancillary chunks of every kind the format knows, before and after PLTE and IDAT;
- image data split into many IDAT chunks, empty IDATs, and compression levels 0 and 9;
- damaged files: bad CRCs, cut short, missing IEND, chunks out of order, bad zlib streams;
- chunks whose declared length is huge while the file is tiny.

    fuzz/make-png-seeds.py OUT_DIR
"""
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
# colour type -> bit depths, samples per pixel
COLOUR_TYPES = {0: ((1, 2, 4, 8, 16), 1), 2: ((8, 16), 3), 3: ((1, 2, 4, 8), 1),
                4: ((8, 16), 2), 6: ((8, 16), 4)}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def chunk(kind, data, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(w, h, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, interlace))


def sample(x, y, c, depth):
    return ((x * 7 + y * 13 + c * 29) * 2654435761 >> 7) % (1 << depth)


def row_bytes(w, y, depth, samples, x0=0, dx=1):
    """One row of pixels x0, x0 + dx, ... packed at depth."""
    xs = range(x0, w, dx) if dx else []
    values = [sample(x, y, c, depth) for x in xs for c in range(samples)]
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in values)
    if depth == 8:
        return bytes(values)
    out, acc, bits = bytearray(), 0, 0
    for v in values:
        acc = acc << depth | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def raw_data(w, h, depth, samples, interlace, filters):
    rows = []
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            if x0 >= w:
                continue
            for y in range(y0, h, dy):
                rows.append(row_bytes(w, y, depth, samples, x0, dx))
    else:
        rows = [row_bytes(w, y, depth, samples) for y in range(h)]
    out = bytearray()
    bpp = max(1, depth * samples // 8)
    prev = None
    for i, r in enumerate(rows):
        f = filters[i % len(filters)]
        out.append(f)
        out += apply_filter(f, r, prev if prev is not None and len(prev) == len(r) else None,
                            bpp)
        prev = r
    return bytes(out)


def apply_filter(f, row, prev, bpp):
    prev = prev or bytes(len(row))
    out = bytearray(len(row))
    for i, v in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 0:
            p = 0
        elif f == 1:
            p = a
        elif f == 2:
            p = b
        elif f == 3:
            p = (a + b) // 2
        else:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out[i] = (v - p) & 0xFF
    return bytes(out)


def palette(n):
    return chunk(b"PLTE", bytes((i * 37 + c * 91) & 0xFF for i in range(n) for c in range(3)))


def png(w, h, depth, colour, interlace=0, filters=(0,), extra_before=(), extra_middle=(),
        extra_after=(), level=6, split=0):
    samples = COLOUR_TYPES[colour][1]
    data = zlib.compress(raw_data(w, h, depth, samples, interlace, filters), level)
    parts = [SIGNATURE, ihdr(w, h, depth, colour, interlace)]
    parts += extra_before
    if colour == 3:
        parts.append(palette(1 << depth))
    parts += extra_middle
    if split:
        parts += [chunk(b"IDAT", data[i:i + split]) for i in range(0, len(data), split)]
    else:
        parts.append(chunk(b"IDAT", data))
    parts += extra_after
    parts.append(chunk(b"IEND", b""))
    return b"".join(parts)


def ancillary(colour, depth):
    """Every ancillary chunk the format knows, with plausible contents."""
    grey16 = struct.pack(">H", 1 % (1 << depth))
    trns = {0: grey16, 2: grey16 * 3, 3: bytes([0, 128, 255])}.get(colour)
    bkgd = {0: grey16, 4: grey16, 2: grey16 * 3, 6: grey16 * 3, 3: b"\x01"}[colour]
    sbit = bytes([min(depth, 8)] * {0: 1, 2: 3, 3: 3, 4: 2, 6: 4}[colour])
    out = [
        chunk(b"gAMA", struct.pack(">I", 45455)),
        chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000,
                                   6000)),
        chunk(b"sRGB", b"\x00"),
        chunk(b"iCCP", b"profile\x00\x00" + zlib.compress(b"\x00" * 132)),
        chunk(b"sBIT", sbit),
        chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)),
        chunk(b"oFFs", struct.pack(">iiB", 10, -10, 0)),
        chunk(b"pCAL", b"cal\x00" + struct.pack(">iiBB", 0, 255, 0, 1) + b"unit\x00" + b"1.0"),
        chunk(b"sCAL", b"\x01" + b"1.5\x00" + b"2.5"),
        chunk(b"tIME", struct.pack(">HBBBBB", 2026, 12, 16, 5, 0, 0)),
        chunk(b"tEXt", b"Title\x00seed"),
        chunk(b"zTXt", b"Comment\x00\x00" + zlib.compress(b"seed " * 20)),
        chunk(b"iTXt", b"Author\x00\x00\x00fi\x00Tekij\xc3\xa4\x00seed"),
        chunk(b"iTXt", b"Note\x00\x01\x00\x00\x00" + zlib.compress(b"seed")),
        chunk(b"sPLT", b"six\x00\x08" + bytes(range(6)) * 2),
        chunk(b"eXIf", b"MM\x00\x2a\x00\x00\x00\x08\x00\x00"),
        chunk(b"prVt", b"private"),
    ]
    if colour == 3:
        out.append(chunk(b"hIST", b"\x00\x01" * (1 << depth)))
    if trns:
        out.append(chunk(b"tRNS", trns))
    out.append(chunk(b"bKGD", bkgd))
    return out


def huge(kind, length):
    return struct.pack(">I", length) + kind + b"x" * 8


def seeds():
    for colour, (depths, _) in COLOUR_TYPES.items():
        for depth in depths:
            for interlace in (0, 1):
                name = f"c{colour}-d{depth}-i{interlace}"
                yield name, png(8, 8, depth, colour, interlace)
                yield name + "-filters", png(13, 7, depth, colour, interlace, (0, 1, 2, 3, 4))
                extras = ancillary(colour, depth)
                # chunks before PLTE (where allowed) and after IDAT
                yield name + "-chunks", png(9, 9, depth, colour, interlace,
                                            extra_before=extras[:9],
                                            extra_after=extras[9:16])
                yield name + "-trns-bkgd", png(5, 5, depth, colour, interlace,
                                               extra_middle=extras[16:])
    for size in list(range(1, 11)) + [31, 32, 33, 39, 40]:
        yield f"size{size}-i1", png(size, size, 8, 2, 1, (4,))
        yield f"size{size}x1-i0", png(size, 1, 1, 0)
    yield "level0", png(16, 16, 8, 6, level=0)
    yield "level9", png(16, 16, 16, 2, level=9)
    yield "split-idat", png(16, 16, 8, 2, split=1)
    good = png(12, 12, 8, 2, filters=(1, 4))
    iend = good.rindex(b"IEND") - 4
    yield "empty-idat", good[:iend] + chunk(b"IDAT", b"") + good[iend:]
    yield "bad-crc", good[:-1] + bytes([good[-1] ^ 1])
    yield "bad-ihdr-crc", good[:29] + b"\x00\x00\x00\x00" + good[33:]
    yield "cut-short", good[:len(good) // 2]
    yield "no-iend", good[:iend]
    yield "bad-zlib", good.replace(zlib.compress(raw_data(12, 12, 8, 3, 0, (1, 4)))[:2],
                                   b"\x78\x00", 1)
    yield "idat-before-plte", (SIGNATURE + ihdr(4, 4, 8, 3) +
                               chunk(b"IDAT", zlib.compress(bytes(20))) + palette(256) +
                               chunk(b"IEND", b""))
    yield "short-palette", (SIGNATURE + ihdr(4, 4, 8, 3) + palette(2) +
                            chunk(b"IDAT", zlib.compress(bytes([0, 255, 1, 2, 3]) * 4)) +
                            chunk(b"IEND", b""))
    yield "bad-filter", (SIGNATURE + ihdr(4, 4, 8, 0) +
                         chunk(b"IDAT", zlib.compress(bytes([9, 1, 2, 3, 4]) * 4)) +
                         chunk(b"IEND", b""))
    yield "too-little-data", (SIGNATURE + ihdr(100, 100, 8, 2) +
                              chunk(b"IDAT", zlib.compress(bytes(50))) + chunk(b"IEND", b""))
    yield "wide-thin", png(4096, 1, 1, 0, level=9)
    for kind in (b"tEXt", b"zTXt", b"iTXt", b"iCCP", b"pCAL", b"sCAL", b"sPLT", b"eXIf",
                 b"prVt", b"IDAT", b"PLTE"):
        for length in (0x7FFFFFFF, 0x10000000, 9000000):
            yield f"huge-{kind.decode()}-{length:x}", (SIGNATURE + ihdr(1, 1, 8, 0) +
                                                       huge(kind, length))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, f"pngseed-{name}.png"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
