/*
 * Edits pairs of control points in one dialog and paints a small picture of the document in a
 * second. Each pair is held twice under the same index: in millimetres for the command and in
 * display units for the table and fields. OnInitDialog derives the shown values from the
 * millimetres, OnApply changes both, and OnOK converts the shown values back before closing.
 * Picking an origin spans two openings: OnMoveOrigin closes the dialog with m_originMoved set,
 * SetOrigin makes the points relative to the picked point, and the next OnOK makes them absolute
 * again.
 */
#include "warpdialog.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "app/document.h"
#include "app/view.h"
#include "qui/text.h"
#include "shapedialogs.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/quidevice.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// Millimetres per display unit (pixels: per pixel at the default resolution).
double MmPerUnit(int unit) {
  switch (unit) {
    case kUnitCm: return 10.0;
    case kUnitMetre: return 1000.0;
    case kUnitInch: return kMmPerInch;
    case kUnitPixel: return kMmPerInch / GetDefaultResolution();
    // Any other unit counts as millimetres.
    default: return 1.0;
  }
}

// The Delete key of a point table.
class DeleteKeyFilter : public QObject {
 public:
  // The table is the QObject parent, so the filter is deleted with it; whatever remove captures
  // must stay valid that long.
  DeleteKeyFilter(QObject* table, std::function<void()> remove) : QObject(table), remove_(std::move(remove)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // False passes the event on to the table; only a press of Delete is consumed.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) return false;
    remove_();
    return true;
  }

 private:
  std::function<void()> remove_;
};

}  // namespace

QTableWidget* SetUpPointTable(const qui::CWnd* dialog, unsigned id, std::function<void()> remove) {
  auto* table = qobject_cast<QTableWidget*>(dialog->GetDlgItem(id));
  if (!table) return nullptr;
  table->setColumnCount(3);
  table->setHorizontalHeaderLabels({qui::ToQt("ﾎﾟｲﾝﾄ"), qui::ToQt("既存点"), qui::ToQt("移動先点")});
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {80, 210, 210};
  for (int c = 0; c < 3; ++c) table->setColumnWidth(c, widths[c]);
  table->setRowCount(0);
  table->installEventFilter(new DeleteKeyFilter(table, std::move(remove)));
  return table;
}

void SetPointRow(QTableWidget* table, int row, const std::string& number, const std::string& existing,
                 const std::string& destination) {
  if (!table || row < 0) return;
  // The table grows on demand, so rows can be written in order into an empty table without setting
  // its size first.
  if (row >= table->rowCount()) table->setRowCount(row + 1);
  const std::string* texts[] = {&number, &existing, &destination};
  for (int c = 0; c < 3; ++c) {
    auto* item = new QTableWidgetItem(qui::ToQt(*texts[c]));
    if (c == 0) item->setTextAlignment(Qt::AlignCenter);
    // The table takes ownership of the item and deletes the one it replaces, so a row can be
    // rewritten freely.
    table->setItem(row, c, item);
  }
}

int SelectedPointRow(const QTableWidget* table) {
  if (!table || !table->selectionModel()) return -1;
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : -1;
}

// The points must be absolute on entry, because m_origin is overwritten and only the latest one
// can be added back. With origin (30, 20) the point (100, 50) becomes (70, 30). The shown values
// are left alone until OnInitDialog derives them again.
int CDlgWarping::SetOrigin(CDPoint origin) {
  m_origin = origin;
  ShiftAll(-origin.x, -origin.y);
  return m_count;
}

void CDlgWarping::ShiftAll(double dx, double dy) {
  for (int i = 0; i < m_count; ++i) {
    m_src[static_cast<std::size_t>(i)].x += dx, m_src[static_cast<std::size_t>(i)].y += dy;
    m_dst[static_cast<std::size_t>(i)].x += dx, m_dst[static_cast<std::size_t>(i)].y += dy;
  }
}

// The lists hold drawing points with y down; shown is y up from the sheet's bottom, or
// from the origin once one was picked, at real size (pixels are not scaled).
CDPoint CDlgWarping::ToShown(CDPoint mm) const {
  // Example with a page height of 297, centimetres and a ratio of 0.5: (50, 97) is shown as x = 50
  // / 10 / 0.5 = 10 and y = (297 - 97) / 10 / 0.5 = 40. With a picked origin, y is -97 / 10 / 0.5
  // = -19.4.
  const int unit = GetDisplayUnit();
  const double ratio = unit == kUnitPixel || !m_doc ? 1.0 : m_doc->GetScaleRatio();
  const double y = (m_originMoved ? 0.0 : m_pageHeight) - mm.y;
  return CDPoint(mm.x / MmPerUnit(unit) / ratio, y / MmPerUnit(unit) / ratio);
}

// The exact inverse of ToShown: (10, 40) from the example there gives x = 50 and y = 297 - 200 =
// 97. It holds only while the unit, the ratio and m_originMoved are the same as when the values
// were shown.
CDPoint CDlgWarping::ToMm(CDPoint shown) const {
  const int unit = GetDisplayUnit();
  const double ratio = unit == kUnitPixel || !m_doc ? 1.0 : m_doc->GetScaleRatio();
  const double x = shown.x * ratio * MmPerUnit(unit), y = shown.y * ratio * MmPerUnit(unit);
  return CDPoint(x, m_originMoved ? -y : m_pageHeight - y);
}

bool CDlgWarping::OnInitDialog() {
  // m_count is public and indexes fixed arrays, so it is brought into range before the first loop.
  m_count = std::clamp(m_count, 0, kMaxPoints);
  m_selected = -1;
  if (QTableWidget* table = SetUpPointTable(this, kCtrlWarpList, [this] { OnDelete(); })) {
    for (int i = 0; i < m_count; ++i) {
      m_srcShown[static_cast<std::size_t>(i)] = ToShown(m_src[static_cast<std::size_t>(i)]);
      m_dstShown[static_cast<std::size_t>(i)] = ToShown(m_dst[static_cast<std::size_t>(i)]);
      SetRow(i);
    }
    // Connected after the rows are filled, so OnSelect does not run during loading.
    QObject::connect(table, &QTableWidget::itemSelectionChanged, [this] { OnSelect(); });
  }
  SetDialogNumber(this, kCtrlWarpFactor, m_factor);
  const std::pair<unsigned, void (CDlgWarping::*)()> buttons[] = {{kCtrlWarpApply, &CDlgWarping::OnApply},
                                                                  {kCtrlWarpDelete, &CDlgWarping::OnDelete},
                                                                  {kCtrlWarpOrigin, &CDlgWarping::OnMoveOrigin}};
  for (const auto& [id, action] : buttons)
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
      QObject::connect(button, &QPushButton::clicked, [this, action] { (this->*action)(); });
  SetEditsEnabled(false, false);
  return true;
}

// Writes the row from the shown values, so these must be up to date first. The buffers fit the
// limits of OnApply: -1e15 with six decimals takes 24 characters, a pair of them 50.
void CDlgWarping::SetRow(int i) {
  auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlWarpList));
  if (!table || i < 0) return;
  const CDPoint s = m_srcShown[static_cast<std::size_t>(i)], d = m_dstShown[static_cast<std::size_t>(i)];
  char number[16], existing[80], destination[80];
  std::snprintf(number, sizeof number, "%d", i + 1);
  std::snprintf(existing, sizeof existing, "%f, %f", s.x, s.y);
  std::snprintf(destination, sizeof destination, "%f, %f", d.x, d.y);
  SetPointRow(table, i, number, existing, destination);
}

// Deleting has its own flag because a sole remaining pair may be edited but not removed.
void CDlgWarping::SetEditsEnabled(bool edits, bool remove) {
  for (unsigned id : {kCtrlWarpSourceX, kCtrlWarpSourceY, kCtrlWarpTargetX, kCtrlWarpTargetY, kCtrlWarpApply})
    if (QWidget* w = GetDlgItem(id)) w->setEnabled(edits);
  if (QWidget* w = GetDlgItem(kCtrlWarpDelete)) w->setEnabled(remove);
  if (!edits)
    for (unsigned id : {kCtrlWarpSourceX, kCtrlWarpSourceY, kCtrlWarpTargetX, kCtrlWarpTargetY})
      if (QWidget* w = GetDlgItem(id)) w->setProperty("text", QString());
}

void CDlgWarping::Refresh() {
  if (m_doc) m_doc->UpdateAllViews(nullptr);
}

void CDlgWarping::OnSelect() {
  const auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlWarpList));
  // Set before the refresh, since the redraw depends on the selected pair. A missing table also
  // gives -1, so the code after the check below can use table without testing it.
  m_selected = SelectedPointRow(table);
  // The command marks the selected pair on the drawing.
  Refresh();
  if (m_selected < 0) {
    SetEditsEnabled(false, false);
    return;
  }
  const CDPoint s = m_srcShown[static_cast<std::size_t>(m_selected)],
                d = m_dstShown[static_cast<std::size_t>(m_selected)];
  SetDialogNumber(this, kCtrlWarpSourceX, s.x);
  SetDialogNumber(this, kCtrlWarpSourceY, s.y);
  SetDialogNumber(this, kCtrlWarpTargetX, d.x);
  SetDialogNumber(this, kCtrlWarpTargetY, d.y);
  SetEditsEnabled(true, table->rowCount() > 1);
}

void CDlgWarping::OnApply() {
  if (m_selected < 0 || m_selected >= m_count) return;
  constexpr double kLimit = 1e15;
  double sx = 0, sy = 0, dx = 0, dy = 0;
  // All four fields are read before anything is stored, so one bad number leaves the pair as it
  // was.
  if (!ReadDialogNumber(this, kCtrlWarpSourceX, -kLimit, kLimit, false, &sx) ||
      !ReadDialogNumber(this, kCtrlWarpSourceY, -kLimit, kLimit, false, &sy) ||
      !ReadDialogNumber(this, kCtrlWarpTargetX, -kLimit, kLimit, false, &dx) ||
      !ReadDialogNumber(this, kCtrlWarpTargetY, -kLimit, kLimit, false, &dy))
    return;
  const auto i = static_cast<std::size_t>(m_selected);
  m_srcShown[i] = CDPoint(sx, sy);
  m_dstShown[i] = CDPoint(dx, dy);
  SetRow(m_selected);
  // The millimetres follow at once, so that the refresh shows the new place without waiting for
  // OnOK.
  m_src[i] = ToMm(m_srcShown[i]);
  m_dst[i] = ToMm(m_dstShown[i]);
  Refresh();
}

// The last pair is kept: the Delete key refuses it as the disabled button does, so the
// command is never left with an empty list it did not ask for.
void CDlgWarping::OnDelete() {
  auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlWarpList));
  if (!table || SelectedPointRow(table) != m_selected || m_selected < 0 || m_selected >= m_count ||
      table->rowCount() <= 1)
    return;
  // Kept apart because m_selected is reset before the table row is removed.
  const int removed = m_selected;
  // Closes the gap in all four arrays together, so that an index still means the same pair in
  // each. Removing index 1 of 4 moves 2 to 1 and 3 to 2.
  for (int i = removed; i + 1 < m_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_src[k] = m_src[k + 1], m_dst[k] = m_dst[k + 1];
    m_srcShown[k] = m_srcShown[k + 1], m_dstShown[k] = m_dstShown[k + 1];
  }
  --m_count;
  m_selected = -1;
  {
    // Removing the row can change the selection, and OnSelect would then run halfway through the
    // deletion. Its work is done by hand below instead.
    const QSignalBlocker quiet(table);
    table->removeRow(removed);
    table->clearSelection();
  }
  // The rows after the gap are rewritten because their numbers, i + 1, have dropped by one.
  for (int i = removed; i < m_count; ++i) SetRow(i);
  SetEditsEnabled(false, false);
  Refresh();
}

void CDlgWarping::OnMoveOrigin() {
  // A pending origin is undone first, so that the next one is taken from the drawing.
  if (m_originMoved) ShiftAll(m_origin.x, m_origin.y);
  // With a zero origin, undoing it again before SetOrigin is called moves nothing.
  m_origin = CDPoint(0, 0);
  // Stays set after closing, whereas OnOK and OnCancel clear it; this tells a requested pick from
  // an ordinary end.
  m_originMoved = 1;
  EndDialog(1);
}

void CDlgWarping::OnOK() {
  double factor = 0;
  // Checked before any point changes, so a refused factor leaves the pairs untouched.
  if (!ReadDialogNumber(this, kCtrlWarpFactor, 1e-6, 1e6, false, &factor)) return;
  m_factor = factor;
  // Must run while m_originMoved still has its value, because ToMm chooses its formula by it. With
  // origin (30, 20), millimetres and ratio 1, shown (10, 5) becomes (10, -5) here and (40, 15)
  // after the shift below.
  for (int i = 0; i < m_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_src[k] = ToMm(m_srcShown[k]);
    m_dst[k] = ToMm(m_dstShown[k]);
  }
  if (m_originMoved) {
    ShiftAll(m_origin.x, m_origin.y);
    m_originMoved = 0;
  }
  qui::CDialog::OnOK();
}

void CDlgWarping::OnCancel() {
  m_count = 0;
  m_originMoved = 0;
  qui::CDialog::OnCancel();
}

// ---- preview ----

bool CDlgWarpPreview::OnInitDialog() {
  if (QWidget* button = GetDlgItem(kCtrlWarpPreview))
    if (qui::CWnd* wnd = qui::CWnd::FromWidget(button)) wnd->Invalidate();
  return true;
}

void CDlgWarpPreview::OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) {
  if (id != kCtrlWarpPreview || rect.IsRectEmpty()) return;
  // A raised frame: face, highlight on the top and left, shadow and frame on the bottom
  // and right.
  constexpr qui::COLORREF kFace = qui::RGB(192, 192, 192), kHighlight = qui::RGB(255, 255, 255),
                          kShadow = qui::RGB(128, 128, 128), kFrame = qui::RGB(0, 0, 0);
  dc->FillSolidRect(rect, kFace);
  // The right and bottom edges of a rectangle are exclusive, so r and b are the last column and
  // row inside it.
  const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  dc->FillSolidRect(qui::CRect(l, t, r, t + 1), kHighlight);
  dc->FillSolidRect(qui::CRect(l, t + 1, r - 1, t + 2), kHighlight);
  dc->FillSolidRect(qui::CRect(l, t, l + 1, b), kHighlight);
  dc->FillSolidRect(qui::CRect(l + 1, t + 1, l + 2, b - 1), kHighlight);
  dc->FillSolidRect(qui::CRect(l + 1, b - 1, r, b), kShadow);
  dc->FillSolidRect(qui::CRect(r - 1, t + 1, r, b), kShadow);
  dc->FillSolidRect(qui::CRect(l, b, r + 1, b + 1), kFrame);
  dc->FillSolidRect(qui::CRect(r, t, r + 1, b + 1), kFrame);
  // Five pixels in from each side: two of edge lines and three of plain face. A button of ten
  // pixels or less in either direction has no room for a picture.
  const qui::CRect area(rect.left + 5, rect.top + 5, rect.right - 5, rect.bottom - 5);
  if (area.IsRectEmpty()) return;
  const ColorRef background = DisplayColors().background;
  // The colour is unpacked from its lowest byte up: red, green, blue.
  dc->FillSolidRect(area, qui::RGB(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
  int pageWidth = 0, pageHeight = 0;
  // The background is already painted, so without a document the area simply stays empty.
  if (!m_doc) return;
  m_doc->GetPageSize(&pageWidth, &pageHeight);
  if (pageWidth <= 0 || pageHeight <= 0) return;
  // The page fitted into the area and centred, drawn as the view draws it.
  QuiDevice device(dc);
  CDrawContext context;
  // The view may be null here, when the document has none or its first is of another class.
  context.m_view = m_doc->Views().empty() ? nullptr : dynamic_cast<CImgPView*>(m_doc->Views().front());
  context.m_dc = &device;
  // The smaller ratio lets the page fit both ways. A 1000 x 1000 page in a 200 x 100 area gets
  // min(0.2, 0.1) = 0.1, so it is drawn 100 x 100 with 50 pixels free on the left and right.
  const double scale =
      std::min(area.Width() / static_cast<double>(pageWidth), area.Height() / static_cast<double>(pageHeight));
  context.m_scaleX = context.m_scaleY = scale;
  const int w = static_cast<int>(pageWidth * scale), h = static_cast<int>(pageHeight * scale);
  const int left = area.left + (area.Width() - w) / 2, top = area.top + (area.Height() - h) / 2;
  context.m_page = {left, top, left + w, top + h};
  context.m_imgPerDevX = m_doc->m_pixPerMmX / scale;
  context.m_imgPerDevY = m_doc->m_pixPerMmY / scale;
  m_doc->DrawContents(&context, 1);
}

}  // namespace quillarc
