// Shared set-up of the table, category and text conversion tests: a drawing
// read, repaired by the first pass and copied into slot 1 as the read job
// leaves it, and the first block of a settings text as the current settings.
#pragma once

#include <string>

#include "base/settings.h"
#include "tests/repair_support.h"

namespace tessaly::testing {

class ConversionTest : public RepairTest {
 protected:
  void prepare(const std::string& text) {
    load(text);
    installRepairPasses();
    repairPass1();
    dbRestore(DB_CNV, DB_ORG);
    takeLog();
  }
  // Settings lines ("KEY\nvalue\n..."), read as one CMD_ALL block.
  void settings(const std::string& lines, int targetVersion = DXF_R12J) {
    ASSERT_EQ(readSettingsFile(writeFile("dxfcv.chg", "CMD_ALL\n" + lines).c_str()), 1);
    currentSettings().ORG_VER = currentSettings().CNV_VER = targetVersion;
  }

  static Cts& record(int kind, const char* name) {
    Cts* rec = dbSearchCtsByName(DB_CNV, kind, name);
    if (!rec) throw std::out_of_range(std::string("no record ") + name);
    return *rec;
  }
  // A string field of a table record's data set.
  static std::string recordText(int kind, const char* name, int code) { return text(record(kind, name).dats[0], code); }
  static std::string layerOf(const Dat& dat) { return str(&dat.attr.layer); }
};

}  // namespace tessaly::testing
