#!/usr/bin/env python3
"""What a picture of the game shows, for the window tests: an X screen dump (`xwd -root`) or the
game's own PNG screenshot.

    screen_picture.py FILE edges    exit 0 when every pixel of the picture's outermost rows and
                                    columns is drawn (none is the bare root's black), else 1
    screen_picture.py FILE box      prints the box of the drawn pixels: "X,Y WxH" ("none" for none)
    screen_picture.py FILE paddle   prints the x of the paddle's middle, in pixels ("none")
    screen_picture.py FILE resting  prints "yes" when a ball waits on the paddle, else "no"

The last two read a picture that is the portrait view alone (a window without bars): the paddle's
lane is world y -4.2 and a waiting ball's centre 0.3 above it, in a view 10 world units high.
"""
import struct
import sys
import zlib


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


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    at, chunks = 8, {}
    idat = b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
        at += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    if depth != 8 or colour not in (2, 6):
        sys.exit("screen_picture: only 8-bit RGB and RGBA pictures are read here")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line

    def pixel(x, y):
        r = rows[y]
        return (r[x * step] << 16) | (r[x * step + 1] << 8) | r[x * step + 2]

    return width, height, pixel


def lane(height, world_y):
    return int(round(height / 2 - world_y * height / 10))


def main():
    path, what = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        png = f.read(8) == b"\x89PNG\r\n\x1a\n"
    width, height, pixel = read_png(path) if png else read_dump(path)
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
    if what == "paddle":
        # The widest run of bright pixels along the paddle's lane (a ball crossing it is narrower).
        y0, half = lane(height, -4.2), max(1, height // 160)  # the paddle is 0.25 units high
        bright = [any(max((pixel(x, y) >> s) & 0xFF for s in (0, 8, 16)) > 140 for y in range(y0 - half, y0 + half + 1))
                  for x in range(width)]
        best, run_start = (0, 0), None
        for x in range(width + 1):
            if x < width and bright[x]:
                run_start = x if run_start is None else run_start
            elif run_start is not None:
                best = max(best, (x - run_start, run_start))
                run_start = None
        print("none" if best[0] == 0 else best[1] + best[0] // 2)
        return 0
    if what == "resting":
        y0 = lane(height, -3.9)
        white = sum(1 for y in range(y0 - 3, y0 + 4) for x in range(width)
                    if all(((pixel(x, y) >> s) & 0xFF) > 215 for s in (0, 8, 16)))
        print("yes" if white >= 8 else "no")
        return 0
    sys.exit("screen_picture: unknown question " + what)


if __name__ == "__main__":
    sys.exit(main())
