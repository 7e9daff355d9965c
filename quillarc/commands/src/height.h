// Heights given to contour polylines (33752): one clicked polyline gets a typed height,
// or the polylines a pick line crosses get heights rising from a base by an increment in
// crossing order. Polylines on a multiple of the index-contour interval go to the
// index-contour layer, the others to the main-contour layer; both are made on first use.
#pragma once

#include <string>
#include <vector>

#include "app/operate.h"
#include "qui/dialog.h"

namespace quillarc {

class CFigPoly;

inline constexpr unsigned kHeightDialog = 372;
inline constexpr unsigned kCtrlHeight = 3311;
inline constexpr unsigned kCtrlIncrement = 3312;
inline constexpr unsigned kCtrlIndexInterval = 3490;

// The distance from start to the nearest crossing of the pick line start-end with the
// polyline (its crossing in out), or -1 when it crosses none.
double FenceCrossingDistance(CDPoint start, CDPoint end, const CFigPoly& poly, CDPoint* out);
// The gap from |a| up to the next multiple of |b| (0 on a multiple, within a relative
// tolerance of 1e-9); a when b is 0.
double GapToNextMultiple(double a, double b);

// Heights in metres; mode 0 one height, 1 a base height and an increment.
class CDlgHeight : public qui::CDialog {
 public:
  CDlgHeight() : qui::CDialog(kHeightDialog) {}
  bool OnInitDialog() override;
  // Refuses an interval that is not a number of at least 1 mm.
  void OnOK() override;

  double m_height = 0.0;
  double m_increment = 0.0;
  std::string m_index;
  int m_mode = 0;
  int m_indexEnabled = 1;
};

class COpPolylineHeight : public VCKOperate {
 public:
  ~COpPolylineHeight() override;
  // The views drawn again without the command's marks.
  int End() override;
  std::string GetName() const override { return "ポリライン高さ"; }
  std::string GetShortPrompt() const override;
  std::string GetPrompt() const override { return GetShortPrompt() + "してください。"; }
  // The line drawn and, from the second step, a cross at each vertex of the picked
  // polylines (DrawVertexMarks).
  int OnDrawFeedback(CDrawContext* context) override;
  int OnPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  int OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnDragPoint(unsigned flags, qui::CPoint device, CDPoint cursor, CDPoint snap) override;
  // Near an edge of the view the view scrolls and the pointer stays on the page until
  // the pick line ends.
  int TrackMouse(unsigned flags, qui::CPoint device, CImgPView* view) override;
  int OnEnterInput() override;
  void OnFiguresChanged() override;

 private:
  struct Pick {
    int index;
    double distance;
  };
  void Release(CDPoint p);
  void AddContourLayers(const std::string& index);

  CDPoint m_ptStart, m_ptEnd;
  double m_dBaseHeight = 0.0;
  double m_dSingleHeight = 0.0;
  double m_dIncrement = 1.0;
  std::string m_strIndexHeight;
  std::vector<Pick> m_picks;
  int m_nPickMode = 0;
};

}  // namespace quillarc
