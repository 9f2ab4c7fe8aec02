#!/usr/bin/env bash
# Regenerates the tiny picture fixtures of the platform tests with the ffmpeg command line.
# The source is a 12 x 6 picture of eight 3 x 3 blocks of pure colours (index = x/3 + 4*(y/3):
# black, red, green, blue, yellow, cyan, magenta, white); the alpha source gives every
# column x the alpha {255, 170, 85, 0}[x % 4]. Pure colours survive every palette and
# 5-bit-per-channel format exactly.
set -euo pipefail
cd "$(dirname "$0")"
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
export S=$src/src.ppm A=$src/srca.pam
python3 - <<'PY'
import os
cols = [(0,0,0),(255,0,0),(0,255,0),(0,0,255),(255,255,0),(0,255,255),(255,0,255),(255,255,255)]
alphas = [255, 170, 85, 0]
rgb = bytearray(); rgba = bytearray()
for y in range(6):
    for x in range(12):
        c = cols[x // 3 + 4 * (y // 3)]
        rgb += bytes(c); rgba += bytes(c) + bytes([alphas[x % 4]])
open(os.environ['S'], 'wb').write(b'P6\n12 6\n255\n' + rgb)
open(os.environ['A'], 'wb').write(b'P7\nWIDTH 12\nHEIGHT 6\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' + rgba)
PY
ff() { ffmpeg -v error -y "$@"; }
ff -i "$S" -pix_fmt pal8 -sws_dither none colours.gif
ff -i "$S" -compression_algo lzw colours.tif
ff -i "$A" -pix_fmt rgba -compression_algo deflate alpha.tif
ff -i "$S" -c:v jpeg2000 -pred 1 -format j2k -f image2 colours.j2k
ff -i "$S" -c:v libopenjpeg -f image2 -format jp2 -compression_level 0 colours.jp2 2>/dev/null || \
  ff -i "$S" -c:v jpeg2000 -pred 1 -format jp2 colours.jp2
ff -i "$S" -pix_fmt bgr24 colours24.bmp
ff -i "$S" -pix_fmt pal8 -sws_dither none colours8.bmp
ff -i "$A" -pix_fmt bgra alpha32.bmp
ff -i "$S" -pix_fmt pal8 -sws_dither none -c:v bmp -f ico colours.ico
ff -i "$A" -c:v png -pix_fmt rgba -f ico alpha-png.ico
ff -i "$S" -c:v targa -pix_fmt bgr24 -rle 0 colours.tga
ff -i "$A" -c:v targa -pix_fmt bgra alpha-rle.tga
ff -i "$S" -pix_fmt rgb48be colours16bit.png
ff -i "$S" -pix_fmt pal8 -sws_dither none colours-palette.png
ff -i "$A" -pix_fmt ya8 grey-alpha.png
ff -i "$S" -c:v ppm colours.ppm
ff -i "$S" -c:v pgm -pix_fmt gray grey.pgm
ff -i "$S" -c:v pcx -pix_fmt rgb24 colours.pcx
ff -i "$S" -c:v sgi colours.sgi
ff -i "$S" -c:v sunrast colours.ras
