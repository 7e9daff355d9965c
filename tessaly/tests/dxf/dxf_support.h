// Shared set-up of the DXF reader and writer tests: a fresh engine with a job
// log, files made by the test, the corpus (qbase/corpus.h), and a canonical dump of a slot for
// comparing databases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/joblog.h"
#include "base/settings.h"
#include "base/status.h"
#include "db/components.h"
#include "db/model.h"
#include "dxf/build_components.h"
#include "dxf/reader.h"
#include "dxf/text.h"
#include "dxf/version.h"
#include "dxf/writer.h"
#include "qbase/corpus.h"
#include "qbase/cp932.h"
#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "tests/engine_fixture.h"

namespace tessaly::testing {

using qbase::testing::Corpus;
inline const Corpus& corpus() { return Corpus::Get(); }
// A file of the shared corpus ("dxf/colors.dxf").
inline std::string corpusPath(const std::string& name) { return corpus().SharedPath(name); }

class DxfTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    startLog();
  }
  void TearDown() override {
    deleteLogParts();
    engine().logRequested = 0;
    engine().repairDifficult = 0;
    EngineTest::TearDown();
  }

  std::string path(const std::string& name) const { return (home.data() / name).string(); }

  std::string writeFile(const std::string& name, const std::string& content) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  void startLog() {
    engine().versionCheckMode = 0;
    engine().logRequested = 1;
    ASSERT_EQ(openLogParts(path("job.log").c_str()), 1);
  }

  // The log lines written since the last call (CP932, without line ends).
  std::vector<std::string> takeLog() {
    mergeLogParts();
    std::vector<std::string> lines;
    if (auto text = qbase::ReadWholeFile(path("job.log"))) {
      std::istringstream in(*text);
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("<ANL>", 0) == 0) continue;
        lines.push_back(line);
      }
    }
    startLog();
    return lines;
  }

  // Whether the log holds a line (or a line that starts with a prefix); a failure shows
  // the line and the log as UTF-8.
  static ::testing::AssertionResult logHas(const std::vector<std::string>& log, const std::string& line) {
    return logMatch(log, line, false);
  }
  static ::testing::AssertionResult logHasPrefix(const std::vector<std::string>& log, const std::string& prefix) {
    return logMatch(log, prefix, true);
  }
  static ::testing::AssertionResult logMatch(const std::vector<std::string>& log, const std::string& text,
                                             bool prefix) {
    for (const std::string& l : log)
      if (prefix ? l.rfind(text, 0) == 0 : l == text)
        return ::testing::AssertionSuccess() << "the log holds " << qbase::testing::Cp932Text(l).Shown();
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    result << "the log lacks " << (prefix ? "a line starting " : "the line ") << qbase::testing::Cp932Text(text).Shown()
           << "; its lines:";
    for (const std::string& l : log) result << "\n  " << qbase::testing::Cp932Text(l).Shown();
    return result;
  }

  // Reads a file into slot 0, builds its components and decides its version,
  // as the read job and its first repair pass do.
  int readAndBuild(const std::string& file) {
    int result = dxfRead(file.c_str(), 0);
    if (result == 1) {
      createComponentsOfSlot(DB_ORG);
      decideDxfVersion(DB_ORG);
    }
    return result;
  }

  // Writes slot 0 as a version (as CNV_VER, with $ACADVER set to match as the
  // conversion does); -1 writes the version slot 0 was read as.
  int writeSlot0(const std::string& file, int version = -1) {
    if (version < 0) version = currentSettings().ORG_VER;
    currentSettings().CNV_VER = version;
    dbRestore(DB_CNV, DB_ORG);
    setAcadVer(DB_CNV, version);
    return dxfWriteFile(DB_CNV, file.c_str(), 0);
  }

  static DbListEntry& list(int slot, int kind) { return rootOf(slot).lists[kind]; }

  // Data sets of a type in the ENTITIES list and in blocks.
  static int countType(int slot, int kind, int type) {
    int n = 0;
    DbListEntry& l = list(slot, kind);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d) n += l.records[r].dats[d].type == type;
    return n;
  }
};

// DxfTest whose jobs run the real reader and writer and stand-ins for the repair
// passes and the conversion: the read job builds the components and decides the
// version, nothing else, so a test sees what the reader and writer do.
class DxfJobTest : public DxfTest {
 protected:
  void SetUp() override {
    DxfTest::SetUp();
    engine().logRequested = 0;
    installDxfReader();
    installDxfWriter();
    JobSteps& steps = jobSteps();
    steps.loadRthFiles = [] {};
    steps.repairPass1 = [] {
      createComponentsOfSlot(DB_ORG);
      decideDxfVersion(DB_ORG);
      return 0;
    };
    steps.repairPass2 = [](int) { return 0; };
    steps.convertDatabase = [] { return 0; };
  }
};

// What a write in a version leaves out by its rules, so that a dump of the
// database written and one of the database read back can be compared.
struct WrittenContent {
  int version = DXF_ACAD2000;

  bool older(int v) const { return isOlderVersion(version, v) == 1; }
  bool listWritten(int kind) const {
    if (kind == LK_UNKNOWN_OBJECT) return false;
    if ((kind == LK_CLASSES || (kind >= LK_DICTIONARY && kind <= LK_THUMBNAILIMAGE)) && older(DXF_R13J)) return false;
    if ((kind == LK_PROXY_OBJECT || (kind >= LK_DICTIONARYVAR && kind <= LK_WIPEOUTVARIABLES)) && older(DXF_R14))
      return false;
    if (kind >= LK_DICTIONARYWDFLT && kind <= LK_THUMBNAILIMAGE && older(DXF_ACAD2000)) return false;
    return true;
  }
  // $ACADVER is rewritten by every version decision and $HANDSEED by every
  // write (it counts the new table handles); $DWGCODEPAGE is not written
  // before R13J.
  bool headerWritten(const char* name) const {
    if (std::strcmp(name, "$ACADVER") == 0 || std::strcmp(name, "$HANDSEED") == 0) return false;
    return !(older(DXF_R13J) && std::strcmp(name, "$DWGCODEPAGE") == 0);
  }
  // Objects of these lists that hold nothing but their handle are left out.
  static bool datWritten(int kind, const Dat& dat) {
    bool object = (kind >= LK_PROXY_OBJECT && kind <= LK_LAYOUT) || kind == LK_THUMBNAILIMAGE;
    return !object || dat.grpCount > 0 || dat.struc102.count > 0 || dat.xdata.count > 0 || dat.component;
  }
  static int datsWritten(int kind, const Cts& rec) {
    int n = 0;
    for (int d = 0; d < rec.datCount; ++d) n += datWritten(kind, rec.dats[d]);
    return n;
  }
  bool struc102Written(int kind) const { return !(kind >= LK_LTYPE && kind <= LK_BLOCK_RECORD && older(DXF_R14)); }
  // The common attributes an entity carries in the version, by field offset.
  bool attrWritten(int offset, int type) const {
    bool block = type == DT_BLOCK || type == DT_ENDBLK;
    switch (offset) {
      case 0: return true;
      case 18: return !older(block ? DXF_R13J : DXF_GX5);
      case 24: return !block && !older(DXF_R13J);
      case 34: return !block && !older(DXF_R14);
      case 40: return !block && version == DXF_R13J;
      case 46: return false;  // the owner: rebuilt by the handle repair
      case 52:
      case 58:
      case 64: return !block && !older(DXF_ACAD2000);
      default: return !block;
    }
  }
};

// A canonical text of a slot's content: records, names, handles, common
// attributes (but the owner, which the writer leaves to the handle repair),
// component fields that are set, array parts, groups and packs.
inline std::string dumpSlot(int slot, WrittenContent content = {}, bool withLines = false) {
  std::ostringstream out;
  out.precision(17);
  auto group = [&](const Grp& g) {
    out << " (" << g.code << ":";
    if (g.valueType == GVT_REAL)
      out << g.value.d;
    else if (g.valueType == GVT_STR || g.valueType == GVT_STR_VERBATIM)
      out << '"' << strText(g.value.i) << '"';
    else
      out << g.value.i;
    if (withLines) out << "@" << g.line;
    out << ")";
  };
  auto pack = [&](const char* name, const GrpPack& p) {
    if (p.count == 0) return;
    out << " " << name << ":";
    for (int i = 0; i < p.count; ++i) group(p.grps[i]);
  };
  // Entities write required fields too, so there a required field counts as set.
  bool entity = false;
  auto field = [&](const char* base, int offset, char kind) {
    const char* f = base + offset;
    if (!(fieldFlags(f) & (entity ? DXFVAL_REQUIRED | DXFVAL_PRESENT : DXFVAL_PRESENT))) return;
    out << " @" << offset << "=";
    if (kind == FIELD_REAL)
      out << fieldReal(f);
    else if (kind == FIELD_STR)
      out << '"' << strText(fieldInt(f)) << '"';
    else
      out << fieldInt(f);
  };
  const DbRoot& root = rootOf(slot);
  for (int k = 0; k < root.listCount; ++k) {
    const DbListEntry& l = root.lists[k];
    if (!content.listWritten(k)) continue;
    int records = 0;
    for (int r = 0; r < l.count; ++r)
      records += l.records[r].datCount == 0 || WrittenContent::datsWritten(k, l.records[r]) > 0;
    if (records == 0) continue;
    out << "LIST " << ListKindNames[k] << " " << records << "\n";
    for (int r = 0; r < l.count; ++r) {
      const Cts& rec = l.records[r];
      if (k == LK_HEADER && !content.headerWritten(strText(rec.nameId))) continue;
      if (rec.datCount > 0 && WrittenContent::datsWritten(k, rec) == 0) continue;
      out << " REC \"" << strText(rec.nameId) << "\" " << WrittenContent::datsWritten(k, rec) << "\n";
      for (int d = 0; d < rec.datCount; ++d) {
        const Dat& dat = rec.dats[d];
        if (!WrittenContent::datWritten(k, dat)) continue;
        out << "  DAT " << datTypeName(dat.type) << " h=" << std::hex << dat.handleLow << std::dec;
        entity = k == LK_BLOCK || k == LK_ENTITIES;
        const char* ab = reinterpret_cast<const char*>(&dat.attr);
        for (int off : {0, 6, 12, 18, 24, 34, 40, 52, 58, 64}) {
          if (entity && !content.attrWritten(off, dat.type)) continue;
          field(ab, off, off == 24 ? FIELD_REAL : off == 0 || off == 6 || off == 64 ? FIELD_STR : FIELD_INT);
        }
        if (const ComponentLayout* layout = componentLayout(dat.type); layout && dat.component) {
          const char* c = static_cast<const char*>(dat.component);
          for (const ComponentField& f : layout->fields) field(c, f.offset, f.kind);
          for (const ComponentArray& a2 : layout->arrays) {
            int count = componentCount(c, a2.countOffset);
            out << " ARR" << count << ":";
            for (int p = 0; p < a2.pointers; ++p) {
              const char* items = componentPointer<const char>(c, a2.pointerOffsets[p]);
              int size = a2.elementSizes[p];
              for (int i = 0; items && i < count; ++i) {
                const char* e = items + static_cast<std::size_t>(i) * size;
                if (size == static_cast<int>(sizeof(Grp))) {
                  Grp g;
                  std::memcpy(&g, e, sizeof g);
                  group(g);
                } else {
                  for (int o = 0; o + 6 <= size;
                       o += (size == 60 || size == 30) ? 10 : (o == 0 && size == 22 ? 10 : 6)) {
                    bool real = size == 60 || size == 30 || (size == 22 && o == 0);
                    field(e, o, real ? FIELD_REAL : (size == 22 && o == 16) || size == 6 ? FIELD_STR : FIELD_INT);
                  }
                }
              }
            }
          }
        }
        for (int i = 0; i < dat.grpCount; ++i) group(dat.grps[i]);
        if (content.struc102Written(k)) pack("S102", dat.struc102);
        pack("XD", dat.xdata);
        out << "\n";
      }
    }
  }
  return out.str();
}

}  // namespace tessaly::testing
