// Entity categories (the kinds the settings name, EntityCategories) and the
// steps that give every entity of a category a layer or colour, or map
// colours to colours throughout the drawing, on slot 1.
#pragma once

#include <memory>

#include "tessaly/tessaly.h"

namespace tessaly {

// Indexes into EntityCategories that the rules name.
enum EntityCategoryIndex {
  CAT_POLYLINE = 4,
  CAT_TEXT = 6,
  CAT_ATTRIBUTE = 8,
  CAT_DIMENSION = 12,
  CAT_HATCH = 13,
  CAT_ATTACH = 14,
  CAT_BLOCK = 15,
  CAT_DIMTEXT = 18,
  CAT_OTHERS = 23,
  CAT_MTEXT = 28,
  ENTITY_CATEGORY_COUNT = 33
};

// The category (0 to 32) of data set index of a record. A SEQEND takes the
// category of the polyline or attributes it ends; with textCheck 1 a TEXT or
// MTEXT of a block that a DIMENSION uses is DIMTEXT; an INSERT is HATCH for a
// block named "*X...", ATTACH for an external reference with a path, else BLOCK.
int entityCategoryOf(int slot, const Cts& record, int index, int textCheck);

// The same for many data sets of one slot: finds blocks through an index
// made once (the slot's BLOCK list must not change while it is in use).
class EntityClassifier {
 public:
  explicit EntityClassifier(int slot);
  ~EntityClassifier();
  int categoryOf(const Cts& record, int index, int textCheck) const;
  // The BLOCK record of a name (its index), null (-1) when none.
  Cts* block(const char* name) const;
  int blockIndex(const char* name) const;

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};

// Non-zero when the name is a category key (ASCII case ignored).
int findEntityCategory(const char* name);

// CNV_COL_COL: colours mapped in entities, dimension settings, layers and
// multiline styles; a negative (switched off) layer colour keeps its sign.
void reassignColours();
// CNV_ENTI_LAY / CNV_ENTI_COL: a layer or colour per entity category.
void assignLayerByCategory();
void assignColourByCategory();

}  // namespace tessaly
