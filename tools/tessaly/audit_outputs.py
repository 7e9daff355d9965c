"""Runs Tessaly's read, conversion and output over DXF files at every target
(the input's own version and each of the seven versions) and judges each
output with ezdxf: can it be opened, and which audit findings and fixes it
needs beyond its input's (counted per ezdxf code); does a plain read and write keep the input's version
(versions after 2000 are written as 2000).

    /usr/bin/python3 audit_outputs.py <libtessaly.so> <work folder> [--every N] <dxf file or folder>...

--every N takes every Nth file (recursive, sorted by path) of the folders that follow it.

Prints the counts and writes one line per run to <work folder>/runs.tsv:
input, target, engine result, output state, the audit codes the input did not
need, a version changed by a plain read and write and fewer entities in the output
than in the input (with the log's removal lines), the read job's and the last job's
status messages. Runs in parallel, one engine per process.
"""
import collections
import ctypes
import multiprocessing
import os
import sys

TARGETS = [-1, 0, 1, 2, 3, 4, 5, 6]  # -1: a plain read and write


class EngineStat(ctypes.Structure):
    _fields_ = [("settingsPath", ctypes.c_char * 256), ("logPath", ctypes.c_char * 256),
                ("inputPath", ctypes.c_char * 256), ("outputPath", ctypes.c_char * 256),
                ("outputError", ctypes.c_int32), ("logError", ctypes.c_int32),
                ("finished", ctypes.c_int32), ("stopRequest", ctypes.c_int32),
                ("jobKind", ctypes.c_int32), ("stepCaption", ctypes.c_char * 128),
                ("progress", ctypes.c_int32), ("message", ctypes.c_char * 128),
                ("peakMemory", ctypes.c_uint32), ("memoryInUse", ctypes.c_uint32),
                ("versionIndex", ctypes.c_int32), ("inputSize", ctypes.c_int32),
                ("bytesConsumed", ctypes.c_int32)]


engine = None
work = None


def start(library, folder):
    global engine, work
    engine = ctypes.CDLL(library)
    work = os.path.join(folder, str(os.getpid()))
    os.makedirs(work, exist_ok=True)


def wait():
    import time
    stat = EngineStat()
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        engine.getEngineStat(ctypes.byref(stat))
        if stat.finished == 1:
            break
        time.sleep(0.001)
    return stat


def convert(source, target, output):
    """The last job's status message, or None when every job ended normally."""
    engine.allInit()
    try:
        log = os.path.join(work, "run.log").encode()
        engine.analyzeDXF(os.path.join(work, "read.log").encode(), source.encode(), None)
        stat = wait()
        if stat.progress != 100:
            return stat.message.decode("cp932", "replace") or "read failed"
        read = stat.message.decode("cp932", "replace")
        if target >= 0:
            settings = os.path.join(work, "convert.chg")
            with open(settings, "w") as f:
                f.write("CMD_ALL\nVER_CNV\n1\nCNV_VER\n%d\n" % target)
            engine.convertDXF(log, None, settings.encode())
            stat = wait()
            if stat.progress != 100:
                return stat.message.decode("cp932", "replace") or "conversion failed"
        engine.fileoutDXF(output.encode(), 0, 0)
        stat = wait()
        if stat.progress != 100:
            return stat.message.decode("cp932", "replace") or "output failed"
        return "ok:" + read + " / " + stat.message.decode("cp932", "replace")
    finally:
        engine.dbAllFree()


def audit(path):
    import ezdxf
    try:
        with open(path, "rb") as f:
            declared = b"$DWGCODEPAGE" in f.read(65536)
        doc = ezdxf.readfile(path, encoding=None if declared else "cp932")
    except Exception as error:
        return None, type(error).__name__ + ":" + str(error)[:80], 0
    try:
        made = made_seqends(doc, path)
        entities = sum(len(block) for block in doc.blocks)
        auditor = doc.audit()
        found = collections.Counter()
        for e in list(auditor.errors) + list(auditor.fixes):
            # ezdxf gives every POLYLINE and attributed INSERT of an R12 block a
            # SEQEND of its own before it links the file's, and its audit then
            # deletes that one: a finding about the reader, not the file.
            if made and int(e.code) == 202 and e.message.startswith("Deleted SEQEND("):
                made -= 1
                continue
            found[int(e.code)] += 1
        return found, "", entities
    except Exception as error:
        return None, "audit-failed:" + type(error).__name__, 0


def made_seqends(doc, path):
    """How many SEQENDs ezdxf made beyond those of the file."""
    with open(path, "rb") as f:
        lines = f.read().splitlines()
    written = sum(1 for i in range(1, len(lines)) if lines[i].strip() == b"SEQEND" and lines[i - 1].strip() == b"0")
    held = sum(1 for e in doc.entitydb.values() if e.dxftype() == "SEQEND")
    return max(0, held - written)


def acadver(path):
    with open(path, "rb") as f:
        lines = [line.strip() for line in f.read(65536).splitlines()]
    for i in range(len(lines) - 2):
        if lines[i] == b"$ACADVER":
            return lines[i + 2].decode("ascii", "replace")
    return "AC1009"


def removals_logged():
    """The lines of the last run's logs (read, then conversion) that say something was deleted."""
    count = 0
    for name in ("read.log", "run.log"):
        try:
            with open(os.path.join(work, name), "rb") as f:
                count += sum(1 for line in f.read().decode("cp932", "replace").splitlines() if "削除" in line)
        except OSError:
            pass
    return count


def one_file(source):
    had, _, entities = audit(source)
    lines = []
    for target in TARGETS:
        output = os.path.join(work, "out.dxf")
        if os.path.exists(output):
            os.remove(output)
        result = convert(source, target, output)
        if not result.startswith("ok:"):
            lines.append((source, target, "failed", "", "", "", result))
            continue
        got, why, kept = audit(output)
        if got is None:
            lines.append((source, target, "ok", "unopenable", why, "", result[3:]))
            continue
        new = sorted((got - (had or collections.Counter())).elements())
        changed = ""
        if target < 0 and min(acadver(source), "AC1015") != acadver(output):
            changed = "version %s -> %s" % (acadver(source), acadver(output))
        if had is not None and kept < entities:
            changed = (changed + "; " if changed else "") + "entities %d -> %d, %d removals logged" % (
                entities, kept, removals_logged())
        state = "open" if had is not None else "open, input unreadable"
        lines.append((source, target, "ok", state, "|".join(map(str, new)), changed, result[3:]))
    return lines


def main():
    library, folder, sources = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), []
    args, every = sys.argv[3:], 1
    while args:
        item = args.pop(0)
        if item == "--every":
            every = int(args.pop(0))
        elif os.path.isdir(item):
            found = []
            for root, _, names in os.walk(item):
                found += [os.path.join(root, n) for n in names if n.lower().endswith(".dxf")]
            sources += sorted(found)[::every]
        else:
            sources.append(item)
    sources.sort()
    os.makedirs(folder, exist_ok=True)
    runs = []
    with multiprocessing.Pool(min(3, len(os.sched_getaffinity(0))), start, (library, folder)) as pool:
        for lines in pool.imap_unordered(one_file, sources, chunksize=4):
            runs += lines
    with open(os.path.join(folder, "runs.tsv"), "w") as out:
        for line in sorted(runs, key=lambda r: (r[0], r[1])):
            out.write("\t".join(map(str, line)).replace("\n", " ") + "\n")
    failed = sum(1 for r in runs if r[2] == "failed")
    unopenable = sum(1 for r in runs if r[3] == "unopenable")
    fixes = sum(1 for r in runs if r[3].startswith("open") and r[4])
    blind = sum(1 for r in runs if r[3] != "open" and r[3].startswith("open") and r[4])
    extra = collections.Counter(int(code) for r in runs if r[3].startswith("open") and r[4] for code in r[4].split("|"))
    versions = sum(1 for r in runs if r[5].startswith("version"))
    fewer = [r for r in runs if "entities" in r[5]]
    unlogged = sum(1 for r in fewer if r[5].endswith(" 0 removals logged"))
    silent = sum(1 for r in runs if r[5].startswith("version") and r[6].startswith("解析エンジン正常終了 /"))
    print("files %d, runs %d, failed %d, unopenable %d, new audit fixes %d (%.2f %%), "
          "version changed by a plain read and write %d (%d without a word in the read's message)" %
          (len(sources), len(runs), failed, unopenable, fixes, 100.0 * fixes / max(1, len(runs)), versions, silent))
    print("runs whose output holds fewer entities (layouts and blocks) than the input %d (%d without a removal "
          "in the log)" % (len(fewer), unlogged))
    print("audit fixes beyond the inputs' %d (runs whose input ezdxf cannot read: %d), by ezdxf code: %s" %
          (sum(extra.values()), blind, ", ".join("%d x%d" % (code, n) for code, n in sorted(extra.items()))))


if __name__ == "__main__":
    main()
