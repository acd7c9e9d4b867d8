#!/usr/bin/env python3
"""Draws the client's icon, client/trovan2.ico: a magnifying glass over a small globe, in the
16 colours of the standard VGA palette, at 16 x 16 and 32 x 32 pixels (4 bits per pixel with a
transparency mask). Run it again after changing the picture; the .ico is checked in."""
import math
import struct
import sys

# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GREEN, DARK_YELLOW, NAVY, TEAL, GREY, DARK_GREY = 0, 2, 3, 4, 6, 7, 8
GREEN, YELLOW, BLUE, CYAN, WHITE = 10, 11, 12, 14, 15


def picture(size):
    """Rows of palette indexes, None = transparent."""
    s = size / 32.0
    pixels = [[None] * size for _ in range(size)]
    cx, cy, r = 12.5 * s, 12.5 * s, 10.0 * s
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            d = math.hypot(px - cx, py - cy)
            # Handle: a thick bar from the ring towards the lower right corner.
            t = ((px - cx) + (py - cy)) / math.sqrt(2)
            n = abs((px - cx) - (py - cy)) / math.sqrt(2)
            if r + 0.5 * s < t < 19.5 * s and n < 2.6 * s:
                pixels[y][x] = DARK_YELLOW if n < 1.4 * s else BLACK
            if d <= r:
                if d > r - 2.2 * s:
                    pixels[y][x] = DARK_GREY if d > r - 1.1 * s else GREY
                else:
                    # The lens shows a globe: sea, land and a highlight.
                    land = math.sin(px / (3.1 * s)) + math.cos(py / (2.3 * s)) > 0.9
                    colour = GREEN if land else BLUE
                    if math.hypot(px - (cx - 3.5 * s), py - (cy - 3.5 * s)) < 1.8 * s:
                        colour = WHITE
                    pixels[y][x] = colour
    return pixels


def icon_image(size):
    pixels = picture(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if p is None else p for p in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        colour_rows.append(data + b"\0" * (-len(data) % 4))
        bits = 0
        mask = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is None else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        mask_rows.append(bytes(mask) + b"\0" * (-len(mask) % 4))
    return header + palette + b"".join(colour_rows) + b"".join(mask_rows)


def main(path):
    images = [icon_image(16), icon_image(32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "client/trovan2.ico")
