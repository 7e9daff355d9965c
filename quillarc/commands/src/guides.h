// The guide-line commands: construction lines across the whole drawing area,
// horizontal, vertical, a crossing pair, through two points, at an angle, parallel or
// perpendicular to a straight element, through a point touching an element, and
// touching two elements. The bar's guide-line mode adds further lines at typed
// spacings, each from the first line (fixed reference) or from the previous one.
#pragma once

#include <functional>

#include "app/operate.h"

namespace quillarc {

// The direction with a non-negative x (and a non-negative y when x is 0).
CDPoint NormalizeDirection(CDPoint d);
// The two ends of the line through p along d within the area w x h; false when it
// misses the area.
bool ClipLineToArea(double w, double h, CDPoint p, CDPoint d, CDPoint ends[2]);

inline constexpr unsigned kOptionGuideMode = 102;

class COpGuideBase : public VCKOperate {
 public:
  std::vector<unsigned> GetOptionControls() const override { return {kOptionCoordMode, kOptionGuideMode}; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  void OnFiguresChanged() override;
  // 0 single, 1 fixed reference, 2 moving reference.
  int GetGuideMode() const;

 protected:
  // Short and long prompts of steps 0 and 1.
  virtual const char* const* Prompts() const = 0;
  bool ClipLine(CDPoint through, CDPoint dir, CDPoint ends[2]);
  // The guide line through the point along the direction, or null when it misses the area.
  CFigure* NewGuide(CDPoint through, CDPoint dir);
  // Commits the guide line through the point along m_dir, when it meets the area.
  void AddGuide(CDPoint through);
  // The spacing dialog, again and again until Cancel in the reference modes (once in
  // single mode when once is set): each OK places the lines of make at the through point
  // shifted by offset(spacing).
  void SpacingLoop(const std::function<void(CDPoint)>& make, const std::function<CDPoint(double)>& offset,
                   bool once = false);
  void SpacingLoop() {
    SpacingLoop([this](CDPoint p) { AddGuide(p); }, [this](double d) { return CDPoint(m_dir.y * d, -m_dir.x * d); });
  }
  // The nearest straight element within 22 mm: its segment and the foot of p on its line.
  bool PickReferenceLine(CDPoint p, CDPoint segment[2], CDPoint* foot);
  // Puts the pointer onto the world point and answers where that pixel lies.
  CDPoint MoveCursorTo(CDPoint p);

  CDPoint m_through;
  CDPoint m_first;
  CDPoint m_dir{1, 0};
  CFigure* m_tangent1 = nullptr;
  CFigure* m_tangent2 = nullptr;
};

// Horizontal (33662), vertical (33663) and the crossing pair (33664): every click in step
// 1 makes lines.
class COpGuideAxis : public COpGuideBase {
 public:
  // kind 0 horizontal, 1 vertical, 2 both.
  explicit COpGuideAxis(int kind) : m_kind(kind) {}
  std::string GetName() const override;
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  // They hold nothing of the figure list: the step stays.
  void OnFiguresChanged() override {}

 protected:
  const char* const* Prompts() const override;

 private:
  int m_kind;
};

class COpGuide2Pt : public COpGuideBase {
 public:
  std::string GetName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-２点"; }
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;

 protected:
  const char* const* Prompts() const override;
};

class COpGuideAngle : public COpGuideBase {
 public:
  std::string GetName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-角度"; }
  int Start(CImgPDoc* doc, unsigned id) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnEnterInput() override;
  void OnFiguresChanged() override {}
  // The angle dialog; true on OK (the direction taken).
  bool AskAngle();
  void SetAngle(double degrees);

 protected:
  const char* const* Prompts() const override;
};

// Parallel (33667) and perpendicular (33668) to a picked straight element.
class COpGuideRef : public COpGuideBase {
 public:
  explicit COpGuideRef(bool perpendicular) : m_perpendicular(perpendicular) {}
  std::string GetName() const override { return m_perpendicular ? "ｶﾞｲﾄﾞﾗｲﾝ-直交" : "ｶﾞｲﾄﾞﾗｲﾝ-基準"; }
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int GetPointKind() override { return (m_perpendicular ? m_nStep == 0 : m_nStep <= 1) ? 2 : 0; }

 protected:
  const char* const* Prompts() const override;

 private:
  bool m_perpendicular;
};

class COpGuidePtTan : public COpGuideBase {
 public:
  std::string GetName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-点と接物"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }

 protected:
  const char* const* Prompts() const override;

 private:
  // The element nearest the pick point and its touching point nearest the pick point.
  bool TouchPoint(CDPoint pick, CDPoint* touch);
};

class COpGuide2Tan : public COpGuideBase {
 public:
  std::string GetName() const override { return "ｶﾞｲﾄﾞﾗｲﾝ-2接物"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int GetPointKind() override { return m_nStep <= 2 ? 2 : 0; }

 protected:
  const char* const* Prompts() const override;

 private:
  // The curve element at p (not a guide line, line or polyline) and its nearest point.
  CFigure* CurveAt(CDPoint p, CDPoint* nearest);
  // The line touching both elements from the second pick p; false when there is none.
  bool Solve(unsigned flags, CDPoint p);
  CDPoint m_touch[2];
  bool m_solved = false;
};

}  // namespace quillarc
