// Shared set-up of the conversion step tests: a drawing read into slot 0 and
// copied into slot 1, settings blocks from keyword text, and readers of slot 1.
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "db/geometry.h"
#include "tests/repair_support.h"

namespace tessaly::testing {

class ConversionTest : public RepairTest {
 protected:
  // Reads the drawing (ACAD2000 unless given) into slot 0 and copies it into slot 1.
  void prepare(const std::string& entities, const std::string& blocks = "", const std::string& tables = "",
               const char* version = "AC1015") {
    load(drawing(version, tables, blocks, entities));
    dbRestore(DB_CNV, DB_ORG);
  }
  // The same with an OBJECTS section of the given items.
  void prepareWithObjects(const std::string& entities, const std::string& objects, const std::string& blocks = "") {
    std::string text = drawing("AC1015", "", blocks, entities);
    text.insert(text.rfind("  0\nEOF"), dxfText({"0|SECTION|2|OBJECTS"}) + objects + dxfText({"0|ENDSEC"}));
    load(text);
    dbRestore(DB_CNV, DB_ORG);
  }
  // Makes a CMD_ALL block of the keyword lines (e.g. "DONUT_CNV\n1\n") the current settings.
  void settings(const std::string& lines, const char* kind = "CMD_ALL") {
    ASSERT_EQ(readSettingsFile(writeFile("test.chg", std::string(kind) + "\n" + lines).c_str()), 1);
    engine().currentSettings = &engine().settings.blocks[0];
  }

  // Record and data-set index of the n-th data set of slot 1's list.
  static std::pair<int, int> position(int n, int kind = LK_ENTITIES) {
    DbListEntry& l = list(DB_CNV, kind);
    for (int r = 0; r < l.count; ++r) {
      if (n < l.records[r].datCount) return {r, n};
      n -= l.records[r].datCount;
    }
    return {-1, -1};
  }
  // The types of slot 1's ENTITIES, in order.
  static std::vector<std::string> types(int kind = LK_ENTITIES) {
    std::vector<std::string> out;
    DbListEntry& l = list(DB_CNV, kind);
    for (int r = 0; r < l.count; ++r)
      for (int d = 0; d < l.records[r].datCount; ++d) out.push_back(datTypeName(l.records[r].dats[d].type));
    return out;
  }
  static Dat& at(int n) { return entity(DB_CNV, n); }
  static double real(const Dat& dat, int code) { return fieldReal(componentField(dat, code)); }
  static bool present(const Dat& dat, int code) {
    const char* f = componentField(dat, code);
    return f && fieldPresent(f);
  }
  static Point3D point(const Dat& dat, int code) { return dxfValVecToPoint(componentField(dat, code)); }
  // The data sets of the BLOCK record of a name.
  static Cts* block(const char* name) { return dbSearchCtsByName(DB_CNV, LK_BLOCK, name); }
};

inline ::testing::AssertionResult samePoint(Point3D a, Point3D b) {
  if (std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

}  // namespace tessaly::testing
