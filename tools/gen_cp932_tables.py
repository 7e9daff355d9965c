#!/usr/bin/env python3
"""Writes the code page 932 reference tables the text conversion is tested against.

The tables come from Python's own cp932 codec, an implementation independent of the
one the system uses, so that a difference between the two shows up as a failing test.

  testdata/cp932/decode.txt  every byte or byte pair that decodes to one character:
                             "<code hex> <code point hex>", codes in ascending order
  testdata/cp932/encode.txt  every code point of the basic plane the codec encodes:
                             "<code point hex> <code hex>", in ascending order

Run from the repository root: python3 tools/gen_cp932_tables.py
"""

import os
import sys


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def decode(data):
    try:
        text = data.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "testdata", "cp932")
    os.makedirs(out, exist_ok=True)

    rows = []
    for b in range(256):
        if is_lead(b):
            for t in range(256):
                cp = decode(bytes([b, t]))
                if cp is not None:
                    rows.append("%04X %04X" % (b << 8 | t, cp))
        else:
            cp = decode(bytes([b]))
            if cp is not None:
                rows.append("%02X %04X" % (b, cp))
    with open(os.path.join(out, "decode.txt"), "w", newline="\n") as f:
        f.write("\n".join(rows) + "\n")

    rows = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            code = chr(cp).encode("cp932")
        except UnicodeEncodeError:
            continue
        rows.append("%04X %s" % (cp, code.hex().upper()))
    with open(os.path.join(out, "encode.txt"), "w", newline="\n") as f:
        f.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
