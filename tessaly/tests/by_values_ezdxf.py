"""BYLAYER and BYBLOCK values of a drawing against its converted copies, as
ezdxf (an independent DXF library) resolves them for display.

    by_values_ezdxf.py make <dxf file>
        writes a small drawing: layers of their own colours, linetypes and
        lineweights, and blocks of BYBLOCK and BYLAYER lines on layer "0" and
        others, inserted at the top level and inside each other, with
        differing colours, linetypes and layers.
    by_values_ezdxf.py check <result file> <selector> <input> <output>...
        one line per output: its path, "same <n>" when every LINE ezdxf shows
        (INSERTs exploded recursively) has the colour, linetype and
        lineweight it has in the input, and every DIMENSION its dimension
        line colour, else "differs <k> of <n>"
        and the first difference; then "direct" when no entity of the output
        (model space and the blocks it shows) holds a BYLAYER or BYBLOCK value of the kinds
        the selector names (1 colours, 2 linetypes, 3 both), else the first one.
        Lineweights are compared where the output's layers hold them.

Exits 3 when ezdxf is not installed.
"""
import sys

try:
    import ezdxf
    from ezdxf.colors import aci2rgb
    from ezdxf.addons.drawing.properties import RenderContext
except ImportError:
    sys.exit(3)


def make(path):
    doc = ezdxf.new("R2000", setup=True)
    for name, colour, linetype, weight in (("RED", 1, "DASHED", 50), ("GREEN", 3, "CENTER", 25),
                                           ("BLUE", 5, "HIDDEN", 35)):
        doc.layers.add(name, color=colour, linetype=linetype, lineweight=weight)
    doc.layers.get("0").dxf.lineweight = 13

    def line(layout, y, **attribs):
        layout.add_line((0, y), (1, y), dxfattribs=attribs)

    b = doc.blocks.new("B")
    line(b, 0, layer="0", color=0, linetype="BYBLOCK", lineweight=-2)
    line(b, 1, layer="0")  # BYLAYER on layer "0": the reference's layer
    line(b, 2, layer="GREEN")  # BYLAYER elsewhere: that layer
    line(b, 3, layer="0", color=2, linetype="DASHED", lineweight=70)
    line(b, 4, layer="BLUE", color=0)
    # A dimension whose lines take the colour of the block's reference.
    doc.dimstyles.new("BB", dxfattribs={"dimclrd": 0, "dimclre": 0, "dimclrt": 0})
    b.add_linear_dim(base=(0, 6), p1=(0, 5), p2=(1, 5), dimstyle="BB",
                     dxfattribs={"layer": "0", "color": 0}).render()
    n = doc.blocks.new("N")
    n.add_blockref("B", (0, 10), dxfattribs={"layer": "0", "color": 0, "linetype": "BYBLOCK"})
    n.add_blockref("B", (5, 10), dxfattribs={"layer": "BLUE", "color": 6})
    n.add_blockref("B", (10, 10), dxfattribs={"layer": "0"})
    line(n, 20, layer="0", color=0)
    deep = doc.blocks.new("DEEP")
    deep.add_blockref("N", (0, 0), dxfattribs={"layer": "0"})
    deep.add_blockref("N", (0, 30), dxfattribs={"layer": "RED", "color": 0})
    plain = doc.blocks.new("PLAIN")  # nothing inherited, but it holds a block that inherits
    plain.add_blockref("B", (0, 0), dxfattribs={"layer": "GREEN", "color": 4})

    msp = doc.modelspace()
    for x, attribs in ((0, {"layer": "RED"}), (10, {"layer": "GREEN", "color": 4, "linetype": "CENTER"}),
                       (20, {"layer": "0", "color": 0, "linetype": "BYBLOCK"}), (30, {"layer": "RED", "color": 1}),
                       (40, {"layer": "BLUE", "color": 1, "lineweight": 60})):
        msp.add_blockref("B", (x, 0), dxfattribs=attribs)
    msp.add_blockref("N", (0, 100), dxfattribs={"layer": "BLUE", "color": 2})
    msp.add_blockref("N", (50, 100), dxfattribs={"layer": "RED"})
    msp.add_blockref("DEEP", (0, 200), dxfattribs={"layer": "GREEN", "color": 1, "linetype": "DASHED"})
    msp.add_blockref("DEEP", (50, 200), dxfattribs={"layer": "0", "color": 5})
    msp.add_blockref("PLAIN", (0, 400), dxfattribs={"layer": "RED"})
    line(msp, -10, layer="RED")
    line(msp, -20, layer="0", color=0, linetype="BYBLOCK")
    msp.add_line((5, -30), (6, -30), dxfattribs={"layer": "BLUE"})
    doc.saveas(path)


def read(path):
    with open(path, "rb") as f:
        declared = b"$DWGCODEPAGE" in f.read(65536)
    return ezdxf.readfile(path, encoding=None if declared else "cp932")


def shown_lines(doc):
    """Each LINE ezdxf shows, by its rounded end points: colour, linetype, lineweight."""
    ctx = RenderContext(doc)
    msp = doc.modelspace()
    ctx.set_current_layout(msp)
    out = {}

    def walk(entities):
        for e in entities:
            kind = e.dxftype()
            if kind == "INSERT":
                ctx.push_state(ctx.resolve_all(e))
                walk(e.virtual_entities())
                ctx.pop_state()
            elif kind == "DIMENSION":
                # Its dimension line colour as shown: the style's, or for
                # BYBLOCK the colour the DIMENSION itself shows.
                aci = e.override().get("dimclrd", 0)
                colour = ctx.resolve_all(e).color if aci == 0 else "#%02x%02x%02x" % aci2rgb(abs(aci))
                key = tuple(round(v, 6) + 0.0 for v in (e.dxf.defpoint.x, e.dxf.defpoint.y))
                out.setdefault(key, []).append((colour, "dimension", 0.0))
            elif kind == "LINE":
                p = ctx.resolve_all(e)
                key = tuple(round(v, 6) + 0.0 for v in (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
                linetype = "CONTINUOUS" if p.linetype_name == "STANDARD" else p.linetype_name
                out.setdefault(key, []).append((p.color, linetype, round(p.lineweight, 3)))

    walk(msp)
    return out


def shown_layouts(doc):
    """Model space and the blocks its INSERTs show, at any depth."""
    layouts, names = [doc.modelspace()], set()
    for layout in layouts:
        for e in layout:
            name = e.dxf.name if e.dxftype() == "INSERT" else None
            if name and name not in names and doc.blocks.get(name) is not None:
                names.add(name)
                layouts.append(doc.blocks.get(name))
    return layouts


def by_value(doc, selector):
    for layout in shown_layouts(doc):
        for e in layout:
            if selector & 1 and e.dxf.color in (0, 256, -256):
                return "%s colour %d in %s" % (e.dxftype(), e.dxf.color, layout.name)
            if selector & 2 and e.dxf.linetype.upper() in ("BYLAYER", "BYBLOCK"):
                return "%s linetype %s in %s" % (e.dxftype(), e.dxf.linetype, layout.name)
    return "direct"


def check(selector, source, output):
    try:
        before = read(source)
        after = read(output)
    except Exception as error:
        return ["unreadable", type(error).__name__ + ": " + str(error), ""]
    # Lineweights where the output's version and its layers hold them.
    weights = after.dxfversion >= "AC1015" and any(layer.dxf.hasattr("lineweight") for layer in after.layers)
    want, got = shown_lines(before), shown_lines(after)
    differences = []
    for key, shown in sorted(want.items()):
        seen = got.get(key, [])
        if not weights:
            shown = [s[:2] for s in shown]
            seen = [s[:2] for s in seen]
        if sorted(shown) != sorted(seen):
            differences.append("%s: %s, not %s" % (key, shown, seen))
    first = ["same %d" % len(want), ""] if not differences else [
        "differs %d of %d" % (len(differences), len(want)), differences[0]]
    return first + [by_value(after, selector)]


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
        return
    result, selector, files = sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    source, outputs = files[0], files[1:]
    with open(result, "w", encoding="utf-8") as out:
        for output in outputs:
            out.write("\t".join([output] + check(selector, source, output)) + "\n")


main()
