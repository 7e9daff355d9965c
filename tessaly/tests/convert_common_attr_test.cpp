// Placed contents take their placement's layer, linetype and colour.
#include <gtest/gtest.h>

#include "db/components.h"
#include "db/model.h"
#include "tessaly/tessaly.h"

namespace tessaly {
namespace {

// Value and flags are compared as one, so a right value with wrong flags still fails.
struct Field {
  int32_t value;
  int16_t flags;
  bool operator==(const Field&) const = default;
};
// Lets GoogleTest print both numbers when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Field& f) { return os << f.value << " (flags " << f.flags << ")"; }
Field field(const DxfIntVal& f) { return {fieldInt(&f), fieldFlags(&f)}; }

TEST(CheckCommonAttr, TakesLayerLinetypeAndColourFromThePlacement) {
  // Four different numbers, so a result shows whether it came from the placement or was left from
  // before.
  constexpr int kLayer = 40, kDashed = 41, kOldLayer = 42, kOldLinetype = 43;
  struct Case {
    const char* name;
    int32_t layer, colour, linetype;
    int16_t startFlags;
    // Setting a field adds 2 to its flags: a start of 0 gives 2, and 1 gives 3. A BYLAYER
    // placement leaves the flags of linetype and colour as they were, and a negative colour clears
    // them to 0.
    Field layerOut, linetypeOut, colourOut;
  } cases[] = {
      {"direct values are set present", kLayer, 3, kDashed, 1, {kLayer, 3}, {kDashed, 3}, {3, 3}},
      {"BYLAYER changes only the values", kLayer, 256, SID_BYLAYER, 0, {kLayer, 2}, {SID_BYLAYER, 0}, {256, 0}},
      {"BYLAYER keeps given flags", kLayer, 256, SID_BYLAYER, 3, {kLayer, 3}, {SID_BYLAYER, 3}, {256, 3}},
      {"BYBLOCK colour 0 is a colour", kLayer, 0, kDashed, 0, {kLayer, 2}, {kDashed, 2}, {0, 2}},
      {"a negative colour makes both absent", kLayer, -1, kDashed, 3, {kLayer, 3}, {SID_BYLAYER, 0}, {256, 0}},
      {"an unknown layer leaves the layer", -1, 5, kDashed, 1, {kOldLayer, 1}, {kDashed, 3}, {5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonAttr attr;
    lgcInitCommonAttr(&attr, 0);
    lgcSetDXFVAL_INT(&attr.layer, kOldLayer, c.startFlags);
    lgcSetDXFVAL_INT(&attr.linetype, kOldLinetype, c.startFlags);
    lgcSetDXFVAL_INT(&attr.color, 7, c.startFlags);
    // The braces zero the members that are not set below.
    PlacementContext placement{};
    placement.layer = c.layer;
    placement.colour = c.colour;
    placement.linetype = c.linetype;
    lgcCheckCommonAttr(&attr, &placement);
    EXPECT_EQ(field(attr.layer), c.layerOut);
    EXPECT_EQ(field(attr.linetype), c.linetypeOut);
    EXPECT_EQ(field(attr.color), c.colourOut);
  }
}

TEST(CheckCommonAttr, WithoutAPlacementNothingChanges) {
  CommonAttr attr, before;
  lgcInitCommonAttr(&attr, 1);
  before = attr;
  lgcCheckCommonAttr(&attr, nullptr);
  // Nothing is compared after this call; it has to return without touching either null pointer.
  lgcCheckCommonAttr(nullptr, nullptr);
  // Compares whole structures, so a change outside the three fields of the table test is caught
  // too.
  EXPECT_EQ(std::memcmp(&attr, &before, sizeof attr), 0);
}

}  // namespace
}  // namespace tessaly
