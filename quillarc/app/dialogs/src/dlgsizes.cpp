/*
 * Backs three size dialogs whose OK path reads the fields into locals, checks them and only then
 * stores them in the members. The image size and resize dialogs share AspectFields, which works
 * through pointers into the dialog's own members, so an edit to one field updates the millimetres,
 * the other field and the pixel size at once. Those members must therefore be set before Connect
 * is called. The page layout dialog instead holds display units from SetValues until its Exchange
 * succeeds, and millimetres from then on.
 */
#include "dlgsizes.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <cmath>
#include <cstdio>

#include "qui/text.h"
#include "shell/units.h"

namespace quillarc {
namespace {

// The image size and resize dialogs both use this id for their keep-aspect box, so AspectFields
// looks it up itself.
constexpr unsigned kKeepAspect = 3028;
constexpr unsigned kFreeSize = 3071, kFreeFirst = 3072, kFreeSecond = 3073, kPortrait = 3013, kLandscape = 3014;
constexpr unsigned kMarginBottom = 3018, kMarginLeft = 3015, kMarginRight = 3017, kMarginTop = 3016;
constexpr unsigned kMarginGroup = 3074;
constexpr unsigned kImageWidth = 3024, kImageHeight = 3025, kImageWidthUnit = 3026, kImageHeightUnit = 3027;
constexpr unsigned kImageDpiX = 3029, kImageDpiY = 3030;
constexpr unsigned kResizeDpi = 3035;
constexpr double kMinResolution = 30, kMaxResolution = 2000;
// The smallest free page side in the display unit: one whole unit, which every unit has.
constexpr double kMinFreeSide = 1;

// Millimetres from pixels at a resolution (25.4 mm per inch).
double PixelsToMm(double pixels, double dpi) { return dpi > 0 ? pixels / (dpi / kMmPerInch) : 0; }

// The largest length a field takes, in mm.
double LargestLengthMm() {
  // The limit depends on the document's resolution, so it is asked for on each call; the lower
  // bound is dropped.
  double dpi = 0, lo = 0, hi = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(&lo, &hi, dpi);
  return hi;
}

// The format must hold exactly one %s. A result longer than 63 bytes is cut.
std::string Formatted(const char* format, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, format, unit);
  return text;
}

}  // namespace

// ---- width and height with a kept aspect ----

bool AspectFields::Keeping() const {
  // A dialog without the box counts as not keeping the aspect.
  const auto* box = qobject_cast<const QAbstractButton*>(dialog_->GetDlgItem(kKeepAspect));
  return box && box->isChecked();
}

// Safe to call from the edit handlers: editingFinished comes from Return or loss of focus, not
// from text set by code, so they do not trigger themselves.
void AspectFields::Show() const {
  qui::SetNumberField(dialog_, widthId_, *sizes_.widthMm);
  qui::SetNumberField(dialog_, heightId_, *sizes_.heightMm);
}

// Part pixels are dropped: 100 mm at 200 dpi is 787.4 and gives 787.
void AspectFields::UpdatePixels() const {
  *sizes_.widthPixels = std::trunc(*sizes_.dpiX / kMmPerInch * *sizes_.widthMm);
  *sizes_.heightPixels = std::trunc(*sizes_.dpiY / kMmPerInch * *sizes_.heightMm);
}

// Call once per dialog, since each call adds another set of handlers. They capture this object,
// which must stay in place while the edits live.
void AspectFields::Connect(COptionDialog* dialog) {
  dialog_ = dialog;
  Show();
  // A field is taken as typed when it reads as a number; validation waits for OK.
  auto typed = [this](unsigned id, double* out) {
    const auto* edit = qobject_cast<const QLineEdit*>(dialog_->GetDlgItem(id));
    bool ok = false;
    const double v = edit ? edit->text().trimmed().toDouble(&ok) : 0;
    if (ok) *out = v;
    return ok;
  };
  // The handlers copy this struct, but its pointers still lead to the dialog's members, so they
  // see current values.
  const Sizes& z = sizes_;
  if (auto* width = qobject_cast<QLineEdit*>(dialog->GetDlgItem(widthId_)))
    QObject::connect(width, &QLineEdit::editingFinished, width, [this, typed, z] {
      if (!typed(widthId_, z.widthMm)) return;
      // With a ratio of 1.5, a width of 100 sets the height to 150. With the box off the height
      // stays and only the pixels follow.
      if (Keeping()) {
        *z.heightMm = *z.widthMm * *z.ratio;
        Show();
      }
      UpdatePixels();
    });
  if (auto* height = qobject_cast<QLineEdit*>(dialog->GetDlgItem(heightId_)))
    QObject::connect(height, &QLineEdit::editingFinished, height, [this, typed, z] {
      if (!typed(heightId_, z.heightMm)) return;
      // A ratio of 0 would divide by zero; the width then stays as it is. With 1.5, a height of
      // 150 gives a width of 100.
      if (Keeping() && *z.ratio != 0) {
        *z.widthMm = *z.heightMm / *z.ratio;
        Show();
      }
      UpdatePixels();
    });
  if (auto* keep = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(kKeepAspect)))
    QObject::connect(keep, &QAbstractButton::toggled, keep, [this, z](bool on) {
      // The width leads here, so a height typed while the box was off is lost.
      if (on) {
        *z.heightMm = *z.widthMm * *z.ratio;
        Show();
      }
      UpdatePixels();
    });
}

// ---- page layout (370) ----

CDlgPageLayout::CDlgPageLayout() : CPaperDialog(370) {
  // Until SetValues is called the free size is 297 by 210 mm in the display unit, cut to whole
  // units: 29.7 would be kept as 29.
  m_freeFirst = std::trunc(MmToDisplayUnit(297));
  m_freeSecond = std::trunc(MmToDisplayUnit(210));
}

// Call before the dialog opens, because OnInitDialog shows the margins from these members without
// converting them. Margins keep their fractions.
void CDlgPageLayout::SetValues(int paper, double freeFirst, double freeSecond, int orientation, double left,
                               double right, double top, double bottom) {
  m_paper = paper;
  m_freeFirst = std::trunc(MmToDisplayUnit(freeFirst));
  m_freeSecond = std::trunc(MmToDisplayUnit(freeSecond));
  m_orientation = orientation;
  m_marginLeft = MmToDisplayUnit(left);
  m_marginRight = MmToDisplayUnit(right);
  m_marginTop = MmToDisplayUnit(top);
  m_marginBottom = MmToDisplayUnit(bottom);
}

bool CDlgPageLayout::OnInitDialog() {
  CPaperDialog::OnInitDialog();
  const char* unit = GetDisplayUnitName();
  // The captions name the display unit, which is known only at run time.
  if (auto* free = qobject_cast<QAbstractButton*>(GetDlgItem(kFreeSize)))
    free->setText(qui::ToQt(Formatted("任意(%s)", unit)));
  if (auto* group = qobject_cast<QGroupBox*>(GetDlgItem(kMarginGroup)))
    group->setTitle(qui::ToQt(Formatted("マージン(%s)", unit)));
  ShowNumber(kMarginBottom, m_marginBottom);
  ShowNumber(kMarginLeft, m_marginLeft);
  ShowNumber(kMarginRight, m_marginRight);
  ShowNumber(kMarginTop, m_marginTop);
  return true;
}

bool CDlgPageLayout::ReadFree(unsigned id, double* out) const {
  // The upper limit is cut to a whole number like the sides themselves. If it falls below one
  // unit, say 0.8 cut to 0, std::max makes the range 1 to 1 instead of an inverted one.
  const double largest = std::trunc(MmToDisplayUnit(LargestLengthMm()));
  return qui::ReadNumberField(this, id, kMinFreeSide, std::max(kMinFreeSide, largest), true, out);
}

bool CDlgPageLayout::Exchange() {
  const double largest = MmToDisplayUnit(LargestLengthMm());
  double bottom = 0, left = 0, right = 0, top = 0;
  // The first failing read ends the chain. The margins go to locals, so a refused entry leaves the
  // margin members in display units for the next try.
  if (!ReadNumber(kMarginBottom, 0, largest, &bottom) || !ReadNumber(kMarginLeft, 0, largest, &left) ||
      !ReadNumber(kMarginRight, 0, largest, &right) || !ReadNumber(kMarginTop, 0, largest, &top) || !ExchangePaper())
    return false;
  if (!MarginsFit(left, right, top, bottom, true)) return false;
  m_marginBottom = DisplayUnitToMm(bottom);
  m_marginLeft = DisplayUnitToMm(left);
  m_marginRight = DisplayUnitToMm(right);
  m_marginTop = DisplayUnitToMm(top);
  // The free sides are cut again after conversion: one that comes to 279.4 mm is handed back as
  // 279.
  m_freeFirst = std::trunc(DisplayUnitToMm(m_freeFirst));
  m_freeSecond = std::trunc(DisplayUnitToMm(m_freeSecond));
  return true;
}

// ---- image size (374) ----

CDlgImageSize::CDlgImageSize()
    : COptionDialog(374),
      fields_(kImageWidth, kImageHeight,
              {&m_widthMm, &m_heightMm, &m_widthPixels, &m_heightPixels, &m_ratio, &m_dpiX, &m_dpiY}) {}

bool CDlgImageSize::OnInitDialog() {
  COptionDialog::OnInitDialog();
  // The millimetres are always derived from the pixels, replacing whatever the members held: 1000
  // pixels at 200 dpi are 127 mm. A resolution of 0 gives 0.
  m_widthMm = PixelsToMm(m_widthPixels, m_dpiX);
  m_heightMm = PixelsToMm(m_heightPixels, m_dpiY);
  for (unsigned id : {kImageWidthUnit, kImageHeightUnit})
    if (QWidget* label = GetDlgItem(id)) label->setProperty("text", QStringLiteral("mm"));
  // Set the box before Connect: toggled also fires when code changes it, and the handler would
  // then overwrite the height.
  SetChecked(kKeepAspect, m_keepAspect != 0);
  ShowNumber(kImageDpiX, m_dpiX);
  ShowNumber(kImageDpiY, m_dpiY);
  Enable(kImageDpiX, false);
  Enable(kImageDpiY, false);
  fields_.Connect(this);
  return true;
}

bool CDlgImageSize::Exchange() {
  double lo = 0, hi = 0, width = 0, height = 0, dpiX = 0, dpiY = 0;
  GetLengthInputRange(&lo, &hi, m_dpiX);
  // The resolution fields are disabled, so their huge range only asks for a readable number.
  if (!ReadNumber(kImageHeight, lo, hi, &height) || !ReadNumber(kImageWidth, lo, hi, &width) ||
      !ReadNumber(kImageDpiX, -1e300, 1e300, &dpiX) || !ReadNumber(kImageDpiY, -1e300, 1e300, &dpiY))
    return false;
  m_keepAspect = Checked(kKeepAspect) ? 1 : 0;
  m_heightMm = height;
  m_widthMm = width;
  m_dpiX = dpiX;
  m_dpiY = dpiY;
  // The edit handlers store sizes without a range check, so the pixels are worked out again from
  // the accepted values. The lines above must assign those first.
  m_widthPixels = std::trunc(m_dpiX / kMmPerInch * m_widthMm);
  m_heightPixels = std::trunc(m_dpiY / kMmPerInch * m_heightMm);
  return true;
}

// ---- resize to a paper (375) ----

CDlgResize::CDlgResize()
    : CPaperDialog(375),
      fields_(kFreeFirst, kFreeSecond,
              {&m_freeFirst, &m_freeSecond, &m_widthPixels, &m_heightPixels, &m_ratio, &m_dpiX, &m_dpiY}) {}

bool CDlgResize::OnInitDialog() {
  // The free size opens as the current size in millimetres; Connect writes it to the fields.
  m_freeFirst = PixelsToMm(m_widthPixels, m_dpiX);
  m_freeSecond = PixelsToMm(m_heightPixels, m_dpiY);
  CPaperDialog::OnInitDialog();
  ShowNumber(kResizeDpi, m_dpiX);
  SetChecked(kKeepAspect, m_keepAspect != 0);
  EnableFor(m_paper);
  fields_.Connect(this);
  return true;
}

// The free edits and the keep box work only with the custom paper, the orientation buttons only
// with the others.
void CDlgResize::EnableFor(int code) const {
  const bool free = code == kPaperCustom;
  Enable(kFreeFirst, free);
  Enable(kFreeSecond, free);
  Enable(kKeepAspect, free);
  Enable(kPortrait, !free);
  Enable(kLandscape, !free);
}

void CDlgResize::OnPaper(int code) {
  m_paper = code;
  EnableFor(code);
}

bool CDlgResize::ReadFree(unsigned id, double* out) const {
  double lo = 0, hi = 0;
  // The limits are in millimetres at m_dpiX, which keeps its opening value until Exchange
  // succeeds.
  GetLengthInputRange(&lo, &hi, m_dpiX);
  return ReadNumber(id, lo, hi, out);
}

bool CDlgResize::Exchange() {
  double dpi = 0;
  if (!ReadNumber(kResizeDpi, kMinResolution, kMaxResolution, &dpi) || !ExchangePaper()) return false;
  m_keepAspect = Checked(kKeepAspect) ? 1 : 0;
  // Only the horizontal member takes the new resolution. This method does not recompute the pixel
  // sizes or m_dpiY.
  m_dpiX = dpi;
  return true;
}

}  // namespace quillarc
