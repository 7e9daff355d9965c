"""Reads a down-converted drawing back with ezdxf, an independent DXF library.

    convert_downgrade_ezdxf.py <result file> <dxf file>

Writes one line per fact: "version <ezdxf's version>", "audit <error codes>",
"<entity type> <count>" for model space, "vertices <n>" per POLYLINE and
"text <length>" per TEXT (bytes in code page 932). Exits 3 when ezdxf is not
installed.
"""
import collections
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def main():
    result, path = sys.argv[1], sys.argv[2]
    doc = ezdxf.readfile(path, encoding="cp932")
    lines = ["version " + doc.dxfversion]
    auditor = doc.audit()
    lines.append("audit " + "|".join(str(c) for c in sorted({int(e.code) for e in auditor.errors})))
    counts = collections.Counter(e.dxftype() for e in doc.modelspace())
    lines += ["%s %d" % (t, n) for t, n in sorted(counts.items())]
    for e in doc.modelspace():
        if e.dxftype() == "POLYLINE":
            lines.append("vertices %d" % len(e.vertices))
        elif e.dxftype() == "TEXT":
            lines.append("text %d" % len(e.dxf.text.encode("cp932")))
    with open(result, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


main()
