/*
 * Shows the selected figures in a property sheet and applies the user's edits as one undoable
 * step. OnObjectPanel gathers the figures, their indices, a view and the document, and the sheet's
 * DoModal then builds the pages and measures the area the figures cover. Pages use the sheet to
 * convert between stored millimetres and displayed values, and read a field only when its tick box
 * is on. OK validates the pages first, then applies them, and ends by redrawing the old and new
 * areas together, or by restoring the undo history if nothing changed.
 */
#include "dlgprop.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/cmdmanager.h"
#include "app/operate.h"
#include "app/document.h"
#include "app/view.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/text.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "solvers/vectors.h"

namespace quillarc {

namespace {

// The stored window position is read and written under this number, so OnInitDialog and OnDestroy
// must use the same one.
constexpr int kPropSheetDialog = 0;

// trunc(v * 10000 + 0.5) / 10000; a 64-bit count, so large coordinates are never wrapped.
double Round4(double v) { return static_cast<double>(static_cast<long long>(v * 10000.0 + 0.5)) / 10000.0; }

}  // namespace

// ---- pages ----

bool CDlgPropPageBase::SaveData() { return !IsWindow() || UpdateData(); }

// Editing the control ticks its box but never unticks it. The text and combo signals also fire
// when code changes the value, so filling a field after tying it ticks the box as well; ClearBoxes
// can reset that.
void CDlgPropPageBase::TieToBox(unsigned control, unsigned box) {
  QWidget* widget = GetDlgItem(control);
  auto* check = qobject_cast<QCheckBox*>(GetDlgItem(box));
  if (!widget || !check) return;
  auto tick = [check] { check->setChecked(true); };
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) QObject::connect(edit, &QLineEdit::textChanged, check, tick);
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
    QObject::connect(text, &QPlainTextEdit::textChanged, check, tick);
  if (auto* combo = qobject_cast<QComboBox*>(widget))
    QObject::connect(combo, &QComboBox::currentIndexChanged, check, tick);
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    QObject::connect(button, &QAbstractButton::clicked, check, tick);
}

// A missing or disabled box counts as not ticked, even if its check mark is set.
bool CDlgPropPageBase::Ticked(unsigned box) const {
  const auto* check = qobject_cast<QCheckBox*>(GetDlgItem(box));
  return check && check->isEnabled() && check->isChecked();
}

void CDlgPropPageBase::ClearBoxes(std::initializer_list<unsigned> boxes) {
  for (unsigned box : boxes)
    if (auto* check = qobject_cast<QCheckBox*>(GetDlgItem(box))) check->setChecked(false);
}

bool CDlgPropPageBase::AnyTicked(std::initializer_list<unsigned> boxes) const {
  return std::any_of(boxes.begin(), boxes.end(), [this](unsigned box) { return Ticked(box); });
}

// With the box off this succeeds without touching out, so the caller must give out a usable value
// beforehand.
bool CDlgPropPageBase::ReadField(unsigned id, unsigned box, double lo, double hi, double* out) const {
  return !Ticked(box) || qui::ReadNumberField(this, id, lo, hi, false, out);
}

bool CDlgPropPageBase::ReadCoordinate(unsigned id, unsigned box, double* out) const {
  // The limit is converted because the typed value is in display units and scaled.
  const double limit = m_sheet->ToDisplayLength(kPropCoordinateLimit);
  return ReadField(id, box, -limit, limit, out);
}

void CDlgPropPageBase::ShowNumber(unsigned id, double value) const { qui::SetNumberField(this, id, value); }

std::vector<CFigure*> CDlgPropPageBase::FiguresOfType(int type) const {
  std::vector<CFigure*> out;
  for (CFigure* figure : m_sheet->m_figures)
    if (figure->GetType() == type) out.push_back(figure);
  return out;
}

// ---- the sheet ----

CDlgPropMain::CDlgPropMain() : qui::CPropertySheet("オブジェクトパネル") {}

CDlgPropMain::~CDlgPropMain() = default;

// Figures and indices are inserted at the same end, so that equal positions in the two lists refer
// to the same figure.
void CDlgPropMain::AddFigure(CFigure* figure, int index, bool front) {
  m_figures.insert(front ? m_figures.begin() : m_figures.end(), figure);
  m_indices.insert(front ? m_indices.begin() : m_indices.end(), index);
}

// With a scale ratio of 2 and millimetres shown, a stored 100 appears as 50, and FromDisplayLength
// turns 50 back into 100. Without a document the ratio is 1.
double CDlgPropMain::ToDisplayLength(double v) const {
  return MmToDisplayUnit(v / (m_doc ? m_doc->GetScaleRatio() : 1.0));
}

double CDlgPropMain::FromDisplayLength(double v) const {
  return DisplayUnitToMm(v * (m_doc ? m_doc->GetScaleRatio() : 1.0));
}

// The y axis is flipped against the layer height before scaling: on a layer 297 high, a stored y
// of 100 becomes 197. Without a document there is neither flip nor rounding.
CDPoint CDlgPropMain::ToDisplayPoint(CDPoint p) const {
  CDPoint shown = p;
  if (m_doc) {
    CDPoint size;
    m_doc->GetLayerSizeMm(&size);
    shown = CDPoint(Round4(p.x), Round4(size.y - p.y));
  }
  return CDPoint(ToDisplayLength(shown.x), ToDisplayLength(shown.y));
}

// Undoes ToDisplayPoint except for its rounding to four decimals. The length is unscaled first
// because the layer height is in stored millimetres: 197 on a 297 layer gives 100 at ratio 1.
CDPoint CDlgPropMain::FromDisplayPoint(double x, double y) const {
  const double mx = FromDisplayLength(x), my = FromDisplayLength(y);
  if (!m_doc) return CDPoint(mx, my);
  CDPoint size;
  m_doc->GetLayerSizeMm(&size);
  return CDPoint(mx, size.y - my);
}

double CDlgPropMain::DegToRad(double d) { return d * std::numbers::pi / 180.0; }

// Whole turns are removed only beyond 360 either way, so 725 becomes 5 and -400 becomes -40, while
// 360 and -360 stay as they are.
double CDlgPropMain::NormDeg(double radians) {
  double d = RoundRadToDeg3(radians);
  while (d > 360.0) d -= 360.0;
  while (d < -360.0) d += 360.0;
  return d;
}

int CDlgPropMain::DoModal() {
  if (m_figures.empty()) return 2;
  m_pages = MakePropertyPages(this);
  for (auto& page : m_pages) AddPage(page.get());
  // Collected before any edit, since the old extents are gone once the pages have applied; OnOK
  // adds the new ones.
  m_unionBox = CBBox();
  for (CFigure* figure : m_figures) {
    CBBox box;
    if (figure->GetExtent(&box)) m_unionBox.Union(box);
  }
  return qui::CPropertySheet::DoModal(nullptr);
}

bool CDlgPropMain::OnInitDialog() {
  WindowPoint saved;
  QWidget* widget = GetWidget();
  if (!widget || !ReadDialogPos(kPropSheetDialog, &saved)) return true;
  // Kept on the screen that holds the stored point (the primary one when none does).
  QScreen* screen = QGuiApplication::screenAt(QPoint(saved.x, saved.y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
  const QSize size = widget->frameSize();
  int x = std::max(saved.x, area.left()), y = std::max(saved.y, area.top());
  // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919, a window
  // 400 wide goes no further right than 1520. The outer max wins when the window is larger than
  // the area, keeping its left and top edges visible.
  x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
  y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
  widget->move(x, y);
  return true;
}

void CDlgPropMain::OnDestroy() {
  if (const QWidget* widget = GetWidget()) WriteDialogPos(kPropSheetDialog, widget->x(), widget->y());
}

void CDlgPropMain::OnOK() {
  // Each page that has a window is checked before any is applied, so a refusal keeps the sheet
  // open with no figure changed.
  for (auto& page : m_pages)
    if (page->IsWindow() && !page->SaveData()) return;
  bool changed = false;
  if (m_doc) {
    // The history before the sheet comes back when the sheet changes nothing.
    CUndoManager& undo = m_doc->m_undo;
    std::unique_ptr<CUndoRecord> previous = std::move(undo.m_record);
    const std::int32_t flags[4] = {undo.m_undo1, undo.m_undo2, undo.m_redo1, undo.m_redo2};
    const std::int32_t creator = undo.m_creatorCommand, value = undo.m_value;
    // The list only points into m_indices, which must not be resized while it is in use.
    UndoIndexList list{static_cast<int>(m_indices.size()), m_indices.data()};
    undo.CreateRecord(UndoProperties, &list, 1);
    // OnApply stands before the || so that it still runs on later pages after one has reported a
    // change.
    for (auto& page : m_pages)
      if (page->IsWindow()) changed = page->OnApply() || changed;
    if (changed) {
      undo.FinishRecord(1);
    } else {
      undo.m_record = std::move(previous);
      undo.m_undo1 = flags[0], undo.m_undo2 = flags[1], undo.m_redo1 = flags[2], undo.m_redo2 = flags[3];
      undo.m_creatorCommand = creator;
      undo.m_value = value;
    }
  }
  // Only the branch with a document can set changed, so m_doc is used here without a test.
  if (changed) {
    for (CFigure* figure : m_figures) {
      CBBox box;
      if (figure->GetExtent(&box)) m_unionBox.Union(box);
    }
    m_doc->m_figures.NoteEdited(-1);
    // Edited figures mark the drawing modified, so that closing it asks to save them.
    m_doc->SetModifiedFlag(1);
    m_doc->ClearSelection(0);
    m_doc->m_cmdManager.RefitMoveResize();
    m_doc->UpdateAllViews(nullptr, kHintBox, &m_unionBox);
  }
  EndDialog(1);
}

// ---- the opener ----

void COpCmdManager::OnObjectPanel(unsigned) {
  if (!m_document || m_document->m_selection.m_total <= 0) return;
  CImgPDoc* doc = m_document;
  CDlgPropMain sheet;
  // The first entry of the selection list goes to the front of the sheet. If the walk meets 2, 5,
  // 8 and the list begins with 5, the sheet holds 5, 2, 8.
  const int first = doc->m_selection.m_indices.empty() ? -1 : static_cast<int>(doc->m_selection.m_indices.front());
  int index = -1;
  for (CFigure* figure = doc->m_figures.FirstSelected(&index); figure; figure = doc->m_figures.NextSelected(&index))
    sheet.AddFigure(figure, index, index == first);
  // Texts are measured in the view of the running command, else in the main frame's
  // active view when it shows this document, else in the document's first view.
  if (VCKOperate* command = GetActiveCommand()) sheet.m_view = command->m_pView;
  if (!sheet.m_view) {
    qui::CWinApp* app = qui::AfxGetApp();
    qui::CMDIFrameWnd* main = app ? app->GetMainWnd() : nullptr;
    auto* active = main ? dynamic_cast<CImgPView*>(main->GetActiveView()) : nullptr;
    if (active && active->GetDocument() == doc) sheet.m_view = active;
  }
  if (!sheet.m_view)
    for (qui::CView* view : doc->Views())
      if (auto* drawing = dynamic_cast<CImgPView*>(view)) {
        sheet.m_view = drawing;
        break;
      }
  // Must be set before DoModal, because the scale, the y flip and the undo record depend on it.
  sheet.m_doc = doc;
  sheet.DoModal();
}

void COpCmdManager::OnUpdateObjectPanel(qui::CCmdUI* ui) {
  ui->Enable(m_document && m_document->m_selection.m_total > 0);
}

}  // namespace quillarc
