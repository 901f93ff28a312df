#!/bin/sh
# Renders the application icon quorvel.svg as the 256 x 256 quorvel.png
# beside it. The PNG is committed, so building the program never needs this.
# Needs rsvg-convert (Debian: apt-get install librsvg2-bin).
set -eu
here=$(dirname "$0")
rsvg-convert --width 256 --height 256 --format png \
  --output "$here/quorvel.png" "$here/quorvel.svg"
