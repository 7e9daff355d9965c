// Typed components of data sets: layouts by DatType, defaults, copying and
// freeing, and access to DxfVal fields (which are packed and unaligned, so they
// are always read and written byte-wise).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "tessaly/tessaly.h"

namespace tessaly {

enum class FieldMark { Optional, Required, EngineGiven };

// One field of a component layout.
struct ComponentField {
  int offset;   // byte offset in the component as laid out here (widened)
  int code;     // DXF group code, -1 when no group fills it
  int altCode;  // a second code filling the same field (MTEXT 1/3), else -1
  char kind;    // FIELD_INT, FIELD_STR or FIELD_REAL
  double defValue;
  FieldMark mark;
};

// An array part: an int32 count and one or two pointers to arrays owned by the
// component (offsets widened).
struct ComponentArray {
  int countOffset;
  int pointerOffsets[2];
  int elementSizes[2];
  int pointers;
};

struct ComponentLayout {
  int type;
  int size;  // widened
  std::span<const ComponentField> fields;
  std::span<const ComponentArray> arrays;
};

// The layout of a type, or null for a type without a component.
const ComponentLayout* componentLayout(int type);

// A new component of the type with its defaults (mode 1 marks the fields as
// the reader does), or null for a type without one: lgcNewComponent without
// its guard, for the engine's own builders.
void* newComponent(int type, int mode);

// Gives the fields of a zeroed block of layout.size bytes their defaults, as
// lgcNewComponent does for the blocks it allocates.
void setComponentDefaults(void* component, const ComponentLayout& layout, int mode);

inline int16_t fieldFlags(const void* f) {
  int16_t v;
  std::memcpy(&v, f, sizeof v);
  return v;
}
inline void setFieldFlags(void* f, int16_t flags) { std::memcpy(f, &flags, sizeof flags); }
inline int32_t fieldInt(const void* f) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(f) + 2, sizeof v);
  return v;
}
inline void setFieldInt(void* f, int32_t v) { std::memcpy(static_cast<char*>(f) + 2, &v, sizeof v); }
inline double fieldReal(const void* f) {
  double v;
  std::memcpy(&v, static_cast<const char*>(f) + 2, sizeof v);
  return v;
}
inline void setFieldReal(void* f, double v) { std::memcpy(static_cast<char*>(f) + 2, &v, sizeof v); }
inline bool fieldPresent(const void* f) { return (fieldFlags(f) & DXFVAL_PRESENT) != 0; }
// A field's value set and marked present, its other flags kept (lgcChgDXFVAL_* in mode 0).
inline void changeFieldInt(void* f, int32_t v) {
  setFieldInt(f, v);
  setFieldFlags(f, static_cast<int16_t>(fieldFlags(f) | DXFVAL_PRESENT));
}
inline void changeFieldReal(void* f, double v) {
  setFieldReal(f, v);
  setFieldFlags(f, static_cast<int16_t>(fieldFlags(f) | DXFVAL_PRESENT));
}

// Unaligned pointer and count words inside a component.
template <class T = void>
T* componentPointer(const void* component, int offset) {
  T* p;
  std::memcpy(&p, static_cast<const char*>(component) + offset, sizeof p);
  return p;
}
inline void setComponentPointer(void* component, int offset, const void* p) {
  std::memcpy(static_cast<char*>(component) + offset, &p, sizeof p);
}
inline int32_t componentCount(const void* component, int offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(component) + offset, sizeof v);
  return v;
}

// Duplicates a group array (null for n <= 0).
Grp* duplicateGroups(const Grp* grps, int n);
// A pack with its own copy of the groups.
GrpPack copyGrpPack(const GrpPack& pack);
void freeGrpPack(GrpPack& pack);

// Group arrays shared by a data set and its copy in the other slot (a
// conversion's copy of the read drawing shares them instead of copying them).
// A shared array is read by both holders; a holder about to change, grow, cut
// or free its array first takes its own copy (ownGroups) or lets go of its
// share (freeGroups). The table counts the holders of each shared array, so the
// last holder frees it and memory counts it once.
//
// The sharing copy of data sets: lgcCopyDATs with the group arrays shared.
void shareDats(Dat* dst, const Dat* src, int n);
// Frees a group array, or only lets go of a share when another holder keeps it.
void freeGroups(Grp* grps);
// Gives the holder its own copy of a shared array (nothing for one it owns).
void ownGroups(Grp*& grps, int count);
void ownGrpPack(GrpPack& pack);
// The same for the main groups and the three packs of a data set: every write
// into a data set's groups in place calls it first.
void ownDatGroups(Dat& dat);
// Ends every sharing: slot 1's data sets take their own copies (slot 0 keeps
// the arrays). Nothing outside the engine ever sees a shared array.
void settleSharedGroups();
// The number of shared arrays, and (in builds with checks) the number of shared
// arrays found changed in place when a holder let go of them: a write that
// missed its ownGroups.
std::size_t sharedGroupArrays();
int sharedGroupsChangedInPlace();

}  // namespace tessaly
