#!/usr/bin/python3
"""Compares what mevrand wrote with what it read, as an outside reader (ezdxf) sees both.

    dxfcompare.py pair <input.dxf> <output.dxf> <mevrand's standard error file>
        prints every difference and whether mevrand's lines name it; exits 1 on an unsaid one
    dxfcompare.py run --mevrand <program> --work <folder> [--corpus <folder>] [--jobs N]
                      [--dwg-converter <program>]
        makes the generated drawings (make_compare_drawings.py) in <folder>, runs mevrand on
        each of them and on the corpus's DXF files (a missing corpus is skipped with a
        message), compares every pair and prints the counts; exits 1 on any unsaid
        difference, on a row whose exit status is not the one it expects, or on an
        expected-to-fail row that now passes (make it a plain row). DWG sources are read
        through the converter given (a program that copies its {in} to its {out}): a
        copy of mevrand in <folder> has it in its "adinit.dat"; without one they are left out

What both files are made of, per space (model space, paper space, the named blocks apart):
  - entities counted by kind;
  - every string of TEXT, MTEXT (its plain text), ATTRIB and ATTDEF (every line, their
    MTEXT-based lines too);
  - the names of every table (layers, linetypes, text and dimension styles, applications,
    blocks) and each entity's references to them (layer, linetype, text style, dimension
    style, block);
  - XDATA by application, on entities and on table records;
  - every dimension with the text its block shows;
  - the colour every entity shows (its own, or its layer's for BYLAYER; a true colour).

What counts as the same:
  1. letter case of names (the engine writes names upper case; CAD programs do not tell
     them apart);
  2. a name changed to another when mevrand says "renames" (a reference follows it; its
     XDATA is compared under the new name);
  3. the table entries every drawing holds ("0", "CONTINUOUS", "BYLAYER", "BYBLOCK",
     "STANDARD", "ACAD", ...) and the arrow blocks dimension styles name ("_DOT", ...),
     the layout blocks (*MODEL_SPACE, *PAPER_SPACE...) and the anonymous blocks (*D, *U,
     *X...): present or not as the version wants; a dimension's block is compared through
     the text it shows;
  4. a table entry added for a name the input's entities already use (a layer an entity
     names without a record);
  5. what the version written cannot hold, when mevrand says "versions": XDATA of
     applications the engine keeps for itself (ACAD, ACAD_*), colours BYBLOCK and BYLAYER
     as the version's default ("0" and "256" for text colour of ATTDEF);
  6. a dimension without a block in the input: the block the engine builds for it is not
     compared entity by entity (its text is the dimension style's formatting, checked
     through Row.dimensions where a generated drawing gives it);
  7. a true colour and, in a version without true colours, the index of the standard
     colour table nearest to it (least squared distance, the lower index on a tie); another
     index is a difference no line may name.
A generated drawing may also say what its dimensions saved without a block must show
(Row.dimensions): the texts of the blocks mevrand draws for them, per space.
Every other difference must be named by a kind of mevrand's warning lines listed for it
(SAID_BY), and no more text lines may be found nowhere in the output than those lines
count changes. ezdxf reads no file whose lines end in a lone CR: both files are read with
their line ends made LF.
"""
import argparse
import functools
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import ezdxf
    from ezdxf import recover
    from ezdxf.colors import DXF_DEFAULT_COLORS
except ImportError:  # the caller skips
    sys.stderr.write("dxfcompare: ezdxf is not installed\n")
    sys.exit(3)

HERE = os.path.dirname(os.path.abspath(__file__))

# Table entries every drawing may hold or lack, as the version and the writer want.
STANDARD_NAMES = {
    "layers": {"0", "DEFPOINTS"},
    "linetypes": {"CONTINUOUS", "BYLAYER", "BYBLOCK"},
    "styles": {"STANDARD", "ANNOTATIVE"},
    "dimstyles": {"STANDARD", "ANNOTATIVE", "EZDXF", "EZ_M_100_H25_CM", "EZ_CURVED"},
    "appids": {"ACAD", "ACAD_PSEXT", "ACAD_MLEADERVER", "ACAD_NAV_VCDISPLAY", "HATCHBACKGROUNDCOLOR",
               "ACAD_EXEMPT_FROM_CAD_STANDARDS", "ACAD_DSTYLE_DIMJAG", "ACAD_DSTYLE_DIMTALN",
               "ACAD_DSTYLE_DIM_LINETYPE", "ACAD_DSTYLE_DIM_EXT1_LINETYPE", "ACAD_DSTYLE_DIM_EXT2_LINETYPE",
               "EZDXF", "ACADANNOTATIVE", "ACAD_XREC_ROUNDTRIP", "ACADANNOPO", "AEC_PROJECT"},
    "blocks": {"_" + arrow for arrow in (
        "ARCHTICK", "BOXBLANK", "BOXFILLED", "CLOSED", "CLOSEDBLANK", "CLOSEDFILLED", "DATUMBLANK", "DATUMFILLED",
        "DOT", "DOTBLANK", "DOTSMALL", "INTEGRAL", "NONE", "OBLIQUE", "OPEN", "OPEN30", "OPEN90", "ORIGIN",
        "ORIGIN2", "SMALL")},
}

# Which of mevrand's kinds may name a difference of each sort.
SAID_BY = {
    "entities": {"deletions", "repairs"},
    "texts": {"repairs", "deletions"},
    "names": {"renames", "repairs", "deletions"},
    "references": {"renames", "repairs", "deletions"},
    "xdata": {"repairs", "deletions"},
    "inserts": {"deletions", "repairs", "renames"},
    "dimensions": {"repairs", "deletions"},
    "colours": {"colours", "repairs", "deletions"},
    "colour index": set(),
}

WARNING = re.compile(r"^mevrand: warning: .*?: (versions|repairs|renames|deletions|colours) (\d+): ")


def said_kinds(stderr_text):
    kinds = {}
    for line in stderr_text.splitlines():
        m = WARNING.match(line)
        if m:
            kinds[m.group(1)] = int(m.group(2))
    return kinds


def is_layout_block(name):
    upper = name.upper()
    return upper.startswith("*MODEL_SPACE") or upper.startswith("*PAPER_SPACE") or upper.startswith("$MODEL_SPACE") \
        or upper.startswith("$PAPER_SPACE")


def is_anonymous(name):
    return name.startswith("*") or name.startswith("$")


def text_strings(entity):
    """The strings an entity shows as text, each line apart ([] for other entities)."""
    kind = entity.dxftype()
    if kind == "TEXT":
        return [entity.dxf.get("text", "")]
    if kind == "MTEXT":
        return entity.plain_text(split=True)
    if kind in ("ATTRIB", "ATTDEF"):
        if entity.has_embedded_mtext_entity:
            return entity.virtual_mtext_entity().plain_text(split=True)
        return [entity.dxf.get("text", "")]
    return []


class Facts:
    """What an outside reader sees of one drawing."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            data = f.read()
        if re.search(rb"\r(?!\n)|\r\r\n", data):
            with tempfile.NamedTemporaryFile(suffix=".dxf", delete=False) as f:
                f.write(re.sub(rb"\r\r\n|\r\n|\r", b"\n", data))
            try:
                self.doc, auditor = recover.readfile(f.name)
            finally:
                os.remove(f.name)
        else:
            self.doc, auditor = recover.readfile(path)
        self.audit_fixes = len(auditor.fixes) + len(auditor.errors)
        self.version = self.doc.dxfversion
        self.names = {}
        for table in ("layers", "linetypes", "styles", "dimstyles", "appids"):
            self.names[table] = {e.dxf.name.upper() for e in getattr(self.doc, table) if e.dxf.get("name")}
        self.names["blocks"] = {b.name.upper() for b in self.doc.blocks if not is_anonymous(b.name)}
        self.layer_colour = {}
        for layer in self.doc.layers:
            colour = layer.dxf.get("true_color")
            self.layer_colour[layer.dxf.name.upper()] = ("rgb", colour) if colour is not None else \
                ("aci", abs(layer.dxf.get("color", 7)))
        self.xdata = collections.Counter()
        for table in ("layers", "linetypes", "styles", "dimstyles", "appids"):
            for record in getattr(self.doc, table):
                self._add_xdata("table:" + table, record)
        self.per_space = {}
        for space, entities in self._spaces():
            self.per_space[space] = self._space_facts(entities, space)
        self.used = {"layers": set(), "linetypes": set(), "styles": set(), "dimstyles": set(), "blocks": set(),
                     "appids": set()}
        table_of = {"layer": "layers", "linetype": "linetypes", "style": "styles", "dimstyle": "dimstyles"}
        for f in self.per_space.values():
            for (_, what, name) in f["refs"]:
                self.used[table_of[what]].add(name)
            self.used["blocks"].update(f["inserts"])

    def _spaces(self):
        yield "model", self.doc.modelspace()
        paper = []
        for layout in self.doc.layouts:
            if layout.name != "Model":
                paper.extend(layout)
        yield "paper", paper
        for block in self.doc.blocks:
            if not is_anonymous(block.name):
                yield "block " + block.name.upper(), block

    def _add_xdata(self, where, entity):
        if not entity.xdata:
            return
        for appid, tags in entity.xdata.data.items():
            values = tuple((t.code, repr(t.value)) for t in tags if t.code != 1001)
            self.xdata[(where, appid.upper(), values)] += 1

    def _shown_colour(self, entity):
        true_colour = entity.dxf.get("true_color")
        if true_colour is not None:
            return ("rgb", true_colour)
        colour = entity.dxf.get("color", 256)
        if colour == 256:
            return self.layer_colour.get(entity.dxf.get("layer", "0").upper(), ("aci", 7))
        return ("aci", colour)

    def _dimension_text(self, dim):
        block = dim.get_geometry_block() if dim.dxf.get("geometry") else None
        if block is None:
            return None
        return tuple(sorted(s for e in block for s in text_strings(e)))

    def _space_facts(self, entities, space):
        f = {"kinds": collections.Counter(), "texts": collections.Counter(), "refs": collections.Counter(),
             "inserts": collections.Counter(), "dimensions": collections.Counter(), "colours": collections.Counter()}
        for e in entities:
            kind = e.dxftype()
            if kind in ("VIEWPORT", "SEQEND", "VERTEX"):
                continue
            f["kinds"][kind] += 1
            for s in text_strings(e):
                f["texts"][s] += 1
            for attrib in getattr(e, "attribs", []) if kind == "INSERT" else []:
                f["kinds"]["ATTRIB"] += 1
                for s in text_strings(attrib):
                    f["texts"][s] += 1
                f["refs"][("ATTRIB", "layer", attrib.dxf.get("layer", "0").upper())] += 1
                self._add_xdata(space, attrib)
            f["refs"][(kind, "layer", e.dxf.get("layer", "0").upper())] += 1
            linetype = e.dxf.get("linetype")
            if linetype and linetype.upper() not in STANDARD_NAMES["linetypes"]:
                f["refs"][(kind, "linetype", linetype.upper())] += 1
            if kind in ("TEXT", "MTEXT", "ATTDEF") and e.dxf.get("style", "STANDARD").upper() != "STANDARD":
                f["refs"][(kind, "style", e.dxf.get("style").upper())] += 1
            if kind == "INSERT":
                f["inserts"][e.dxf.name.upper()] += 1
            if kind == "DIMENSION":
                f["refs"][(kind, "dimstyle", e.dxf.get("dimstyle", "STANDARD").upper())] += 1
                f["dimensions"][(e.dimtype, self._dimension_text(e))] += 1
            f["colours"][(kind, self._shown_colour(e))] += 1
            self._add_xdata(space, e)
        return f


@functools.lru_cache(maxsize=None)
def nearest_index(rgb):
    """The index (1 to 255) of the standard colour table nearest to the 0xRRGGBB colour."""
    r, g, b = (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF

    def distance(index):
        c = DXF_DEFAULT_COLORS[index]
        return ((c >> 16) - r) ** 2 + (((c >> 8) & 0xFF) - g) ** 2 + ((c & 0xFF) - b) ** 2
    return min(range(1, 256), key=lambda i: (distance(i), i))


def name_map(before, after):
    """Input name -> output name for names not kept as they were (letter case aside)."""
    lost = sorted(before - after)
    new = sorted(after - before)
    mapping = {}
    for name in lost:
        shaped = re.sub(r"[^A-Z0-9_$-]", "_", name.upper())
        for candidate in new:
            if candidate == shaped or candidate.rstrip("0123456789") == shaped.rstrip("0123456789"):
                mapping[name] = candidate
                new.remove(candidate)
                break
    return mapping


def counter_diff(a, b):
    return dict(a - b), dict(b - a)


def changed(lost, added):
    return max(sum(lost.values()), sum(added.values()))


def compare(source, output, said):
    """The differences between the two drawings: a list of (sort, what, how many)."""
    diffs = []
    renames_said = "renames" in said
    maps = {}
    for table in ("layers", "linetypes", "styles", "dimstyles", "appids", "blocks"):
        before = source.names[table] - STANDARD_NAMES.get(table, set())
        after = output.names[table] - STANDARD_NAMES.get(table, set())
        maps[table] = name_map(before, after) if renames_said else {}
        lost = before - after - set(maps[table])
        added = after - before - set(maps[table].values()) - source.used[table]
        if lost:
            diffs.append(("names", "%s lost: %s" % (table, sorted(lost)), len(lost)))
        if added:
            diffs.append(("names", "%s added: %s" % (table, sorted(added)), len(added)))

    def renamed(table, name):
        return maps[table].get(name, name)

    table_of = {"layer": "layers", "linetype": "linetypes", "style": "styles", "dimstyle": "dimstyles"}
    for space in sorted(set(source.per_space) | set(output.per_space)):
        out_space = space
        if space.startswith("block "):
            out_space = "block " + renamed("blocks", space[6:])
        a = source.per_space.get(space)
        b = output.per_space.get(out_space)
        if a is None or b is None:
            continue  # a block lost or added is a name difference, said above
        # A true colour the version written lacks must become its nearest standard index.
        if output.version < "AC1018":
            rgb = collections.Counter({(k, ("aci", nearest_index(c[1]))): n for (k, c), n in a["colours"].items()
                                       if c[0] == "rgb"})
            plain = collections.Counter({key: n for key, n in a["colours"].items() if key[1][0] != "rgb"})
            short = {key: n for key, n in (rgb + plain - b["colours"]).items() if key in rgb}
            if short:
                diffs.append(("colour index", "%s: true colours not at their nearest index %s" % (space, short),
                              sum(short.values())))
        for sort in ("kinds", "colours"):
            lost, added = counter_diff(a[sort], b[sort])
            if lost or added:
                diffs.append(({"kinds": "entities"}.get(sort, sort),
                              "%s %s: lost %s, added %s" % (space, sort, lost, added), changed(lost, added)))
        lost, added = counter_diff(a["texts"], b["texts"])
        if lost or added:
            # A line kept inside another as a whole (lines joined into one) is a change; one
            # found nowhere is lost, and counts.
            def kept(line):
                whole = re.compile(r"(?<!\w)%s(?!\w)" % re.escape(line))
                return bool(line) and any(whole.search(text) for text in added)

            vanished = sum(n for line, n in lost.items() if not kept(line))
            diffs.append(("texts", "%s texts: lost %s, added %s" % (space, lost, added), vanished))
        refs = collections.Counter({(k, what, renamed(table_of[what], name)): n
                                    for (k, what, name), n in a["refs"].items()})
        lost, added = counter_diff(refs, b["refs"])
        if lost or added:
            diffs.append(("references", "%s: lost %s, added %s" % (space, lost, added), changed(lost, added)))
        inserts = collections.Counter({renamed("blocks", n): c for n, c in a["inserts"].items()})
        lost, added = counter_diff(inserts, b["inserts"])
        if lost or added:
            diffs.append(("inserts", "%s: lost %s, added %s" % (space, lost, added), changed(lost, added)))
        # A dimension without a block in the input shows what the engine makes of it.
        dims_a = collections.Counter({k: n for k, n in a["dimensions"].items() if k[1] is not None})
        dims_b = collections.Counter()
        for (dimtype, text), n in b["dimensions"].items():
            dims_b[(dimtype, text)] += n
        blockless = sum(n for k, n in a["dimensions"].items() if k[1] is None)
        lost, added = counter_diff(dims_a, dims_b)
        extra = sum(added.values())
        if lost or extra > blockless:
            diffs.append(("dimensions", "%s: lost %s, added %s" % (space, lost, added), changed(lost, added)))

    def xdata_key(key):
        where, appid, values = key
        if where.startswith("block "):
            where = "block " + renamed("blocks", where[6:])
        return (where, renamed("appids", appid), values)

    xa = collections.Counter({xdata_key(k): n for k, n in source.xdata.items()})
    xb = output.xdata
    if "versions" in said:
        xa = collections.Counter({k: n for k, n in xa.items() if not k[1].startswith("ACAD")})
        xb = collections.Counter({k: n for k, n in xb.items() if not k[1].startswith("ACAD")})
    lost, added = counter_diff(xa, xb)
    if lost:
        diffs.append(("xdata", "lost %s" % sorted(lost), sum(lost.values())))
    return diffs


def unsaid(diffs, said):
    bad = []
    for sort, what, count in diffs:
        kinds = SAID_BY[sort] & set(said)
        if not kinds:
            bad.append((sort, what))
        elif sort == "texts" and count > sum(said[k] for k in kinds):
            bad.append((sort, "%s (%d lines, more than said)" % (what, count)))
    return bad


def run_mevrand(mevrand, source, target):
    done = subprocess.run([mevrand, source, target], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def check_one(mevrand, source, target):
    """(exit status, stderr, differences, unsaid differences, audit fixes the output needs
    beyond its input's or None)."""
    status, stderr = run_mevrand(mevrand, source, target)
    if status not in (0, 5, 6):
        return status, stderr, [], [], None
    said = said_kinds(stderr)
    try:
        after = Facts(target)
    except Exception as error:  # every output opens, whatever its input was
        return status, stderr, [], [("output", "ezdxf cannot read it: %r" % error)], None
    try:
        before = Facts(source)
    except Exception:  # an input ezdxf cannot read is compared with nothing
        return status, stderr, [], [], None
    diffs = compare(before, after, said)
    return status, stderr, diffs, unsaid(diffs, said), max(0, after.audit_fixes - before.audit_fixes)


def shown_dimensions(row, target):
    """What differs from the texts the row's dimensions must show ([] for a row without)."""
    expected = getattr(row, "dimensions", None)
    if not expected:
        return []
    try:
        spaces = Facts(target).per_space
    except Exception as error:
        return ["dimensions: ezdxf cannot read the output: %s" % error]
    problems = []
    for space, texts in expected.items():
        shown = collections.Counter()
        for (_, text), n in spaces.get(space, {}).get("dimensions", {}).items():
            shown[text] += n
        lost, added = counter_diff(texts, shown)
        if lost or added:
            problems.append("dimensions of %s show %s instead of %s" % (space, added, lost))
    return problems


def corpus_files(corpus):
    found = []
    for root, _, files in os.walk(corpus):
        for name in files:
            if name.lower().endswith(".dxf"):
                found.append(os.path.join(root, name))
    return sorted(found)


def main_run(args):
    sys.path.insert(0, HERE)
    import make_compare_drawings
    os.makedirs(args.work, exist_ok=True)
    rows = make_compare_drawings.make_all(os.path.join(args.work, "in"))
    if not rows:
        print("dxfcompare: no drawings were made")
        return 1
    if args.corpus and os.path.isdir(args.corpus):
        corpus = corpus_files(args.corpus)
        if not corpus:
            print("dxfcompare: the corpus %s holds no DXF file" % args.corpus)
            return 1
        rows += [make_compare_drawings.Row("corpus/" + os.path.relpath(p, args.corpus), p) for p in corpus]
    else:
        print("dxfcompare: no corpus at %s: only the generated drawings are compared" % args.corpus)
    out_dir = os.path.join(args.work, "out")
    os.makedirs(out_dir, exist_ok=True)
    dwg_mevrand = None
    if args.dwg_converter:
        program_folder = os.path.join(args.work, "dwg-program")
        os.makedirs(program_folder, exist_ok=True)
        dwg_mevrand = os.path.join(program_folder, "mevrand")
        shutil.copy2(args.mevrand, dwg_mevrand)
        with open(os.path.join(program_folder, "adinit.dat"), "w") as f:
            f.write('read="%s" copy {in} {out}\n' % args.dwg_converter)
    else:
        print("dxfcompare: no DWG converter given: the DWG sources are left out")
        rows = [row for row in rows if not getattr(row, "dwg", False)]

    def one(index_row):
        index, row = index_row
        target = os.path.join(out_dir, "%04d.dxf" % index)
        result = check_one(dwg_mevrand if getattr(row, "dwg", False) else args.mevrand, row.path, target)
        return row, result, shown_dimensions(row, target)

    failures = []
    drawings = differences = unsaid_count = opened = new_fixes = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for row, (status, stderr, diffs, bad, fixes), dimension_problems in pool.map(one, enumerate(rows)):
            drawings += 1
            if fixes is not None:
                opened += 1
                new_fixes += fixes
            differences += len(diffs)
            unsaid_count += len(bad)
            problems = []
            if row.status is not None and status != row.status:
                problems.append("exit %d, expected %d" % (status, row.status))
            if row.status is None and status not in (0, 5, 6) and not row.path.startswith(args.corpus or "\0"):
                problems.append("exit %d" % status)
            problems += ["unsaid %s: %s" % d for d in bad] + dimension_problems
            if row.xfail:
                if not problems:
                    failures.append("%s: expected to fail (%s) but passes" % (row.name, row.xfail))
                continue
            if problems:
                failures.append("%s: %s\n    %s" % (row.name, "\n    ".join(problems),
                                                     stderr.strip().replace("\n", "\n    ")))
    print("dxfcompare: %d drawings, %d differences, %d unsaid, %d failing rows; "
          "%d pairs opened by ezdxf, %d audit fixes the outputs need beyond their inputs'" %
          (drawings, differences, unsaid_count, len(failures), opened, new_fixes))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    pair = sub.add_parser("pair")
    pair.add_argument("input")
    pair.add_argument("output")
    pair.add_argument("stderr")
    run = sub.add_parser("run")
    run.add_argument("--mevrand", required=True)
    run.add_argument("--work", required=True)
    run.add_argument("--corpus")
    run.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    run.add_argument("--dwg-converter")
    args = parser.parse_args()
    if args.mode == "run":
        return main_run(args)
    with open(args.stderr, encoding="utf-8", errors="replace") as f:
        said = said_kinds(f.read())
    diffs = compare(Facts(args.input), Facts(args.output), said)
    bad = unsaid(diffs, said)
    for sort, what, _ in diffs:
        print("%s: %s" % (sort, what))
    for sort, what in bad:
        print("UNSAID %s: %s" % (sort, what))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
