#!/usr/bin/env bash
# Fills OUT_DIR/TARGET/ with the test fixtures that TARGET's reader reads (every fixture for
# the load pipeline's target) as its seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../tests/fixtures
out=$1
declare -A globs=(
  [bmp]='*.bmp *.dib *.rle' [bmpdraw]='*.bmp *.dib *.rle' [pcx]='*.pcx' [tga]='*.tga' [pxm]='*.pbm *.pgm *.ppm'
  [tif]='*.tif *.tiff' [jpg]='*.jpg *.jpeg *.jif' [png]='*.png'
  [load]='*.bmp *.dib *.rle *.pcx *.tga *.pbm *.pgm *.ppm *.tif *.tiff *.jpg *.jpeg *.jif *.png')
for target in "${!globs[@]}"; do
  mkdir -p "$out/$target"
  args=()
  for g in ${globs[$target]}; do args+=(-o -name "$g"); done
  # Inputs over 1 MB are outside what the targets promise; the crashers are run separately.
  find "$fixtures" -path "$fixtures/crashers" -prune -o -type f -size -1024k \
    \( "${args[@]:1}" \) -print | while read -r f; do
    rel=${f#"$fixtures"/}
    cp "$f" "$out/$target/${rel//\//-}"
  done
done
