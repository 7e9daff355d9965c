/*
 * Asks for the settings of a new drawing or a new scan in modal dialogs. The two Run functions
 * copy the caller's values into a dialog's members, OnInitDialog shows them, and OK reads the
 * controls back through Exchange, which can refuse and keep the dialog open. The caller's values
 * are written only after DoModal has returned IDOK, so a dialog may change its own members freely
 * before that. InstallPageDialogs registers both functions as the program's questions.
 */
#include "dlgpage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <cmath>

#include "app/document.h"
#include "app/scan.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/units.h"

namespace quillarc {
namespace {

constexpr unsigned kFreeSize = 3071, kFreeFirst = 3072, kFreeSecond = 3073, kPortrait = 3013, kLandscape = 3014;
constexpr unsigned kResolution = 3501, kFreeUnit = 3075;
constexpr unsigned kMessageMarginX = 50023, kMessageMarginY = 50024;
constexpr double kMinResolution = 30, kMaxResolution = 2000;

// The button of a paper code: 3001..3012 for A5..B0, 3071 for the free size.
unsigned PaperButton(int code) { return code == kPaperCustom ? kFreeSize : 3001 + static_cast<unsigned>(code); }

// Buttons of one choice: exclusive among themselves only (the dialog holds two choices),
// identified by their value; none checked for a value outside them.
QButtonGroup* Choice(const qui::CWnd* dialog, std::initializer_list<std::pair<unsigned, int>> buttons, int value) {
  // The group is created at the first button found and parented to that button's parent, so Qt
  // deletes it along with the dialog's widgets. It stays null when no button exists, which a
  // caller must test before connecting to it.
  QButtonGroup* group = nullptr;
  for (auto [id, v] : buttons) {
    auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(id));
    if (!button) continue;
    if (!group) group = new QButtonGroup(button->parent());
    group->addButton(button, v);
    button->setChecked(v == value);
  }
  return group;
}

// A display-unit length of the paper table: whole numbers for inches and pixels.
double PaperLength(int mm, bool wholeNumbers) {
  // The fraction is cut, not rounded: 297 mm is about 11.69 inches and becomes 11, while in
  // millimetres it stays 297 unless wholeNumbers is set.
  const double v = MmToDisplayUnit(mm);
  const int unit = GetDisplayUnit();
  return wholeNumbers || unit == kUnitInch || unit == kUnitPixel ? std::trunc(v) : v;
}

qui::CWnd* MainWindow() {
  qui::CWinApp* app = qui::AfxGetApp();
  return app ? app->GetMainWnd() : nullptr;
}

}  // namespace

// ---- paper choice ----

bool CPaperDialog::OnInitDialog() {
  COptionDialog::OnInitDialog();
  std::initializer_list<std::pair<unsigned, int>> papers = {{3001, 0},
                                                            {3002, 1},
                                                            {3003, 2},
                                                            {3004, 3},
                                                            {3005, 4},
                                                            {3006, 5},
                                                            {3007, 6},
                                                            {3008, 7},
                                                            {3009, 8},
                                                            {3010, 9},
                                                            {3011, 10},
                                                            {3012, 11},
                                                            {kFreeSize, kPaperCustom}};
  // idClicked reports only the user's clicks, not setChecked, so OnPaper does not run for the
  // initial paper and the edits are enabled or disabled separately below.
  if (QButtonGroup* group = Choice(this, papers, m_paper))
    QObject::connect(group, &QButtonGroup::idClicked, group, [this](int code) { OnPaper(code); });
  Choice(this, {{kPortrait, 0}, {kLandscape, 1}}, m_orientation);
  ShowNumber(kFreeFirst, m_freeFirst);
  ShowNumber(kFreeSecond, m_freeSecond);
  if (auto* unit = qobject_cast<QLabel*>(GetDlgItem(kFreeUnit))) unit->setText(qui::ToQt(GetDisplayUnitName()));
  const bool free = m_paper == kPaperCustom;
  Enable(kFreeFirst, free);
  Enable(kFreeSecond, free);
  return true;
}

void CPaperDialog::OnPaper(int code) {
  m_paper = code;
  Enable(kFreeFirst, code == kPaperCustom);
  Enable(kFreeSecond, code == kPaperCustom);
}

// Both free-size values are read whichever paper is chosen, and nothing is stored until both are
// good, so a refusal leaves the members as they were.
bool CPaperDialog::ExchangePaper() {
  double first = 0, second = 0;
  if (!ReadFree(kFreeFirst, &first) || !ReadFree(kFreeSecond, &second)) return false;
  m_freeFirst = first;
  m_freeSecond = second;
  // The code stays -1 when no paper button is checked. The loop relies on kPaperCustom being the
  // highest paper code.
  m_paper = -1;
  for (int code = 0; code <= kPaperCustom; ++code)
    if (Checked(PaperButton(code))) m_paper = code;
  m_orientation = Checked(kLandscape) ? 1 : Checked(kPortrait) ? 0 : -1;
  return true;
}

// Free values are already in the display unit and stand when the table has no size for the code.
// The first value is the width in landscape and the height otherwise, even if it is the smaller:
// 100 and 200 give a portrait page 200 wide and 100 high. Orientation -1 counts as portrait.
void CPaperDialog::PageSize(double* width, double* height, bool wholeNumbers) const {
  const bool landscape = m_orientation == 1;
  double longer = m_freeFirst, shorter = m_freeSecond;
  int first = 0, second = 0;
  if (PaperTableSize(m_paper, &first, &second)) {
    longer = PaperLength(first, wholeNumbers);
    shorter = PaperLength(second, wholeNumbers);
  }
  *width = landscape ? longer : shorter;
  *height = landscape ? shorter : longer;
}

bool CPaperDialog::MarginsFit(double left, double right, double top, double bottom, bool wholeNumbers) const {
  double width = 0, height = 0;
  PageSize(&width, &height, wholeNumbers);
  // Margins must be in the display unit, like the page size. Equality is refused too: 105 + 105 on
  // a page 210 wide leaves nothing to draw on.
  if (left + right >= width) {
    qui::MessageBoxId(kMessageMarginX, qui::MB_OK | qui::MB_ICONWARNING);
    return false;
  }
  if (top + bottom >= height) {
    qui::MessageBoxId(kMessageMarginY, qui::MB_OK | qui::MB_ICONWARNING);
    return false;
  }
  return true;
}

// ---- new document (366) ----

bool CDlgNewDoc::OnInitDialog() {
  CPaperDialog::OnInitDialog();
  ShowNumber(kResolution, m_resolution);
  return true;
}

bool CDlgNewDoc::Exchange() {
  double resolution = 0;
  // ExchangePaper must come before MarginsFit, which works out the page from the members it
  // stores. A margin refusal therefore leaves the new values in the dialog, but not in the
  // caller's struct.
  if (!ReadNumber(kResolution, kMinResolution, kMaxResolution, &resolution) || !ExchangePaper()) return false;
  m_resolution = resolution;
  return MarginsFit(m_marginLeft, m_marginRight, m_marginTop, m_marginBottom, false);
}

// ---- new scan (378) ----

bool CDlgNewScan::OnInitDialog() {
  COptionDialog::OnInitDialog();
  ShowNumber(kResolution, m_resolution);
  return true;
}

bool CDlgNewScan::Exchange() { return ReadNumber(kResolution, kMinResolution, kMaxResolution, &m_resolution); }

// ---- the program's questions ----

bool RunNewDocumentDialog(NewPageValues* values) {
  CDlgNewDoc dialog;
  dialog.m_resolution = values->resolution;
  dialog.m_paper = values->paperCode;
  dialog.m_orientation = values->landscape;
  dialog.m_freeFirst = values->customWidth;
  dialog.m_freeSecond = values->customHeight;
  // The margins go in only for the fit check; the dialog does not change them, so they are not
  // copied back.
  dialog.m_marginLeft = values->marginLeft;
  dialog.m_marginTop = values->marginTop;
  dialog.m_marginRight = values->marginRight;
  dialog.m_marginBottom = values->marginBottom;
  if (dialog.DoModal(MainWindow()) != qui::IDOK) return false;
  values->resolution = dialog.m_resolution;
  values->paperCode = dialog.m_paper;
  values->landscape = dialog.m_orientation;
  values->customWidth = dialog.m_freeFirst;
  values->customHeight = dialog.m_freeSecond;
  return true;
}

bool RunNewScanDialog(double* resolution) {
  CDlgNewScan dialog;
  dialog.m_resolution = *resolution;
  if (dialog.DoModal(MainWindow()) != qui::IDOK) return false;
  *resolution = dialog.m_resolution;
  return true;
}

void InstallPageDialogs() {
  SetNewDocumentDialog(&RunNewDocumentDialog);
  SetNewScanDialog(&RunNewScanDialog);
}

}  // namespace quillarc
