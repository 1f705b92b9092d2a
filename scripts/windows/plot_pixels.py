#!/usr/bin/env python3
"""Test scaffolding for scripts/windows/check-window.sh: where a chart's plot lies in a picture,
and whether two pictures draw the same pixels inside their plots.

  plot_pixels.py edges PICTURE          prints L T R B: the pixel column of the left axis, its
                                        highest pixel, the last pixel of the bottom axis and its
                                        row
  plot_pixels.py same A B L T R B       exits 0 when A and B draw the same line pixels strictly
                                        inside those edges; prints how many differ. The
                                        background and the grid count as nothing drawn: their
                                        colours come from the platform's palette and theme

Pictures are read as binary PPM (ImageMagick's `convert X.png ppm:-` writes one)."""
import subprocess
import sys

AXIS = (0xD6, 0xD6, 0xD6)
GRID = (0xE2, 0xE2, 0xE2)


def read(path):
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields = []
    at = 0
    while len(fields) < 4:  # magic, width, height, maximum, separated by white space
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"{path}: not an 8-bit picture")
    return width, height, data[at:at + width * height * 3]


def pixel(picture, x, y):
    width, _, data = picture
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


def edges(picture):
    width, height, _ = picture
    # The axes are the longest straight runs of their colour: the left one down a column, the
    # bottom one along a row.
    def run(points):
        best = length = 0
        for p in points:
            length = length + 1 if pixel(picture, *p) == AXIS else 0
            best = max(best, length)
        return best
    left = max(range(width), key=lambda x: run((x, y) for y in range(height)))
    bottom = max(range(height), key=lambda y: run((x, y) for x in range(width)))
    # The lines may cross the left axis near the bottom; its top is its highest pixel.
    top = min(y for y in range(height) if pixel(picture, left, y) == AXIS)
    right = left
    while right + 1 < width and pixel(picture, right + 1, bottom) == AXIS:
        right += 1
    return left, top, right, bottom


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "edges":
        print(*edges(read(sys.argv[2])))
        return 0
    if len(sys.argv) == 8 and sys.argv[1] == "same":
        a, b = read(sys.argv[2]), read(sys.argv[3])
        left, top, right, bottom = map(int, sys.argv[4:8])

        def drawn(picture, x, y):
            p = pixel(picture, x, y)
            # The corner of the picture is the chart's background, outside the plot.
            return None if p in (GRID, pixel(picture, 0, 0)) else p
        differing = sum(drawn(a, x, y) != drawn(b, x, y)
                        for y in range(top, bottom) for x in range(left + 1, right))
        lines = sum(drawn(a, x, y) is not None for y in range(top, bottom) for x in range(left + 1, right))
        print(differing, "of", lines, "line pixels differ")
        if lines == 0:
            return 1
        return 0 if differing == 0 else 1
    print(__doc__, file=sys.stderr)
    return 2


sys.exit(main())
