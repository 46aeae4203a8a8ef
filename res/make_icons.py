#!/usr/bin/env python3
"""Draws the program's two icons as 32x32, 16-colour .ico files: program.ico (a ruler under a
two-headed arrow) and equals.ico (an equals sign). Run it from this folder after a change; the
.ico files are committed so that the build needs no Python."""
import struct

# The 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, GRAY, RED, YELLOW, BLUE, NAVY, WHITE = 0, 3, 8, 9, 11, 12, 4, 15
SIZE = 32


def blank():
    return [[None] * SIZE for _ in range(SIZE)]  # None: transparent


def fill(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def program_icon():
    img = blank()
    # Two-headed arrow across the top half.
    fill(img, 6, 8, 25, 9, RED)
    for i in range(5):
        fill(img, 2 + i, 8 - i, 2 + i, 9 + i, RED)
        fill(img, 29 - i, 8 - i, 29 - i, 9 + i, RED)
    # Ruler: black outline, yellow body, ticks along its top edge.
    fill(img, 1, 17, 30, 28, BLACK)
    fill(img, 2, 18, 29, 27, YELLOW)
    fill(img, 2, 26, 29, 27, DARK_YELLOW)
    for x in range(4, 29, 3):
        long_tick = (x - 4) % 6 == 0
        fill(img, x, 18, x, 23 if long_tick else 20, BLACK)
    return img


def equals_icon():
    img = blank()
    fill(img, 5, 10, 26, 13, BLACK)
    fill(img, 5, 18, 26, 21, BLACK)
    return img


def ico_bytes(img):
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        row = img[y]
        for x in range(0, SIZE, 2):
            hi = row[x] if row[x] is not None else 0
            lo = row[x + 1] if row[x + 1] is not None else 0
            xor.append((hi << 4) | lo)
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


for name, draw in (("program.ico", program_icon), ("equals.ico", equals_icon)):
    with open(name, "wb") as f:
        f.write(ico_bytes(draw()))
