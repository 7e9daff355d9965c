"""Prints the matrix that maps model space into a viewport's paper-space image,
built independently with numpy as the product of its six steps (row vectors,
translation in the last row): view scale, view rotation, view tilt, the move of
the view target to the origin, the twist and the move to the viewport.

Arguments: an output file, then for each viewport its 13 values cx cy height
vcx vcy dx dy dz tx ty tz view_height twist_degrees. Output: per viewport one
line of the 16 entries of its 4x4 matrix, row by row.
"""
import math
import sys

import numpy as np


def matrix(args):
    cx, cy, h, vcx, vcy, dx, dy, dz, tx, ty, tz, vh, twist = map(float, args)
    k = 0.0 if abs(vh) < 1e-200 else h / vh
    a = 0.0 if abs(dx) < 1e-200 and abs(dy) < 1e-200 else -(math.atan2(dy, dx) + 1.570796327)
    e = 0.0 if abs(dz) < 1e-200 else math.atan2(dz, math.hypot(dx, dy))
    tau = math.radians(twist)

    def rotation(angle):
        m = np.identity(4)
        m[0:2, 0:2] = [[math.cos(angle), math.sin(angle)], [-math.sin(angle), math.cos(angle)]]
        return m

    def move(x, y):
        m = np.identity(4)
        m[3, 0:2] = [x, y]
        return m

    scale = np.diag([k, k, k, 1.0])
    turn = rotation(a)
    tilt = np.identity(4)
    tilt[1, 1] = math.sin(e)
    tilt[2, 1] = math.cos(e)
    tilt[3, 1] = -k * tz * math.cos(e)
    target = np.array([tx, ty, tz, 1.0]) @ scale @ turn @ tilt
    to_origin = move(-target[0], -target[1])
    m = scale @ turn @ tilt @ to_origin @ rotation(tau) @ move(cx - k * vcx, cy - k * vcy)
    return " ".join(repr(v) for v in m.flatten())


if __name__ == "__main__":
    out, values = sys.argv[1], sys.argv[2:]
    with open(out, "w") as f:
        for i in range(0, len(values), 13):
            f.write(matrix(values[i:i + 13]) + "\n")
