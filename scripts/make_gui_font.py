#!/usr/bin/python3
"""Regenerates assets/gui_font.png, the GUI's built-in glyph strip.

The strip holds the 94 printable characters 33 ('!') to 126 ('~') in one row,
white on transparent, 1317 x 15 pixels, 8-bit RGBA. The font loader finds the
glyphs by their columns: a column whose pixels all have alpha 0 is a gap, and a
valid strip reads gap, glyph, gap, ..., glyph, gap (189 changes between gap and
glyph columns, counting from an imagined glyph column before the first). So:
  - column 0 is a gap;
  - each glyph is a run of columns that each hold at least one pixel with
    alpha above 0 (no empty column inside a glyph);
  - at least one empty column follows every glyph, the last one included.
The loader takes a glyph's advance as its inked width plus one, so the glyphs
are cropped to their ink; the width of the gaps does not show in text.

Layout: one leading gap column, then 94 cells of 14 columns, each glyph's ink
centred in its cell: 1 + 94 * 14 = 1317. DejaVu Sans at 13 pixels fits: its
widest ink is 13 columns, which leaves every cell at least one gap column.

Needs Debian's python3-pil and fonts-dejavu-core (Debian's own python3, hence
the interpreter path above). Only for regenerating: the build uses the
committed PNG. Usage:
  scripts/make_gui_font.py [--preview FILE]
--preview also writes a sample text, drawn the way the kit draws text from the
strip, scaled up for a look.
"""

import argparse
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PIXEL_SIZE = 13
# Row of the baseline: puts the capitals (rows 3 to 11) in the middle of the
# 15 rows and the descenders on rows 13 and 14.
BASELINE = 12

FIRST_CHAR, LAST_CHAR = 33, 126
GLYPH_COUNT = LAST_CHAR - FIRST_CHAR + 1
CELL = 14
WIDTH, HEIGHT = 1 + GLYPH_COUNT * CELL, 15
assert (WIDTH, HEIGHT) == (1317, 15)

REPO = Path(__file__).resolve().parent.parent
OUTPUT = REPO / "assets" / "gui_font.png"


def render_glyph(font, char):
    """The glyph's coverage, cropped to its inked columns, HEIGHT rows high."""
    # A taller scratch canvas, so ink that would fall outside the strip's rows
    # is seen and refused instead of silently clipped.
    margin = 8
    scratch = Image.new("L", (4 * CELL, HEIGHT + 2 * margin), 0)
    ImageDraw.Draw(scratch).text((CELL, margin + BASELINE), char, font=font,
                                 fill=255, anchor="ls")
    left, top, right, bottom = scratch.getbbox()
    if top < margin or bottom > margin + HEIGHT:
        sys.exit(f"glyph {char!r} does not fit in {HEIGHT} rows")
    if right - left > CELL - 1:
        sys.exit(f"glyph {char!r} is {right - left} columns, more than {CELL - 1}")
    glyph = scratch.crop((left, margin, right, margin + HEIGHT))
    for x in range(glyph.width):
        if all(glyph.getpixel((x, y)) == 0 for y in range(HEIGHT)):
            sys.exit(f"glyph {char!r} has an empty column, which would split it")
    return glyph


def build_strip():
    font = ImageFont.truetype(FONT_FILE, PIXEL_SIZE)
    # Transparent pixels are (0, 0, 0, 0); inked ones white with the coverage
    # as alpha.
    strip = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    ink_widths = []
    for index, code in enumerate(range(FIRST_CHAR, LAST_CHAR + 1)):
        coverage = render_glyph(font, chr(code))
        white = Image.new("RGBA", coverage.size, (255, 255, 255, 0))
        white.putalpha(coverage)
        x = 1 + index * CELL + (CELL - coverage.width) // 2
        strip.paste(white, (x, 0))
        ink_widths.append(coverage.width)
    return strip, ink_widths


def read_png_header(path):
    """(width, height, bit depth, colour type) straight from the IHDR chunk."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path} is not a PNG")
    return struct.unpack(">IIBB", data[16:26])


def scan_like_the_loader(strip):
    """Measures the strip by the loader's rules: (glyph widths, cell edges).

    Independent of how build_strip laid the glyphs out: it sees only alpha.
    """
    alpha = strip.getchannel("A")
    empty = [all(alpha.getpixel((x, y)) == 0 for y in range(strip.height))
             for x in range(strip.width)]
    changes, previous = 0, False
    for is_empty in empty:
        changes += is_empty != previous
        previous = is_empty
    if changes != 2 * GLYPH_COUNT + 1:
        sys.exit(f"strip has {changes} changes, the loader wants {2 * GLYPH_COUNT + 1}")
    gaps, x = [], 0  # (first column, first column after) of each gap
    while x < strip.width:
        if empty[x]:
            start = x
            while x < strip.width and empty[x]:
                x += 1
            gaps.append((start, x))
        else:
            x += 1
    edges = [(start + end) // 2 for start, end in gaps]
    widths = [gaps[j][0] - gaps[j - 1][1] + 1 for j in range(1, len(gaps))]
    return widths, edges


def write_preview(strip, widths, edges, path, scale=4):
    """Draws sample lines as the kit draws text: ink width plus one per glyph."""
    lines = ["The quick brown fox jumps over the lazy dog.",
             "PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS!",
             "0123456789 +-*/=<>()[]{} @#$%^&_|\\~`'\";:,.?",
             "Volume: 75%  File: save_01.cfg  [OK] [Cancel]"]
    blank = widths[ord("R") - FIRST_CHAR]
    canvas = Image.new("RGBA", (400, HEIGHT * len(lines) + 4), (40, 40, 60, 255))
    for row, text in enumerate(lines):
        pen, y = 2, 2 + row * HEIGHT
        for char in text:
            if char == " ":
                pen += blank
                continue
            k = ord(char) - FIRST_CHAR
            cell = strip.crop((edges[k], 0, edges[k + 1], HEIGHT))
            x = pen - (cell.width - widths[k]) // 2
            canvas.alpha_composite(cell, (x, y))
            pen += widths[k]
    canvas.resize((canvas.width * scale, canvas.height * scale),
                  Image.NEAREST).save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preview", type=Path,
                        help="also write a scaled-up sample text to this PNG")
    args = parser.parse_args()

    strip, ink_widths = build_strip()
    OUTPUT.parent.mkdir(exist_ok=True)
    strip.save(OUTPUT, optimize=True)

    # Check what was written, not what is in memory.
    header = read_png_header(OUTPUT)
    if header != (WIDTH, HEIGHT, 8, 6):
        sys.exit(f"{OUTPUT} has IHDR {header}, wanted {WIDTH}x{HEIGHT} 8-bit RGBA")
    reread = Image.open(OUTPUT)
    widths, edges = scan_like_the_loader(reread)
    if len(widths) != GLYPH_COUNT or len(edges) != GLYPH_COUNT + 1:
        sys.exit(f"loader would see {len(widths)} glyphs and {len(edges)} cell edges")
    if widths != [w + 1 for w in ink_widths]:
        sys.exit("glyph widths seen by the loader differ from the rendered ink")
    if any(p[:3] != (255, 255, 255) for p in reread.getdata() if p[3] > 0):
        sys.exit("a visible pixel is not white")
    print(f"{OUTPUT.relative_to(REPO)}: {WIDTH}x{HEIGHT} RGBA, {len(widths)} glyphs, "
          f"{OUTPUT.stat().st_size} bytes")

    if args.preview:
        write_preview(reread, widths, edges, args.preview)


if __name__ == "__main__":
    main()
