#!/usr/bin/python3
"""Draws the picture buttons of the QUORVEL window as 58 x 24 PNG files.

Every button has a rounded face inside a one-pixel margin of the window
ground, RGB(64, 64, 64), with its label in bold capitals in the middle.
Off: dark navy face, grey label. On: light blue face, white label. SELCAL
also has a green face (a heard station's sentence is being captured) and
MSG RX a red one (a message is waiting).

The PNG files are committed, so building the program never needs this
script. To draw them again (Debian 12):

    apt-get install python3-pil fonts-dejavu-extra
    /usr/bin/python3 ui/resources/make_buttons.py            # writes buttons/
    /usr/bin/python3 ui/resources/make_buttons.py --sheet S  # also a contact sheet

The output depends only on this file, Pillow and the font file, so the same
versions give the same bytes.
"""

import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 58, 24
GROUND = (64, 64, 64)
SCALE = 8          # the face is drawn this many times larger, then reduced
RADIUS = 5.0       # corner radius of the face, in pixels
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
FONT_SIZE = 11     # pixels
MAX_LABEL_WIDTH = 48  # a wider label is set one pixel smaller

NAVY = (0, 23, 81)
GREY_LABEL = (112, 128, 128)
BLUE = (35, 121, 176)
GREEN = (59, 177, 35)
RED = (237, 28, 36)
WHITE = (255, 255, 255)

OFF = (NAVY, GREY_LABEL)
ON = (BLUE, WHITE)

# File name (after "img_bitmap_") -> label, face colour, label colour.
# The names follow picture_name() of the station core, in lower case.
PICTURES = [
    ("tx_off", "TX") + OFF,
    ("tx_on", "TX") + ON,
    ("rx_off", "RX") + OFF,
    ("rx_on", "RX") + ON,
    ("pause_off", "PAUSE") + OFF,
    ("pause_on", "PAUSE") + ON,
    ("qtc_off", "QTC") + OFF,
    ("qtc_on", "QTC") + ON,
    ("qth_off", "QTH") + OFF,
    ("qth_on", "QTH") + ON,
    ("selcal_off", "SELCAL") + OFF,
    ("selcal_on", "SELCAL") + ON,
    ("selcal_green", "SELCAL", GREEN, WHITE),
    ("cqcqcq_off", "CQCQCQ") + OFF,
    ("cqcqcq_on", "CQCQCQ") + ON,
    ("sound_off", "SOUND") + OFF,
    ("sound_on", "SOUND") + ON,
    ("msgrx_off", "MSG RX") + OFF,
    ("msgrx_on", "MSG RX", RED, WHITE),
]


def shade(colour, factor):
    """Lighter (factor > 0) or darker (factor < 0) version of a colour."""
    if factor >= 0:
        return tuple(round(c + (255 - c) * factor) for c in colour)
    return tuple(round(c * (1 + factor)) for c in colour)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rounded_mask(box, radius, size):
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=radius, fill=255)
    return mask


def draw_face(face):
    """The button without its label, drawn large and reduced for smooth corners."""
    w, h = WIDTH * SCALE, HEIGHT * SCALE
    big = Image.new("RGB", (w, h), GROUND)
    # The face fills the picture less the one-pixel margin.
    outer = (SCALE, SCALE, w - SCALE - 1, h - SCALE - 1)
    rim = shade(face, -0.45) if face != NAVY else (0, 8, 34)
    rim_layer = Image.new("RGB", (w, h), rim)
    big.paste(rim_layer, mask=rounded_mask(outer, RADIUS * SCALE, (w, h)))

    # Inside the rim: a gentle vertical gradient, lighter at the top.
    inset = SCALE  # one pixel of rim
    inner = (outer[0] + inset, outer[1] + inset, outer[2] - inset, outer[3] - inset)
    top, bottom = shade(face, 0.16), shade(face, -0.14)
    gradient = Image.new("RGB", (w, h))
    gd = ImageDraw.Draw(gradient)
    for y in range(h):
        t = min(max((y - inner[1]) / (inner[3] - inner[1]), 0.0), 1.0)
        gd.line([(0, y), (w, y)], fill=mix(top, bottom, t))
    big.paste(gradient, mask=rounded_mask(inner, (RADIUS - 1) * SCALE, (w, h)))

    # A thin highlight along the upper edge gives the face some depth.
    gloss = Image.new("RGB", (w, h), shade(face, 0.32))
    gloss_mask = rounded_mask(inner, (RADIUS - 1) * SCALE, (w, h))
    cut = Image.new("L", (w, h), 0)
    ImageDraw.Draw(cut).rectangle((0, inner[1], w, inner[1] + SCALE - 1), fill=150)
    gloss_mask = Image.composite(cut, Image.new("L", (w, h), 0), gloss_mask)
    big.paste(gloss, mask=gloss_mask)

    return big.resize((WIDTH, HEIGHT), Image.Resampling.BOX)


def fitting_font(label, font_file, size):
    """The largest font of at most `size` pixels in which the label fits the face."""
    while True:
        font = ImageFont.truetype(font_file, size)
        left, _, right, _ = font.getbbox(label)
        if right - left <= MAX_LABEL_WIDTH or size <= 8:
            return font
        size -= 1


def draw_button(label, face, ink, font):
    img = draw_face(face)
    draw = ImageDraw.Draw(img)
    left, _, right, _ = draw.textbbox((0, 0), label, font=font)
    # Every label stands on the same baseline: centre the capital height,
    # so the tail of a Q does not lift its label.
    _, cap_top, _, cap_bottom = draw.textbbox((0, 0), "HX", font=font)
    x = (WIDTH - (right - left) + 1) // 2 - left
    y = (HEIGHT - (cap_bottom - cap_top)) // 2 - cap_top
    if ink == WHITE:
        # A soft dark shadow one pixel below keeps white text crisp on light faces.
        draw.text((x, y + 1), label, font=font, fill=shade(face, -0.55))
    draw.text((x, y), label, font=font, fill=ink)
    return img


def contact_sheet(images, zoom):
    cols = 4
    pad = 6
    rows = (len(images) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * (WIDTH + pad) + pad, rows * (HEIGHT + pad) + pad), GROUND)
    for i, img in enumerate(images):
        r, c = divmod(i, cols)
        sheet.paste(img, (pad + c * (WIDTH + pad), pad + r * (HEIGHT + pad)))
    return sheet.resize((sheet.width * zoom, sheet.height * zoom), Image.Resampling.NEAREST)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Draw the QUORVEL picture buttons.")
    parser.add_argument("--out", default=os.path.join(here, "buttons"),
                        help="folder for the PNG files (default: buttons/ beside this script)")
    parser.add_argument("--sheet", help="also write an enlarged contact sheet to this PNG file")
    parser.add_argument("--font", default=FONT_FILE, help="TrueType file of the labels")
    parser.add_argument("--size", type=int, default=FONT_SIZE, help="label size in pixels")
    parser.add_argument("--zoom", type=int, default=4, help="enlargement of the contact sheet")
    args = parser.parse_args()

    try:
        ImageFont.truetype(args.font, args.size)
    except OSError:
        sys.exit(f"cannot open the font {args.font} (apt-get install fonts-dejavu-extra)")

    os.makedirs(args.out, exist_ok=True)
    images = []
    for name, label, face, ink in PICTURES:
        img = draw_button(label, face, ink, fitting_font(label, args.font, args.size))
        assert img.size == (WIDTH, HEIGHT)
        img.save(os.path.join(args.out, f"img_bitmap_{name}.png"), optimize=True)
        images.append(img)
    if args.sheet:
        contact_sheet(images, args.zoom).save(args.sheet)


if __name__ == "__main__":
    main()
