// Corrections of a distorted scan against known geometry: the whole raster turned so
// that a picked line becomes horizontal (33737) or vertical (33738), one parallelogram
// of the current layer rectified into an axis-parallel rectangle by three corners
// (33757), and the current layer warped by up to twenty source/target point pairs
// (33763). Each correction is one undo step where the undo history can keep it.
#pragma once

#include <array>

#include "app/operate.h"
#include "warpdialog.h"

namespace quillarc {

class COpLevelCorrect : public VCKOperate {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CDPoint m_pt1, m_pt2;
};

// The geometry of a three-point correction in image pixels: the corners, the side
// length, the rotation that brings the first side onto the nearest image axis and the
// shear that makes the second side perpendicular to it.
struct ThreePointPlan {
  std::array<CDPoint, 4> corners;  // pixels
  int side = 0;                    // L
  double rotation = 0;             // h
  double vx = 0, vy = 0;           // the diagonal after the rotation
  int axis = 0;                    // the first side after rotation: 0 +x, 1 +y, 2 -y, 3 -x
  int span = 0;                    // rows (axis 0, 3) or columns (1, 2) of the shear, signed
  int shift = 0;                   // the shear's total shift over the span
  int startX = 0, startY = 0;      // where the shear scan starts
  double target[4] = {};           // xmin, ymin, xmax, ymax of the rectangle written
};
// False when the corners make a flat parallelogram (no side, or a second side of less
// than a pixel across the first after the rotation): nothing can be rectified.
bool PlanThreePointCorrection(const CDPoint mm[3], CDPoint pixelsPerMm, ThreePointPlan* plan);

class COp3PtCorrect : public VCKOperate {
 public:
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;

 private:
  // Rewrites the parallelogram of the current layer; false when nothing was changed.
  bool Correct(const ThreePointPlan& plan);
  std::array<CDPoint, 3> m_pt;
};

class COpMultiPtCorrect : public VCKOperate {
 public:
  static constexpr int kMaxPairs = 20;
  std::string GetName() const override { return "多点方眼"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnLButtonDblClk(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnEnterInput() override;

  int PairCount() const { return m_dlg.m_count; }
  bool PlacingOrigin() const { return m_placingOrigin != 0; }

 private:
  // The pair in progress joins the list (its ends put back when it was taken reversed),
  // unless its source lies within a pixel of another pair's: such a pair would fold the
  // warp's triangles flat, so it is dropped.
  void CompletePair();
  // The warping dialog: OK warps (or, asked to, waits for the origin to be picked), Cancel
  // discards the pairs; either way the list is emptied.
  void RunDialog();

  // The pairs live in the dialog; the pair in progress at index m_count.
  CDlgWarping m_dlg;
  int m_reversed = 0;
  int m_placingOrigin = 0;
  int m_stepBeforeDialog = 0;
};

// Warps the current layer's raster selection so that each source point (mm) moves by factor
// times its displacement towards its target, as one undo step (kind 39). A source within a
// pixel of an earlier one is left out (it would fold the warp's triangles flat); without a
// pair nothing is done and no step made.
void WarpByPairs(CImgPDoc* doc, const CDPoint* sources, const CDPoint* targets, int count, double factor);

}  // namespace quillarc
