// Entities that point at something with a text: the base of those that carry a font and a
// text (CMxTxPtrEnt), the marker (a circle with a text in it, type 24), and the symbol (a
// named figure of sub-entities shown on screen only, type 27).
#pragma once

#include <memory>

#include "ombrel/object.h"
#include "ombrel/region.h"
#include "ombrel/subents.h"
#include "ombrel/text.h"

namespace ombrel {

enum : int { kTypeBaln = 23, kTypeMarker = 24, kTypeSymb = 27 };

// The pointer attributes an entity reports; each class fills only its own fields.
struct _CMxPointrerAttr {
  double m_termSize = 0.0;
  std::uint8_t m_termKind = 0;
  double m_figSize = 0.0;
};

class CMxTxPtrEnt : public CMxEnt {
 public:
  _CMxFont* ckVGet_CMxFont() override { return &m_text; }
  _CMxStr* ckVGet_CMxStr() override { return &m_text; }
  // The pointer entities' default attributes.
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override { m_attr._ckLoadDefPointerAttr(db, mode); }
  // Pointer attributes are not saved as defaults.
  void ckSaveDefAttr(CMxBase* db) override { m_attr._ckSaveDefPointerAttr(db); }
  virtual int ckDrawFig(CKDC*) { return 1; }
  virtual int ckDrawStr(CKDC*) { return 1; }
  // The figure passes the device's drawing filter: always as a construction line, else by
  // colour and pen (remembered in the figure switch).
  int ckIsDrawFig(CKDC* dc);
  // The text passes by the second colour and pen.
  int ckIsDrawStr(CKDC* dc) const;
  int TextLength() const;
  // The font from the pointer defaults: direction (1, 0), no offsets, the placement given.
  void LoadPointerFont(const CMxBase* db, std::uint8_t placement);

  CMxStrAttr m_text;
};

class CMxMarker : public CMxTxPtrEnt {
 public:
  int ckType() const override { return kTypeMarker; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckLoadDef(CMxBase* db, int part) override;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db);
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckDraw(CKDC* dc) override;
  int ckDrawFig(CKDC* dc) override;
  int ckDrawStr(CKDC* dc) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  void ckMove(double dx, double dy) override { m_centre.x += dx, m_centre.y += dy; }
  // Transforms carry the position alone: the size is in paper millimetres and the text
  // keeps its direction.
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override { m_centre.y = 2 * h - m_centre.y; }
  tagDVT2D* ckGetMovKnots(int* count) override {
    if (count) *count = 1;
    return &m_centre;
  }
  // The marker fills the figure size alone.
  void ckGetCMxPointrerAttr(_CMxPointrerAttr* a) const { a->m_figSize = m_diameter; }

  tagDVT2D m_centre;
  double m_diameter = 0.0;
  CKDReg2D m_reg;
  tagDVT2D m_box[4];
};

// The balloon: a circle of the balloon size (paper millimetres) about P1 with the text in
// it, and a leader with a terminal mark from the circle to the pointed point P0.
class CMxBaln : public CMxTxPtrEnt {
 public:
  int ckType() const override { return kTypeBaln; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  // Part -1 both, 0 the attributes, 1 the style and sizes from the pointer defaults.
  void ckLoadDef(CMxBase* db, int part) override;
  // The circle, P0 and the terminal mark at the drawing's paper scale.
  void _ckCalReg2D_Line(CKDReg2D* out, const CMxBase* db) const;
  // The circle's region grown by the text measured on the device, or without one by the
  // text's model box widened by one paper millimetre.
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db);
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckDraw(CKDC* dc) override;
  // The circle, and the leader with its mark when P0 lies outside the circle.
  int ckDrawFig(CKDC* dc) override;
  int ckDrawStr(CKDC* dc) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  tagDVT2D* ckGetMovKnots(int* count) override {
    if (count) *count = 2;
    return m_pts;
  }
  void ckGetCMxPointrerAttr(_CMxPointrerAttr* a) const {
    a->m_termSize = m_termSize, a->m_termKind = m_termKind, a->m_figSize = m_size;
  }

  tagDVT2D m_pts[2];  // the pointed point P0 and the centre P1
  double m_size = 0.0, m_termSize = 0.0;
  std::uint8_t m_termKind = 0;
  CKDReg2D m_reg;
  tagDVT2D m_box[4];
};

class CMxSymb : public CMxEnt {
 public:
  CMxSymb() = default;
  // Copies own their name, geometry and chain, so that each is released once.
  CMxSymb(const CMxSymb& other);
  CMxSymb& operator=(const CMxSymb& other);

  int ckType() const override { return kTypeSymb; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  _CMxStr* ckVGet_CMxStr() override { return &m_name; }
  _CMxStr* ckGet_CMxStr() { return &m_name; }
  CMxSubGrp* ckGetSubGrp() override { return &m_geometry; }
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override;
  void ckLoadDef(CMxBase* db, int) override { ckLoadDefAttr(db, 0xFFFF); }
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int _ckGetReg2DLable(CKDReg2D* region) const;
  // The symbol adds nothing to the label; answers its length.
  int _ckGetLabelStr(std::string& label, int) const { return static_cast<int>(label.size()); }
  // Never printed; drawn only with a name and while the environment's symbol switch is on.
  int ckDraw(CKDC* dc) override;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  // 1 when the geometry chains into closed loops (checked once).
  int ckCheckChain();
  int ckChxKnotVt(int, const tagDVT2D* p, CMxBase* db);
  tagDVT2D* ckGetKnotVt(int* count) override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  static int s_ckIndexToSymbMode(int index) { return index == 0 ? 3 : index == 2 ? 5 : 1; }
  static int s_ckSymbModeToIndex(std::uint8_t mode) { return mode == 3 ? 0 : mode == 5 ? 2 : 1; }

  tagDVT2D m_origin;
  double m_angle = 0.0, m_size = 0.0;
  _CMxStr m_name;
  CMxSubGrp m_geometry;
  int m_chainCount = 0;
  std::unique_ptr<int[]> m_chain;
  CKDReg2D m_reg;
};

}  // namespace ombrel
