// Shared set-up of the repair tests: small drawings written as DXF text, read
// into slot 0 with their components built, and readers of what the repairs left.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "repair/access.h"
#include "repair/defaults.h"
#include "repair/names.h"
#include "repair/passes.h"
#include "repair/references.h"
#include "repair/steps.h"
#include "tests/dxf/dxf_support.h"

namespace tessaly::testing {

// DXF text from "code|value|code|value..." items (each item may hold several pairs).
inline std::string dxfText(std::initializer_list<const char*> items) {
  std::string out;
  for (const char* item : items) {
    std::string s = item;
    std::size_t start = 0;
    bool code = true;
    while (start <= s.size()) {
      std::size_t bar = s.find('|', start);
      if (bar == std::string::npos) bar = s.size();
      std::string part = s.substr(start, bar - start);
      out += code ? (std::string(3 - std::min<std::size_t>(3, part.size()), ' ') + part) : part;
      out += "\n";
      code = !code;
      start = bar + 1;
    }
  }
  return out;
}

// A drawing of one version with the given tables, blocks and entities (each a
// "code|value" chain).
inline std::string drawing(const char* acadver, const std::string& tables, const std::string& blocks,
                           const std::string& entities) {
  std::string head = dxfText({"0|SECTION|2|HEADER|9|$ACADVER|1"}) + acadver + "\n";
  return head + dxfText({"0|ENDSEC|0|SECTION|2|TABLES"}) + tables + dxfText({"0|ENDSEC|0|SECTION|2|BLOCKS"}) + blocks +
         dxfText({"0|ENDSEC|0|SECTION|2|ENTITIES"}) + entities + dxfText({"0|ENDSEC|0|EOF"});
}

class RepairTest : public DxfTest {
 protected:
  void TearDown() override {
    repairSteps() = RepairSteps{};
    DxfTest::TearDown();
  }

  // Reads the drawing into an empty slot 0 and prepares it as the first pass does before its rules.
  void load(const std::string& text) {
    dbAllFree();
    ASSERT_EQ(allInit(), 1);
    currentSettings().ORG_VER = -1;
    currentSettings().CNV_VER = -1;
    ASSERT_EQ(readAndBuild(writeFile("in.dxf", text)), 1);
    db().nameLengthLimit = isOlderVersion(currentSettings().ORG_VER, DXF_R14) ? 31 : 62;
    takeLog();
  }

  static std::vector<std::string> names(int slot, int kind) {
    std::vector<std::string> out;
    DbListEntry& l = list(slot, kind);
    for (int r = 0; r < l.count; ++r) out.push_back(strText(l.records[r].nameId));
    return out;
  }
  static Dat& entity(int slot, int index) {
    DbListEntry& l = list(slot, LK_ENTITIES);
    int seen = 0;
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d)
        if (seen++ == index) return l.records[r].dats[d];
    throw std::out_of_range("no such entity");
  }
  static int entityCount(int slot) {
    int n = 0;
    DbListEntry& l = list(slot, LK_ENTITIES);
    for (int r = 0; r < l.count; ++r) n += l.records[r].datCount;
    return n;
  }
  // The log with every source line number written as "N" (drawings here are generated).
  std::vector<std::string> takeLogWithoutLines() {
    std::vector<std::string> log = takeLog();
    static const std::regex number("[0-9]+行目");
    for (std::string& line : log) line = std::regex_replace(line, number, std::string("N行目"));
    return log;
  }
  static std::string str(const void* field) { return strText(fieldInt(field)); }
  static std::string text(const Dat& dat, int code) { return str(componentField(dat, code)); }
};

}  // namespace tessaly::testing
