#!/usr/bin/python3
"""A valid blank bilevel TIFF page of any size, CCITT G4 coded, in a few kilobytes.

  blank_g4_page.py OUT [--size W H] [--dpi D]
      Writes OUT: one white page of W x H pixels (100000 x 100000 by default) at D dpi
      (400), one strip. Each white row against a white reference row is the single
      vertical-mode code V0 ("1"), so the data is H bits followed by the end-of-block code.
      A page this size decodes to more memory than a reader may take, while the file itself
      is sound.
"""
import argparse
import struct


def g4_blank_rows(height):
    bits = "1" * height + "000000000001" * 2
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tiff(width, height, dpi, data):
    # Little-endian: header, the strip, the two resolution rationals, then the IFD.
    header = struct.pack("<2sHI", b"II", 42, 0)
    strip_at = len(header)
    rational_at = strip_at + len(data) + (len(data) & 1)
    ifd_at = rational_at + 16
    entries = [
        (256, 4, 1, width),  # ImageWidth
        (257, 4, 1, height),  # ImageLength
        (258, 3, 1, 1),  # BitsPerSample
        (259, 3, 1, 4),  # Compression: CCITT G4
        (262, 3, 1, 0),  # Photometric: min-is-white
        (273, 4, 1, strip_at),  # StripOffsets
        (277, 3, 1, 1),  # SamplesPerPixel
        (278, 4, 1, height),  # RowsPerStrip
        (279, 4, 1, len(data)),  # StripByteCounts
        (282, 5, 1, rational_at),  # XResolution
        (283, 5, 1, rational_at + 8),  # YResolution
        (296, 3, 1, 2),  # ResolutionUnit: inch
    ]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", tag, kind, count) + packed
    ifd += struct.pack("<I", 0)
    out = bytearray(struct.pack("<2sHI", b"II", 42, ifd_at))
    out += data + b"\0" * (len(data) & 1)
    out += struct.pack("<IIII", dpi, 1, dpi, 1)
    out += ifd
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--size", nargs=2, type=int, default=(100000, 100000), metavar=("W", "H"))
    parser.add_argument("--dpi", type=int, default=400)
    args = parser.parse_args()
    width, height = args.size
    with open(args.out, "wb") as f:
        f.write(tiff(width, height, args.dpi, g4_blank_rows(height)))


if __name__ == "__main__":
    main()
