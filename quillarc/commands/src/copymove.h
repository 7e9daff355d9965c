// The selection copied or moved by a transform picked on the view, as figures in vector
// selection mode and as the current layer's raster selection in raster mode: by base
// point (33359 copy, 33369 move), two-point scale (33352, 33363), two-point alignment
// (33358, 33368), mirror (33354-33356, 33365-33367) and factor (33353, 33364). Each
// transform is one undo step; the command then starts over on the transformed selection.
#pragma once

#include "app/operate.h"
#include "qui/dialog.h"

namespace quillarc {

// Moves the selection by to - from, scales it about to by the factors (figures
// uniformly by sx; raster below 1 about from before the move) and rotates it about base
// by angle (radians, anticlockwise on the screen); a copy transforms duplicates and
// leaves the selection's source in place. 0 when nothing was transformed.
int MoveScaleRotateSelection(CImgPDoc* doc, CDPoint from, CDPoint to, CDPoint base, double angle, double sx, double sy,
                             int move);
// Mirrors the selection about the line through point with direction (dx, dy), a copy
// mirroring duplicates. 0 when nothing was mirrored.
int MirrorSelection(CImgPDoc* doc, CDPoint point, double dx, double dy, int move);

// Commands that transform the selection box of their start.
class COpBoxTransform : public VCKOperate {
 public:
  COpBoxTransform();
  ~COpBoxTransform() override;
  // The drag image starts hidden; End takes it away and resets its turn and scale.
  int Start(CImgPDoc* doc, unsigned id) override;
  int End() override;

 protected:
  bool IsMove() const;
  bool ReadBox();
  void ResetPreview();
  // After a transform: the next cycle starts from the transformed selection.
  void Finished();
  void DrawBox(CDC* dc, const CBBox& box) const;
  void DrawQuad(CDC* dc, const CDPoint corners[4]) const;
  // With Ctrl the point turns about ref onto the angle step.
  void Constrain(unsigned flags, CDPoint ref, CDPoint* p, bool drag) const { ConstrainAngle(flags, ref, p, drag); }

  CBBox m_box;
  CBBox m_boxTarget;
};

class COpBasePointCopy : public COpBoxTransform {
 public:
  std::string GetName() const override { return IsMove() ? "基点移動" : "基点コピー"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnArrowKey(unsigned id) override;

 private:
  CDPoint m_ptBase;
  CDPoint m_ptTarget;
};

class COpScale2Point : public COpBoxTransform {
 public:
  std::string GetName() const override { return IsMove() ? "２点拡縮移動" : "２点拡縮コピー"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  void Compute();
  CDPoint m_ptSrc1, m_ptSrc2, m_ptDst1, m_ptDst2;
  CDPoint m_ptQuad[4];
  CDPoint m_ptCur;
  double m_dAngle = 0.0;
  double m_dScale = 1.0;
};

class COpAlign2Point : public COpBoxTransform {
 public:
  std::string GetName() const override { return "２点基準合わせ"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  void DrawAxis(CDC* dc, CDPoint p, CDPoint d) const;
  CDPoint m_ptRef1, m_ptRef2, m_ptDst1, m_ptDst2;
};

class COpMirror : public VCKOperate {
 public:
  std::string GetName() const override;
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnHover(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  bool TwoPoint() const { return GetID() == 33356 || GetID() == 33367; }
  bool IsMove() const { return GetID() >= 33365; }
  // The axis direction; false for two coincident axis points.
  bool Direction(CDPoint* d) const;
  int Mirror();
  CDPoint m_ptAxis1, m_ptAxis2;
};

inline constexpr unsigned kScaleFactorDialog = 337;
inline constexpr unsigned kCtrlFactorX = 3490;
inline constexpr unsigned kCtrlFactorY = 3491;
inline constexpr unsigned kCtrlFactorXLabel = 3492;
inline constexpr unsigned kCtrlFactorYLabel = 3493;
inline constexpr unsigned kCtrlFactorYUnit = 3495;

// Two percentages (0.0001 to 1000000); without separate factors one common factor.
class CDlgScaleFactor : public qui::CDialog {
 public:
  CDlgScaleFactor() : qui::CDialog(kScaleFactorDialog) {}
  bool OnInitDialog() override;
  void OnOK() override;

  double m_x = 100.0;
  double m_y = 100.0;
  int m_separate = 1;
};

class COpScaleFactor : public COpBoxTransform {
 public:
  ~COpScaleFactor() override;
  std::string GetName() const override { return IsMove() ? "倍率拡縮移動" : "倍率拡縮コピー"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CBBox Moved() const;
  CDPoint m_ptBase, m_ptTarget, m_ptCur;
  double m_dScaleX = 1.0;
  double m_dScaleY = 1.0;
};

}  // namespace quillarc
