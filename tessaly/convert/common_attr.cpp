// Placed contents take the layer, linetype and colour of their placement.
#include "db/components.h"
#include "db/model.h"

namespace tessaly {
namespace {

void setPresent(void* field, int32_t value) {
  setFieldInt(field, value);
  setFieldFlags(field, static_cast<int16_t>(fieldFlags(field) | DXFVAL_PRESENT));
}

}  // namespace
}  // namespace tessaly

using namespace tessaly;

// Edits attr in place. A null argument changes nothing, and a negative layer leaves the layer
// alone.
void lgcCheckCommonAttr(CommonAttr* attr, const PlacementContext* placement) {
  if (!attr || !placement) return;
  if (placement->layer >= 0) setPresent(&attr->layer, placement->layer);
  // A non-negative colour brings the linetype with it. BYLAYER values are written without setting
  // the present flag.
  if (placement->colour >= 0) {
    if (placement->linetype == SID_BYLAYER)
      setFieldInt(&attr->linetype, SID_BYLAYER);
    else
      setPresent(&attr->linetype, placement->linetype);
    if (placement->colour == 256)
      setFieldInt(&attr->color, 256);
    else
      setPresent(&attr->color, placement->colour);
    return;
  }
  // With a negative colour the placement gives neither value, so both fields fall back to BYLAYER
  // and lose these flags.
  for (DxfIntVal* field : {&attr->linetype, &attr->color}) {
    setFieldFlags(field, static_cast<int16_t>(fieldFlags(field) & ~(DXFVAL_REQUIRED | DXFVAL_PRESENT)));
  }
  setFieldInt(&attr->linetype, SID_BYLAYER);
  setFieldInt(&attr->color, 256);
}
