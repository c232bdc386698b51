#!/usr/bin/env python3
"""What an X screen dump (from `xwd -root`) shows, for the window tests.

    screen_picture.py DUMP edges    exit 0 when every pixel of the screen's outermost rows and
                                    columns is drawn (none is the bare root's black), else 1
    screen_picture.py DUMP box      prints the box of the drawn pixels: "X,Y WxH" ("none" for none)
"""
import struct
import sys


def read_dump(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    colours = fields[19]
    if bits_per_pixel not in (24, 32):
        sys.exit("screen_picture: a dump of %d bits a pixel is not read here" % bits_per_pixel)
    pixels = data[header_size + 12 * colours:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def pixel(x, y):
        at = y * bytes_per_line + x * step
        return int.from_bytes(pixels[at:at + step], order) & 0xFFFFFF

    return width, height, pixel


def main():
    path, what = sys.argv[1], sys.argv[2]
    width, height, pixel = read_dump(path)
    if what == "edges":
        border = [(x, 0) for x in range(width)] + [(x, height - 1) for x in range(width)]
        border += [(0, y) for y in range(height)] + [(width - 1, y) for y in range(height)]
        bare = [p for p in border if pixel(*p) == 0]
        if bare:
            print("%d pixels of the screen's edge show nothing, the first at %d,%d" % (len(bare), *bare[0]))
            return 1
        return 0
    if what == "box":
        # Every fourth row and column is enough to find a window's edges to within a few pixels;
        # the edges are then found exactly.
        cols = [x for x in range(width) if any(pixel(x, y) for y in range(0, height, 4))]
        rows = [y for y in range(height) if any(pixel(x, y) for x in range(0, width, 4))]
        if not cols or not rows:
            print("none")
        else:
            print("%d,%d %dx%d" % (cols[0], rows[0], cols[-1] - cols[0] + 1, rows[-1] - rows[0] + 1))
        return 0
    sys.exit("screen_picture: unknown question " + what)


if __name__ == "__main__":
    sys.exit(main())
