// BYLAYER and BYBLOCK colours and linetypes replaced by the values they stand
// for, so that a reader without layer or block inheritance shows the drawing as
// it was. A block (DIMSTYLE, MLINESTYLE) whose contents inherit values is copied
// once per distinct set of inherited values, and each reference names its copy.
#pragma once

#include <cstdint>

#include "tessaly/tessaly.h"

namespace tessaly {

// What a reference passes down into a block. Inside a block a value taken from
// the reference is still open: kOpenLinetype / kOpenColour stand for the
// reference's own value, kOpenLayerLinetype / kOpenLayerColour for its layer's.
struct InheritedValues {
  int32_t linetype;  // string ID
  int32_t colour;
  int32_t layerLinetype;  // string ID
  int32_t layerColour;
};
constexpr int32_t kOpenLinetype = 0;
constexpr int32_t kOpenLayerLinetype = INT32_MIN;
constexpr int32_t kOpenColour = 9999;
constexpr int32_t kOpenLayerColour = 9998;

// Selector bits: 1 colours, 2 linetypes.
enum { BY_COLOURS = 1, BY_LINETYPES = 2 };

// The values one data set of slot 1 shows (inside a block: some still open).
InheritedValues effectiveValues(const Dat& dat, bool insideBlock);
// Open values taken from the reference's.
InheritedValues completeValues(InheritedValues inner, const InheritedValues& reference);

enum ResolveMode { RESOLVE_TOP_LEVEL, RESOLVE_MARKING, RESOLVE_VARIANT };
// Rewrites the data set's linetype and colours (a DIMENSION's override colours,
// a LEADER's colour 77) for the mode; given is used in RESOLVE_VARIANT only.
void resolveOwnValues(Dat& dat, ResolveMode mode, const InheritedValues& given, int selector);

// The whole step on slot 1 (selector 1 colours, 2 linetypes, 3 both).
void convertByToDirect(int selector);

void installByToDirect();

}  // namespace tessaly
