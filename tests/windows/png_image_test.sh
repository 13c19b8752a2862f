#!/usr/bin/env bash
# quilvane-cli.exe renders the same small image twice, once into a PNG and once
# into a PPM (the pixels as they are): the PNG must be 8-bit RGB and decode
# (ImageMagick, through libpng) to exactly the PPM's pixels.
#
#   png_image_test.sh WINE QUILVANE_CLI_EXE WORK_DIR
set -euo pipefail
wine="${1:?usage: png_image_test.sh WINE QUILVANE_CLI_EXE WORK_DIR}"
exe="${2:?}"
work="${3:?}"
width=48
height=32

rm -rf "$work"
mkdir -p "$work"
cd "$work"
for image in render.png render.ppm; do
  "$wine" "$exe" run --mode single --width "$width" --height "$height" --spp 2 \
    --no-history --no-submit --image "$image" >/dev/null
  [ -s "$image" ] || { echo "png_image_test: $image was not written" >&2; exit 1; }
done

read -r depth colour_type < <(od -An -tu1 -j24 -N2 render.png)
if [ "$depth $colour_type" != "8 2" ]; then
  echo "png_image_test: bit depth $depth, colour type $colour_type; expected 8-bit RGB (8 2)" >&2
  exit 1
fi
convert render.png -depth 8 rgb:png.rgb
convert render.ppm -depth 8 rgb:ppm.rgb
expected_size=$((width * height * 3))
if [ "$(stat -c %s ppm.rgb)" -ne "$expected_size" ] || ! cmp -s png.rgb ppm.rgb; then
  echo "png_image_test: the PNG does not decode to the PPM's $width x $height pixels" >&2
  exit 1
fi
echo "render.png decodes to the pixels of render.ppm ($width x $height, 8-bit RGB)"
