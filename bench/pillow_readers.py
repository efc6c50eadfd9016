#!/usr/bin/env python3
"""The peer of readers_bench: Pillow writes the test files and times its own decoding of them.

    pillow_readers.py make DIR         writes 4000 x 3000 24-bit pictures into DIR:
                                       plain.tga, rle.tga, raw.ppm, planes.pcx
    pillow_readers.py time FILE RUNS   decodes FILE RUNS times; prints the best processor time in seconds
"""
import os
import sys
import time

from PIL import Image, ImageDraw

WIDTH, HEIGHT = 4000, 3000


def picture():
    # A photograph-like mix: smooth gradients, noise and flat areas, so that the run-length
    # coders write both literal and repeat runs.
    red = Image.linear_gradient("L").resize((WIDTH, HEIGHT))
    green = Image.effect_noise((WIDTH, HEIGHT), 40)
    blue = Image.radial_gradient("L").resize((WIDTH, HEIGHT))
    result = Image.merge("RGB", (red, green, blue))
    draw = ImageDraw.Draw(result)
    for i in range(40):
        x, y = (i * 397) % WIDTH, (i * 211) % HEIGHT
        draw.rectangle((x, y, x + 300, y + 200), fill=((i * 50) % 256, (i * 90) % 256, 128))
    return result


def make(directory):
    p = picture()
    p.save(os.path.join(directory, "plain.tga"))
    p.save(os.path.join(directory, "rle.tga"), compression="tga_rle")
    p.save(os.path.join(directory, "raw.ppm"))
    p.save(os.path.join(directory, "planes.pcx"))


def best_decode_time(path, runs):
    best = None
    for _ in range(runs):
        start = time.process_time()
        with Image.open(path) as decoded:
            decoded.load()
        took = time.process_time() - start
        best = took if best is None else min(best, took)
    return best


def main(make_files, usage):
    """The command line of a peer script: make with make_files, or time; usage when neither."""
    if len(sys.argv) > 2 and sys.argv[1] == "make":
        make_files(sys.argv[2])
    elif len(sys.argv) > 3 and sys.argv[1] == "time":
        print(f"{best_decode_time(sys.argv[2], int(sys.argv[3])):.6f}")
    else:
        sys.exit(usage)


if __name__ == "__main__":
    main(make, __doc__)
