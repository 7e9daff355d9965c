// Page layout: the paper, orientation and margins of the active drawing, or of the new
// drawings' defaults when none is open, chosen in dialog 371 over a page layout in
// millimetres. OK sets the drawing's paper; Save also makes it the default and writes
// "paper.ini".
#include <QComboBox>
#include <QGroupBox>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <cmath>
#include <vector>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "dlgoptions.h"
#include "qui/msgbox.h"
#include "qui/print.h"
#include "qui/text.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc {
namespace {

constexpr unsigned kPageLayoutTemplate = 371;
constexpr unsigned kPaperList = 1137, kPortrait = 1056, kLandscape = 1057, kMarginGroup = 1075;
constexpr unsigned kMarginLeft = 1155, kMarginTop = 1156, kMarginRight = 1157, kMarginBottom = 1158;

// The paper sizes offered with their names: the A and (JIS) B series, the American sizes,
// then the printer's own.
struct OfferedSize {
  // One entry of the paper list; the name is what the user sees, while the size alone decides
  // whether two entries are the same.
  QPageSize size;
  QString name;
};
// Builds the list afresh at each call, so it follows the sizes the application's printer supports
// at that moment.
std::vector<OfferedSize> OfferedSizes() {
  std::vector<OfferedSize> sizes;
  const std::pair<QPageSize::PageSizeId, const char*> standard[] = {
      {QPageSize::A0, "A0"},         {QPageSize::A1, "A1"},       {QPageSize::A2, "A2"},
      {QPageSize::A3, "A3"},         {QPageSize::A4, "A4"},       {QPageSize::A5, "A5"},
      {QPageSize::JisB0, "B0"},      {QPageSize::JisB1, "B1"},    {QPageSize::JisB2, "B2"},
      {QPageSize::JisB3, "B3"},      {QPageSize::JisB4, "B4"},    {QPageSize::JisB5, "B5"},
      {QPageSize::Letter, "Letter"}, {QPageSize::Legal, "Legal"}, {QPageSize::Tabloid, "Tabloid"}};
  for (auto [id, name] : standard) sizes.push_back({QPageSize(id), QString::fromLatin1(name)});
  for (const QPageSize& size : QPrinterInfo(qui::AppPrinter()).supportedPageSizes()) {
    bool known = false;
    // Compares by dimensions, not by name, and against printer sizes already added, so a paper the
    // printer reports twice under different names is listed once.
    for (const OfferedSize& offered : sizes) known = known || offered.size.isEquivalentTo(size);
    if (!known) sizes.push_back({size, size.name()});
  }
  return sizes;
}

// The dialog's unit: inches when the display unit is, else millimetres.
bool InInches() { return GetDisplayUnit() == kUnitInch; }
// 12.7 mm shows as 0.5 in inches, and ToMm turns 0.5 back into 12.7.
double FromMm(double mm) { return InInches() ? mm / 25.4 : mm; }
double ToMm(double value) { return InInches() ? value * 25.4 : value; }

// The page setup dialog: the layout comes in and goes out in millimetres.
class CDlgPageSetup : public COptionDialog {
 public:
  explicit CDlgPageSetup(const QPageLayout& layout) : COptionDialog(kPageLayoutTemplate), m_layout(layout) {}

  bool OnInitDialog() override {
    COptionDialog::OnInitDialog();
    // The order of this vector is the order of the list box entries; Exchange uses the box's index
    // to look up the size here.
    sizes_ = OfferedSizes();
    int chosen = -1;
    // Stops at the first equivalent size, so a standard name wins over a printer's own.
    for (std::size_t i = 0; i < sizes_.size() && chosen < 0; ++i)
      if (sizes_[i].size.isEquivalentTo(m_layout.pageSize())) chosen = static_cast<int>(i);
    // A sheet that matches nothing offered gets an entry of its own, so that opening the dialog
    // and pressing OK does not change the paper.
    if (chosen < 0) {
      sizes_.push_back({m_layout.pageSize(), qui::ToQt("ﾕｰｻﾞｰ定義")});
      chosen = static_cast<int>(sizes_.size()) - 1;
    }
    if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kPaperList))) {
      for (const OfferedSize& offered : sizes_) {
        const QSizeF mm = offered.size.size(QPageSize::Millimeter);
        list->addItem(QStringLiteral("%1 (%2 x %3 mm)").arg(offered.name).arg(mm.width()).arg(mm.height()));
      }
      list->setCurrentIndex(chosen);
    }
    const bool landscape = m_layout.orientation() == QPageLayout::Landscape;
    SetChecked(landscape ? kLandscape : kPortrait, true);
    // The unit is appended to the title from the template, since the margin fields show bare
    // numbers.
    if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(kMarginGroup)))
      group->setTitle(group->title() + QStringLiteral(" (%1)").arg(InInches() ? "inch" : "mm"));
    const QMarginsF margins = m_layout.margins(QPageLayout::Millimeter);
    ShowNumber(kMarginLeft, FromMm(margins.left()));
    ShowNumber(kMarginTop, FromMm(margins.top()));
    ShowNumber(kMarginRight, FromMm(margins.right()));
    ShowNumber(kMarginBottom, FromMm(margins.bottom()));
    return true;
  }

  // Holds the starting layout before DoModal and the accepted one after it. A refused entry leaves
  // it untouched.
  QPageLayout m_layout;

 protected:
  // Reads the controls back into m_layout. It returns false at the first margin refused, before
  // anything is stored.
  bool Exchange() override {
    const auto* list = qobject_cast<const QComboBox*>(GetDlgItem(kPaperList));
    const int index = list ? list->currentIndex() : -1;
    // With no list or no valid choice, the paper the dialog was opened with is kept.
    const QPageSize size =
        index >= 0 && index < static_cast<int>(sizes_.size()) ? sizes_[index].size : m_layout.pageSize();
    const QPageLayout::Orientation orientation = Checked(kLandscape) ? QPageLayout::Landscape : QPageLayout::Portrait;
    QSizeF sheet = size.size(QPageSize::Millimeter);
    // Page sizes do not include the orientation, so the sides are swapped before limiting the
    // margins: A1 is 594 x 841 mm, and landscape makes it 841 wide.
    if (orientation == QPageLayout::Landscape) sheet.transpose();
    // Each pair of margins leaves some of the sheet to print on.
    double left = 0, top = 0, right = 0, bottom = 0;
    const double width = FromMm(sheet.width()), height = FromMm(sheet.height());
    // The least width and height left to print on, in the dialog's own unit.
    const double tiny = InInches() ? 0.01 : 0.1;
    // The left margin is read before the right, and the top before the bottom, because the second
    // limit depends on the first value. On an 841 mm wide sheet a left margin of 500 leaves at
    // most 841 - 0.1 - 500 = 340.9 for the right, so 400 is refused.
    if (!ReadNumber(kMarginLeft, 0, width - tiny, &left) || !ReadNumber(kMarginRight, 0, width - tiny - left, &right) ||
        !ReadNumber(kMarginTop, 0, height - tiny, &top) || !ReadNumber(kMarginBottom, 0, height - tiny - top, &bottom))
      return false;
    m_layout = QPageLayout(size, orientation, QMarginsF(ToMm(left), ToMm(top), ToMm(right), ToMm(bottom)),
                           QPageLayout::Millimeter);
    return true;
  }

 private:
  std::vector<OfferedSize> sizes_;
};

// A layout of a paper (a table code, or the custom sheet's width and height) in mm.
QPageLayout PaperLayout(int code, int width, int height, int landscape, const double margins[4]) {
  // A table code replaces the width and height passed in; only the custom code uses them as given.
  if (code != kPaperCustom) PaperTableSize(code, &width, &height);
  // Stored sheets have the long side first, while Qt expects the upright size plus an orientation.
  // A stored 420 x 297 becomes 297 x 420, and the landscape flag alone turns it.
  const QSizeF portrait(std::min(width, height), std::max(width, height));
  // QPageSize matches near-standard dimensions to the standard size by default, so a sheet stored
  // in rounded millimetres is still recognised in the paper list.
  QPageLayout layout(QPageSize(portrait, QPageSize::Millimeter),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter,
                     QMarginsF());
  // Set before the margins: in the standard mode setMargins rejects values outside the printable
  // limits, while full page mode takes them as they are.
  layout.setMode(QPageLayout::FullPageMode);
  layout.setMargins(QMarginsF(margins[0], margins[1], margins[2], margins[3]));
  return layout;
}

}  // namespace

// Takes the layout from the drawing or the defaults, runs the dialog on a copy, and writes back
// only after OK or Save.
void CImgPApp::OnPageSetup() {
  CImgPDoc* doc = GetActiveDrawing();
  PaperSettings& defaults = DefaultPaperSettings();
  QPageLayout layout;
  if (doc) {
    const double margins[4] = {doc->m_marginLeft, doc->m_marginTop, doc->m_marginRight, doc->m_marginBottom};
    layout = PaperLayout(doc->m_paperCode, doc->m_customWidth, doc->m_customHeight, doc->m_landscape, margins);
  } else {
    const double margins[4] = {defaults.marginLeft, defaults.marginTop, defaults.marginRight, defaults.marginBottom};
    layout = PaperLayout(defaults.paperCode, defaults.width, defaults.height, defaults.orientation, margins);
  }
  CDlgPageSetup dialog(layout);
  const int result = dialog.DoModal(GetMainWnd());
  // Any other result, such as Cancel, leaves both the drawing and the defaults as they were.
  if (result != 1 && result != kOptionSave) return;

  // The sheet as the paper table keeps it (long side first) in whole millimetres, the
  // margins in whole millimetres.
  const QSizeF sheet = dialog.m_layout.pageSize().size(QPageSize::Millimeter);
  // Sides are rounded to the nearest millimetre: Letter, 215.9 x 279.4, is kept as 279 and 216.
  const int longSide = static_cast<int>(std::lround(std::max(sheet.width(), sheet.height())));
  const int shortSide = static_cast<int>(std::lround(std::min(sheet.width(), sheet.height())));
  const int landscape = dialog.m_layout.orientation() == QPageLayout::Landscape ? 1 : 0;
  const QMarginsF m = dialog.m_layout.margins(QPageLayout::Millimeter);
  // Margins are cut, not rounded, so 15.7 becomes 15 and none grows beyond what was entered.
  const double left = std::trunc(m.left()), top = std::trunc(m.top()), right = std::trunc(m.right()),
               bottom = std::trunc(m.bottom());
  if (doc) {
    // The custom code is stored even for a listed paper such as A3, so the two sides below are
    // what PaperLayout uses when the dialog is next opened.
    doc->m_paperCode = kPaperCustom;
    doc->m_customWidth = longSide;
    doc->m_customHeight = shortSide;
    doc->m_landscape = landscape;
    doc->m_marginLeft = left;
    doc->m_marginTop = top;
    doc->m_marginRight = right;
    doc->m_marginBottom = bottom;
    // Called once all the paper fields are set, because the page size is worked out from them: a
    // portrait A3 gives a page of 297 x 420.
    doc->SetPageSizeFromPaper();
  }
  // With no drawing open, OK also changes the defaults, but only in memory; the file is written
  // for Save alone.
  if (result == kOptionSave || !doc) {
    defaults.paperCode = kPaperCustom;
    defaults.width = longSide;
    defaults.height = shortSide;
    defaults.orientation = landscape;
    defaults.marginLeft = left;
    defaults.marginTop = top;
    defaults.marginRight = right;
    defaults.marginBottom = bottom;
  }
  // A failed write is only reported; the drawing and the defaults in memory keep the new values.
  if (result == kOptionSave && !WritePaperSettings())
    qui::MessageBoxId(kMessageCannotSave, qui::MB_OK | qui::MB_ICONSTOP);
  // The page may have changed size, so the drawing's views start again from a reset zoom.
  if (doc) doc->ResetZoomAllViews();
}

}  // namespace quillarc
