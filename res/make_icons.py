#!/usr/bin/env python3
"""Draws the program's two icons as 16-colour .ico files: program.ico (a ruler under a two-headed
arrow) in 16, 24, 32 and 48 pixels, the sizes of the caption and of the task switcher at 96 and
144 dpi, and equals.ico (an equals sign) in 32 and 48 pixels. Run it from this folder after a
change; the .ico files are committed so that the build needs no Python.

The equals sign is drawn in the inverse of what lies under it, so that it stands out on the
page in every colour scheme, dark high-contrast ones included."""
import struct

# The 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, GRAY, RED, YELLOW, BLUE, NAVY, WHITE = 0, 3, 8, 9, 11, 12, 4, 15
# A pixel that shows the inverse of the background: mask bit set, colour white.
INVERT = "invert"


def blank(size):
    return [[None] * size for _ in range(size)]  # None: transparent


def fill(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def program_icon(size):
    """The design of the 32-pixel icon, laid out again on the grid of each size."""
    img = blank(size)

    def at(v):
        return v * size // 32

    # Two-headed arrow across the top half: a shaft two pixels high at 32, one at 16.
    shaft = max(1, size // 16)
    mid = at(8)
    fill(img, at(6), mid, size - 1 - at(6), mid + shaft - 1, RED)
    head = (5 * size + 16) // 32
    for i in range(head):
        fill(img, at(2) + i, mid - i, at(2) + i, mid + shaft - 1 + i, RED)
        fill(img, size - 1 - at(2) - i, mid - i, size - 1 - at(2) - i, mid + shaft - 1 + i, RED)
    # Ruler: black outline, yellow body with a dark lower edge, ticks along its top edge.
    top, bottom = at(17), at(28)
    fill(img, at(1), top, size - 1 - at(1), bottom, BLACK)
    fill(img, at(1) + 1, top + 1, size - 2 - at(1), bottom - 1, YELLOW)
    edge = max(1, size // 16)
    fill(img, at(1) + 1, bottom - edge, size - 2 - at(1), bottom - 1, DARK_YELLOW)
    step = max(2, at(3))
    long_tick, short_tick = max(2, at(6)), max(1, at(3))
    for n, x in enumerate(range(at(4), size - at(3), step)):
        fill(img, x, top + 1, x, top + (long_tick if n % 2 == 0 else short_tick), BLACK)
    return img


def equals_icon(size):
    img = blank(size)

    def at(v):
        return v * size // 32

    fill(img, at(5), at(10), size - 1 - at(5), at(14) - 1, INVERT)
    fill(img, at(5), at(18), size - 1 - at(5), at(22) - 1, INVERT)
    return img


def image_bytes(img):
    """One image of an icon: its header, palette, colour bits and mask, bottom-up."""
    size = len(img)
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row = [WHITE if c == INVERT else (0 if c is None else c) for c in img[y]]
        line = bytearray((row[x] << 4) | (row[x + 1] if x + 1 < size else 0) for x in range(0, size, 2))
        xor += line + bytes(-len(line) % 4)
        bits = bytearray((size + 31) // 32 * 4)
        for x, c in enumerate(img[y]):
            if c is None or c == INVERT:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    return header + palette + bytes(xor) + bytes(mask)


def ico_bytes(images):
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for img in images:
        image = image_bytes(img)
        size = len(img)
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset + len(data))
        data += image
    return directory + data


for name, draw, sizes in (("program.ico", program_icon, (16, 24, 32, 48)), ("equals.ico", equals_icon, (32, 48))):
    with open(name, "wb") as f:
        f.write(ico_bytes([draw(size) for size in sizes]))
