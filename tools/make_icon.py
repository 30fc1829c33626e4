#!/usr/bin/env python3
"""Draws Backlume's icon (a framed landscape with a rising sun) and writes
src/ui/Backlume.ico with 16, 24, 32, 48 and 256 pixel images (32-bit BGRA)."""
import math
import struct
import sys


def pixel(size, x, y):
    # Coordinates in 0..1, y downwards; anti-aliased by 4x4 supersampling.
    acc = [0.0, 0.0, 0.0, 0.0]
    n = 4
    for sy in range(n):
        for sx in range(n):
            u = (x + (sx + 0.5) / n) / size
            v = (y + (sy + 0.5) / n) / size
            c = sample(u, v)
            for i in range(4):
                acc[i] += c[i]
    return [a / (n * n) for a in acc]


def sample(u, v):
    m = 0.06  # frame margin
    r = 0.14  # corner radius
    # Rounded square mask.
    dx = max(m + r - u, 0, u - (1 - m - r))
    dy = max(m + r - v, 0, v - (1 - m - r))
    if dx * dx + dy * dy > r * r:
        return (0, 0, 0, 0)
    inner = 0.13
    if u < inner or u > 1 - inner or v < inner or v > 1 - inner:
        return (40, 52, 72, 255)  # dark frame
    # Sky gradient: deep blue to warm orange near the horizon.
    t = (v - inner) / (1 - 2 * inner)
    sky = (int(40 + 200 * t), int(90 + 80 * t), int(200 - 120 * t), 255)
    # Sun.
    if (u - 0.62) ** 2 + (v - 0.52) ** 2 < 0.15 ** 2:
        sky = (255, 214, 90, 255)
    # Hills.
    h1 = 0.66 + 0.07 * math.sin(u * 7.0)
    h2 = 0.76 + 0.05 * math.sin(u * 5.0 + 2.0)
    if v > h2:
        return (34, 110, 60, 255)
    if v > h1:
        return (60, 150, 80, 255)
    return sky


def image(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            row += bytes((int(b), int(g), int(r), int(a)))
        rows.append(bytes(row))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main(out):
    sizes = [16, 24, 32, 48, 256]
    images = [image(s) for s in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/ui/Backlume.ico")
