// Drawing-wide settings steps on slot 1: the $LTSCALE override, the order of
// the layer table and the choice of model or paper space.
#pragma once

namespace tessaly {

// VAR_LTSCALE into $LTSCALE when given and LT_SCALE_METHOD is 0.
void applyLtscaleOverride();
// Replaces a header variable's value, or adds the variable. value points at an
// int32_t (value types 1 to 3), a double (4) or a text (5, 6; registered anew).
void setHeaderVariable(const char* name, int code, int valueType, const void* value);

// SORT_LAY: the named layers first in list order, then the others in their order.
void sortLayers();

// SPACE_CNV 1 marks the paper-space entities for removal, 2 the model-space
// ones, and sets $TILEMODE for targets from GX-5 on.
void selectSpace();

}  // namespace tessaly
