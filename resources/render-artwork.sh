#!/usr/bin/env bash
# Renders the SVG artwork to the PNGs the program embeds. The PNGs are committed,
# so only whoever changes a picture needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
render() { rsvg-convert -w "$2" -h "$2" "$1" -o "$3"; }
render tolvany.svg 170 tolvany.png
rsvg-convert -w 400 -h 300 images/splash.svg -o images/splash.png
for f in images/tabs/*.svg images/add.svg images/delete.svg images/word.svg images/requisites_add.svg; do
  render "$f" 16 "${f%.svg}.png"
done
render images/app.svg 64 images/app.png
render images/app.svg 128 images/app-128.png
# The Windows program icon: the same picture at the sizes Explorer and the taskbar ask for.
ico_dir="$(mktemp -d)"
for s in 16 24 32 48 256; do render images/app.svg "$s" "$ico_dir/$s.png"; done
python3 make-ico.py images/app.ico "$ico_dir"/{16,24,32,48,256}.png images/app.png images/app-128.png
rm -rf "$ico_dir"
