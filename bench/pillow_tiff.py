#!/usr/bin/env python3
"""The peer of tiff_bench: Pillow writes the test file and times its own decoding of it.

    pillow_tiff.py make FILE         writes a 4000 x 3000 24-bit PackBits TIFF
    pillow_tiff.py time FILE RUNS    decodes FILE RUNS times; prints the best processor time in seconds
"""
import sys

# the photograph-like test picture, and Pillow opening, reading and decoding a file
from pillow_readers import best_decode_time, picture


def make(path):
    # Gradients, noise and flat areas, so that PackBits writes both literal and repeat runs.
    picture().save(path, compression="packbits")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "time":
        print(f"{best_decode_time(sys.argv[2], int(sys.argv[3])):.6f}")
    else:
        sys.exit(__doc__)
