// Read-only measuring: the distance of two points (33700) and the angle of two rays
// about a centre (33701), each shown in a result dialog; and the partial zoom (33854),
// a window picked over any running command that then fills the view.
#pragma once

#include <string>

#include "app/operate.h"
#include "qui/dialog.h"

namespace quillarc {

inline constexpr unsigned kAngleResultDialog = 306;
inline constexpr unsigned kDistanceResultDialog = 307;
inline constexpr unsigned kCtrlAngleResult = 3231;
inline constexpr unsigned kCtrlDistanceResult = 3230;
inline constexpr unsigned kCtrlDistanceUnit = 3095;

// Shows a measured value: an angle (radians, shown in degrees) or a distance (mm, shown
// in the display unit at real size).
class CDlgMeasureResult : public qui::CDialog {
 public:
  CDlgMeasureResult(unsigned templateId, double value) : qui::CDialog(templateId), m_value(value) {}
  bool OnInitDialog() override;
  // The text the dialog shows.
  std::string Text() const;

  double m_value;
};

// Dialog 306: the angle through three points.
class CDlgAngleResult : public CDlgMeasureResult {
 public:
  explicit CDlgAngleResult(double radians) : CDlgMeasureResult(kAngleResultDialog, radians) {}
};

// Dialog 307: the distance of two points, with the unit's name.
class CDlgDistanceResult : public CDlgMeasureResult {
 public:
  explicit CDlgDistanceResult(double mm) : CDlgMeasureResult(kDistanceResultDialog, mm) {}
};

class COpMeasureDistance : public VCKOperate {
 public:
  std::string GetName() const override { return "２点距離"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "終点を指定" : "始点を指定"; }
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CDPoint m_pt[2];
};

class COpMeasureAngle : public VCKOperate {
 public:
  std::string GetName() const override { return "３点角度"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CDPoint m_pt[3];
};

class COpZoomArea : public VCKOperate {
 public:
  std::string GetName() const override { return "部分拡大"; }
  std::string GetShortPrompt() const override { return m_nStep == 1 ? "2点目指定" : "1点目指定"; }
  std::string GetPrompt() const override {
    return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
  }
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int GetPointKind() override { return 5; }

 private:
  CDPoint m_first, m_second;
};

}  // namespace quillarc
