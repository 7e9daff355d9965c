// The warping dialog (383) of the multi-point correction: the control pairs listed in the
// display unit at real size with y counted up from the sheet's bottom (or from a picked
// origin), one pair edited ("反映") or deleted at a time, the factor the displacements are
// multiplied by, and the request to pick a new origin ("原点移動"). The dialog owns the
// command's pair lists (millimetres on the drawing, y down).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "geometry/geometry.h"
#include "qui/dialog.h"

class QTableWidget;

namespace quillarc {

class CImgPDoc;

// The point tables of the warping and grid correction dialogs: the columns "ﾎﾟｲﾝﾄ",
// "既存点" and "移動先点", whole rows selected; the Delete key in the table runs remove.
QTableWidget* SetUpPointTable(const qui::CWnd* dialog, unsigned id, std::function<void()> remove);
void SetPointRow(QTableWidget* table, int row, const std::string& number, const std::string& existing,
                 const std::string& destination);
// The one selected row, -1 when none or several are selected.
int SelectedPointRow(const QTableWidget* table);

inline constexpr unsigned kWarpingDialog = 383;
inline constexpr unsigned kWarpPreviewDialog = 385;
inline constexpr unsigned kCtrlWarpPreview = 3503;
inline constexpr unsigned kCtrlWarpList = 3275;
inline constexpr unsigned kCtrlWarpDelete = 3273;
inline constexpr unsigned kCtrlWarpApply = 3271;
inline constexpr unsigned kCtrlWarpOrigin = 3269;
inline constexpr unsigned kCtrlWarpSourceX = 3276;
inline constexpr unsigned kCtrlWarpSourceY = 3277;
inline constexpr unsigned kCtrlWarpTargetX = 3278;
inline constexpr unsigned kCtrlWarpTargetY = 3279;
inline constexpr unsigned kCtrlWarpFactor = 3282;

class CDlgWarping : public qui::CDialog {
 public:
  static constexpr int kMaxPoints = 21;
  CDlgWarping() : qui::CDialog(kWarpingDialog) {}

  // Makes every point relative to origin (mm) and keeps it; the pair count.
  int SetOrigin(CDPoint origin);
  bool OnInitDialog() override;
  // Every pair back from its shown values; with a picked origin the points become
  // absolute again. A factor outside 1e-6 to 1e6 keeps the dialog open.
  void OnOK() override;
  // No pairs are left: the command warps nothing.
  void OnCancel() override;

  // The command's values: the pairs in mm (the pair in progress after the last), their
  // number, the selected pair (-1 none), the factor, the origin and whether the user asked
  // to pick it, the page height in mm and the document.
  std::array<CDPoint, kMaxPoints> m_src{}, m_dst{};
  int m_count = 0;
  int m_selected = -1;
  double m_factor = 1.0;
  CDPoint m_origin;
  int m_originMoved = 0;
  double m_pageHeight = 0;
  CImgPDoc* m_doc = nullptr;

 private:
  CDPoint ToShown(CDPoint mm) const;
  CDPoint ToMm(CDPoint shown) const;
  void ShiftAll(double dx, double dy);
  void SetRow(int i);
  void SetEditsEnabled(bool edits, bool remove);
  void OnSelect();
  void OnApply();
  void OnDelete();
  void OnMoveOrigin();
  void Refresh();

  std::array<CDPoint, kMaxPoints> m_srcShown{}, m_dstShown{};
};

// Dialog 385: the whole document fitted into a raised owner-drawn button, over the
// preview background.
class CDlgWarpPreview : public qui::CDialog {
 public:
  explicit CDlgWarpPreview(CImgPDoc* doc) : qui::CDialog(kWarpPreviewDialog), m_doc(doc) {}
  bool OnInitDialog() override;
  void OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) override;

  CImgPDoc* m_doc;
};

}  // namespace quillarc
