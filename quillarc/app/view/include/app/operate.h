// The operation base of every interactive command. The command manager creates a
// command from its id, starts it and hands it the view's mouse messages, cursor
// requests and command keys; the base turns them into a few step-oriented operations
// (OnPoint, OnDragPoint, OnBack, OnEnterInput), computes the snapped world point of the
// mouse, shows the command's exclusive-or rubber band, fills the command-line bar and
// the status prompt, and offers typed input, figure attributes and the commit of
// figures as one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/points.h"
#include "qui/cmdtarget.h"
#include "qui/cursor.h"
#include "qui/geometry.h"
#include "shell/device.h"

namespace quillarc {

class CDrawContext;
class CFigure;
class CImgPDoc;
class CImgPView;

// Point-kind flags of the point mode and the snap result kinds.
inline constexpr int PM_FREE = 0x01;
inline constexpr int PM_END = 0x02;
inline constexpr int PM_INTERSECTION = 0x04;
inline constexpr int PM_VERTEX = 0x08;
inline constexpr int PM_ON_ELEMENT = 0x10;

// The snap cursors: 3431 + search area while an end point, intersection or vertex is
// under the mouse, 3434 + search area while a point on an element is; null for other ids.
inline constexpr unsigned kSnapPointCursor = 3431;
inline constexpr unsigned kSnapElementCursor = 3434;
qui::HCURSOR LoadSnapCursor(unsigned id);

// The result of reading typed input.
enum CmdLineStatus : int {
  kInputRead = 0,
  kInputEmpty = 1,
  kInputExpressionError = 2,
  kInputPointFormatError = 3,
  kInputRadiusRange = 4,
  kInputAngleRange = 5,
  kInputNoBar = 99,
};

// The command-line bar's option controls a command asks for.
inline constexpr unsigned kOptionCoordMode = 101;
// Posted by the command-line bar when an option control changed.
inline constexpr unsigned kOptionChangedCommand = 33025;

class VCKOperate : public qui::CCmdTarget {
 public:
  VCKOperate() = default;
  ~VCKOperate() override = default;
  VCKOperate(const VCKOperate&) = delete;
  VCKOperate& operator=(const VCKOperate&) = delete;

  virtual unsigned GetID() const { return m_nID; }
  int GetStep() const { return m_nStep; }
  // The name (command-line bar), the short prompt of the step (bar) and the long one
  // (status pane 0).
  virtual std::string GetName() const { return {}; }
  virtual std::string GetShortPrompt() const { return {}; }
  virtual std::string GetPrompt() const { return "ﾚﾃﾞｨ"; }
  // The option controls of the command-line bar the command shows.
  virtual std::vector<unsigned> GetOptionControls() const { return {kOptionCoordMode}; }

  // Stores document and id, shows the feedback and refreshes the prompts; 1.
  virtual int Start(CImgPDoc* doc, unsigned id);
  // Hides the feedback when it shows.
  virtual int End();

  // The command's rubber band in exclusive-or: a second call erases the first.
  virtual int OnDrawFeedback(CDrawContext* context) {
    (void)context;
    return 1;
  }
  // Draws the feedback through the view once more: shown becomes hidden and back.
  // 0 without a view.
  virtual int ToggleFeedback();
  // Shows or hides the feedback only when it is not already so.
  void ShowFeedback();
  void HideFeedback();
  bool FeedbackShown() const { return shown_; }

  // The step machine: an accepted click or typed point (1 taken, 0 refused).
  virtual int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
    (void)flags, (void)device, (void)cursor, (void)snap;
    return 0;
  }
  // A right click: one step back (1), or 0 at step 0 (not consumed).
  virtual int OnBack(unsigned flags, qui::CPoint device);
  // Mouse moves at step 0.
  virtual int OnHover(unsigned flags, qui::CPoint device, CImgPView* view) {
    (void)flags, (void)device, (void)view;
    return 0;
  }
  // Mouse moves after step 0: the rubber band follows.
  virtual int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) {
    (void)flags, (void)device, (void)cursor, (void)snap;
    return 0;
  }
  // Enter in the command-line bar.
  virtual int OnEnterInput() { return 0; }
  // The cursor point, the snapped point, the document's pick state and the cursor.
  virtual void SetMousePoint(unsigned flags, qui::CPoint device, CImgPView* view);
  virtual int OnCmdLineOption(unsigned id) {
    (void)id;
    return 0;
  }

  // The view's messages, as the command manager passes them.
  virtual int OnLButtonDblClk(unsigned flags, qui::CPoint device, CImgPView* view);
  virtual int OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view);
  virtual int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
    (void)flags, (void)device, (void)view;
    return 0;
  }
  virtual int OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view);
  virtual int OnRButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
    (void)flags, (void)device, (void)view;
    return 0;
  }
  virtual int OnMouseMove(unsigned flags, qui::CPoint device, CImgPView* view);
  virtual int TrackMouse(unsigned flags, qui::CPoint device, CImgPView* view);
  // Nonzero when the command set the cursor itself.
  virtual int OnSetCursor(CImgPView* view, unsigned hitTest) {
    (void)view, (void)hitTest;
    return 0;
  }
  // The figure being built, which intersection and nearest-point snapping consider too.
  virtual CFigure* GetSnapExtraFigure() { return nullptr; }
  virtual int GetSnapFlags();
  // The point the step wants: 0 the point mode's kinds, 4 those and free points, 1, 2
  // and 5 free points only, 3 and 6 nothing.
  virtual int GetPointKind() { return 0; }
  virtual void OnComplete(unsigned flags) { (void)flags; }
  // Ctrl with an arrow key: 33020 left, 33021 right, 33022 up, 33023 down.
  virtual int OnArrowKey(unsigned id) {
    (void)id;
    return 0;
  }
  virtual int OnKeyEnter(CImgPView* view);
  virtual void UpdateCommandBar(int focus);
  virtual void ShowPrompt();
  virtual void UpdatePrompts(int focus);
  // 5 when a view of the document became active, 0 when it was left.
  virtual void OnViewActivate(int state) { (void)state; }
  // Told when the figure list changed from outside the command (undo, redo, delete,
  // paste while it runs): the command drops what it held of the list and starts over.
  virtual void OnFiguresChanged();
  // The polyline editor's split figure: the list index an undone or redone split gives.
  virtual void SetSplitIndex(int index) { (void)index; }
  // Told when the undo history undoes (-1) or redoes (+1) an annotation record; the
  // record's serial says which one.
  virtual void OnAnnotationRecordStep(std::uint64_t record, int direction) { (void)record, (void)direction; }

  // Command 33025 from the command-line bar (OnOptionControl).
  bool OnCmdMsg(unsigned id, qui::CCmdUI* ui) override;

  // ---- services for the commands ----
  const CDPoint* GetCurPoint() const { return &m_ptCursor; }
  const CDPoint* GetSnapPoint() const { return &m_ptSnap; }
  // The pick tolerance becomes 8 device pixels of the view in mm.
  static void SetPickToleranceFromView(CImgPView* view);
  void UpdateCursor(CImgPView* view);
  int Snap(int flags, CDPoint cursor, CDPoint* snapped, int raster);
  int SnapToRaster(int flags, CDPoint cursor, CDPoint* snapped);
  int SnapToFigures(int flags, CDPoint cursor, CDPoint* snapped);
  // The nearest straight element (lines and polyline segments unless kind 2, guide lines
  // unless kind 1) within 22 mm: its index, its two points; -1 when none.
  int PickFigureAt(CDPoint point, CDPoint segment[2], int kind);
  // The command-line bar's typed text; empty without a bar.
  std::string GetCmdLineText() const;
  // A typed point in the bar's coordinate mode, a typed length in mm at the drawing
  // scale (raw: the number as typed); a CmdLineStatus.
  int GetCmdLinePoint(CDPoint* out);
  int GetCmdLineValue(double* out, int raw);
  int ShowInputError(int status);
  void SetBasePoint(CDPoint point);
  // The current layer and its colour, the default line type and width.
  void InitFigureAttr(CFigure* figure) const;
  // Adds the figure (a clone of it with clone set) as one undo record of the kind (25
  // when negative); the document is marked modified and the views repaint the figure.
  // The figure list's new count.
  int CommitFigure(CFigure* figure, int clone, int undoKind, int undoValue);
  int CommitFigures(CFigure* const* figures, int count, int clone, int undoKind, int undoValue);
  // Exclusive-or drawing in the view's device coordinates.
  void DrawXorLine(CDC* dc, CDPoint a, CDPoint b) const;
  void DrawXorRect(CDC* dc, CDPoint a, CDPoint b) const;
  void DrawFigureXorColor(CDC* dc, const CFigure* figure, int colourIndex, int offset) const;
  void DrawFigureXor(CDC* dc, const CFigure* figure, int rop, const Pen* pen, int offset) const;
  void DrawXorMarker(CDC* dc, CDPoint point, int skip) const;
  // With Ctrl in flags, p turns about base to the nearest multiple of the angle step;
  // on a mouse move the pointer follows when it lies more than 5 pixels away.
  void ConstrainAngle(unsigned flags, CDPoint base, CDPoint* p, bool moveCursor) const;
  // Puts the pointer on p when the mouse lies more than 5 pixels away from it in x or y.
  void FollowWithCursor(CDPoint p) const;
  // The world point of a device point of the view, and back.
  CDPoint DeviceToWorld(qui::CPoint device) const;

  unsigned m_nID = 0;
  CDPoint m_ptCursor;
  CDPoint m_ptSnap;
  CImgPDoc* m_pDoc = nullptr;
  CImgPView* m_pView = nullptr;
  int m_nStep = 0;
  int m_bBusy = 0;

 private:
  bool shown_ = false;
};

}  // namespace quillarc
