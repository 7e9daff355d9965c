// The object property sheet "オブジェクトパネル": pages for the geometry of one figure type
// and for line type, width and layer, over the selected figures. The first figure supplies
// the values shown; each page writes only the fields whose apply box is ticked (editing
// a field ticks its box) into every figure of its type, and OK applies all pages as one
// undo step.
#pragma once

#include <memory>
#include <vector>

#include "figures/figure.h"
#include "geometry/geometry.h"
#include "qui/propsheet.h"

namespace quillarc {

class CImgPDoc;
class CImgPView;
class CDlgPropMain;

// Stored coordinates go through a 32-bit count of 1/10000 mm; a typed point beyond this
// magnitude in mm is refused.
inline constexpr double kPropCoordinateLimit = 214748.3647;

class CDlgPropPageBase : public qui::CPropertyPage {
 public:
  CDlgPropPageBase(unsigned templateId, CDlgPropMain* sheet) : qui::CPropertyPage(templateId), m_sheet(sheet) {}
  // True without a window; otherwise the ticked fields validated into the members.
  virtual bool SaveData();
  // The ticked fields validated into the page's members (the range message and false
  // when one is out of range).
  virtual bool UpdateData() { return true; }
  // Writes the ticked fields into the figures; true when a figure changed.
  bool OnApply() override { return false; }

 protected:
  // Binds an edit (or list, or radio group) to its apply box: a change ticks the box.
  void TieToBox(unsigned control, unsigned box);
  bool Ticked(unsigned box) const;
  void ClearBoxes(std::initializer_list<unsigned> boxes);
  bool AnyTicked(std::initializer_list<unsigned> boxes) const;
  // A number field: validated only while its box is ticked.
  bool ReadField(unsigned id, unsigned box, double lo, double hi, double* out) const;
  // A coordinate field (display unit), refused beyond the stored range.
  bool ReadCoordinate(unsigned id, unsigned box, double* out) const;
  void ShowNumber(unsigned id, double value) const;
  // The figures of the sheet with this page's type.
  std::vector<CFigure*> FiguresOfType(int type) const;
  CDlgPropMain* m_sheet;
};

class CDlgPropMain : public qui::CPropertySheet {
 public:
  CDlgPropMain();
  ~CDlgPropMain() override;
  void AddFigure(CFigure* figure, int index, bool front);
  // IDCANCEL at once without figures; else the sheet's result.
  int DoModal();
  bool OnInitDialog() override;
  void OnDestroy() override;
  void OnOK() override;

  double ToDisplayLength(double v) const;
  double FromDisplayLength(double v) const;
  CDPoint ToDisplayPoint(CDPoint p) const;
  CDPoint FromDisplayPoint(double x, double y) const;
  static double DegToRad(double d);
  static double NormDeg(double radians);

  std::vector<CFigure*> m_figures;
  std::vector<int> m_indices;
  std::vector<std::unique_ptr<CDlgPropPageBase>> m_pages;
  CImgPDoc* m_doc = nullptr;
  CImgPView* m_view = nullptr;
  CBBox m_unionBox;
};

// The pages the sheet shows for its figures, in order (the type page first).
std::vector<std::unique_ptr<CDlgPropPageBase>> MakePropertyPages(CDlgPropMain* sheet);

}  // namespace quillarc
