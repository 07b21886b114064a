#!/bin/sh
# Redraws the icon artwork and renders its PNG sizes. Run by hand after
# changing drawhelix.py; the build uses the PNG files kept in the tree.
# Needs: python3, rsvg-convert (librsvg2-bin).
set -eu
cd "$(dirname "$0")"
python3 drawhelix.py > vrillane.svg
python3 drawhelix.py --small > vrillane-small.svg
for size in 16 22 24 32; do
    rsvg-convert --width "$size" --height "$size" vrillane-small.svg --output "vrillane-$size.png"
done
for size in 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" vrillane.svg --output "vrillane-$size.png"
done
