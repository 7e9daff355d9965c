#!/usr/bin/env python3
"""Makes the fuzz targets' starting inputs: FOLDER/<target>/ for every target.

  make_seeds.py FOLDER SEEDWRITER

Text formats (DXF, the batch converter's files, .cnv, Orbcalc scripts) and the recognition,
character recognition, Ombrel picture and font table, Tiffhold page and raster edit inputs are written here
(the DXF import and Pravlet's preview start from the DXF seeds); raster files and drawing files are written by
SEEDWRITER (fuzz_seedwriter, the project's own writers). The folder is made afresh.
"""
import os
import shutil
import struct
import subprocess
import sys


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("cp932"))


def dxf(*pairs):
    return "".join(f"{code:>3}\r\n{value}\r\n" for code, value in pairs)


def dxf_seeds(folder):
    header = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"), (0, "ENDSEC")]
    tables = [(0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "LAYER"), (70, 1),
              (0, "LAYER"), (2, "WALLS"), (70, 0), (62, 3), (6, "CONTINUOUS"), (0, "ENDTAB"), (0, "ENDSEC")]
    entities = [(0, "SECTION"), (2, "ENTITIES"),
                (0, "LINE"), (8, "WALLS"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 100.0), (21, 50.0), (31, 0.0),
                (0, "CIRCLE"), (8, "0"), (10, 40.0), (20, 40.0), (30, 0.0), (40, 12.5),
                (0, "ARC"), (8, "0"), (62, 5), (10, 10.0), (20, 10.0), (30, 0.0), (40, 5.0), (50, 0.0), (51, 90.0),
                (0, "TEXT"), (8, "0"), (10, 5.0), (20, 80.0), (30, 0.0), (40, 3.5), (1, "図面 A-1"),
                (0, "POLYLINE"), (8, "0"), (66, 1), (10, 0.0), (20, 0.0), (30, 0.0), (70, 1),
                (0, "VERTEX"), (8, "0"), (10, 1.0), (20, 1.0), (30, 0.0),
                (0, "VERTEX"), (8, "0"), (10, 9.0), (20, 1.0), (30, 0.0),
                (0, "VERTEX"), (8, "0"), (10, 5.0), (20, 7.0), (30, 0.0),
                (0, "SEQEND"), (8, "0"),
                (0, "ENDSEC")]
    blocks = [(0, "SECTION"), (2, "BLOCKS"), (0, "BLOCK"), (8, "0"), (2, "MARK"), (70, 0), (10, 0.0), (20, 0.0),
              (30, 0.0), (0, "LINE"), (8, "0"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 1.0), (21, 1.0), (31, 0.0),
              (0, "ENDBLK"), (8, "0"), (0, "ENDSEC")]
    insert = [(0, "INSERT"), (8, "0"), (2, "MARK"), (10, 20.0), (20, 20.0), (30, 0.0), (41, 2.0), (42, 2.0),
              (50, 30.0)]
    eof = [(0, "EOF")]
    r12 = header + tables + blocks + entities[:-1] + insert + entities[-1:] + eof
    write(folder, "r12.dxf", dxf(*r12))
    r2000 = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (9, "$DWGCODEPAGE"), (3, "ANSI_932"),
             (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"),
             (0, "LWPOLYLINE"), (5, "2A"), (8, "0"), (90, 3), (70, 0), (10, 0.0), (20, 0.0), (10, 5.0), (20, 0.0),
             (42, 0.5), (10, 5.0), (20, 5.0),
             (0, "ELLIPSE"), (5, "2B"), (8, "0"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 10.0), (21, 0.0), (31, 0.0),
             (40, 0.5), (41, 0.0), (42, 6.283185307179586),
             (0, "ENDSEC"), (0, "EOF")]
    write(folder, "r2000.dxf", dxf(*r2000))
    write(folder, "cut.dxf", dxf(*r12)[:400])
    write(folder, "entities-only.dxf", dxf(*(entities + eof)))
    write(folder, "empty.dxf", b"")


def batch_seeds(folder):
    params = ("[RAST_EDIT]\r\nHORIVERT=ON\r\nFILTER=ON\r\nFILTERW=0.5\r\nFILTERH=0.5\r\nROTATE=ON\r\nROTATEANG=90\r\n"
              "DPI=ON\r\nDPIVAL=300\r\nVECT=ON\r\nOUTRASTER=ON\r\n[VECT_EDIT]\r\nCNVTYPE=3\r\nCNVMODE=1\r\nCNVUNIT=0\r\n"
              "CNVSMOOTH=5\r\nMAXLINEWIDTH=5.0\r\nCADHORIVERT=ON\r\nCADHORIVERTANG=2\r\nCADHORIVERTLEN=100\r\nGAP=ON\r\n"
              "OUTTYPE=0\r\nPOLYCUT=ON\r\nPOLYCUTNUM=3\r\nOUTBLOCK=ON\r\nENABLELAYER=ON\r\nSEPLAYER=0\r\n"
              "[LAYER_LINE_WIDTH]\r\n" + "".join(f"LAYERWIDTH{n}={0.5 * n}\r\nLAYERCOL{n}={n % 7}\r\n" for n in range(1, 9)))
    write(folder, "params.ini", params)
    write(folder, "params-odd.ini", "[RAST_EDIT]\nDPIVAL=nan\nROTATEANG=-1e308\nFILTERW=99999999999999999999999\n"
          "[VECT_EDIT]\nCNVTYPE=-2147483648\nCNVSMOOTH=2147483647\nPOLYCUTNUM=0\n")
    write(folder, "list.lst", "[INPUTFILES]\r\nFILE0=/scans/a.tif\r\nFILE1=/scans/図面 b.tif\r\nFILE2=\r\n"
          "FILE3=/scans/c.tif\r\n[OUTPUTPATH]\r\nOUTPATH=/out\r\n")
    write(folder, "Plenmarch.ini", "[RAST_EDIT]\r\nHORIVERT=0\r\nFILTER=1\r\nFILTERW=1.5\r\nFILTERH=1.5\r\n"
          "ROTATE=0\r\nROTATEANG=0\r\nDPI=0\r\nDPIVAL=200\r\nVECT=1\r\n[OUTPUTPATH]\r\nOUTPUTPATH=/out\r\n")
    write(folder, "sections-only.ini", "[RAST_EDIT\n[]\n=\n[VECT_EDIT]\n==1\nVECT\n")


def cnv_seeds(folder):
    write(folder, "default.cnv", "[CNVPARAM]\r\nCNVTYPE=3\r\nCNVMODE=0\r\nCNVUNIT=0\r\nCNVSMOOTH=5\r\n"
          "MAXLINEWIDTH=5.000000\r\nOUTTYPE=0\r\nOUTBLOCK=1\r\nPOLYCUT=0\r\nPOLYCUTNUM=2\r\nSEPARC=1\r\n"
          "SEPARROW=0\r\nSEPLAYER=1\r\nENABLELAYER=1\r\nUSEFILLTER=1\r\nFILLTERWIDTH=3\r\nFILLTERHEIGHT=3\r\n"
          "OUTRASTIMAGE=0\r\nVECTONLY=0\r\n[LAYER_LINE_WIDTH]\r\n" +
          "".join(f"LAYERWIDTH{n}={n}.000000\r\nLAYERCOL{n}={n % 7}\r\n" for n in range(1, 9)))
    write(folder, "odd.cnv", "[CNVPARAM]\nCNVTYPE=99\nCNVSMOOTH=-5\nMAXLINEWIDTH=inf\n[LAYER_LINE_WIDTH]\n"
          "LAYERWIDTH1=-1\nLAYERWIDTH9=5\nLAYERCOL1=2147483647\n")


def orbcalc_seeds(folder):
    scripts = {
        "arithmetic.orb": "local int a; local real r; a = 7 % 3; r = 2.5 * a - 1 / 4; r + a;",
        "loops.orb": "local int i, s; for (i = 0; i < 50; i += 1) { if (i % 3) continue; s += i; } s;",
        "while.orb": "local int i; while (i < 100) { i += 7; if (i > 60) break; } i;",
        "strings.orb": "local string s[16]; s = \"abc\"; strCat(s, \"表示\"); strLen(s) + strChar(s, \"c\");",
        "vectors.orb": "local vector v, va[3]; va[1] = (1, 2); v = va[1]; v.x + v.y;",
        "function.orb": "local vector v; len(vector p) return p.x + p.y; v = (3, 4); len(v) + len((1, 1));",
        "labels.orb": "local int i; again: i += 1; if (i < 5) goto again; i;",
        "members.orb": "local entity e; e.entity = 1; e.symb.fName = \"pic\"; e.symb.fName[2];",
        "globals.orb": "int shared; real other; shared = 3; other = shared * 1.5;",
        "errors.orb": "local int a[2]; a[5] = 1; 1 / 0; undefined_name; \"unterminated",
    }
    for name, text in scripts.items():
        write(folder, name, text)


def page(width, height, flags, smooth, widest, dpi, pixels):
    return struct.pack("<HHBBBB", width - 1, height - 1, flags, smooth, widest, dpi) + pixels


def recognition_seeds(folder):
    # A frame with a cross, 64 x 48: rows of 8 bytes.
    rows = []
    for y in range(48):
        bits = 0
        for x in range(64):
            on = y in (4, 5, 42, 43) or x in (4, 5, 58, 59) or abs(x - y - 8) <= 1 or y == 24
            on = on and 4 <= x <= 59 and 4 <= y <= 43
            bits |= on << x
        rows.append(bits.to_bytes(8, "little"))
    frame = b"".join(rows)
    write(folder, "frame-cad.bin", page(64, 48, 0x01, 0, 0, 4, frame))
    write(folder, "frame-map.bin", page(64, 48, 0x0a, 4, 0, 4, frame))
    write(folder, "frame-both.bin", page(64, 48, 0x4c, 8, 30, 12, frame))
    write(folder, "stripes.bin", page(40, 40, 0x00, 2, 0, 0, b"\x0f\x00\x00\x00\x00"))
    write(folder, "black.bin", page(24, 20, 0x00, 0, 0, 0, b"\xff"))
    write(folder, "white.bin", page(300, 200, 0x00, 0, 0, 0, b""))
    write(folder, "dots.bin", page(50, 50, 0xb3, 5, 0, 8, bytes([0x11, 0, 0, 0x80, 0, 0, 0x04])))


def icr_seeds(folder):
    # Pages (byte 0 odd): an L, a T and a box of 40 x 24, rows of 5 bytes; and a few specks.
    rows = []
    for y in range(24):
        bits = 0
        for x in range(40):
            on = (4 <= y <= 19 and x in (3, 4)) or (y in (18, 19) and 3 <= x <= 11)
            on = on or (y in (4, 5) and 15 <= x <= 25) or (4 <= y <= 19 and x in (20, 21))
            on = on or ((y in (4, 19) and 29 <= x <= 37) or (4 <= y <= 19 and x in (29, 37)))
            bits |= on << x
        rows.append(bits.to_bytes(5, "little"))
    write(folder, "letters.bin", bytes([0x01]) + struct.pack("<HH", 39, 23) + b"".join(rows))
    write(folder, "specks.bin", bytes([0x81]) + struct.pack("<HH", 31, 15) + bytes([0x01, 0, 0x40, 0, 0, 0x18, 0]))
    # A classifier file (byte 0 even) of two samples: a bar and a ring.
    header = struct.pack(">10h", 0x4000, 2, 0, 2, 20, 20, 0, 0, 0, 0)
    bar = bytes(255 if 8 <= j <= 11 else 0 for i in range(20) for j in range(20))
    ring = bytes(255 if max(abs(i - 9.5), abs(j - 9.5)) in (6.5, 7.5) else 0 for i in range(20) for j in range(20))
    samples = b"".join(label.ljust(8, b"\0") + struct.pack(">4h", 0, 20, 0, 20) + grid
                       for label, grid in ((b"I", bar), (b"O", ring)))
    write(folder, "classifier.bin", bytes([0x00]) + header + samples)


def tiff(width, height, compression, strip):
    """A little-endian one-strip TIFF of 1-bit pixels: the strip's bytes after the header."""
    entries = [(256, 4, width), (257, 4, height), (258, 3, 1), (259, 3, compression), (262, 3, 0),
               (273, 4, 8 + 2 + 12 * 10 + 4), (277, 3, 1), (278, 4, height), (279, 4, len(strip)), (296, 3, 2)]
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII" if kind == 4 else "<HHIH2x", tag, kind, 1, value) for tag, kind, value in entries)
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + strip


def ombrel_seeds(folder):
    # A 16 x 8 picture with a diagonal, stored plain and packed; a font table.
    rows = b"".join(struct.pack(">H", 0x8000 >> (2 * y) | 0x0001) for y in range(8))
    write(folder, "plain.tif", tiff(16, 8, 1, rows))
    write(folder, "packbits.tif", tiff(16, 8, 32773, b"".join(b"\x01" + rows[i:i + 2] for i in range(0, 16, 2))))
    write(folder, "fonts.ini", "[FontTable]\r\nＭＳ ゴシック=0 1\r\nROMANS=1 0\r\nbroken=x\r\n")


def pravlet_seeds(folder):
    dxf_seeds(folder)
    # Blocks that reference each other ten times a level: a small file of 10^4 lines.
    blocks = [(0, "SECTION"), (2, "BLOCKS"), (0, "BLOCK"), (8, "0"), (2, "B0"), (70, 0), (10, 0.0), (20, 0.0),
              (30, 0.0), (0, "LINE"), (8, "0"), (10, 0.0), (20, 0.0), (30, 0.0), (11, 1.0), (21, 1.0), (31, 0.0),
              (0, "ENDBLK"), (8, "0")]
    for level in range(1, 5):
        blocks += [(0, "BLOCK"), (8, "0"), (2, f"B{level}"), (70, 0), (10, 0.0), (20, 0.0), (30, 0.0)]
        for k in range(10):
            blocks += [(0, "INSERT"), (8, "0"), (2, f"B{level - 1}"), (10, 2.0 * k), (20, float(level)), (30, 0.0)]
        blocks += [(0, "ENDBLK"), (8, "0")]
    blocks += [(0, "ENDSEC")]
    entities = [(0, "SECTION"), (2, "ENTITIES"), (0, "INSERT"), (8, "0"), (2, "B4"), (10, 0.0), (20, 0.0),
                (30, 0.0), (0, "ENDSEC"), (0, "EOF")]
    write(folder, "nested.dxf", dxf(*(blocks + entities)))


def tiffpage_seeds(folder):
    # One page, and two pages (the second packed) chained through the first's next offset.
    rows = b"".join(struct.pack(">H", 0x8000 >> (2 * y) | 0x0001) for y in range(8))
    one = tiff(16, 8, 1, rows)
    write(folder, "one-page.tif", one)
    second = tiff(16, 8, 32773, b"".join(b"\x01" + rows[i:i + 2] for i in range(0, 16, 2)))
    offset = len(one)
    # The second page's offsets moved by the first file's length.
    ifd = 8
    entries = struct.unpack_from("<H", second, ifd)[0]
    moved = bytearray(second[8:])
    for e in range(entries):
        at = 2 + 12 * e
        tag, kind = struct.unpack_from("<HH", moved, at)
        if tag == 273:
            struct.pack_into("<I", moved, at + 8, struct.unpack_from("<I", moved, at + 8)[0] + offset - 8)
    chained = bytearray(one)
    next_at = 8 + 2 + 12 * struct.unpack_from("<H", one, 8)[0]
    struct.pack_into("<I", chained, next_at, offset)
    write(folder, "two-pages.tif", bytes(chained) + bytes(moved))


def ocrsys_seeds(folder):
    # Pages (byte 0 odd): "HI" in blocks of 4 x 4 pixels, whole and turned; Latin, then Japanese
    # vertical text in the top-left region. Dictionaries (byte 0 even): words, and no header.
    glyphs = ["10001 10001 11111 10001 10001", "111 010 010 010 111"]
    width, height = 64, 32
    ink = set()
    left = 8
    for glyph in glyphs:
        rows = glyph.split()
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    ink.update((left + 4 * gx + dx, 6 + 4 * gy + dy) for dx in range(4) for dy in range(4))
        left += 4 * len(rows[0]) + 8
    rows = b"".join(sum(1 << (7 - x % 8) for x in range(b * 8, b * 8 + 8) if (x, y) in ink).to_bytes(1, "big")
                    for y in range(height) for b in range(width // 8))
    page = tiff(width, height, 1, rows)
    write(folder, "latin.bin", bytes([0x17]) + page)
    write(folder, "japanese-vertical-region.bin", bytes([0x61]) + page)
    write(folder, "words.bin", b"\x00" + "OCRSYS-USERWORD 1\ntest\n図面\n\nこれは三十五バイトを超える長い長い長い単語です\n".encode())
    write(folder, "no-header.bin", b"\x00word\n")


def redit_seeds(folder):
    create = struct.pack("<dddd", 0, 0, 0, 0)  # no image: the target's 97 x 61 page
    window = lambda x0, y0, x1, y1: bytes([0]) + struct.pack("<dddd", x0, y0, x1, y1)
    move = lambda x0, y0, x1, y1, keep: bytes([3]) + struct.pack("<ddddi4x", x0, y0, x1, y1, keep)
    rotate = lambda a, x, y, keep: bytes([7]) + struct.pack("<dddi4x", a, x, y, keep)
    rect = lambda cols, rows, dx, dy: bytes([34]) + struct.pack("<iidd", cols, rows, dx, dy)
    polar = lambda n, bx, by, dx, dy, a, turn: bytes([35]) + struct.pack("<i4xddddd i4x", n, bx, by, dx, dy, a, turn)
    undo, everything, invert = bytes([17]), bytes([10]), bytes([27])
    write(folder, "move-undo.bin", create + window(0, 0, 50, 40) + move(10, 10, 15, 12, 0) + undo +
          rotate(0.3, 40, 30, 1))
    write(folder, "arrays.bin", create + window(0, 0, 30, 30) + rect(3, 2, 25, 20) + undo + window(0, 0, 30, 30) +
          polar(4, 48, 32, 60, 32, 1.5707963267948966, 0) + polar(3, 48, 32, 60, 32, 0.5, 1))
    write(folder, "own-page.bin", struct.pack("<dddd", 120, 80, 300, 300) + everything + invert +
          window(-10, -10, 200, 200) + move(0, 0, -30, 5, 1))
    write(folder, "bad-page.bin", struct.pack("<dddd", float("nan"), -5, 1e300, 0) + window(1e300, 0, -1e300, 5))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    root, seedwriter = sys.argv[1], sys.argv[2]
    shutil.rmtree(root, ignore_errors=True)
    makers = {"dxf": dxf_seeds, "batchfiles": batch_seeds, "cnv": cnv_seeds, "orbcalc": orbcalc_seeds,
              "recognition": recognition_seeds, "redit": redit_seeds,
              "icr": icr_seeds, "ombrel": ombrel_seeds, "dxfimport": dxf_seeds, "pravlet": pravlet_seeds,
              "tiffpage": tiffpage_seeds, "ocrsys": ocrsys_seeds}
    for name, make in makers.items():
        folder = os.path.join(root, name)
        os.makedirs(folder)
        make(folder)
    subprocess.run([seedwriter, root], check=True)
    for name in sorted(os.listdir(root)):
        count = len(os.listdir(os.path.join(root, name)))
        print(f"{name}: {count} seeds")
        if count == 0:
            sys.exit(f"no seeds for {name}")


if __name__ == "__main__":
    main()
