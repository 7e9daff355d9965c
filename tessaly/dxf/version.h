// DXF version detection: the version of a drawing in the database from its
// $ACADVER header variable and from other signs (entity types, subclass
// markers, header variables only later versions have), reconciled with the
// version the settings ask for, reported in the log and written back to
// $ACADVER.
#pragma once

namespace tessaly {

// The DxfVersion of the drawing in a slot: byAcadver 1 looks at $ACADVER only,
// 0 at the other signs first. Sets the flag that a version is known.
int determineDxfVersion(int slot, int byAcadver);

// Determines the version, reconciles it with ORG_VER and CNV_VER of the current
// settings, logs the decision and writes $ACADVER to match.
void decideDxfVersion(int slot);

// Writes $ACADVER for a version 0 to 6 (nothing for other values).
void setAcadVer(int slot, int version);

// The $ACADVER value written for a version, null outside 0 to 6.
const char* acadVerValue(int version);

}  // namespace tessaly
