/*
 * Builds an INSERT from a copy of the DIMENSION, so that what the data set holds outside its
 * component carries over, and swaps it into the same place in the record. The block's new name is
 * written into the string pool, so whatever shares the name ID changes with it. The block is then
 * searched for by the new text, so the renaming has to come first. The conversion is also
 * registered as a repair step while the program loads.
 */
#include "convert/dimension_insert.h"

#include <cstring>
#include <string>

#include "db/components.h"
#include "convert/builders.h"
#include "db/model.h"
#include "dxf/text.h"
#include "repair/access.h"
#include "repair/steps.h"

namespace tessaly {
namespace {

bool blockExists(const std::string& name) { return dbSearchCtsByName(DB_CNV, LK_BLOCK, name.c_str()) != nullptr; }

// text cut to at most limit bytes, never inside a Shift-JIS pair.
std::string cutToLimit(const std::string& text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t unit = isSjisPair(text.c_str() + end) ? 2 : 1;
    // A pair that would straddle the limit is dropped whole: with limit 31 and a pair starting at
    // offset 30, 30 bytes are returned.
    if (end + unit > limit) break;
    end += unit;
  }
  return text.substr(0, end);
}

// The first free plain name for an anonymous block name: '*' becomes 'S', and a
// taken name gives way to SD<name from its third character>_0, _1, ... Every
// candidate is kept within the version's name length, cutting the name part.
std::string plainBlockName(const char* name) {
  const std::size_t limit = static_cast<std::size_t>(db().nameLengthLimit);
  std::string candidate = cutToLimit(std::string("S") + (name + 1), limit);
  std::string tail = std::strlen(name) > 2 ? name + 2 : "";
  // The suffix is never cut, so each round tries a different name. *U5 gives SU5 first, then SD5_0
  // and SD5_1.
  for (int i = 0; blockExists(candidate); ++i) {
    std::string suffix = "_" + std::to_string(i);
    candidate = cutToLimit("SD" + tail, limit > suffix.size() ? limit - suffix.size() : 0) + suffix;
  }
  return candidate;
}

}  // namespace

void* dimensionToInsert(Cts* records, int record, int datIndex) {
  if (!records || record < 0) return nullptr;
  Cts& rec = records[record];
  if (!rec.dats || datIndex < 0 || datIndex >= rec.datCount) return nullptr;
  const Dat& dimension = rec.dats[datIndex];
  if (dimension.type != DT_DIMENSION) return nullptr;

  Dat insert{};
  lgcCopyDATs(&insert, &dimension, 1);
  // The copy still carries the DIMENSION's component, which does not fit an INSERT, so it is
  // cleared before a new one is attached.
  lgcClearCompoFull(&insert);
  insert.type = DT_INSERT;
  insert.component = lgcNewComponent(DT_INSERT, 1);
  char* name = componentField(insert, 2);
  if (const char* from = componentField(dimension, 2)) std::memcpy(name, from, sizeof(DxfIntVal));
  Point3D at{0, 0, 0};
  if (const char* from = componentField(dimension, 12)) at = dxfValVecToPoint(from);
  setDxfPoint(componentField(insert, 10), at);
  if (const char* from = componentField(dimension, 210))
    std::memcpy(componentField(insert, 210), from, sizeof(DxfValVec));

  if (fieldInt(name) == 0 || !fieldPresent(name)) lgcSetDXFVAL_STR(name, strRegister("*DNONAME"), DXFVAL_PRESENT);
  // The ID is kept for the search after the swap; name points into insert's component and must not
  // be read once insert is cleared.
  int32_t nameId = fieldInt(name);
  if (strText(nameId)[0] == '*') dbStrChange(DB_CNV, nameId, plainBlockName(strText(nameId)).c_str());

  swapDatsTaking(DB_CNV, &rec, datIndex, 1, &insert, 1);
  lgcClearDATs(&insert, 1);

  Cts* block = dbSearchCtsByName(DB_CNV, LK_BLOCK, strText(nameId));
  int header = dbSearchDatIDByType(block, DT_BLOCK, 0);
  if (header < 0) return nullptr;
  Dat& blockDat = block->dats[header];
  // Only the lowest bit goes, so 65 becomes 64.
  if (char* flags = componentField(blockDat, 70)) setFieldInt(flags, fieldInt(flags) & ~1);
  return blockDat.component;
}

void installDimensionToInsert() {
  repairSteps().dimensionToInsert = [](Cts* records, int record, int dat) { dimensionToInsert(records, record, dat); };
}

namespace {
const bool gDimensionToInsertInstalled = (installDimensionToInsert(), true);
}

}  // namespace tessaly
