/*
 * Moves values between the survey grid dialogs and the document. CDlgCoordManage edits a
 * CoordRecord, which reaches the document through Apply on OK or the save button, while the pick
 * buttons close the dialog with the checked values left in the record for the caller.
 * CDlgGridPitch writes the spacing straight into the document on OK. CDlgGridCorrect works
 * directly on the document's crossing table, where a table row stands for the crossing at that
 * position among those in use.
 */
#include "griddialogs.h"

#include <QComboBox>
#include <QTableWidget>
#include <QPushButton>
#include <climits>
#include <cstdio>
#include <functional>

#include "app/document.h"
#include "qui/text.h"
#include "shapedialogs.h"
#include "warpdialog.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// If the control is missing or is not a push button, the cast gives null and nothing is connected.
// The connection lasts as long as the button.
void OnClick(qui::CDialog* dialog, unsigned id, std::function<void()> action) {
  if (auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(id)))
    QObject::connect(button, &QPushButton::clicked, std::move(action));
}

}  // namespace

// ---- coordinate management ----

CDlgCoordManage::CDlgCoordManage(CImgPDoc* doc) : qui::CDialog(kCoordManageDialog), m_doc(doc) {
  // Without a document the record keeps its defaults, a scale of 1:1 in metres.
  if (!doc) return;
  m_record.numerator = doc->m_scaleNum;
  m_record.denominator = doc->m_scaleDen;
  m_record.originX = doc->m_gridOriginX;
  m_record.originY = doc->m_gridOriginY;
  m_record.placeX = doc->m_gridPlaceX;
  m_record.placeY = doc->m_gridPlaceY;
  m_record.angle = doc->m_gridAngle;
  m_record.flipY = doc->m_gridFlipY;
}

bool CDlgCoordManage::OnInitDialog() {
  SetDialogNumber(this, kCtrlCoordNumerator, m_record.numerator);
  SetDialogNumber(this, kCtrlCoordDenominator, m_record.denominator);
  SetDialogNumber(this, kCtrlCoordOriginX, m_record.originX);
  SetDialogNumber(this, kCtrlCoordOriginY, m_record.originY);
  if (auto* units = qobject_cast<QComboBox*>(GetDlgItem(kCtrlCoordUnit))) {
    // The order must match the unit numbers, because the index is stored as the unit and later
    // passed to SetDisplayUnit.
    for (const char* name : {"mm", "cm", "m", "inch", "pixel"}) units->addItem(QString::fromLatin1(name));
    units->setCurrentIndex(m_record.unit >= 0 && m_record.unit <= 4 ? m_record.unit : kUnitMetre);
    // Survey coordinates are metres: the unit is shown, not chosen.
    units->setEnabled(false);
  }
  // Applies the fields but leaves the dialog open; cancelling afterwards does not take this back.
  OnClick(this, kCtrlCoordSave, [this] {
    if (ReadFields()) Apply();
  });
  OnClick(this, kCtrlCoordMeasure, [this] { Pick(kMeasure); });
  OnClick(this, kCtrlCoordPick, [this] { Pick(kPick); });
  OnClick(this, kCtrlCoordThreePoints, [this] { Pick(kThreePoints); });
  return true;
}

bool CDlgCoordManage::ReadFields() {
  // The numbers go into locals first, so a field that fails its check leaves the whole record as
  // it was. The checks stop at the first bad field.
  double numerator = 0, denominator = 0, x = 0, y = 0;
  if (!ReadDialogNumber(this, kCtrlCoordNumerator, 1, 32000, true, &numerator) ||
      !ReadDialogNumber(this, kCtrlCoordDenominator, 1, 32000, true, &denominator) ||
      !ReadDialogNumber(this, kCtrlCoordOriginX, INT_MIN, INT_MAX, true, &x) ||
      !ReadDialogNumber(this, kCtrlCoordOriginY, INT_MIN, INT_MAX, true, &y))
    return false;
  // The casts cannot overflow, as the ranges checked above lie within int.
  m_record.numerator = static_cast<int>(numerator);
  m_record.denominator = static_cast<int>(denominator);
  m_record.originX = static_cast<int>(x);
  m_record.originY = static_cast<int>(y);
  if (const auto* units = qobject_cast<QComboBox*>(GetDlgItem(kCtrlCoordUnit)); units && units->currentIndex() >= 0)
    m_record.unit = units->currentIndex();
  return true;
}

void CDlgCoordManage::Apply() {
  if (!m_doc) return;
  CImgPDoc& doc = *m_doc;
  doc.m_scaleNum = m_record.numerator;
  doc.m_scaleDen = m_record.denominator;
  doc.m_gridOriginX = m_record.originX;
  doc.m_gridOriginY = m_record.originY;
  // A placement given here is kept where it was put, not moved to the sheet's corner.
  if (m_record.placeX != doc.m_gridPlaceX || m_record.placeY != doc.m_gridPlaceY || m_record.angle != doc.m_gridAngle ||
      m_record.flipY != doc.m_gridFlipY)
    doc.m_gridPlaced = 1;
  // Assigned only after the comparison above; the other way round, a new placement would never be
  // noticed and m_gridPlaced would not be set.
  doc.m_gridPlaceX = m_record.placeX;
  doc.m_gridPlaceY = m_record.placeY;
  doc.m_gridAngle = m_record.angle;
  doc.m_gridFlipY = m_record.flipY;
  SetDisplayUnit(m_record.unit);
  doc.SetModifiedFlag(1);
  doc.UpdateAllViews(nullptr);
}

// All three pick buttons pass 1 to EndDialog, so callers must read m_result to tell them apart. A
// bad field keeps the dialog open, and the document is not touched.
void CDlgCoordManage::Pick(int result) {
  if (!ReadFields()) return;
  m_result = result;
  EndDialog(1);
}

void CDlgCoordManage::OnOK() {
  // A bad field keeps the dialog open with nothing applied.
  if (!ReadFields()) return;
  Apply();
  m_result = kApplied;
  qui::CDialog::OnOK();
}

void CDlgCoordManage::OnCancel() {
  m_result = kCancelled;
  qui::CDialog::OnCancel();
}

// ---- grid spacing ----

CDlgGridPitch::CDlgGridPitch(CImgPDoc* doc)
    : qui::CDialog(kGridPitchDialog),
      m_pitchX(doc ? doc->m_gridStepX : 100),
      m_pitchY(doc ? doc->m_gridStepY : 100),
      m_doc(doc) {}

bool CDlgGridPitch::OnInitDialog() {
  SetDialogNumber(this, kCtrlGridPitchX, m_pitchX);
  SetDialogNumber(this, kCtrlGridPitchY, m_pitchY);
  return true;
}

void CDlgGridPitch::OnOK() {
  // No spacing, no grid: a zero is refused like a number out of range.
  double x = 0, y = 0;
  if (!ReadDialogNumber(this, kCtrlGridPitchX, 1, 1000000, true, &x) ||
      !ReadDialogNumber(this, kCtrlGridPitchY, 1, 1000000, true, &y))
    return;
  m_pitchX = static_cast<int>(x);
  m_pitchY = static_cast<int>(y);
  // Confirming the same spacing does not mark the document as modified. A new one is stored before
  // the dialog closes, because RunGridDialogs builds the grid right afterwards.
  if (m_doc && (m_doc->m_gridStepX != m_pitchX || m_doc->m_gridStepY != m_pitchY)) {
    m_doc->m_gridStepX = m_pitchX;
    m_doc->m_gridStepY = m_pitchY;
    m_doc->SetModifiedFlag(1);
  }
  qui::CDialog::OnOK();
}

// ---- grid point list ----

bool CDlgGridCorrect::OnInitDialog() {
  // The same OnDelete serves the table's callback and the button, so its checks cannot rely on the
  // button being disabled.
  if (QTableWidget* table = SetUpPointTable(this, kCtrlPointList, [this] { OnDelete(); }))
    QObject::connect(table, &QTableWidget::itemSelectionChanged, [this] { UpdateButtons(); });
  FillList();
  OnClick(this, kCtrlPointDelete, [this] { OnDelete(); });
  // Sets the button's first state, before any selection change has been signalled.
  UpdateButtons();
  return true;
}

void CDlgGridCorrect::FillList() {
  auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlPointList));
  if (!table || !m_doc) return;
  table->setRowCount(0);
  int row = 0;
  for (const GridLabel& label : m_doc->m_gridLabels) {
    // Crossings out of use get no row, so a row number is not an index into the table of labels.
    // OnDelete counts in the same way.
    if (!label.shown) continue;
    // Large enough for any int: two of 11 characters with the separator and the terminator take 25
    // of the 40 bytes. The picked text stays empty for a crossing not yet clicked.
    char number[16], picked[40] = "", crossing[40];
    std::snprintf(number, sizeof number, "%d", label.number);
    if (label.picked) {
      int gx = 0, gy = 0;
      m_doc->WorldToGrid(label.pickedPoint, &gx, &gy);
      std::snprintf(picked, sizeof picked, "%d, %d", gx, gy);
    }
    std::snprintf(crossing, sizeof crossing, "%d, %d", label.gridX, label.gridY);
    SetPointRow(table, row++, number, picked, crossing);
  }
}

void CDlgGridCorrect::UpdateButtons() {
  const auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlPointList));
  if (QWidget* button = GetDlgItem(kCtrlPointDelete))
    button->setEnabled(SelectedPointRow(table) >= 0 && table->rowCount() > 1);
}

// As in the warping list, the Delete key keeps the last row as the disabled button does.
void CDlgGridCorrect::OnDelete() {
  auto* table = qobject_cast<QTableWidget*>(GetDlgItem(kCtrlPointList));
  // Row and count are checked here again because the Delete key gets here without the button.
  const int row = SelectedPointRow(table);
  if (!table || !m_doc || row < 0 || table->rowCount() <= 1) return;
  // The row-th crossing in use leaves the list.
  int seen = 0;
  for (GridLabel& label : m_doc->m_gridLabels) {
    if (!label.shown) continue;
    // Counts only crossings in use. With 1, 3 and 4 in use and 2 not, row 1 is reached at crossing
    // 3. The flag changes in the document at once, not on OK.
    if (seen++ == row) {
      label.shown = 0;
      break;
    }
  }
  {
    // Keeps the selection signal from running UpdateButtons halfway through the removal; it is
    // called once below instead. Clearing the selection means that another deletion needs a newly
    // selected row.
    const QSignalBlocker quiet(table);
    table->removeRow(row);
    table->clearSelection();
  }
  UpdateButtons();
  m_doc->UpdateAllViews(nullptr);
}

}  // namespace quillarc
