#!/usr/bin/env python3
"""Draws the application icon and writes it as a .ico with thirteen images:
48, 32, 24 and 16 pixels in 16 colours, the same in 256 colours, and 256, 48,
32, 24 and 16 pixels in 32-bit colour.

The picture: a film frame (dark blue, with sprocket holes) and an orange arrow
pointing right, for "recording in, video out"."""
import struct
import sys

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 = CUBE + [(i * 255 // 39, i * 255 // 39, i * 255 // 39) for i in range(40)]


def pixel(x, y, size):
    """RGBA of the picture at (x, y), x and y in 0..1 from the top left."""
    if not (0.06 <= x <= 0.94 and 0.14 <= y <= 0.86):
        return (0, 0, 0, 0)
    # sprocket holes along the top and the bottom edge
    if (0.17 <= y <= 0.25 or 0.75 <= y <= 0.83) and (x * 6) % 1.0 > 0.55:
        return (230, 230, 240, 255)
    # the arrow: a shaft and a head
    if 0.22 <= x <= 0.55 and 0.43 <= y <= 0.57:
        return (250, 140, 20, 255)
    if 0.55 <= x <= 0.82 and abs(y - 0.5) <= (0.82 - x) * 0.85:
        return (250, 140, 20, 255)
    return (25, 55, 120, 255)


def render(size):
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            row.append(pixel((i + 0.5) / size, (j + 0.5) / size, size))
        rows.append(row)
    return rows


def nearest(palette, rgb):
    return min(range(len(palette)), key=lambda k: sum((a - b) ** 2 for a, b in zip(palette[k], rgb)))


def row_padded(data):
    return data + b"\0" * ((4 - len(data) % 4) % 4)


def bitmap(size, bits):
    image = render(size)
    palette = {4: VGA16, 8: PALETTE256}.get(bits, [])
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    xor = b""
    mask = b""
    for row in reversed(image):  # bottom-up
        if bits == 32:
            line = b"".join(struct.pack("<BBBB", b, g, r, a) for r, g, b, a in row)
        else:
            indexes = [nearest(palette, (r, g, b)) if a else 0 for r, g, b, a in row]
            if bits == 8:
                line = bytes(indexes)
            else:
                line = bytes((indexes[i] << 4) | (indexes[i + 1] if i + 1 < size else 0) for i in range(0, size, 2))
        xor += row_padded(line)
        bits_row = 0
        mask_line = bytearray()
        for i, (_, _, _, a) in enumerate(row):
            bits_row = (bits_row << 1) | (0 if a else 1)
            if i % 8 == 7:
                mask_line.append(bits_row)
                bits_row = 0
        if size % 8:
            mask_line.append(bits_row << (8 - size % 8))
        mask += row_padded(bytes(mask_line))
    return header + colours + xor + mask


def main(path):
    images = [(s, 4) for s in (48, 32, 24, 16)] + [(s, 8) for s in (48, 32, 24, 16)] + \
             [(s, 32) for s in (256, 48, 32, 24, 16)]
    blobs = [bitmap(size, bits) for size, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bits), blob in zip(images, blobs):
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv[1])
