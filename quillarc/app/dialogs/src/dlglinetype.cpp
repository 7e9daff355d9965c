// The line-type settings dialog and its pitch dialog.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/cmdmanager.h"
#include "app/document.h"
#include "app/mainframe.h"
#include <memory>
#include "dlgoptions.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/units.h"
#include "ui/barboxes.h"
#include "ui/framebars.h"

namespace quillarc {

namespace {

// The i-th edit and the i-th label belong to pitch value i, so both tables must keep the order of
// the six values in a dash row.
constexpr unsigned kPitchEdits[6] = {3036, 3038, 3040, 3042, 3044, 3046};
constexpr unsigned kPitchLabels[6] = {3062, 3063, 3064, 3065, 3066, 3067};
constexpr unsigned kBefore = 3061, kAfter = 3068;
constexpr unsigned kClassList = 3041, kWidth = 3024, kMinimum = 3043, kMaximum = 3045, kTypeList = 3039;
constexpr unsigned kPitchButton = 3060, kCurrentList = 3047, kCurrentWidth = 3027;
constexpr unsigned kMessageMaxBelowMin = 50002;
// Shown as the upper bound of the last width class, whose maximum field is disabled.
constexpr double kLastBoundShown = 10000.0;

// The lower limit is dropped: the pitch fields accept lengths from 0.
double LengthMaximum() {
  double dpi = 0, lo = 0, hi = 0;
  GetDocumentDpi(&dpi);
  GetLengthInputRange(&lo, &hi, dpi);
  return hi;
}

void FillNumbers(QComboBox* list) {
  if (!list) return;
  for (int i = 1; i <= kLineWidthCount; ++i) list->addItem(QString::asprintf("%02d", i));
}

// The dashes of a line type from x0 to x1 at height y, k device pixels a millimetre.
void DrawPattern(qui::CDC* dc, int type, const double p[6], int x0, int x1, int y, double k) {
  const int used = type <= 2 ? 2 : type == 3 ? 4 : 6;
  if (std::any_of(p, p + 6, [](double v) { return v < 0; })) return;
  // At 96 dots per inch k is about 3.78, so 0.1 mm gives 0.38 pixel and rounds to no step at all.
  // If every value in the cycle did that, x would never reach x1 and the loop below would not end.
  if (std::none_of(p, p + used, [k](double v) { return v * k >= 0.5; })) return;
  const int cycle = type == 1 || type == 2 ? 2 : type == 3 ? 4 : type == 4 ? 6 : 1;
  int x = x0, i = 0;
  dc->MoveTo(x, y);
  while (x < x1) {
    // Each step is rounded to whole pixels and cut at x1: 2 mm is 7.56 pixels and moves x by 8.
    x = std::min(x + static_cast<int>(p[i] * k + 0.5), x1);
    // Even positions draw a dash, odd ones move over a gap. With a cycle of 1 the index stays 0,
    // so the pieces join into one solid line.
    if (i % 2 == 0)
      dc->LineTo(x, y);
    else
      dc->MoveTo(x, y);
    i = (i + 1) % cycle;
    // A solid type repeats P1 alone: one under half a pixel would never advance x.
    if (cycle == 1 && p[0] * k < 0.5) break;
  }
}

}  // namespace

// ---- pitch ----

void CDlgPitch::SetPitches(int lineType, const double pitches[6]) {
  // A value below 0 or above the maximum becomes 1.0 in the old and the new set alike, so the
  // fields open within the range that OnOK checks.
  const double hi = LengthMaximum();
  for (int i = 0; i < 6; ++i) m_new[i] = m_old[i] = pitches[i] < 0 || pitches[i] > hi ? 1.0 : pitches[i];
  m_type = lineType;
}

void CDlgPitch::GetPitches(double out[6]) const { std::copy(m_new, m_new + 6, out); }

bool CDlgPitch::OnInitDialog() {
  for (int i = 0; i < 6; ++i) {
    qui::SetNumberField(this, kPitchEdits[i], m_new[i]);
    // Types below 3 use values 0 and 1, type 3 uses 0 to 3, and from type 4 on all six are
    // enabled. For type 3, i = 3 passes both tests while i = 4 fails the first.
    const bool used = !(m_type < 4 && i >= 4) && !(m_type < 3 && (i == 2 || i == 3));
    for (unsigned id : {kPitchEdits[i], kPitchLabels[i]})
      if (QWidget* w = GetDlgItem(id)) w->setEnabled(used);
    // textEdited fires for the user's typing only, so a number that OnEdited writes back does not
    // call it again.
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kPitchEdits[i])))
      QObject::connect(edit, &QLineEdit::textEdited, edit, [this, i] { OnEdited(i); });
  }
  if (QWidget* widget = GetWidget())
    for (QLabel* label : widget->findChildren<QLabel*>())
      if (label->text() == QStringLiteral("pixel")) label->setText(QStringLiteral("mm"));
  return true;
}

// Runs at each keystroke. An accepted number goes into m_new at once and the sample follows it; a
// refused one is replaced in the field by the last accepted value.
void CDlgPitch::OnEdited(int i) {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kPitchEdits[i]));
  if (!edit) return;
  const std::string text = edit->text().trimmed().toStdString();
  // A sign or an emptied field waits for the digits.
  if (text == "-" || text.empty()) return;
  double value = 0;
  if (qui::ReadNumberField(this, kPitchEdits[i], 0, LengthMaximum(), false, &value)) {
    m_new[i] = value;
    // Only the new sample is redrawn, since the other one draws m_old, which typing does not
    // change.
    if (qui::CWnd* sample = qui::CWnd::FromWidget(GetDlgItem(kAfter))) sample->Invalidate();
  } else {
    qui::SetNumberField(this, kPitchEdits[i], m_new[i]);
  }
}

// All six fields are read, the disabled ones too, and into a local array first: one refused field
// leaves m_new as it was and the dialog open.
void CDlgPitch::OnOK() {
  double read[6];
  for (int i = 0; i < 6; ++i)
    if (!qui::ReadNumberField(this, kPitchEdits[i], 0, LengthMaximum(), false, &read[i])) return;
  std::copy(read, read + 6, m_new);
  EndDialog(1);
}

// The kBefore sample draws the values the dialog opened with; any other id draws the edited ones.
void CDlgPitch::OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) {
  dc->FillSolidRect(qui::CRect(rect.left + 2, rect.top + 2, rect.right, rect.bottom), qui::RGB(255, 255, 255));
  const qui::CPen previous = dc->SelectPen({qui::PS_SOLID, 0, qui::RGB(0, 0, 0)});
  // The screen's 96 dots per inch.
  DrawPattern(dc, m_type, id == kBefore ? m_old : m_new, rect.left + 5, rect.right - 5, (rect.top + rect.bottom) / 2,
              96.0 / 25.4);
  dc->SelectPen(previous);
}

// ---- line-type settings ----

CDlgLineTypeSettings::CDlgLineTypeSettings()
    : COptionDialog(358),
      m_table(LineWidthTable()),
      m_dash(DashPatterns()),
      m_lineType(GetCurrentLineType()),
      m_widthIndex(GetCurrentLineWidthIndex()) {}

// The page shows one width class at a time, and m_class says which. Each list handler first runs
// CheckClass on that class and puts its list back when the check fails, so the user cannot move on
// from a refused entry. All edits go to m_table and m_dash, which End copies to the settings.
bool CDlgLineTypeSettings::OnInitDialog() {
  COptionDialog::OnInitDialog();
  if (QWidget* widget = GetWidget())
    for (QLabel* label : widget->findChildren<QLabel*>())
      label->setText(label->text().replace(QStringLiteral("pixel"), QStringLiteral("mm")).replace(QChar(0xFF09), ')'));
  QComboBox* classes = qobject_cast<QComboBox*>(GetDlgItem(kClassList));
  QComboBox* types = qobject_cast<QComboBox*>(GetDlgItem(kTypeList));
  QComboBox* current = qobject_cast<QComboBox*>(GetDlgItem(kCurrentList));
  FillNumbers(classes);
  FillNumbers(current);
  if (types) FillLineTypeSamples(types, types->height());
  // The minimum is the bound of the class before, so it can be changed only through that class.
  if (QWidget* minimum = GetDlgItem(kMinimum)) minimum->setEnabled(false);
  if (classes) {
    classes->setCurrentIndex(0);
    // activated comes after the list has already moved, hence the reset on failure. It is not sent
    // for setCurrentIndex, so the reset does not start the handler again.
    QObject::connect(classes, &QComboBox::activated, classes, [this, classes](int index) {
      if (!CheckClass()) {
        classes->setCurrentIndex(m_class);
        return;
      }
      ShowClass(index);
    });
  }
  if (types) {
    types->setCurrentIndex(m_lineType);
    QObject::connect(types, &QComboBox::activated, types, [this, types](int index) {
      if (!CheckClass()) {
        types->setCurrentIndex(m_lineType);
        return;
      }
      m_lineType = index;
      // Type 0 has no pitch to edit; the same rule sets the button's state when the dialog opens.
      if (QWidget* pitch = GetDlgItem(kPitchButton)) pitch->setEnabled(index != 0);
    });
  }
  if (current) {
    current->setCurrentIndex(m_widthIndex);
    QObject::connect(current, &QComboBox::activated, current, [this, current](int index) {
      if (!CheckClass()) {
        current->setCurrentIndex(m_widthIndex);
        return;
      }
      m_widthIndex = index;
      ShowNumber(kCurrentWidth, m_table.widths[index]);
    });
  }
  if (auto* width = qobject_cast<QLineEdit*>(GetDlgItem(kWidth)))
    QObject::connect(width, &QLineEdit::editingFinished, width, [this, width] {
      // The width is stored only when strtod consumes the whole text, and under m_class, the class
      // still shown. CheckClass tests the range but stores nothing.
      char* end = nullptr;
      const std::string text = width->text().toStdString();
      const double v = std::strtod(text.c_str(), &end);
      if (end && *end == '\0' && !text.empty()) m_table.widths[m_class] = v;
    });
  if (auto* bound = qobject_cast<QLineEdit*>(GetDlgItem(kMaximum)))
    QObject::connect(bound, &QLineEdit::editingFinished, bound, [this] { OnBoundLeft(); });
  if (auto* pitch = qobject_cast<QPushButton*>(GetDlgItem(kPitchButton))) {
    pitch->setEnabled(m_lineType != 0);
    QObject::connect(pitch, &QPushButton::clicked, pitch, [this] {
      CDlgPitch dialog;
      dialog.SetPitches(m_lineType, m_dash.rows[m_lineType]);
      // The row of the copy takes the values the dialog accepted as it opened.
      dialog.GetPitches(m_dash.rows[m_lineType]);
      if (dialog.DoModal(this) == 1) dialog.GetPitches(m_dash.rows[m_lineType]);
    });
  }
  ShowNumber(kCurrentWidth, m_table.widths[m_widthIndex]);
  ShowClass(0);
  return true;
}

// Class i runs from thresholds[i - 1] to thresholds[i], so class 2 shows entries 1 and 2. Class 0
// starts at 0, and the last class shows 10000 as a fixed upper end.
void CDlgLineTypeSettings::ShowClass(int i) {
  m_class = i;
  const bool last = i == kLineWidthCount - 1;
  ShowNumber(kWidth, m_table.widths[i]);
  ShowNumber(kMinimum, i == 0 ? 0.0 : m_table.thresholds[i - 1]);
  m_shownMax = last ? kLastBoundShown : m_table.thresholds[i];
  ShowNumber(kMaximum, m_shownMax);
  Enable(kMaximum, !last);
}

void CDlgLineTypeSettings::OnBoundLeft() {
  double v = 0;
  char* end = nullptr;
  const auto* edit = qobject_cast<const QLineEdit*>(GetDlgItem(kMaximum));
  const std::string text = edit ? edit->text().toStdString() : std::string();
  v = std::strtod(text.c_str(), &end);
  if (text.empty() || !end || *end != '\0') return;
  // Kept even when it breaks the order, so that CheckClass can compare it with the minimum and
  // refuse it.
  m_shownMax = v;
  if (m_class == kLineWidthCount - 1) return;
  // A raised bound pushes up the later ones it reaches: with 0.3, 0.5, 0.7, setting the first to
  // 0.6 gives 0.6, 0.601, 0.7. Earlier bounds are not moved; a value at or below the one before is
  // caught by CheckClass.
  m_table.thresholds[m_class] = v;
  // The bounds stay strictly increasing.
  for (int k = m_class; k < kLineWidthCount - 1; ++k)
    if (m_table.thresholds[k + 1] <= m_table.thresholds[k]) m_table.thresholds[k + 1] = m_table.thresholds[k] + 0.001;
}

// Tests the class on show and stores nothing: the width must be a valid length, so must the
// maximum except in the last class, and the maximum must lie above the minimum. An equal maximum
// is refused too.
bool CDlgLineTypeSettings::CheckClass() {
  double width = 0, maximum = 0;
  if (!ReadLength(kWidth, &width)) return false;
  if (m_class != kLineWidthCount - 1 && !ReadLength(kMaximum, &maximum)) return false;
  const double minimum = m_class == 0 ? 0.0 : m_table.thresholds[m_class - 1];
  if (m_shownMax <= minimum) {
    qui::MessageBoxId(kMessageMaxBelowMin, qui::MB_OK | qui::MB_ICONEXCLAMATION);
    if (QWidget* edit = GetDlgItem(kMaximum)) edit->setFocus();
    return false;
  }
  return true;
}

// The handlers have already put the values into the copies, so only the check remains.
bool CDlgLineTypeSettings::Exchange() { return CheckClass(); }

// Ends with 2 when the copies equal the settings, which OnLineTypeSettings takes as nothing to do.
// Otherwise the result is 1 for Save as well as OK, because the caller tests for 1 alone; the
// writing for Save is therefore done here.
void CDlgLineTypeSettings::End(int result) {
  if (!Exchange()) return;
  const CLineWidthTable& table = LineWidthTable();
  const bool same = std::equal(m_table.widths, m_table.widths + kLineWidthCount, table.widths) &&
                    std::equal(m_table.thresholds, m_table.thresholds + kLineWidthCount, table.thresholds) &&
                    m_dash == DashPatterns() && m_lineType == GetCurrentLineType() &&
                    m_widthIndex == GetCurrentLineWidthIndex();
  if (same) {
    EndDialog(2);
    return;
  }
  // The settings are assigned before WriteLineSettings, which is handed no values of its own.
  LineWidthTable() = m_table;
  DashPatterns() = m_dash;
  SetCurrentLineType(m_lineType);
  SetCurrentLineWidthIndex(m_widthIndex);
  if (result == kOptionSave) WriteLineSettings();
  EndDialog(1);
}

void CMainFrame::OnLineTypeSettings(unsigned) {
  // These must be copies, not references: the dialog changes the settings in place, and the
  // comparison below needs the state from before. A new current type or width alone updates the
  // bars without a redraw.
  const CLineWidthTable table = LineWidthTable();
  const CDashPatterns dash = DashPatterns();
  CDlgLineTypeSettings dialog;
  if (dialog.DoModal(this) != 1) return;
  const CLineWidthTable& now = LineWidthTable();
  if (!std::equal(table.widths, table.widths + kLineWidthCount, now.widths) ||
      !std::equal(table.thresholds, table.thresholds + kLineWidthCount, now.thresholds) || dash != DashPatterns())
    RedrawChildWindows(this, 1);
  Bars().SetLineWidthSel(GetCurrentLineWidthIndex());
  Bars().SetLineTypeSel(GetCurrentLineType());
}

}  // namespace quillarc

namespace quillarc {

namespace {
constexpr unsigned kLineTypeNumber = 3033;
}  // namespace

// ---- line type change ----

bool CDlgLineTypeChange::OnInitDialog() {
  // The values are the millimetres of the width table, and so are the labels.
  for (auto [id, format] : {std::pair{3096u, "線幅値(%s)"}, {3098u, "最小値(%s)"}, {3100u, "最大値(%s)"}}) {
    char text[64];
    std::snprintf(text, sizeof text, format, GetUnitName(kUnitMm));
    if (QWidget* label = GetDlgItem(id)) label->setProperty("text", qui::ToQt(text));
  }
  auto* widths = qobject_cast<QComboBox*>(GetDlgItem(kClassList));
  auto* types = qobject_cast<QComboBox*>(GetDlgItem(kTypeList));
  if (widths) {
    FillLineWidthNames(widths);
    widths->setCurrentIndex(m_widthIndex);
    QObject::connect(widths, &QComboBox::activated, widths, [this](int index) {
      m_widthIndex = index;
      ShowWidth(true);
    });
  }
  if (types) {
    FillLineTypeSamples(types, types->height());
    types->setCurrentIndex(m_lineType);
    QObject::connect(types, &QComboBox::activated, types, [this](int index) {
      m_lineType = index;
      // The list counts from 0 and the number field from 1, so the first type shows 1.
      qui::SetNumberField(this, kLineTypeNumber, index + 1);
    });
  }
  qui::SetNumberField(this, kLineTypeNumber, m_lineType + 1);
  ShowWidth(false);
  return true;
}

void CDlgLineTypeChange::ShowWidth(bool chosen) {
  const CLineWidthTable& table = LineWidthTable();
  // The index comes from a figure, so it is brought into the table's range before it selects an
  // entry.
  const int w = std::clamp(m_widthIndex, 0, kLineWidthCount - 1);
  qui::SetNumberField(this, kWidth, table.widths[w]);
  qui::SetNumberField(this, kMinimum, w == 0 ? 0.0 : table.thresholds[w - 1]);
  // A chosen last width shows the open upper end; the one the dialog opened with, its bound.
  qui::SetNumberField(this, kMaximum, chosen && w == kLineWidthCount - 1 ? kLastBoundShown : table.thresholds[w]);
}

// The list handlers keep m_lineType and m_widthIndex current, so no field has to be read here.
void CDlgLineTypeChange::OnOK() { EndDialog(1); }

namespace {

// The line styles of the selected figures that have one, in list order; null when none has.
std::unique_ptr<LineStyleChange> SelectedLineStyles(CImgPDoc* doc) {
  if (doc->m_selection.m_total <= 0) return nullptr;
  auto change = std::make_unique<LineStyleChange>();
  // The selection total is the most that can be gathered; count can end up lower because figures
  // without a line style are left out.
  change->old.capacity = doc->m_selection.m_total;
  doc->m_figures.GetSelectedPoints(&change->old);
  return change->old.count > 0 ? std::move(change) : nullptr;
}

// Whether giving the style (the type unless which is 2, the width unless which is 1)
// changes one of the styles.
bool ChangesAStyle(const CLineStyleList& old, int lineType, int widthIndex, int which) {
  // With which 0 both parts are compared, with 1 only the type and with 2 only the width.
  for (std::size_t i = 0; i < static_cast<std::size_t>(old.count); ++i)
    if ((which != 2 && old.types[i] != lineType) || (which != 1 && old.widths[i] != widthIndex)) return true;
  return false;
}

// Gives the selected figures the style as one undo step; the record takes the block.
void ApplySelectionLineStyle(CImgPDoc* doc, std::unique_ptr<LineStyleChange> change, int lineType, int widthIndex,
                             int which) {
  doc->SetModifiedFlag(1);
  // This overwrites the figures' styles, so the old ones must already be in change->old for the
  // undo record.
  doc->m_figures.SetSelectedAttr(lineType, widthIndex, which);
  change->lineType = lineType;
  change->widthIndex = widthIndex;
  change->which = which;
  if (doc->m_undo.CreateRecord(UndoLineStyle, change.release(), 0)) doc->m_undo.FinishRecord(1);
  doc->UpdateAllViews(nullptr);
}

}  // namespace

void COpCmdManager::OnLineTypeChange(unsigned) {
  CImgPDoc* doc = m_document;
  if (!doc) return;
  std::unique_ptr<LineStyleChange> change = SelectedLineStyles(doc);
  if (!change) return;
  CDlgLineTypeChange dialog;
  // Entry 0 exists because SelectedLineStyles returns null for an empty list. The dialog opens
  // with the style of the first styled figure.
  dialog.m_lineType = change->old.types[0];
  dialog.m_widthIndex = change->old.widths[0];
  if (dialog.DoModal(nullptr) != 1) return;
  // OK without touching a list can still be a change: with types 0 and 3 selected the dialog opens
  // with 0, the second figure differs, and both become type 0.
  if (!ChangesAStyle(change->old, dialog.m_lineType, dialog.m_widthIndex, 0)) return;
  ApplySelectionLineStyle(doc, std::move(change), dialog.m_lineType, dialog.m_widthIndex, 0);
}

// Takes the same steps as OnLineTypeChange without a dialog, and can give the type or the width
// alone.
void CImgPDoc::ChangeSelectionLineStyle(int lineType, int widthIndex, int which) {
  std::unique_ptr<LineStyleChange> change = SelectedLineStyles(this);
  // A choice that changes nothing makes no undo step: it would replace the one the user has.
  if (!change || !ChangesAStyle(change->old, lineType, widthIndex, which)) return;
  ApplySelectionLineStyle(this, std::move(change), lineType, widthIndex, which);
}

// Enabled while the selection holds a figure that is not a group, a text or a guide line
// (the selection's HasStyledFigures).
void COpCmdManager::OnUpdateLineTypeChange(qui::CCmdUI* ui) {
  bool enabled = false;
  if (m_document) {
    // The index carries the position from FirstSelected to NextSelected; the loop stops at the
    // first figure that has a style.
    int index = -1;
    for (CFigure* f = m_document->m_figures.FirstSelected(&index); f && !enabled;
         f = m_document->m_figures.NextSelected(&index)) {
      const int type = f->GetType();
      enabled = type != kFigGroup && type != kFigText && type != kFigGuide;
    }
  }
  ui->Enable(enabled);
}

}  // namespace quillarc
