#!/usr/bin/env python3
"""The peer of tiff_bench: Pillow writes the test file and times its own decoding of it.

    pillow_tiff.py make FILE         writes a 4000 x 3000 24-bit PackBits TIFF
    pillow_tiff.py time FILE RUNS    decodes FILE RUNS times; prints the best processor time in seconds
"""
# the photograph-like test picture, and the command line of the peer scripts
from pillow_readers import main, picture


def make(path):
    # Gradients, noise and flat areas, so that PackBits writes both literal and repeat runs.
    picture().save(path, compression="packbits")


if __name__ == "__main__":
    main(make, __doc__)
