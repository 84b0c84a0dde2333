#!/usr/bin/env python3
"""Writes small isometric, staggered and hexagonal levels, and the tile
sheets they use, for the comparison with the map editor's renderer:

    make_oriented_levels.py <folder>

Every pixel of a tile tells which tile it is and where in it it lies (red:
the tile, green and blue: its column and row), so a tile drawn one pixel off,
flipped the wrong way or in the wrong order shows as a difference. The levels
cover both stagger axes and indices, hexagon sides of no length, odd, even
and longer than the cell, odd map and cell sizes, tiles larger than their
cell, tile set offsets, flips, every render order, layer offsets and
opacity, and infinite maps."""
import os
import random
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    raw = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def sheet(folder, name, width, height, count):
    """A sheet of `count` tiles in one row."""
    write_png(os.path.join(folder, name), width * count, height,
              lambda x, y: (40 + 20 * (x // width), x % width * 8 % 256, y * 8 % 256, 255))


SHEETS = {  # name: tile width, height, count
    'small.png': (8, 8, 6),
    'tall.png': (12, 14, 6),
    'wide.png': (20, 10, 4),
    'hex.png': (14, 12, 6),
    'hexbig.png': (16, 20, 4),
}


def tileset(name, firstgid=1, offset=None):
    width, height, count = SHEETS[name]
    shift = '<tileoffset x="%d" y="%d"/>' % offset if offset else ''
    return ('<tileset firstgid="%d" name="%s" tilewidth="%d" tileheight="%d" tilecount="%d" columns="%d">'
            '%s<image source="%s" width="%d" height="%d"/></tileset>' %
            (firstgid, name, width, height, count, count, shift, name, width * count, height))


def cells(rnd, width, height, count, fill=0.8, flips=()):
    out = []
    for _ in range(width * height):
        gid = rnd.randint(1, count) if rnd.random() < fill else 0
        if gid and flips and rnd.random() < 0.5:
            gid |= rnd.choice(flips)
        out.append(gid)
    return out


def layer(name, width, height, data, extra=''):
    return ('<layer name="%s" width="%d" height="%d"%s><data encoding="csv">%s</data></layer>' %
            (name, width, height, extra, ','.join(str(c) for c in data)))


def level(folder, label, attributes, tile, size, body):
    with open(os.path.join(folder, label + '.tmx'), 'w') as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" %s width="%d" height="%d" '
                  'tilewidth="%d" tileheight="%d" infinite="0">%s</map>\n' %
                  (attributes, size[0], size[1], tile[0], tile[1], body))


H, V, D, R = 0x80000000, 0x40000000, 0x20000000, 0x10000000


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (width, height, count) in SHEETS.items():
        sheet(folder, name, width, height, count)
    rnd = random.Random(7)
    # Isometric: tiles larger than their diamond, odd map sizes, offsets,
    # flips, an odd cell height, every render order.
    for order in ('right-down', 'right-up', 'left-down', 'left-up'):
        level(folder, 'iso_' + order.replace('-', '_'), 'orientation="isometric" renderorder="%s"' % order,
              (16, 8), (5, 3), tileset('tall.png') + layer('a', 5, 3, cells(rnd, 5, 3, 6)))
    level(folder, 'iso_offset_flips', 'orientation="isometric"', (16, 8), (4, 6),
          tileset('small.png', offset=(3, -2)) + layer('a', 4, 6, cells(rnd, 4, 6, 6, flips=(H, V, D, H | V | D))))
    level(folder, 'iso_odd_height', 'orientation="isometric"', (12, 7), (3, 4),
          tileset('tall.png') + layer('a', 3, 4, cells(rnd, 3, 4, 6)))
    level(folder, 'iso_layers', 'orientation="isometric"', (20, 10), (3, 3),
          tileset('wide.png') + tileset('small.png', 5) + layer('a', 3, 3, cells(rnd, 3, 3, 4, 1.0)) +
          layer('b', 3, 3, [c + 4 if c else 0 for c in cells(rnd, 3, 3, 6)], ' offsetx="5" offsety="-3" opacity="0.5"'))
    # Staggered and hexagonal: both axes and indices.
    for axis in 'xy':
        for index in ('odd', 'even'):
            tag = axis + '_' + index
            stagger = 'staggeraxis="%s" staggerindex="%s"' % (axis, index)
            level(folder, 'stag_' + tag, 'orientation="staggered" ' + stagger, (16, 8), (5, 7),
                  tileset('tall.png') + layer('a', 5, 7, cells(rnd, 5, 7, 6)))
            level(folder, 'stag_odd_' + tag, 'orientation="staggered" renderorder="left-up" ' + stagger,
                  (15, 9), (4, 3), tileset('small.png', offset=(-2, 3)) +
                  layer('a', 4, 3, cells(rnd, 4, 3, 6, flips=(H, V, D))))
            for side in (0, 6, 12):
                level(folder, 'hex_%s_side%d' % (tag, side),
                      'orientation="hexagonal" hexsidelength="%d" %s' % (side, stagger), (14, 12), (5, 4),
                      tileset('hex.png') + layer('a', 5, 4, cells(rnd, 5, 4, 6, flips=(H, V, H | V))))
            level(folder, 'hex_big_' + tag, 'orientation="hexagonal" hexsidelength="8" ' + stagger,
                  (13, 11), (3, 5), tileset('hexbig.png', offset=(1, 2)) + layer('a', 3, 5, cells(rnd, 3, 5, 4)))
            level(folder, 'hex_one_' + tag, 'orientation="hexagonal" hexsidelength="4" ' + stagger,
                  (14, 12), (1, 1), tileset('hex.png') + layer('a', 1, 1, [3]))
    # An odd side across the stagger axis y.
    level(folder, 'hex_y_odd_side5', 'orientation="hexagonal" hexsidelength="5" staggeraxis="y" staggerindex="odd"',
          (14, 12), (4, 5), tileset('hex.png') + layer('a', 4, 5, cells(rnd, 4, 5, 6)))
    # Infinite maps: chunks off the origin, one at negative cells. (The
    # renderer lays an infinite isometric map out by the height its file
    # gives and cuts off chunks to the left of it; the kit shows them all.)
    chunk = lambda x, y, data: ('<chunk x="%d" y="%d" width="4" height="4">%s</chunk>' %
                                (x, y, ','.join(str(c) for c in data)))
    for label, attributes in (('stag_infinite', 'orientation="staggered" staggeraxis="y" staggerindex="odd"'),
                              ('hex_infinite', 'orientation="hexagonal" hexsidelength="6" staggeraxis="x" '
                                               'staggerindex="even"')):
        data = chunk(16, 4, cells(rnd, 4, 4, 6)) + chunk(-4, 20, cells(rnd, 4, 4, 6))
        with open(os.path.join(folder, label + '.tmx'), 'w') as out:
            out.write('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.8" %s width="4" height="4" '
                      'tilewidth="14" tileheight="12" infinite="1">%s'
                      '<layer name="a" width="4" height="4"><data encoding="csv">%s</data></layer></map>\n' %
                      (attributes, tileset('hex.png'), data))


if __name__ == '__main__':
    main(sys.argv[1])
