#!/usr/bin/python3
"""Makes quillmoor's assets: the tile sheet, the player sheet, the level and
the sounds. Only the standard library: PNGs are written with zlib by hand.

    /usr/bin/python3 make_assets.py [output folder]   (default: beside this script)

The output is the same on every run (fixed seeds), so the committed files can
be checked against it.
"""
import base64
import math
import os
import random
import struct
import sys
import wave
import zlib

TILE = 16
MAP_W, MAP_H = 40, 30

# Tile ids in the sheet (local ids; the level's first global id is 1).
GRASS, GRASS2, PATH, STONE, BRICK, WATER_A, WATER_B, FLOWERS = range(8)

# Colours the screenshot test looks for: keep them in step with game_layout.h.
BRICK_RGB = (168, 72, 40)
MORTAR_RGB = (206, 196, 172)
TUNIC_RGB = (236, 40, 204)


def png(path, width, height, pixels):
    """Writes RGBA pixels (a list of rows of (r, g, b, a)) as a PNG."""
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def canvas(width, height, rgba=(0, 0, 0, 0)):
    return [[rgba for _ in range(width)] for _ in range(height)]


def shade(rgb, amount):
    return tuple(max(0, min(255, c + amount)) for c in rgb)


def tile_sheet(path):
    rnd = random.Random(16)
    sheet = canvas(8 * TILE, TILE)

    def put(tile, x, y, rgb):
        sheet[y][tile * TILE + x] = (*rgb, 255)

    for y in range(TILE):
        for x in range(TILE):
            put(GRASS, x, y, shade((72, 140, 60), rnd.randint(-10, 10)))
            put(GRASS2, x, y, shade((64, 128, 56), rnd.randint(-12, 12)))
            put(PATH, x, y, shade((160, 128, 84), rnd.randint(-8, 8)))
            stone = (124, 124, 134) if (x % 8 and y % 8) else (96, 96, 108)
            put(STONE, x, y, shade(stone, rnd.randint(-4, 4)))
            # Bricks of 8 x 4 with mortar lines, every other row shifted by half.
            row = y // 4
            mortar = y % 4 == 3 or (x + (4 if row % 2 else 0)) % 8 == 7
            put(BRICK, x, y, MORTAR_RGB if mortar else BRICK_RGB)
            for tile, phase in ((WATER_A, 0.0), (WATER_B, math.pi)):
                wave_ = math.sin((x + y) * 0.8 + phase)
                put(tile, x, y, (40, 90 + int(20 * wave_), 190 + int(25 * wave_)))
            put(FLOWERS, x, y, shade((72, 140, 60), rnd.randint(-10, 10)))
    for fx, fy, rgb in ((3, 4, (250, 230, 60)), (11, 6, (250, 250, 250)), (6, 12, (250, 120, 60))):
        for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
            put(FLOWERS, fx + dx, fy + dy, rgb)
    png(path, 8 * TILE, TILE, sheet)


def player_sheet(path):
    """Four rows (facing down, left, right, up) of four walking frames."""
    frames = 4
    sheet = canvas(frames * TILE, 4 * TILE)
    skin, hair, legs, boots = (240, 200, 160), (70, 44, 30), (50, 60, 120), (40, 30, 24)

    def rect(x0, y0, w, h, rgb, ox, oy):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                if 0 <= x < TILE and 0 <= y < TILE:
                    sheet[oy + y][ox + x] = (*rgb, 255)

    for row in range(4):
        for f in range(frames):
            ox, oy = f * TILE, row * TILE
            step = (0, 1, 0, -1)[f]
            rect(5, 1, 6, 5, skin, ox, oy)               # head
            rect(5, 1, 6, 2, hair, ox, oy)               # hair
            if row == 3:
                rect(5, 1, 6, 5, hair, ox, oy)           # the back of the head
            elif row == 1:
                rect(5, 3, 1, 1, (20, 20, 20), ox, oy)   # one eye, looking left
            elif row == 2:
                rect(10, 3, 1, 1, (20, 20, 20), ox, oy)
            else:
                rect(6, 3, 1, 1, (20, 20, 20), ox, oy)
                rect(9, 3, 1, 1, (20, 20, 20), ox, oy)
            rect(4, 6, 8, 6, TUNIC_RGB, ox, oy)          # tunic
            rect(3, 7 + max(step, 0), 1, 4, skin, ox, oy)   # arms swing with the step
            rect(12, 7 + max(-step, 0), 1, 4, skin, ox, oy)
            rect(5, 12, 2, 3 - max(step, 0), legs, ox, oy)  # legs
            rect(9, 12, 2, 3 - max(-step, 0), legs, ox, oy)
            rect(5, 15 - max(step, 0), 2, 1, boots, ox, oy)
            rect(9, 15 - max(-step, 0), 2, 1, boots, ox, oy)
    png(path, frames * TILE, 4 * TILE, sheet)


def level_cells():
    """The floor and wall layers as lists of global ids (0: empty)."""
    g = lambda t: t + 1  # local id to global id
    rnd = random.Random(30)
    floor = []
    for y in range(MAP_H):
        for x in range(MAP_W):
            t = GRASS2 if rnd.random() < 0.3 else GRASS
            if rnd.random() < 0.04:
                t = FLOWERS
            if y in (14, 15) or x in (19, 20):
                t = PATH
            floor.append(g(t))
    walls = [0] * (MAP_W * MAP_H)

    def wall(x, y, t=BRICK):
        walls[y * MAP_W + x] = g(t)

    for x in range(MAP_W):
        wall(x, 0)
        wall(x, MAP_H - 1)
    for y in range(MAP_H):
        wall(0, y)
        wall(MAP_W - 1, y)
    # A walled yard top-left with a gap, a hall bottom-right, a pond, pillars.
    for x in range(4, 14):
        wall(x, 4)
        wall(x, 11)
    for y in range(4, 12):
        wall(4, y)
        if y not in (7, 8):
            wall(13, y)
    for x in range(24, 36):
        wall(x, 19)
        if x not in (29, 30):
            wall(x, 26)
    for y in range(19, 27):
        wall(24, y)
        wall(35, y)
    for y in range(20, 25):
        for x in range(25, 35):
            floor[y * MAP_W + x] = g(STONE)
    for y in range(5, 10):
        for x in range(26, 33):
            if (x - 29) ** 2 / 12 + (y - 7) ** 2 / 5 <= 1:
                wall(x, y, WATER_A)
    for x, y in ((8, 20), (12, 22), (8, 24), (16, 6), (33, 13)):
        wall(x, y)
    return floor, walls


SPAWNS = [(2, 2), (37, 2), (2, 27), (37, 27), (9, 8), (30, 22), (22, 17), (17, 12)]


def level(path):
    floor, walls = level_cells()
    csv = ",\n".join(",".join(str(v) for v in floor[y * MAP_W:(y + 1) * MAP_W]) for y in range(MAP_H))
    packed = zlib.compress(b"".join(struct.pack("<I", v) for v in walls), 9)
    wall_data = base64.b64encode(packed).decode()
    objects = "\n".join(
        f'  <object id="{i + 1}" name="spawn{i + 1}" type="spawn" x="{x * TILE + TILE // 2}" '
        f'y="{y * TILE + TILE // 2}">\n   <point/>\n  </object>'
        for i, (x, y) in enumerate(SPAWNS))
    text = f'''<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" width="{MAP_W}" height="{MAP_H}" tilewidth="{TILE}" tileheight="{TILE}" infinite="0" nextlayerid="4" nextobjectid="{len(SPAWNS) + 1}">
 <properties>
  <property name="title" value="The Moor"/>
 </properties>
 <tileset firstgid="1" name="moor" tilewidth="{TILE}" tileheight="{TILE}" tilecount="8" columns="8">
  <image source="tiles.png" width="{8 * TILE}" height="{TILE}"/>
  <tile id="{BRICK}">
   <properties>
    <property name="solid" type="bool" value="true"/>
   </properties>
  </tile>
  <tile id="{WATER_A}">
   <properties>
    <property name="solid" type="bool" value="true"/>
   </properties>
   <animation>
    <frame tileid="{WATER_A}" duration="450"/>
    <frame tileid="{WATER_B}" duration="450"/>
   </animation>
  </tile>
 </tileset>
 <layer id="1" name="floor" width="{MAP_W}" height="{MAP_H}">
  <data encoding="csv">
{csv}
</data>
 </layer>
 <layer id="2" name="walls" width="{MAP_W}" height="{MAP_H}">
  <data encoding="base64" compression="zlib">
   {wall_data}
  </data>
 </layer>
 <objectgroup id="3" name="spawns">
{objects}
 </objectgroup>
</map>
'''
    with open(path, "w") as f:
        f.write(text)


def sound(path, seconds, sample):
    rate = 22050
    frames = int(rate * seconds)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(
            struct.pack("<h", int(32767 * max(-1.0, min(1.0, sample(i / rate, i / frames)))))
            for i in range(frames)))


def sounds(folder):
    rnd = random.Random(7)
    sound(os.path.join(folder, "step.wav"), 0.06,
          lambda t, k: 0.35 * (1 - k) ** 2 * rnd.uniform(-1, 1))
    sound(os.path.join(folder, "chat.wav"), 0.14,
          lambda t, k: 0.3 * (1 - k) * math.sin(2 * math.pi * (880 if k < 0.5 else 1320) * t))
    sound(os.path.join(folder, "spawn.wav"), 0.3,
          lambda t, k: 0.3 * (1 - k) * math.sin(2 * math.pi * (220 + 700 * k) * t))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    tile_sheet(os.path.join(folder, "tiles.png"))
    player_sheet(os.path.join(folder, "player.png"))
    level(os.path.join(folder, "moor.tmx"))
    sounds(folder)


if __name__ == "__main__":
    main()
