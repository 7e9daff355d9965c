// The object classes of the drawing model. CKObjMix is the interface of everything that
// can be transformed or drawn; CMxEnt is the base of the drawing entities (attribute
// record, status and flag bytes, figure switch, optional property list) and CMxSubEnt
// the base of the light pieces entities build their figures from. Points are
// millimetres; "int" results are 1 for success or yes and 0 for failure or no.
// Copying an entity copies its property list; ckDup is the duplication protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ombrel/region.h"
#include "ombrel/types.h"

namespace ombrel {

class CKFile;

class CKDC;
class CKTrans;
class CMxBase;
class CMxSubGrp;
class _CMxFont;
class _CMxStr;

enum : int {
  kTypeLine = 1,
  kTypePoint = 2,
  kTypeCirc = 3,
  kTypeArc = 4,
  kTypeOval = 5,
  kTypeEarc = 6,
  kTypeHole = 7,
  kTypeSpline = 9,
  kTypeSubLine = 257,
  kTypeSubTerm = 263,
  kTypeSubPoly = 264,
  kTypeSubTemp = 265
};

class _CKObject {
 public:
  virtual ~_CKObject() = default;
  virtual int ckType() const = 0;
};

class CKObjMix : public _CKObject {
 public:
  virtual int ckSize() const { return 0; }
  virtual CKObjMix* ckDup() { return nullptr; }
  void ckDel() { delete this; }
  static void ckDel(CKObjMix* object) { delete object; }
  virtual void ckCalReg2D(CKDReg2D* /*region*/, CMxBase* /*db*/) {}
  virtual int ckGetReg2D(CKDReg2D* /*region*/) { return 0; }
  virtual void ckGetSegReg2D(unsigned char /*reverse*/, unsigned char /*use1*/, tagDVT2D /*p1*/, unsigned char /*use2*/,
                             tagDVT2D /*p2*/, CKDReg2D* /*region*/) {}
  virtual int ckGetSegMiddleVt(unsigned char /*reverse*/, unsigned char /*use1*/, tagDVT2D /*p1*/,
                               unsigned char /*use2*/, tagDVT2D /*p2*/, tagDVT2D* /*out*/) {
    return 0;
  }
  virtual tagDVT2D* ckGetTermVt() { return nullptr; }
  virtual double ckGetT(tagDVT2D /*p*/) const { return 0.0; }
  // A null point stands for "no point" (closed curves answer a full turn).
  virtual double ckGetDT(unsigned char /*dir*/, double /*t0*/, const tagDVT2D* /*p*/) const { return 0.0; }
  virtual int ckGetNearPrjVt(tagDVT2D /*p*/, tagDVT2D* /*out*/) const { return 0; }
  virtual int ckGetFeatureVts(tagDVT2D* /*out*/) const { return 0; }
  virtual int czGetAlignXVts(tagDVT2D* /*out*/) const { return 0; }
  virtual int czGetAlignYVts(tagDVT2D* /*out*/) const { return 0; }
  virtual tagDVT2D* ckGetPaFeatureVts(int* /*count*/, const unsigned char** /*kinds*/, int* /*closed*/) {
    return nullptr;
  }
  virtual int ckGetMiddleVts(tagDVT2D* /*out*/) const { return 0; }
  virtual int ckGetTangentDir(tagDVT2D /*p*/, tagDVT2D* dir) const {
    *dir = {1.0, 0.0};
    return 0;
  }
  // The side (1 or -1) on which p lies, against the tangent at the nearest point; 1 without one.
  virtual int ckGetRefDir(tagDVT2D p) const;
  virtual void ckMove(double /*dx*/, double /*dy*/) {}
  virtual void ckScale(tagDVT2D /*centre*/, double /*factor*/, CMxBase* /*db*/) {}
  virtual void ckRotate(tagDVT2D /*centre*/, double /*sine*/, double /*cosine*/, CMxBase* /*db*/) {}
  virtual int ckIsMirrorAble() const { return 1; }
  // Reflection in the line y = h.
  virtual void _ckMirror(double /*h*/) {}
  // Reflection in the vertical line through p.
  virtual void _ckMirrorY(tagDVT2D p, CMxBase* db);
  // Reflection in the line through p at the angle of sine and cosine.
  virtual void ckMirror(tagDVT2D p, double sine, double cosine, CMxBase* db);
  // Whether b lies on the curve past a seen from its start (reverse then 0), and 1 when b
  // lies within an open curve (always for a closed one).
  virtual int ckGetSegDir(tagDVT2D a, tagDVT2D b, unsigned char* reverse);
  // The piece traced from a towards the foot of c (b giving the direction on closed
  // curves); 0 when it has no length on an open curve.
  virtual int ckGetTraceSeg(tagDVT2D a, tagDVT2D b, tagDVT2D c, unsigned char* reverse, unsigned char* whole,
                            unsigned char* hasStart, tagDVT2D* start, unsigned char* hasEnd, tagDVT2D* end);
  // The piece clipped from a to c (b giving the direction).
  virtual int ckGetClipSeg(tagDVT2D a, tagDVT2D b, tagDVT2D c, unsigned char* reverse, unsigned char* whole,
                           unsigned char* hasStart, tagDVT2D* start, unsigned char* hasEnd, tagDVT2D* end);
  virtual int ckDraw(CKDC* /*dc*/) { return 1; }
  virtual int czDrawTrans(CKDC& /*dc*/, CKTrans& /*trans*/) { return 1; }

  // Mirror, scale, rotation and move of the transform's effective kinds, in this order.
  void ckTrans(const CKTrans& trans, CMxBase* db);
  void ckTransRM(tagDVT2D centre, double sine, double cosine, double dx, double dy, CMxBase* db);
  void ckTransSM(tagDVT2D centre, double factor, double dx, double dy, CMxBase* db);
  void ckTransSR(tagDVT2D centre, double factor, double sine, double cosine, CMxBase* db);
  static int kIsClipTextEntity(int type) { return type >= 10 && type <= 20; }

 protected:
  CKObjMix() = default;
  CKObjMix(const CKObjMix&) = default;
  CKObjMix& operator=(const CKObjMix&) = default;
};

class CMxEnt;

class CMxSubEnt : public CKObjMix {
 public:
  using CKObjMix::ckGetReg2D;
  virtual CMxEnt* ckCreateCMxEnt() const { return nullptr; }
  virtual int ckGetReg2D(CKDReg2D* region, CMxBase* db) {
    ckCalReg2D(region, db);
    return 1;
  }
  virtual void ckReverseDir() {}
  virtual int ckChxTermVt(int /*end*/, tagDVT2D /*p*/) { return 0; }
  virtual int ckIsInSide(tagDVT2D /*p*/, double /*tol*/) const { return 0; }
  virtual int ckOffset(int /*side*/, double /*distance*/) { return 0; }
  virtual int ckGetDda(tagDVT2D* /*out*/, CKDC* /*dc*/) const { return 0; }

  // A default-constructed line piece for code 1, else null.
  static CMxSubEnt* ckCreate(int code);

  std::uint8_t m_subByte = 0;
  std::int32_t m_subValue = -1;
};

#pragma pack(push, 1)
// The 16-byte attribute record of every entity.
struct _CMxEntAttr {
  std::uint16_t m_attr = 0;  // 0x0001 construction line, 0x0002 selected, 0x0200/0x0400 colour 26, 0x8000 temporary
  std::uint32_t m_id = 0;
  std::uint8_t m_color = 0, m_color2 = 0, m_colorC = 0, m_ltype = 0, m_pen = 0, m_pen2 = 0;
  std::uint16_t m_group = 0;
  std::uint16_t m_layer = 0;

  std::uint16_t ckMaskAND_EntAttr(std::uint16_t mask);
  std::uint16_t ckSet_EntAttr(std::uint16_t word);
  int ckIsClone(const _CMxEntAttr* other) const;
  int ckIsDashLType() const;
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode);
  void _ckLoadDefPointerAttr(CMxBase* db, std::uint16_t mode);
  void _ckSaveDefPointerAttr(CMxBase*) {}
  void ckSaveDefAttr(CMxBase* db) const;
  _CMxEntAttr* ckGet_CMxEntAttr() { return this; }
};
#pragma pack(pop)
static_assert(sizeof(_CMxEntAttr) == 16);

// A property list: items of a name (at most 16 characters kept) and a value (at most 64),
// in a block of the C heap; names are unique in their first 16 characters.
class CMxProp {
 public:
  static constexpr int kItemSize = 82;
  static constexpr int kNameSize = 17;

  CMxProp() = default;
  CMxProp(const CMxProp&) = delete;
  CMxProp& operator=(const CMxProp&) = delete;
  ~CMxProp();

  // Null for an empty list, else a new list with a copy of the items.
  CMxProp* ckDup() const;
  // Block 2 of the head: the items up to the first without a name (at most 255, names cut
  // to 16 and values to 64 bytes); nothing for a list without a named first item. 1, 0
  // when a write fails.
  int ckWriteH(CKFile* file) const;
  // Gives the target a copy of the items (or makes it empty); 0 when no storage could be had.
  int _ckDup(CMxProp* target) const;
  // Index of the item whose name agrees in its first 16 characters; -1 for none.
  int ckFindName(const char* name) const;
  // The value of the item of exactly this name, or null.
  const char* ckGetValue(const char* name) const;
  int ckGetItem(int i, std::string& name, std::string& value) const;
  // 0 for a null or empty name, a null value, a name present, or a list of 65535 items.
  int ckAddItem(const char* name, const char* value);
  // As ckAddItem, before item i (appended for i at or past the end).
  int ckInsItem(int i, const char* name, const char* value);
  int ckDelItem(const char* name);
  int ckChxName(const char* oldName, const char* newName);
  int ckChxItem(int i, const char* name, const char* value);
  int ckIsSameProp(const CMxProp* other) const;
  // Appends the items the arrays lack (as name and value pairs); answers how many.
  int ckMergeInto(std::vector<std::string>& names, std::vector<std::string>& values) const;
  static int s_ckMergeInto(const char* name, const char* value, std::vector<std::string>& names,
                           std::vector<std::string>& values);
  const char* ckGetName(int i) const { return m_pItems + i * kItemSize; }
  const char* ckGetValue(int i) const { return m_pItems + i * kItemSize + kNameSize; }

  std::uint16_t m_nCount = 0;
  char* m_pItems = nullptr;

 private:
  void Fill(char* item, const char* name, const char* value) const;
};

class CMxEnt : public CKObjMix {
 public:
  CMxEnt() = default;
  CMxEnt(const CMxEnt& other);
  CMxEnt& operator=(const CMxEnt& other);
  ~CMxEnt() override { ckEmptyProp(); }

  // The start and end points when the entity has exactly two knots, else null.
  tagDVT2D* ckGetTermVt() override;

  // ckDup, then bit 1 of this entity's flag byte cleared when it succeeded.
  virtual CMxEnt* ckDupMxEnt();
  virtual _CMxFont* ckVGet_CMxFont() { return nullptr; }
  virtual _CMxStr* ckVGet_CMxStr() { return nullptr; }
  virtual int ckVGetClipTextBox(CKDC*, tagDVT2D*) { return 0; }
  virtual void ckInvalidTmp() {}
  virtual void ckUpdateEnt(CKDReg2D* region, CMxBase* db) { ckCalReg2D(region, db); }
  virtual int ckIsDimEnt() const { return 0; }
  virtual CMxSubGrp* ckGetSubGrp() { return nullptr; }
  virtual void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) { m_attr.ckLoadDefAttr(db, mode); }
  virtual void ckSaveDefAttr(CMxBase* db) { m_attr.ckSaveDefAttr(db); }
  // Part -1 everything, 0 the attribute record, 1 the class's own defaults.
  virtual void ckLoadDef(CMxBase* db, int part);
  virtual void ckSaveDef(CMxBase* db, int part);
  virtual void ckSetAttr(std::uint16_t word) { m_attr.m_attr = word; }
  virtual unsigned ckGetAttr() const { return m_attr.m_attr; }
  virtual void ckSetID(unsigned id) { m_attr.m_id = id; }
  virtual unsigned ckGetID() const { return m_attr.m_id; }
  virtual int ckIsCLine() const { return m_attr.m_attr & 1; }
  virtual int ckIsClipText() const { return 0; }
  virtual int ckSelOn();
  virtual int ckSelOff();
  virtual tagDVT2D* ckGetKnotVt(int* /*count*/) { return nullptr; }
  virtual tagDVT2D* ckGetMovKnots(int* /*count*/) { return nullptr; }
  virtual tagDVT2D* _ckGetAnyVt(unsigned char* /*out*/) { return nullptr; }
  // Selects the entity's pen on the device; 0 when it is not to be drawn.
  virtual int ckDrawAttr(CKDC* dc, CMxBase* db, int part);
  virtual int ckDrawAttrA(CKDC* dc, CMxBase* db, int part) { return ckDrawAttr(dc, db, part); }
  virtual int ckGetDrawExVts(tagDVT2D* /*out*/, int* /*count*/, unsigned char) { return 1; }
  // The over value of a raster image (drawn over the other entities when not 0).
  virtual int ckGetImgOver() const { return 0; }

  void ckEmptyProp();
  int ckGetPropCn() const { return m_pProp ? m_pProp->m_nCount : 0; }
  // Copies attribute record, status (0 with option 0x04) and flag byte into the target;
  // with option 0x01 also the property list.
  void _ckDup_CMxEnt(CMxEnt* target, unsigned char options);
  void _ckDupPropParam(CMxEnt* target, unsigned char options);
  // A default-constructed entity of the class for the type code, or null.
  static CMxEnt* ckCreate(int type);
  static int s_ckIsTangentable(int type) { return type == 1 || (type >= 3 && type <= 6); }

  _CMxEntAttr m_attr;
  std::uint8_t m_status = 0;
  std::uint8_t m_flags = 0;  // bit 0 a property list follows in the file, bit 1 cleared on duplication
  std::uint8_t m_figSwitch = 1;
  CMxProp* m_pProp = nullptr;

 protected:
  // The duplication protocol on a fresh copy: its property list and this entity's flag bits.
  template <typename T>
  T* DupOf(const T& self);
};

// The feature answers of an entity placed by one point.
inline int OnePointDrawExVts(const tagDVT2D& p, tagDVT2D* out, int* count) {
  if (out) *out = p;
  if (count) *count = 1;
  return 1;
}
inline tagDVT2D* OnePointPaFeatureVts(tagDVT2D& p, int* count, int* closed) {
  if (count) *count = 1;
  if (closed) *closed = 0;
  return &p;
}

template <typename T>
T* CMxEnt::DupOf(const T& self) {
  T* copy = new T(self);
  m_flags &= m_pProp ? static_cast<std::uint8_t>(~2) : static_cast<std::uint8_t>(~3);
  return copy;
}

}  // namespace ombrel
