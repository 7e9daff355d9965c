/*
 * Gives drawing entities their common behaviour: combined transforms, attributes, copying,
 * creation by type number and pen selection. The transforms are built from rotate, scale, move and
 * a mirror in a level line, which the concrete types supply. Attributes are filled from the
 * drawing's defaults and can be written back to them. An entity owns its property data, so copying
 * duplicates it and emptying deletes it. Before a part is drawn, its attributes and the drawing's
 * display flags are turned into a selected pen, or into a 0 that says to skip it.
 */
#include "ombrel/object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ombrel/atext.h"
#include "ombrel/base.h"
#include "ombrel/dim.h"
#include "ombrel/device.h"
#include "ombrel/display.h"
#include "ombrel/image.h"
#include "ombrel/leader.h"
#include "ombrel/pointer.h"
#include "ombrel/entities.h"
#include "ombrel/geometry.h"
#include "ombrel/transform.h"

namespace ombrel {

// Finds the foot of p on the curve and the tangent there, then asks on which side p lies. If
// either step fails, the answer falls back to 1.
int CKObjMix::ckGetRefDir(tagDVT2D p) const {
  tagDVT2D q, t;
  if (ckGetNearPrjVt(p, &q) && ckGetTangentDir(q, &t)) return _kGet2dDirAroundVt(&p, &q, &t);
  return 1;
}

// Mirrors in the upright line through p: a quarter turn lays that line level, _ckMirror reflects,
// and the turn is undone. A point 2 to the right of p ends 2 to the left.
void CKObjMix::_ckMirrorY(tagDVT2D p, CMxBase* db) {
  ckRotate(p, -1.0, 0.0, db);
  _ckMirror(p.y);
  ckRotate(p, 1.0, 0.0, db);
}

// The same three steps for an axis of any direction, given by its sine and cosine.
void CKObjMix::ckMirror(tagDVT2D p, double sine, double cosine, CMxBase* db) {
  ckRotate(p, -sine, cosine, db);
  _ckMirror(p.y);
  ckRotate(p, sine, cosine, db);
}

// The order is fixed: mirror, scale, rotate, move. The first three work about m_base, so the move
// must come last: with base 0, scale 2 and a move of 3, x = 1 goes to 5, not 8.
void CKObjMix::ckTrans(const CKTrans& t, CMxBase* db) {
  const std::uint16_t kinds = t.m_effective;
  if (kinds & CKTrans::kMirror) {
    if (kinds & (CKTrans::kMirrorH | CKTrans::kMirrorV)) {
      if (kinds & CKTrans::kMirrorH) ckMirror(t.m_base, 0.0, 1.0, db);
      if (kinds & CKTrans::kMirrorV) ckMirror(t.m_base, 1.0, 0.0, db);
    } else {
      ckMirror(t.m_base, t.m_mirrorSin, t.m_mirrorCos, db);
    }
  }
  if (kinds & CKTrans::kScale) ckScale(t.m_base, t.m_scale, nullptr);
  if (kinds & CKTrans::kRotate) ckRotate(t.m_base, t.m_sin, t.m_cos, db);
  if (kinds & CKTrans::kMove) ckMove(t.m_dx, t.m_dy);
}

void CKObjMix::ckTransRM(tagDVT2D c, double s, double cs, double dx, double dy, CMxBase* db) {
  ckRotate(c, s, cs, db);
  ckMove(dx, dy);
}

void CKObjMix::ckTransSM(tagDVT2D c, double f, double dx, double dy, CMxBase* db) {
  ckScale(c, f, db);
  ckMove(dx, dy);
}

void CKObjMix::ckTransSR(tagDVT2D c, double f, double s, double cs, CMxBase* db) {
  ckScale(c, f, db);
  ckRotate(c, s, cs, db);
}

// Code 1 is the only one known; callers must expect null for others.
CMxSubEnt* CMxSubEnt::ckCreate(int code) { return code == 1 ? new CMxSubLine() : nullptr; }

// Returns the old word, so a caller can put it back with ckSet_EntAttr.
std::uint16_t _CMxEntAttr::ckMaskAND_EntAttr(std::uint16_t mask) {
  const std::uint16_t old = m_attr;
  m_attr &= mask;
  return old;
}

std::uint16_t _CMxEntAttr::ckSet_EntAttr(std::uint16_t word) {
  const std::uint16_t old = m_attr;
  m_attr = word;
  return old;
}

int _CMxEntAttr::ckIsClone(const _CMxEntAttr* o) const {
  // Of the attribute word only bits 0x8000 and 1 count, so a selected entity (bit 2) can still
  // match an unselected one. The id is not compared.
  return (m_attr & 0x8001) == (o->m_attr & 0x8001) && m_color == o->m_color && m_color2 == o->m_color2 &&
         m_colorC == o->m_colorC && m_ltype == o->m_ltype && m_pen == o->m_pen && m_pen2 == o->m_pen2 &&
         m_group == o->m_group && m_layer == o->m_layer;
}

int _CMxEntAttr::ckIsDashLType() const {
  if (m_attr & 1) return 1;
  if (m_ltype <= 1) return 0;
  return CKDC::sm_ckLType.kGetDCLType(m_ltype, nullptr, nullptr) > 1;
}

void _CMxEntAttr::ckLoadDefAttr(CMxBase* db, std::uint16_t mode) {
  const CMxDef& d = db->m_def;
  // Modes 0 and 1 become the attribute word directly. Any other value, such as the 0xFFFF from
  // ckLoadDef, takes it from the drawing's default mode. Either way the remaining bits, selection
  // included, are cleared.
  m_attr = mode == 0 || mode == 1 ? mode : (d.ckGetDefRCmode() == 2 ? 1 : 0);
  m_id = 0;
  m_color = m_color2 = d.m_color;
  m_colorC = d.m_cline.color;
  m_ltype = d.m_ltype;
  m_pen = m_pen2 = d.m_pen;
  m_group = 0;
  m_layer = db->m_picInfo.ckGetDefLayer();
}

void _CMxEntAttr::_ckLoadDefPointerAttr(CMxBase* db, std::uint16_t mode) {
  // Must come first, since it sets the same colours and pens that the pointer defaults then
  // replace.
  ckLoadDefAttr(db, mode);
  const MxDefPointer& p = db->m_def.m_pointer;
  m_color = p.color, m_color2 = p.color2, m_pen = p.pen, m_pen2 = p.pen2;
  m_ltype = 0;
}

// The second colour and pen are not saved; loading sets them equal to the first.
void _CMxEntAttr::ckSaveDefAttr(CMxBase* db) const {
  CMxDef& d = db->m_def;
  d.ckSetDefRCMode((m_attr & 1) ? 2 : 1);
  d.m_color = m_color;
  d.m_cline.color = m_colorC;
  d.m_ltype = m_ltype;
  d.m_pen = m_pen;
  db->m_picInfo.ckSetDefLayer(m_layer);
}

CMxEnt::CMxEnt(const CMxEnt& other)
    : CKObjMix(other),
      m_attr(other.m_attr),
      m_status(other.m_status),
      m_flags(other.m_flags),
      m_figSwitch(other.m_figSwitch),
      m_pProp(other.m_pProp ? other.m_pProp->ckDup() : nullptr) {}

CMxEnt& CMxEnt::operator=(const CMxEnt& other) {
  if (this == &other) return *this;
  // Duplicated before the old property is deleted, so an exception here leaves the entity as it
  // was.
  CMxProp* prop = other.m_pProp ? other.m_pProp->ckDup() : nullptr;
  ckEmptyProp();
  m_attr = other.m_attr;
  m_status = other.m_status;
  m_flags = other.m_flags;
  m_figSwitch = other.m_figSwitch;
  m_pProp = prop;
  return *this;
}

tagDVT2D* CMxEnt::ckGetTermVt() {
  int count = 0;
  tagDVT2D* knots = ckGetKnotVt(&count);
  // Only an entity with exactly two knots has ends; others give null.
  return count == 2 ? knots : nullptr;
}

CMxEnt* CMxEnt::ckDupMxEnt() {
  auto* copy = static_cast<CMxEnt*>(ckDup());
  if (copy) m_flags &= static_cast<std::uint8_t>(~2);
  return copy;
}

void CMxEnt::ckLoadDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckLoadDefAttr(db, 0xFFFF);
}

void CMxEnt::ckSaveDef(CMxBase* db, int part) {
  if (part == -1 || part == 0) ckSaveDefAttr(db);
}

// Returns 1 only when the state changes, so selecting twice gives 1 and then 0.
int CMxEnt::ckSelOn() {
  if (m_attr.m_attr & 2) return 0;
  m_attr.m_attr |= 2;
  return 1;
}

int CMxEnt::ckSelOff() {
  if (!(m_attr.m_attr & 2)) return 0;
  m_attr.m_attr &= static_cast<std::uint16_t>(~2);
  return 1;
}

void CMxEnt::ckEmptyProp() {
  delete m_pProp;
  m_pProp = nullptr;
}

void CMxEnt::_ckDupPropParam(CMxEnt* target, unsigned char options) {
  // Deletes the target's property before reading this one, so target must not be this entity.
  target->ckEmptyProp();
  if ((options & 0x01) && m_pProp) {
    target->m_pProp = m_pProp->ckDup();
    m_flags &= static_cast<std::uint8_t>(~2);
  } else {
    m_flags &= static_cast<std::uint8_t>(~3);
  }
}

void CMxEnt::_ckDup_CMxEnt(CMxEnt* target, unsigned char options) {
  target->m_attr = m_attr;
  target->m_status = (options & 0x04) ? 0 : m_status;
  // Copied before the next call clears bits in this entity's flags, so the target keeps them as
  // they were.
  target->m_flags = m_flags;
  _ckDupPropParam(target, options);
}

// The caller owns the new entity. Two type numbers lead to CMxSyText, and an unknown one gives
// null.
CMxEnt* CMxEnt::ckCreate(int type) {
  switch (type) {
    case kTypeLine: return new CMxLine();
    case kTypePoint: return new CMxPoint();
    case kTypeCirc: return new CMxCirc();
    case kTypeArc: return new CMxArc();
    case kTypeOval: return new CMxOval();
    case kTypeEarc: return new CMxEarc();
    case kTypeHole: return new CMxHole();
    case kTypeSpline: return new CMxSpline();
    case kTypeAText: return new CMxAText();
    case kTypeSyTextAlias:
    case kTypeSyText: return new CMxSyText();
    case kTypeDiml: return new CMxDiml();
    case kTypeDima: return new CMxDima();
    case kTypeDimo: return new CMxDimo();
    case kTypeDimr: return new CMxDimr();
    case kTypeDimb: return new CMxDimb();
    case kTypeDimd: return new CMxDimd();
    case kTypeDimc: return new CMxDimc();
    case kTypeDimk: return new CMxDimk();
    case kTypeDims: return new CMxDims();
    case kTypeBaln: return new CMxBaln();
    case kTypeMarker: return new CMxMarker();
    case kTypeLlin: return new CMxLlin();
    case kTypeLtext: return new CMxLtext();
    case kTypeImgEnt: return new CMxImgEnt();
    default: return nullptr;
  }
}

// Selects the pen for one part of the entity; 0 means the part is not to be drawn.
int CMxEnt::ckDrawAttr(CKDC* dc, CMxBase* db, int part) {
  if (dc->ckIsDrawAsOpOld()) return 1;
  const int type = ckType();
  const std::uint16_t attr = m_attr.m_attr;
  // Without a drawing the flags read as 0, so the pen colour table is never reached through a null
  // db.
  const std::uint32_t disp = db ? db->m_env.m_flags : 0;
  const bool secondPart = part != 1;
  int color;
  // The first match wins: with bits 0x8000 and 1 both set, the 0x8000 branch picks the colour, or
  // stops the drawing if its display flag is off.
  if ((attr & 0x0200) && type != 30) {
    color = 26;
  } else if (attr & 0x8000) {
    if (!(disp & 0x8000)) return 0;
    color = type == 44 || type == 45 ? 26 : 27;
  } else if (attr & 0x0400) {
    color = 26;
  } else if (attr & 1) {
    color = m_attr.m_colorC;
  } else if (disp & 1) {
    // Pens 1 to 8 have a colour each; any other pen from a file draws in colour 1.
    const int pen = secondPart ? m_attr.m_pen2 : m_attr.m_pen;
    color = pen >= 1 && pen <= 8 ? db->m_env.m_penColors[pen - 1] : 1;
  } else {
    color = secondPart ? m_attr.m_color2 : m_attr.m_color;
  }
  // Types 44 and 45 need this display flag as well, whichever branch chose the colour.
  if ((type == 44 || type == 45) && !(disp & 0x400000)) return 0;

  int width = 0, ltype;
  if ((attr & 1) && type != 30) {
    ltype = db ? db->m_env.m_clineLType : 0;
  } else {
    static const int kNoWidth[] = {2, 26, 27, 28, 29, 30, 44, 45};
    const bool widthless = std::find(std::begin(kNoWidth), std::end(kNoWidth), type) != std::end(kNoWidth);
    // The width stays 0 unless pen display is on, the device type is neither 1 nor 5 and the
    // entity type is not in the list above.
    if (db && db->m_env.kIsEnvDispPenSw() && dc->ckGetDCType() != 1 && dc->ckGetDCType() != 5 && !widthless)
      width = secondPart ? m_attr.m_pen2 : m_attr.m_pen;
    ltype = (attr & 0x8000) && type != 44 && type != 45 ? 17 : m_attr.m_ltype;
  }
  // Colours and line types count from 1 in the attributes and from 0 on the device; 0 and 1 both
  // map to 0, and 26 becomes 25.
  auto less1 = [](int v) { return v > 0 ? v - 1 : 0; };
  dc->ckSelectDrawPen(less1(color), dc->ckGetPenWidth(width), less1(ltype));
  return 1;
}

}  // namespace ombrel
