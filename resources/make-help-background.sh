#!/bin/sh
# Makes the help window's background tile, ohjetausta.png (816 x 48): pale waves that repeat
# seamlessly in both directions, light enough for black text. Needs ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
convert -size 816x48 xc:white \
  -channel R -fx '0.90 + 0.05 * sin(2 * pi * i / 136)' \
  -channel G -fx '0.95 + 0.04 * sin(2 * pi * (i + 34) / 136)' \
  -channel B -fx '1.00 - 0.04 * sin(pi * j / 48)' \
  +channel -depth 8 -strip -define png:exclude-chunks=date,time ohjetausta.png
