#!/usr/bin/env python3
"""Lays out a backup index ("Backup.dat") from the file table, independently of the program.

Each entry is given as one argument: fields separated by '|': copy path, path name, title,
current layer, layer flags separated by ',', guide-line flag, modified flag. Texts are
written in code page 932.

Usage: make_backup_index.py OUTPUT ENTRY...
"""
import struct
import sys


def field(text, size):
    data = text.encode("cp932")
    assert len(data) < size
    return data + b"\0" * (size - len(data))


def main():
    out = b"QL_BACKUP_FILE_V40" + struct.pack("<i", len(sys.argv) - 2)
    for arg in sys.argv[2:]:
        copy, path, title, current, flags, guide, modified = arg.split("|")
        flags = [int(f) for f in flags.split(",")]
        out += field(copy, 260) + field(path, 260) + field(title, 256)
        out += struct.pack("<ii", int(current), len(flags))
        out += struct.pack("<%di" % len(flags), *flags)
        out += struct.pack("<ii", int(guide), int(modified))
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
