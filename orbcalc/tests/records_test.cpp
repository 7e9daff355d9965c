/*
 * Pins the byte offsets that ResolveMemberPath gives for dotted member paths in several record
 * types, and checks that paths outside a record are refused.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "records.h"

namespace orbcalc {
namespace {

TEST(Records, LayoutsMatchTheRecordSizes) {
  auto offset = [](RecordType t, std::vector<std::string_view> path) {
    auto d = ResolveMemberPath(t, path);
    // An unresolved path becomes -1, which no expected offset uses, so refusals can be checked
    // like offsets.
    return d ? d->offset : -1;
  };
  // The widest kind fits the entity: textFlag ends at 716 of its 720 bytes.
  EXPECT_EQ(offset(RecordType::kEntity, {"diml", "textFlag"}), 712);
  for (const char* kind : {"dima", "dimk", "dimo", "dims", "dimr", "dimd", "dimb", "dimc"}) {
    // A four-byte textFlag starting at 716 would end exactly at the entity's 720 bytes, so 716 is
    // the last start that fits.
    EXPECT_LE(offset(RecordType::kEntity, {kind, "textFlag"}), 716) << kind;
  }
  EXPECT_EQ(offset(RecordType::kEntity, {"atex", "attr", "str"}), 96);
  EXPECT_EQ(offset(RecordType::kEntity, {"atex", "attr", "dir", "y"}), 24);
  EXPECT_EQ(offset(RecordType::kEntity, {"symb", "fName"}), 12);
  EXPECT_EQ(offset(RecordType::kStrAttr, {"slen"}), 84);
  EXPECT_EQ(offset(RecordType::kAttr, {"mod"}), 24);
  EXPECT_EQ(offset(RecordType::kSubEntity, {"shet", "angle"}), 80);
  EXPECT_EQ(offset(RecordType::kSubEntity, {"shet", "scale"}), -1);  // past its 88 bytes
  EXPECT_EQ(offset(RecordType::kSubEntity, {"atex", "lPoint"}), -1);
  EXPECT_EQ(offset(RecordType::kPropData, {"attr", "name"}), -1);
  EXPECT_EQ(offset(RecordType::kEntity, {"line", "attr"}), -1);
}

}  // namespace
}  // namespace orbcalc
