// The entity rule step of both repair passes: every data set of the BLOCK and
// ENTITIES lists held against the rules of the slot's version (types the
// version lacks dropped, required groups demanded, coordinates completed,
// values brought into range, a few types rebuilt), then each record repaired
// as a sequence (POLYLINE and INSERT structures, BLOCK attribute flags, the
// members' space flag and layer). Each kind of repair is logged once per call
// with the line of its first case; quiet 1 logs nothing and repairs the same.
#pragma once

#include "tessaly/tessaly.h"

namespace tessaly {

void repairEntities(int slot, int quiet);

// Whether the second pass keeps common attributes as they are on a data set of
// the version (it drops 67 before GX-5, 48 before R13J, 90 outside R13J and
// an invisible one's 60 before R14).
bool attributesHeldFor(int version, const CommonAttr& attr);

// Gives a POLYLINE what the second pass's rules for its type give it (66 = 1
// and the elevation point), without a log.
void holdPolylineRules(Dat& polyline);

// Whether the second pass keeps a TEXT as the conversion's builder makes it
// (every point and its text present, a style named, angles within 1e-6 of 0
// left out) with these values and attributes, for the version.
struct BuiltTextValues {
  double height, widthFactor, rotation, oblique;
};
bool builtTextHeldFor(int version, const CommonAttr& attr, const BuiltTextValues& text);

}  // namespace tessaly
