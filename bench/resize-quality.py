#!/usr/bin/env python3
"""Test pictures and measures for bench/resize-quality.sh, standard library only.

  resize-quality.py zoneplate [K]        grey 4000 x 3000 zone plate, PGM on stdout
  resize-quality.py edge                 white 4000 x 3000 with a black box, PGM on stdout
  resize-quality.py table --photos NAME... --refs REF... --tool LABEL DIR ...
                                         the Markdown table, one line per tool

Every picture is read through ImageMagick (`convert X -depth 8 ppm:-`), so the
measures see the 8-bit RGB values whatever the tool wrote. In a tool's DIR the
table looks for NAME.png (one per photo, compared with REF), zoneplate.png and
edge.png; a missing file, or one of the wrong size, leaves its cells at "-".
"""

import argparse
import math
import os
import subprocess
import sys

SIZE = (4000, 3000)
OUT = (800, 600)
ZONE_RADIUS = 120  # output pixels from the centre where the zone plate must be flat grey


def write_pgm(width, height, rows):
    out = sys.stdout.buffer
    out.write(b"P5\n%d %d\n255\n" % (width, height))
    for row in rows:
        out.write(row)
    out.flush()


def zoneplate_rows(scale):
    """128 + 100 cos(pi r^2 / scale), r from the picture's centre between pixel centres:
    rings of r / scale cycles per pixel, reaching the Nyquist limit at r = scale / 2.

    The plate is symmetric about both middle lines, so a quarter is computed."""
    w, h = SIZE
    cx, cy = (w - 1) / 2, (h - 1) / 2
    k = math.pi / scale
    cos = math.cos
    dx2 = [(x - cx) ** 2 for x in range(w // 2)]
    top = []
    for y in range(h // 2):
        dy2 = (y - cy) ** 2
        left = bytes([int(128.5 + 100 * cos(k * (d + dy2))) for d in dx2])
        top.append(left + left[::-1])
    return top + top[::-1]


def edge_rows():
    """White, with black over x in [1000, 3000) and y in [1000, 2000)."""
    w, h = SIZE
    white = b"\xff" * w
    boxed = b"\xff" * 1000 + b"\x00" * 2000 + b"\xff" * (w - 3000)
    return [boxed if 1000 <= y < 2000 else white for y in range(h)]


def read_rgb(path):
    """(width, height, bytes of R,G,B samples) of any picture ImageMagick reads."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"],
                          check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; comments run to the line's end
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: expected an 8-bit P6 from convert, got {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise ValueError(f"{path}: truncated PPM")
    return width, height, pixels


def grey(path, expected):
    """The mean of R, G and B, one row per list, after checking the size."""
    width, height, rgb = read_rgb(path)
    if (width, height) != expected:
        raise ValueError(f"{path}: {width}x{height}, expected {expected[0]}x{expected[1]}")
    stride = width * 3
    return [[(rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3 for i in range(y * stride, (y + 1) * stride, 3)]
            for y in range(height)]


def psnr(out_path, ref):
    """PSNR in dB over every R, G and B sample; ref is read_rgb's answer for the reference."""
    width, height, rgb = read_rgb(out_path)
    if (width, height) != ref[:2]:
        raise ValueError(f"{out_path}: {width}x{height}, reference is {ref[0]}x{ref[1]}")
    sse = sum((a - b) * (a - b) for a, b in zip(rgb, ref[2]))
    if sse == 0:
        return math.inf
    return 10 * math.log10(255 * 255 * len(rgb) / sse)


def zone_std(path):
    """Standard deviation of the grey beyond ZONE_RADIUS from the centre: what aliasing left
    where the plate's rings are too fine for the output and should have become flat grey."""
    rows = grey(path, OUT)
    cx, cy = (OUT[0] - 1) / 2, (OUT[1] - 1) / 2
    values = [v for y, row in enumerate(rows) for x, v in enumerate(row)
              if (x - cx) ** 2 + (y - cy) ** 2 > ZONE_RADIUS ** 2]
    mean = sum(values) / len(values)
    return math.sqrt(sum((v - mean) ** 2 for v in values) / len(values))


def box_edges(path):
    """Left, right, top and bottom of the reduced box, in output pixels (200, 600, 200, 400
    when exact): the darkness on each side of the middle, summed along the centre row and
    column (the two middle rows and columns averaged), measured from the middle."""
    rows = grey(path, OUT)
    w, h = OUT
    mx, my = w // 2, h // 2

    def dark(v):
        return (255 - v) / 255

    across = [dark((rows[my - 1][x] + rows[my][x]) / 2) for x in range(w)]
    down = [dark((rows[y][mx - 1] + rows[y][mx]) / 2) for y in range(h)]
    return (mx - sum(across[:mx]), mx + sum(across[mx:]),
            my - sum(down[:my]), my + sum(down[my:]))


def figures(path, measure, count=1):
    """measure(path), a list of count figures as text, or "-" for each when the picture is
    missing or cannot be measured (the reason goes to stderr)."""
    if os.path.exists(path):
        try:
            return measure(path)
        except (ValueError, subprocess.CalledProcessError) as error:
            print(f"resize-quality.py: {error}", file=sys.stderr)
            figures.failed = True
    return ["-"] * count


figures.failed = False


def table(args):
    if len(args.photos) != len(args.refs):
        sys.exit("resize-quality.py: as many --refs as --photos")
    refs = [read_rgb(r) for r in args.refs]
    print("| tool | " + " | ".join(f"{p} dB" for p in args.photos)
          + " | zone std | L | R | T | B |")
    print("|---" * (len(args.photos) + 6) + "|")
    for label, folder in args.tool:
        cells = [label]
        for name, ref in zip(args.photos, refs):
            cells += figures(os.path.join(folder, name + ".png"), lambda p: [f"{psnr(p, ref):.1f}"])
        cells += figures(os.path.join(folder, "zoneplate.png"), lambda p: [f"{zone_std(p):.1f}"])
        cells += figures(os.path.join(folder, "edge.png"),
                         lambda p: [f"{v:.2f}" for v in box_edges(p)], 4)
        print("| " + " | ".join(cells) + " |", flush=True)
    return 1 if figures.failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("zoneplate").add_argument("scale", type=float, nargs="?", default=4000)
    sub.add_parser("edge")
    t = sub.add_parser("table")
    t.add_argument("--photos", nargs="+", default=[])
    t.add_argument("--refs", nargs="+", default=[])
    t.add_argument("--tool", nargs=2, action="append", default=[], metavar=("LABEL", "DIR"))
    args = parser.parse_args()
    if args.command == "zoneplate":
        write_pgm(*SIZE, zoneplate_rows(args.scale))
    elif args.command == "edge":
        write_pgm(*SIZE, edge_rows())
    else:
        sys.exit(table(args))


if __name__ == "__main__":
    main()
