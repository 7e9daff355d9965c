"""Independent check of DXF files with ezdxf, run by the DXF writer tests.

    ezdxf_check.py audit <result file> <dxf file>...
        one line per file: path, "ok" or "unreadable", the audit's error codes
    ezdxf_check.py names <result file> <dxf file>...
        one line per file: path, layer names, texts (TEXT, MTEXT, ATTRIB), read
        as code page 932

Fields are separated by tabs, lists by "|"; the result file is UTF-8. Exits 3
when ezdxf is not installed.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(3)


def declares_code_page(path):
    with open(path, "rb") as f:
        return b"$DWGCODEPAGE" in f.read(65536)


def audit(path):
    # A Japanese R12 file carries no code page: its text is code page 932.
    encoding = None if declares_code_page(path) else "cp932"
    try:
        doc = ezdxf.readfile(path, encoding=encoding)
    except Exception as error:  # a file ezdxf cannot read at all
        return ["unreadable", type(error).__name__]
    try:
        auditor = doc.audit()
    except Exception as error:  # the audit itself gave up
        return ["ok", "audit-failed:" + type(error).__name__]
    return ["ok", "|".join(str(c) for c in sorted({int(e.code) for e in auditor.errors}))]


def names(path):
    doc = ezdxf.readfile(path, encoding="cp932")
    layers = sorted(layer.dxf.name for layer in doc.layers)
    texts = []
    for entity in doc.modelspace():
        if entity.dxftype() in ("TEXT", "ATTRIB"):
            texts.append(entity.dxf.text)
        elif entity.dxftype() == "MTEXT":
            texts.append(entity.text)
    return ["|".join(layers), "|".join(sorted(texts))]


def main():
    mode, result, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    check = audit if mode == "audit" else names
    with open(result, "w", encoding="utf-8") as out:
        for path in files:
            out.write("\t".join([path] + check(path)) + "\n")


main()
