/*
 * Keeps an ordered, owned list of entities together with a count per kind and two bounding boxes,
 * one without CLine entities and one with them. Adding an entity updates the counts and grows the
 * boxes in place. Boxes cannot shrink that way, so removal and moving go through ckReGetReg2D,
 * which rebuilds both from the boxes the entities hold. An entity's own box must therefore be
 * recalculated before the group's boxes are rebuilt. The last methods turn subgroup pieces into
 * entities and translate font IDs between font tables.
 */
#include "ombrel/entgrp.h"

#include "ombrel/base.h"
#include "ombrel/subents.h"

namespace ombrel {

// Maps kinds to counter slots, closing the gaps in the numbering: 7 goes to 6, 9 to 7 and 12 to
// 10. Kinds 11 and 54, 25 and 49, and 45 and 53 share a slot, so their counts cannot be told
// apart. Unlisted kinds such as 8 give -1 and are not counted.
int CMxGrpCn::s_kIndexOf(int kind) {
  if (kind >= 1 && kind <= 7) return kind - 1;
  if (kind >= 9 && kind <= 10) return kind - 2;
  if (kind == 11 || kind == 54) return 9;
  if (kind >= 12 && kind <= 24) return kind - 2;
  switch (kind) {
    case 25: case 49: return 23;
    case 26: return 24;
    case 27: return 25;
    case 28: return 26;
    case 29: return 27;
    case 30: return 28;
    case 44: return 29;
    case 45: case 53: return 30;
    case 46: return 31;
    case 48: return 32;
    case 55: return 38;
    default: return -1;
  }
}

int CMxGrpCn::kInc(int kind) {
  const int i = s_kIndexOf(kind);
  return i < 0 ? 0 : ++m_cn[i];
}

int CMxGrpCn::kDec(int kind) {
  const int i = s_kIndexOf(kind);
  // There is no floor at zero, so each call must match an earlier kInc.
  return i < 0 ? 0 : --m_cn[i];
}

int CMxGrpCn::kGet(int kind) const {
  const int i = s_kIndexOf(kind);
  return i < 0 ? 0 : m_cn[i];
}

void CMxGrpCn::ckEmpty() {
  for (std::int32_t& c : m_cn) c = 0;
}

// Takes slot numbers, not kinds, and includes both ends.
int CMxGrpCn::Sum(int first, int last) const {
  int sum = 0;
  for (int i = first; i <= last; ++i) sum += m_cn[i];
  return sum;
}

CMxEntGrp::CMxEntGrp() {
  m_filter.ckInit(1);
  m_reg.kPreReg();
  m_dispReg.kPreReg();
}

CMxEntGrp::~CMxEntGrp() {
  ckClipStackFree(m_clipStack);
  for (CMxEnt* e : m_ents) delete e;
}

int CMxEntGrp::ckGetReg2D(CKDReg2D* out) {
  // With nothing but CLine entities m_reg covers nothing, so this reports failure.
  if (m_ents.empty() || ckGetCLineCn() == ckGetEntCn()) return 0;
  if (out) *out = m_reg;
  return 1;
}

int CMxEntGrp::ckGetReg2DCline(CKDReg2D* out) const {
  if (m_ents.empty()) return 0;
  if (out) *out = m_dispReg;
  return 1;
}

// A nonzero calc makes the entity work out its box afresh; zero reads the one it holds. Some
// callers use it only for that recalculation and drop the result.
CKDReg2D CMxEntGrp::BoxOf(CMxEnt* e, int calc) {
  CKDReg2D box;
  if (calc)
    e->ckCalReg2D(&box, m_pBase);
  else
    e->ckGetReg2D(&box);
  return box;
}

void CMxEntGrp::Grow(CMxEnt* e, const CKDReg2D& box) {
  if (!ckExIsEnableDispEnt(e)) return;
  m_dispReg.kExpand(box);
  if (!e->ckIsCLine()) m_reg.kExpand(box);
}

void CMxEntGrp::_ckIncGrpCnAr(const CMxEnt* e, int inc) {
  // Only the sign of inc matters; the step is one either way. A CLine or clip text entity is
  // counted in its extra slot as well as under its kind.
  if (inc > 0) {
    m_cn.kInc(e->ckType());
    if (e->ckIsCLine()) ++m_cn.m_cn[CMxGrpCn::kCLine];
    if (e->ckIsClipText()) ++m_cn.m_cn[CMxGrpCn::kClipText];
  } else {
    m_cn.kDec(e->ckType());
    if (e->ckIsCLine()) --m_cn.m_cn[CMxGrpCn::kCLine];
    if (e->ckIsClipText()) --m_cn.m_cn[CMxGrpCn::kClipText];
  }
}

void CMxEntGrp::ckReBuildGrpCnAr() {
  m_cn.ckEmpty();
  for (const CMxEnt* e : m_ents) _ckIncGrpCnAr(e, 1);
}

// The list takes ownership, as the destructor deletes its entities. e must not be null. The entity
// gets a new ID unless keepId is set or m_idMode is 2.
int CMxEntGrp::ckInc(CMxEnt* e, int calc, int keepId, CKDReg2D* out) {
  const int index = ckGetEntCn();
  m_ents.push_back(e);
  _ckIncGrpCnAr(e, 1);
  if (!keepId && m_idMode != 2) e->ckSetID(static_cast<unsigned>(ckGetNewEntID()));
  const CKDReg2D box = BoxOf(e, calc);
  Grow(e, box);
  if (out) *out = box;
  return index;
}

int CMxEntGrp::ckInsert(int index, CMxEnt* e, int calc) {
  // An index equal to the count appends. On failure the entity stays with the caller; on success
  // it keeps its ID, unlike in ckInc.
  if (!e || index < 0 || index > ckGetEntCn()) return 0;
  m_ents.insert(m_ents.begin() + index, e);
  Grow(e, BoxOf(e, calc));
  ckReBuildGrpCnAr();
  return 1;
}

int CMxEntGrp::ckDec(int n, CKDReg2D* out) {
  if (n < 1 || n > ckGetEntCn()) return 0;
  if (out) out->kPreReg();
  for (int i = 0; i < n; ++i) {
    CMxEnt* e = m_ents.back();
    // The box is read before ckDel, while the entity can still be used.
    if (out) out->kExpand(BoxOf(e, 0));
    m_ents.pop_back();
    e->ckDel();
  }
  ckReBuildGrpCnAr();
  ckReGetReg2D(nullptr, 0);
  return 1;
}

void CMxEntGrp::ckAppendEntID_Begin(int) {
  m_markID = m_lastID;
  m_markCount = ckGetEntCn();
  m_markSpare = 0;
  m_idMode = 0;
}

void CMxEntGrp::ckAppendEntID_End() {
  // Handles what was added since ckAppendEntID_Begin: a mark of 10 and a count of 14 pass start 10
  // and length 4.
  if (ckGetEntCn() > m_markCount) ckDelEntsParams(m_markCount, ckGetEntCn() - m_markCount);
  m_idMode = 0;
}

int CMxEntGrp::ckReGetReg2D(CKDReg2D* out, int withCLines) {
  m_reg.kPreReg();
  m_dispReg = m_reg;
  if (m_ents.empty()) return 0;
  bool found = false, clines = false;
  const bool images = m_pBase && m_pBase->m_revision == 8;
  for (CMxEnt* e : m_ents) {
    // Kind 55 counts towards the boxes only when the base has revision 8.
    if (!ckExIsEnableDispEnt(e) || (e->ckType() == 55 && !images)) continue;
    const CKDReg2D box = BoxOf(e, 0);
    if (e->ckIsCLine()) {
      m_dispReg.kExpand(box);
      clines = true;
    } else {
      m_reg.kExpand(box);
      found = true;
    }
  }
  if (found) {
    m_dispReg.kExpand(m_reg);
    if (out) *out = withCLines ? m_dispReg : m_reg;
    return 1;
  }
  // With only CLine entities the call succeeds only if the caller asked for them; otherwise it
  // returns 0 and leaves out untouched.
  if (withCLines && clines) {
    if (out) *out = m_dispReg;
    return 1;
  }
  return 0;
}

int CMxEntGrp::ckCalReg2D(int noRecalc, CKDReg2D* out) {
  if (!noRecalc)
    for (CMxEnt* e : m_ents) BoxOf(e, 1);
  return ckReGetReg2D(out, 0);
}

int CMxEntGrp::ckCalReg2D(int n, const int* indices, CKDReg2D* out) {
  if (n < 0 || n > ckGetEntCn()) return 0;
  for (int i = 0; i < n; ++i) {
    // A negative entry is the bitwise complement of an index, so -1 means 0 and -4 means 3. All
    // entries are checked before the first recalculation, so a bad one changes nothing.
    const int k = indices[i] < 0 ? ~indices[i] : indices[i];
    if (k >= ckGetEntCn()) return 0;
  }
  if (out) out->kPreReg();
  for (int i = 0; i < n; ++i) {
    const CKDReg2D box = BoxOf(m_ents[static_cast<std::size_t>(indices[i] < 0 ? ~indices[i] : indices[i])], 1);
    if (out) out->kExpand(box);
  }
  return 1;
}

int CMxEntGrp::Update(int delta) {
  // Calls must come in pairs of +1 and -1, or the depth stays raised.
  if (m_pBase) m_pBase->m_updateDepth += delta;
  return 1;
}

int CMxEntGrp::ckUpdateEnts(int noRecalc, CKDReg2D* out) {
  Update(1);
  const int r = ckCalReg2D(noRecalc, out);
  Update(-1);
  return r;
}

int CMxEntGrp::ckUpdateEnts(int n, const int* indices, CKDReg2D* out) {
  Update(1);
  const int r = ckCalReg2D(n, indices, out);
  Update(-1);
  return r;
}

int CMxEntGrp::ckGetReg2D(int first, int last, CKDReg2D* out) const {
  out->kPreReg();
  if (last > ckGetEntCn() || first < 0) return 0;
  // last is inclusive, but a value equal to the count is accepted and lowered by one: with five
  // entities, 2 to 5 covers the same as 2 to 4.
  const int end = last == ckGetEntCn() ? last - 1 : last;
  for (int i = first; i <= end; ++i) {
    CKDReg2D box;
    m_ents[static_cast<std::size_t>(i)]->ckGetReg2D(&box);
    out->kExpand(box);
  }
  return 1;
}

int CMxEntGrp::ckGetReg2D(int n, const int* indices, CKDReg2D* out) const {
  out->kPreReg();
  if (n < 0 || n > ckGetEntCn()) return 0;
  for (int i = 0; i < n; ++i) {
    const int k = indices[i] < 0 ? ~indices[i] : indices[i];
    // Indices past the end are skipped here, whereas the recalculating overload rejects the whole
    // list.
    if (k >= ckGetEntCn()) continue;
    CKDReg2D box;
    m_ents[static_cast<std::size_t>(k)]->ckGetReg2D(&box);
    out->kExpand(box);
  }
  return 1;
}

int CMxEntGrp::ckGetReg2D(int n, const int* firsts, const int* counts, CKDReg2D* out) const {
  out->kPreReg();
  if (n <= 0) return 0;
  int any = 0;
  for (int i = 0; i < n; ++i) {
    CKDReg2D part;
    // Turns a start and a count into an inclusive range, so 3 and 4 give 3 to 6. A run that fails
    // is skipped.
    if (!ckGetReg2D(firsts[i], firsts[i] + counts[i] - 1, &part)) continue;
    out->kExpand(part);
    any = 1;
  }
  return any;
}

int CMxEntGrp::ckGetReg2D_DrawLayer(CKDReg2D* out) const {
  out->kPreReg();
  int found = 0;
  for (CMxEnt* e : m_ents) {
    if (e->ckIsCLine()) continue;
    CKDReg2D box;
    e->ckGetReg2D(&box);
    out->kExpand(box);
    found = 1;
  }
  return found;
}

int CMxEntGrp::ckGetReg2D_ZoomAll(CKDReg2D* out, int withCLines) const {
  if (!out || m_ents.empty()) return 0;
  out->kPreReg();
  for (CMxEnt* e : m_ents) {
    if (!ckExIsEnableDispEnt(e) || e->ckType() == 27 || (e->ckIsCLine() && !withCLines)) continue;
    CKDReg2D box;
    e->ckGetReg2D(&box);
    out->kExpand(box);
  }
  // Success means the list was not empty; out may still cover nothing if each entity was skipped.
  return 1;
}

int CMxEntGrp::ckSetLayer(int first, int last, std::uint16_t layer) {
  // An empty range succeeds before its bounds are checked.
  if (last < first) return 1;
  if (first < 0 || last >= ckGetEntCn()) return 0;
  for (int i = first; i <= last; ++i) m_ents[static_cast<std::size_t>(i)]->m_attr.m_layer = layer;
  return 1;
}

int CMxEntGrp::ckIsEnableRegSymb() const {
  const int symbols = m_cn.kGet(27) + m_cn.kGet(28) + m_cn.kGet(29) + m_cn.kGet(48);
  return !m_ents.empty() && ckGetEntCn() > symbols;
}

int CMxEntGrp::ckIsEnableDynaRegSymb() const {
  // Ten entities with three of these kinds, four symbolized and two in the kDynSymbSub slot give 3
  // + 4 - 2 = 5, and 10 > 5 allows it.
  const int fixed = m_cn.kGet(27) + m_cn.kGet(28) + m_cn.kGet(29) + m_cn.kGet(44) + m_cn.kGet(45) + m_cn.kGet(48) +
                    m_cn.m_cn[CMxGrpCn::kSymbolized] - m_cn.m_cn[CMxGrpCn::kDynSymbSub];
  return ckGetEntCn() > fixed;
}

void CMxEntGrp::ckChxMxEntGrpOrgVt(double dx, double dy) {
  for (CMxEnt* e : m_ents) {
    e->ckMove(dx, dy);
    BoxOf(e, 1);
  }
  if (m_pTmpEnt) {
    // The temporary entity moves along but is not in m_ents, so it does not affect the group's
    // boxes.
    m_pTmpEnt->ckMove(dx, dy);
    BoxOf(m_pTmpEnt, 1);
  }
  ckReGetReg2D(nullptr, 0);
}

}  // namespace ombrel

namespace ombrel {

int CMxEntGrp::ckIncMxSubGrp(CMxSubGrp& group, const _CMxEntAttr* attr, CKDReg2D* out) {
  int added = 0;
  for (int i = 0; i < group.m_nCount; ++i) {
    CMxSubEnt* piece = group.ckGetObj(i);
    CMxEnt* e = piece ? piece->ckCreateCMxEnt() : nullptr;
    if (!e) continue;
    if (attr) e->m_attr = *attr;
    CKDReg2D box;
    // The attributes are set first, then the box is calculated once; ckInc with calc 0 reuses it.
    // out is only expanded, so the caller must have initialised it.
    e->ckCalReg2D(&box, m_pBase);
    ckInc(e, 0, 0, nullptr);
    if (out) out->kExpand(box);
    ++added;
  }
  return added;
}

int CMxEntGrp::ckModifyMixFont(CMxEnt* e) {
  _CMxFont* f = e ? e->ckVGet_CMxFont() : nullptr;
  if (!f || f->m_fontId == 0) return -1;
  const int id = f->m_fontId;
  // An ID beyond the base's font table falls back to 0. The old ID is returned so that the caller
  // can restore it.
  if (!m_pBase || id >= m_pBase->m_font.ckGetAllFontCn()) f->m_fontId = 0;
  return id;
}

int CMxEntGrp::ckModifyV4Font(CMxEnt* e, CMxFont* table) {
  _CMxFont* f = e ? e->ckVGet_CMxFont() : nullptr;
  if (!f || f->m_fontId == 0 || !table || !m_pBase) return -1;
  const int id = f->m_fontId;
  const int moved = table->ckGetFontID(m_pBase->m_font.ckGetFontName(id), 0, 1);
  // The field holds eight bits, so an unchecked 300 would wrap to 44; IDs that do not fit become
  // 0.
  f->m_fontId = static_cast<std::uint8_t>(moved >= 0 && moved <= 255 ? moved : 0);
  return id;
}

void CMxEntGrp::ckModifyBakV4Font(CMxEnt* e, const int* saved) {
  _CMxFont* f = e ? e->ckVGet_CMxFont() : nullptr;
  // Do not pass the -1 that the modify methods return for no change, as the cast would store 255.
  if (f && saved) f->m_fontId = static_cast<std::uint8_t>(*saved);
}

void CMxEntGrp::_ckOnIncMxEntWithFont(_CMxFont* font) {
  if (!font || font->m_fontId == 0 || !m_pBase) return;
  // The ID refers to the global font table, so it is translated by name into the base's own table.
  const std::string name = kGlobalGetFont()->ckGetFontName(font->m_fontId);
  const int id = m_pBase->m_font.ckGetFontID(name.c_str(), 1, 1);
  font->m_fontId = static_cast<std::uint8_t>(id >= 0 && id <= 255 ? id : 0);
}

}  // namespace ombrel
