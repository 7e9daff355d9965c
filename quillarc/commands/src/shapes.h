// The rectangle by two corners (33525) and the polyline (33528), open or closed.
#pragma once

#include "app/operate.h"
#include "figures/figpoly.h"

namespace quillarc {

class COpRect : public VCKOperate {
 public:
  std::string GetName() const override { return "矩形"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;

 private:
  CDPoint m_first;
  CDPoint m_second;
};

// The bar's option controls of the polyline.
inline constexpr unsigned kOptionOpenClosed = 103;
inline constexpr unsigned kOptionFinish = 107;

class COpPolyline : public VCKOperate {
 public:
  COpPolyline();
  std::string GetName() const override { return "ポリライン"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override;
  std::vector<unsigned> GetOptionControls() const override;
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnBack(unsigned flags, qui::CPoint device) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnEnterInput() override;
  int OnCmdLineOption(unsigned id) override;
  void OnFiguresChanged() override;
  // The bar's open/closed choice is "閉".
  bool IsClosed() const;

 private:
  // Commits the fixed vertices when there are enough; 0 otherwise.
  int Finish();
  CFigPoly m_poly;
};

}  // namespace quillarc
