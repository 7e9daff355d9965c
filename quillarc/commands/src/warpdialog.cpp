#include "warpdialog.h"

#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "app/document.h"
#include "qui/text.h"
#include "shapedialogs.h"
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
    default: return 1.0;
  }
}

}  // namespace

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
  const int unit = GetDisplayUnit();
  const double ratio = unit == kUnitPixel || !m_doc ? 1.0 : m_doc->GetScaleRatio();
  const double y = (m_originMoved ? 0.0 : m_pageHeight) - mm.y;
  return CDPoint(mm.x / MmPerUnit(unit) / ratio, y / MmPerUnit(unit) / ratio);
}

CDPoint CDlgWarping::ToMm(CDPoint shown) const {
  const int unit = GetDisplayUnit();
  const double ratio = unit == kUnitPixel || !m_doc ? 1.0 : m_doc->GetScaleRatio();
  const double x = shown.x * ratio * MmPerUnit(unit), y = shown.y * ratio * MmPerUnit(unit);
  return CDPoint(x, m_originMoved ? -y : m_pageHeight - y);
}

bool CDlgWarping::OnInitDialog() {
  m_count = std::clamp(m_count, 0, kMaxPoints);
  m_selected = -1;
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlWarpList))) {
    list->clear();
    for (int i = 0; i < m_count; ++i) {
      m_srcShown[static_cast<std::size_t>(i)] = ToShown(m_src[static_cast<std::size_t>(i)]);
      m_dstShown[static_cast<std::size_t>(i)] = ToShown(m_dst[static_cast<std::size_t>(i)]);
      list->addItem(QString());
      SetRow(i);
    }
    QObject::connect(list, &QListWidget::itemSelectionChanged, [this] { OnSelect(); });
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

void CDlgWarping::SetRow(int i) {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlWarpList));
  if (!list || i < 0 || i >= list->count()) return;
  const CDPoint s = m_srcShown[static_cast<std::size_t>(i)], d = m_dstShown[static_cast<std::size_t>(i)];
  char row[200];
  std::snprintf(row, sizeof row, "%-4d  %f, %f    %f, %f", i + 1, s.x, s.y, d.x, d.y);
  list->item(i)->setText(qui::ToQt(row));
}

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
  const auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlWarpList));
  const bool one = list && list->selectedItems().size() == 1;
  m_selected = one ? list->row(list->selectedItems().front()) : -1;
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
  SetEditsEnabled(true, list->count() > 1);
}

void CDlgWarping::OnApply() {
  if (m_selected < 0 || m_selected >= m_count) return;
  constexpr double kLimit = 1e15;
  double sx = 0, sy = 0, dx = 0, dy = 0;
  if (!ReadDialogNumber(this, kCtrlWarpSourceX, -kLimit, kLimit, false, &sx) ||
      !ReadDialogNumber(this, kCtrlWarpSourceY, -kLimit, kLimit, false, &sy) ||
      !ReadDialogNumber(this, kCtrlWarpTargetX, -kLimit, kLimit, false, &dx) ||
      !ReadDialogNumber(this, kCtrlWarpTargetY, -kLimit, kLimit, false, &dy))
    return;
  const auto i = static_cast<std::size_t>(m_selected);
  m_srcShown[i] = CDPoint(sx, sy);
  m_dstShown[i] = CDPoint(dx, dy);
  SetRow(m_selected);
  m_src[i] = ToMm(m_srcShown[i]);
  m_dst[i] = ToMm(m_dstShown[i]);
  Refresh();
}

void CDlgWarping::OnDelete() {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlWarpList));
  if (!list || m_selected < 0 || m_selected >= m_count || list->count() <= 1) return;
  const int removed = m_selected;
  for (int i = removed; i + 1 < m_count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_src[k] = m_src[k + 1], m_dst[k] = m_dst[k + 1];
    m_srcShown[k] = m_srcShown[k + 1], m_dstShown[k] = m_dstShown[k + 1];
  }
  --m_count;
  m_selected = -1;
  {
    const QSignalBlocker quiet(list);
    delete list->takeItem(removed);
    list->clearSelection();
  }
  for (int i = removed; i < m_count; ++i) SetRow(i);
  SetEditsEnabled(false, false);
  Refresh();
}

void CDlgWarping::OnMoveOrigin() {
  // A pending origin is undone first, so that the next one is taken from the drawing.
  if (m_originMoved) ShiftAll(m_origin.x, m_origin.y);
  m_origin = CDPoint(0, 0);
  m_originMoved = 1;
  EndDialog(1);
}

void CDlgWarping::OnOK() {
  double factor = 0;
  if (!ReadDialogNumber(this, kCtrlWarpFactor, 1e-6, 1e6, false, &factor)) return;
  m_factor = factor;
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

}  // namespace quillarc
