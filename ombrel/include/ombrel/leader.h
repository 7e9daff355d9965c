// Leaders: the leader line (CMxLlin, type 21), a polyline whose first point may carry a
// terminal mark, and the leader text (CMxLtext, type 22), a leader from a tip to a base
// point where a text stands on underlines running from the base.
#pragma once

#include <memory>
#include <vector>

#include "ombrel/pointer.h"
#include "ombrel/textgeom.h"

namespace ombrel {

enum : int { kTypeLlin = 21, kTypeLtext = 22 };

class CMxLlin : public CMxEnt {
 public:
  int ckType() const override { return kTypeLlin; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckLoadDefAttr(CMxBase* db, std::uint16_t mode) override { m_attr._ckLoadDefPointerAttr(db, mode); }
  void ckSaveDefAttr(CMxBase* db) override { m_attr._ckSaveDefPointerAttr(db); }
  void ckLoadDef(CMxBase* db, int part) override;
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  tagDVT2D* ckGetMovKnots(int* count) override {
    if (count) *count = static_cast<int>(m_pts.size());
    return m_pts.empty() ? nullptr : m_pts.data();
  }
  void ckGetCMxPointrerAttr(_CMxPointrerAttr* a) const { a->m_termSize = m_termSize, a->m_termKind = m_termKind; }
  int ckGetReg2D(CKDReg2D* region) override;
  int ckDraw(CKDC* dc) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;

  std::vector<tagDVT2D> m_pts;
  double m_termSize = 0.0;
  std::uint8_t m_termKind = 0;
  CKDReg2D m_reg;
};

class CMxLtext : public CMxTxPtrEnt {
 public:
  CMxLtext() = default;
  // Copies share nothing: the print figure stays with its owner.
  CMxLtext(const CMxLtext& other);
  CMxLtext& operator=(const CMxLtext& other);

  int ckType() const override { return kTypeLtext; }
  void ckGetCMxPointrerAttr(_CMxPointrerAttr* a) const { a->m_termSize = m_termSize, a->m_termKind = m_termKind; }
  CKObjMix* ckDup() override { return DupOf(*this); }
  void ckLoadDef(CMxBase* db, int part) override;
  int ckGetFeatureVts(tagDVT2D* out) const override;
  int ckGetDrawExVts(tagDVT2D* out, int* count, unsigned char) override;
  // The tip, the base and the underline end (kinds 0, 0, 0xFC), open.
  tagDVT2D* ckGetPaFeatureVts(int* count, const unsigned char** kinds, int* closed) override;
  // The insertion point of the text, in the frame of the base before turning, and the
  // measures of the lines it stands on.
  void ckGetTextVt(CMxBase* db, tagDVT2D* pos, tyTEXTVOL* vol) const;
  void ckCalReg2DckDC(CKDC* dc, CMxBase* db);
  void ckCalReg2D(CKDReg2D* region, CMxBase* db) override;
  int ckGetReg2D(CKDReg2D* region) override;
  int ckDraw(CKDC* dc) override;
  int ckDrawFig(CKDC* dc) override;
  int ckDrawStr(CKDC* dc) override;
  void ckMove(double dx, double dy) override;
  void ckScale(tagDVT2D centre, double factor, CMxBase* db) override;
  void ckRotate(tagDVT2D centre, double sine, double cosine, CMxBase* db) override;
  void _ckMirror(double h) override;
  void ckMirror(tagDVT2D centre, double sine, double cosine, CMxBase* db);
  // The leader, underlines and terminal mark as sub-entities turned about centre, with the
  // text's position and direction turned alike, for output in a turned frame.
  void ckCalcPrintFig(tagDVT2D centre, double sine, double cosine, CMxBase* db, CKDC* dc);

  // The points a caller moves one by one: 3 and the tip, the base and the underline end
  // in this order.
  tagDVT2D* ckGetMovKnots(int* count) override {
    if (count) *count = 3;
    return m_knots;
  }

  // The tip, the base point and the underline end, held in one array for ckGetMovKnots.
  tagDVT2D m_knots[3] = {};
  tagDVT2D& m_tip = m_knots[0];
  tagDVT2D& m_base = m_knots[1];
  tagDVT2D& m_ulEnd = m_knots[2];
  double m_termSize = 0.0;
  std::uint8_t m_termKind = 0;
  CKDReg2D m_reg;
  tagDVT2D m_box[4];
  std::unique_ptr<CMxSubGrp> m_printFig;
  tagDVT2D m_printPos;

 private:
  // After a transform: the direction along the underlines, read from left to right, and
  // the placement by the side the underlines run to.
  void RefreshDirection();
  // The underline end 1 mm from the base in its direction.
  void ResetUnderlineEnd();
  // The underlines of the text's lines in the drawing's frame; the device gives the widths.
  std::vector<std::pair<tagDVT2D, tagDVT2D>> Underlines(CKDC* dc, CMxBase* db, bool ownHeights) const;
};

// Draws the underlines of a leader text standing at start, turned about pivot by the font's direction.
void _kDrawTextUnderLines(CKDC* dc, tagDVT2D start, tagDVT2D pivot, const _CMxFont* font, const char* text, int len);

}  // namespace ombrel
