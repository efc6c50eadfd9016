#!/usr/bin/env bash
# Conformance of the picture library against independent decoders:
#   conformance.sh PGDUMP
# Every sub-format that the readers accept is written by an independent tool (netpbm,
# ImageMagick, libtiff's tiffcp, libjpeg-turbo's cjpeg, pnmtopng over libpng), decoded by
# pgdump (-o OUT.ppm) and by an independent decoder, and the two pictures are compared pixel
# for pixel. Where our rules differ by design the allowed difference is stated at the case.
# Files the readers must refuse are checked for pgdump's exact "CLASSNAME: MESSAGE" line.
set -uo pipefail
pgdump=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}

# The largest difference of two binary PPMs of the same size, or "size" when they differ.
maxdiff() {
  python3 - "$1" "$2" <<'PY'
import sys
def load(p):
    d = open(p, 'rb').read()
    f, i = [], 0
    while len(f) < 4:
        while d[i:i+1].isspace(): i += 1
        if d[i:i+1] == b'#':
            while d[i:i+1] not in (b'\n', b''): i += 1
            continue
        j = i
        while not d[j:j+1].isspace(): j += 1
        f.append(d[i:j]); i = j
    return f[1:3], d[i+1:]
(sa, a), (sb, b) = load(sys.argv[1]), load(sys.argv[2])
print('size' if sa != sb or len(a) != len(b) else max((abs(x - y) for x, y in zip(a, b)), default=0))
PY
}

# same NAME FILE TOLERANCE DECODER...: pgdump's picture of FILE against DECODER's (which reads
# FILE as its last argument and writes any PNM), both as 8-bit PPM.
same() {
  local name=$1 file=$2 tol=$3
  shift 3
  if ! "$pgdump" -o ours.ppm "$file" >/dev/null 2>err.txt; then
    fail "$name" "pgdump: $(cat err.txt)"
    return
  fi
  if ! "$@" "$file" 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm >ref.ppm 2>/dev/null; then
    fail "$name" "the reference decoder failed"
    return
  fi
  local d
  d=$(maxdiff ours.ppm ref.ppm)
  if [ "$d" = size ] || [ "$d" -gt "$tol" ]; then
    fail "$name" "largest difference $d, allowed $tol"
  else
    pass
  fi
}

# ImageMagick as a decoder, for the files only it reads.
imdecode() { convert "$1" -alpha off -depth 8 ppm:-; }

# refused NAME FILE "CLASSNAME: MESSAGE"
refused() {
  local name=$1 file=$2 expected=$3
  if "$pgdump" "$file" >/dev/null 2>err.txt; then
    fail "$name" "loaded, expected $expected"
  elif [ "$(cat err.txt)" != "$expected" ]; then
    fail "$name" "got '$(cat err.txt)', expected '$expected'"
  else
    pass
  fi
}

# The source: 67 x 41 (an odd width, so rows need padding), gradients in all channels.
python3 - <<'PY'
w, h = 67, 41
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes((x * 255 // (w - 1), y * 255 // (h - 1), (x * 7 + y * 13) % 256))
open('src.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + px)
PY
ppmtopgm src.ppm >grey.pgm
pamditherbw grey.pgm 2>/dev/null | pamtopnm >bw.pbm
pnmquant 200 src.ppm >pal200.ppm 2>/dev/null
pnmquant 16 src.ppm >pal16.ppm 2>/dev/null
pamdepth 15 grey.pgm >grey4.pgm
pamdepth 3 grey.pgm >grey2.pgm
pamdepth 65535 src.ppm >src16.ppm
pamdepth 65535 grey.pgm >grey16.pgm

# --- BMP: netpbm's and ImageMagick's writers, netpbm's and ImageMagick's decoders.
ppmtobmp -windows src.ppm >w24.bmp 2>/dev/null && same "BMP Windows 24-bit" w24.bmp 0 bmptoppm
ppmtobmp -os2 src.ppm >os2-24.bmp 2>/dev/null && same "BMP OS/2 24-bit" os2-24.bmp 0 bmptoppm
ppmtobmp -windows -bpp 8 pal200.ppm >w8.bmp 2>/dev/null && same "BMP 8-bit" w8.bmp 0 bmptoppm
ppmtobmp -os2 -bpp 8 pal200.ppm >os2-8.bmp 2>/dev/null && same "BMP OS/2 8-bit" os2-8.bmp 0 bmptoppm
ppmtobmp -windows -bpp 4 pal16.ppm >w4.bmp 2>/dev/null && same "BMP 4-bit" w4.bmp 0 bmptoppm
ppmtobmp -windows -bpp 1 bw.pbm >w1.bmp 2>/dev/null && same "BMP 1-bit" w1.bmp 0 bmptoppm
convert src.ppm -type Palette -colors 200 -compress RLE BMP3:rle8.bmp
same "BMP RLE8" rle8.bmp 0 imdecode
convert src.ppm -alpha set BMP3:w32.bmp 2>/dev/null && same "BMP 32-bit" w32.bmp 0 imdecode
# 16 bits: none of the tools here writes a sound 16-bit file with a 40-byte header
# (ImageMagick's BMP3 writer marks channel masks that it leaves out), so the unit tests' own
# files cover it; our widening of 5 bits n to 8n + 8 differs from the usual scaling by design.
cp w24.bmp w24.dib && same "DIB" w24.dib 0 bmptoppm
# Only the 12- and 40-byte headers are read; ImageMagick's default is the 124-byte one.
convert src.ppm BMP:v5.bmp
refused "BMP version 5 header" v5.bmp \
  "EPGBMPFileFormatReader: BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"

# --- PCX: netpbm's writer and decoder.
ppmtopcx -24bit src.ppm >rgb24.pcx 2>/dev/null && same "PCX 8 bits, 3 planes" rgb24.pcx 0 pcxtoppm
ppmtopcx -8bit pal200.ppm >pal8.pcx 2>/dev/null && same "PCX 8 bits, 1 plane" pal8.pcx 0 pcxtoppm
ppmtopcx -planes 4 pal16.ppm >pal4.pcx 2>/dev/null && same "PCX 1 bit, 4 planes" pal4.pcx 0 pcxtoppm
ppmtopcx bw.pbm >bw.pcx 2>/dev/null && same "PCX 1 bit, 1 plane" bw.pcx 0 pcxtoppm
convert src.ppm PCX:im24.pcx && same "PCX from ImageMagick" im24.pcx 0 pcxtoppm

# --- Targa (found by the extension): netpbm's and ImageMagick's writers.
ppmtotga -rgb -norle src.ppm >rgb.tga 2>/dev/null && same "TGA true colour" rgb.tga 0 tgatoppm
ppmtotga -rgb src.ppm >rgb-rle.tga 2>/dev/null && same "TGA true colour RLE" rgb-rle.tga 0 tgatoppm
ppmtotga -cmap -norle pal200.ppm >cmap.tga 2>/dev/null && same "TGA colour-mapped" cmap.tga 0 tgatoppm
ppmtotga -cmap pal200.ppm >cmap-rle.tga 2>/dev/null && same "TGA colour-mapped RLE" cmap-rle.tga 0 tgatoppm
ppmtotga -mono -norle grey.pgm >grey.tga 2>/dev/null && same "TGA grey" grey.tga 0 tgatoppm
ppmtotga -mono grey.pgm >grey-rle.tga 2>/dev/null && same "TGA grey RLE" grey-rle.tga 0 tgatoppm
# ImageMagick reads its own 32-bit files in another row order; netpbm agrees with us.
convert src.ppm -alpha set -compress RLE TGA:im32.tga && same "TGA 32-bit RLE" im32.tga 0 tgatoppm
cp rgb.tga rgb.dat
refused "TGA without its extension" rgb.dat "EPGUnknownFileFormat: Unknown file format"

# --- PBM, PGM, PPM: netpbm's writers, netpbm as the decoder.
cp src.ppm raw.ppm && same "P6" raw.ppm 0 pamtopnm
pnmtoplainpnm src.ppm >plain.ppm && same "P3" plain.ppm 0 pamtopnm
cp grey.pgm raw.pgm && same "P5" raw.pgm 0 pamtopnm
pnmtoplainpnm grey.pgm >plain.pgm && same "P2" plain.pgm 0 pamtopnm
cp bw.pbm raw.pbm && same "P4" raw.pbm 0 pamtopnm
convert bw.pbm -compress none PBM:plain.pbm && same "P1" plain.pbm 0 pamtopnm
# Every run of digits is one number for us, also in P1 pixel data: netpbm's plain PBM, whose
# pixels are digits without separators, reads as a few huge numbers and runs out of data.
pnmtoplainpnm bw.pbm >packed.pbm
refused "P1 without separators (by design)" packed.pbm \
  "EPGPxMFileFormatReader: PBM, PGM, PPM: Unexpected end of file"
pnmtoplainpnm src16.ppm >plain16.ppm && same "P3 16-bit" plain16.ppm 0 pamtopnm
# Our samples scale as v * 255 div maxval (truncated); netpbm rounds.
pamdepth 100 src.ppm | pnmtoplainpnm >plain100.ppm
same "P3 maxval 100 (rounding differs by design)" plain100.ppm 1 pamtopnm
cp src16.ppm raw16.ppm
refused "P6 16-bit" raw16.ppm "EPGPxMFileFormatReader: PBM, PGM, PPM: Not supported subformat"

# --- TIFF: netpbm's pnmtotiff and libtiff's tiffcp write, libtiff's tifftopnm decodes.
for order in B L; do
  for c in none packbits; do
    for pic in src.ppm pal200.ppm pal16.ppm grey.pgm grey4.pgm bw.pbm; do
      if [ "$pic" = grey4.pgm ]; then pnmtotiff -minisblack grey4.pgm >a.tif 2>/dev/null
      else pnmtotiff "$pic" >a.tif 2>/dev/null; fi
      tiffcp -$order -c $c a.tif t.tif && same "TIFF ${pic%.*} $c $order" t.tif 0 tifftopnm
    done
  done
done
pnmtotiff -packbits src.ppm >pb.tif 2>/dev/null && same "TIFF pnmtotiff PackBits" pb.tif 0 tifftopnm
tiffcp -c lzw a.tif lzw.tif
refused "TIFF LZW" lzw.tif "EPGTIFFileFormatReader: TIFF: Unsupported compression LZW"

# --- JPEG: cjpeg writes, djpeg decodes with the same integer transform as our reader.
for opts in "" "-progressive" "-grayscale" "-restart 1" "-sample 1x1" "-optimize" \
  "-arithmetic" "-quality 30 -sample 2x1"; do
  cjpeg $opts src.ppm >a.jpg && same "JPEG ${opts:-baseline}" a.jpg 0 djpeg -dct int
done
cjpeg -rgb src.ppm >rgb.jpg 2>/dev/null && same "JPEG RGB components" rgb.jpg 0 djpeg -dct int
convert src.ppm -colorspace CMYK cmyk.jpg
refused "JPEG CMYK" cmyk.jpg "EPGJPGFileFormatReaderWriter: JPG: Not supported subformat"
printf '\xff\xd8' >empty.jpg
refused "JPEG without frames" empty.jpg \
  "EPGJPGFileFormatReaderWriter: JPG: JPEG datastream contains no image"

# --- PNG: pnmtopng (libpng) and ImageMagick write, pngtopnm decodes.
pnmtopng src.ppm >rgb8.png 2>/dev/null && same "PNG RGB 8" rgb8.png 0 pngtopnm
pnmtopng src16.ppm >rgb16.png 2>/dev/null && same "PNG RGB 16" rgb16.png 0 pngtopnm
pnmtopng -interlace src.ppm >adam7.png 2>/dev/null && same "PNG Adam7" adam7.png 0 pngtopnm
pnmtopng pal200.ppm >pal.png 2>/dev/null && same "PNG palette" pal.png 0 pngtopnm
pnmtopng grey.pgm >g8.png 2>/dev/null && same "PNG grey 8" g8.png 0 pngtopnm
pnmtopng grey16.pgm >g16.png 2>/dev/null && same "PNG grey 16" g16.png 0 pngtopnm
pnmtopng grey4.pgm >g4.png 2>/dev/null && same "PNG grey 4" g4.png 0 pngtopnm
pnmtopng grey2.pgm >g2.png 2>/dev/null && same "PNG grey 2" g2.png 0 pngtopnm
pnmtopng bw.pbm >g1.png 2>/dev/null && same "PNG grey 1" g1.png 0 pngtopnm
# Alpha is flattened onto the file's bKGD colour; libpng composites with its own rounding.
convert src.ppm \( grey.pgm \) -alpha off -compose copy-opacity -composite \
  -background '#204060' -define png:bit-depth=8 -define png:exclude-chunks=gAMA,cHRM,sRGB \
  PNG32:rgba.png 2>/dev/null
same "PNG RGBA over bKGD (compositing rounds by design)" rgba.png 1 \
  pngtopnm -mix -background=rgb:20/40/60
printf '\x89PNG\r\n\x1a\n' >sig.png
refused "PNG signature only" sig.png \
  "EPGPNGFileFormatReaderWriter: PNG: Read Error"

echo "conformance: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
