/*
 * Sets the drawing scale from two numbers, either typed or obtained by measuring.
 * RunScaleSettingFlow opens the scale dialog and starts COpScaleMeasure when a measurement is
 * asked for. That command takes two points, asks for the real length between them, and offers the
 * resulting ratio in the scale dialog again. From there the user accepts, gives up or measures
 * once more. The dialogs report a request to measure through m_measure together with a result
 * other than IDOK.
 */
#include "scale.h"

#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/appcommands.h"
#include "app/cmdmanager.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "lines.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shapedialogs.h"
#include "shell/drawcontext.h"
#include "shell/units.h"

namespace quillarc {

// Both numbers must be positive, since the smaller one is the divisor. For 5 and 2, n becomes 25
// and d stays 10, and dividing by 5 gives 5/2.
void ScaleFromTwoNumbers(double a, double b, int* numerator, int* denominator) {
  int n = 10, d = 10;
  if (a >= b)
    n = static_cast<int>(a / b * 10 + 0.5);
  else
    d = static_cast<int>(b / a * 10 + 0.5);
  // One side is still 10 here, so no common divisor exceeds 10 and a single division by the
  // largest one reduces the ratio fully.
  for (int k = 10; k >= 2; --k)
    if (n % k == 0 && d % k == 0) {
      n /= k, d /= k;
      break;
    }
  *numerator = n;
  *denominator = d;
}

// ---- dialog 344 ----

CDlgScale::CDlgScale() : qui::CDialog(kScaleDialog) {
  int n = 1, d = 1;
  GetDocumentScale(&n, &d);
  m_a = n;
  m_b = d;
}

bool CDlgScale::OnInitDialog() {
  qui::SetNumberField(this, kCtrlScaleNumerator, m_a);
  qui::SetNumberField(this, kCtrlScaleDenominator, m_b);
  if (auto* measure = qobject_cast<QPushButton*>(GetDlgItem(kCtrlScaleMeasure)))
    QObject::connect(measure, &QPushButton::clicked, [this] {
      // The flag is set before the dialog closes; it is what tells a request to measure from a
      // plain cancel.
      m_measure = 1;
      OnCancel();
    });
  return true;
}

// A field that fails its range check returns before the base OnOK, so the dialog stays open. The
// document is marked modified and redrawn only if SetDocumentScale accepts the ratio; 1.5 and 3
// are stored as 1/2.
void CDlgScale::OnOK() {
  double a = 0, b = 0;
  if (!qui::ReadNumberField(this, kCtrlScaleDenominator, 0.1, 32000, false, &b) ||
      !qui::ReadNumberField(this, kCtrlScaleNumerator, 0.1, 32000, false, &a))
    return;
  m_a = a;
  m_b = b;
  qui::CDialog::OnOK();
  int n = 1, d = 1;
  ScaleFromTwoNumbers(a, b, &n, &d);
  if (SetDocumentScale(n, d)) {
    CImgPDoc* doc = GetActiveDrawing();
    doc->SetModifiedFlag(1);
    doc->UpdateAllViews(nullptr);
  }
}

void RunScaleSettingFlow(COpCmdManager* manager, unsigned id) {
  CImgPDoc* doc = manager ? manager->m_document : nullptr;
  if (!doc) return;
  CDlgScale dialog;
  if (dialog.DoModal(nullptr) == qui::IDOK || !dialog.m_measure) return;
  manager->StartCommand(new COpScaleMeasure, id, kScaleMeasureCursor, 0);
}

// ---- dialog 300 ----

namespace {

// The value as "%.6f" shows it, read back.
double Rounded6(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return std::strtod(text, nullptr);
}

}  // namespace

// Converts m_measured in place from millimetres to the display unit, so it must hold millimetres
// each time the dialog opens. The proposed real length follows the current scale: at 1/100 a
// measured 50 proposes 5000.
bool CDlgScale2Pt::OnInitDialog() {
  m_measured = Rounded6(DialogUnitFromMm(m_measured));
  const CImgPDoc* doc = GetActiveDrawing();
  const double ratio = doc ? static_cast<double>(doc->m_scaleDen) / doc->m_scaleNum : 1.0;
  m_real = Rounded6(m_measured * ratio);
  char text[96];
  std::snprintf(text, sizeof text, "%.6f %s", m_measured, GetDisplayUnitName());
  SetDialogLabel(this, 3264, text);
  SetDialogLabel(this, 3238, GetDisplayUnitName());
  std::snprintf(text, sizeof text, "%.6f", m_real);
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(3262))) edit->setText(QString::fromLatin1(text));
  return true;
}

void CDlgScale2Pt::OnOK() {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(3262));
  const std::string text = edit ? edit->text().trimmed().toStdString() : std::string();
  if (text.empty()) {
    if (edit) edit->setFocus();
    return;
  }
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number, so "12mm" is refused. Writing the test as !(v > 0) also
  // refuses NaN, and isfinite refuses an infinity that strtod accepts.
  if (!end || *end != '\0' || !(v > 0) || !std::isfinite(v)) {
    qui::MessageBox("値が無効です", std::string(), qui::MB_OK | qui::MB_ICONERROR);
    if (edit) edit->setFocus();
    return;
  }
  m_real = v;
  qui::CDialog::OnOK();
}

// ---- the measuring command ----

std::string COpScaleMeasure::GetShortPrompt() const {
  return m_nStep == 1 ? "測定点１を指定" : m_nStep == 2 ? "測定点２を指定" : "";
}

std::string COpScaleMeasure::GetPrompt() const {
  return m_nStep == 1 ? "測定点１を指定してください。" : "測定点２を指定してください。";
}

int COpScaleMeasure::Start(CImgPDoc* doc, unsigned id) {
  m_nStep = 1;
  return VCKOperate::Start(doc, id);
}

int COpScaleMeasure::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 2 && OnRasterDisplay(context)) DrawXorLine(context->m_dc, m_pt1, m_pt2);
  return 1;
}

// The first point starts the band with zero length; the second opens the length dialog. Cancelling
// that dialog goes back to the first point.
int COpScaleMeasure::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 2) {
    m_pt1 = m_pt2 = snap;
    m_nStep = 2;
    return 1;
  }
  // No distance, no scale.
  if (SamePoint(snap, m_pt1)) return 1;
  m_pt2 = snap;
  ConstrainAngle(flags, m_pt1, &m_pt2, false);
  CDlgScale2Pt dialog;
  dialog.m_measured = Distance(m_pt1, m_pt2);
  HideFeedback();
  if (dialog.DoModal(m_pView) != 1) {
    m_nStep = 1;
    return 1;
  }
  m_nStep = 0;
  // The two lengths propose a scale; the scale dialog takes it or measures again.
  int n = 1, d = 1;
  // Both lengths are in the display unit by now, so the unit cancels out: 50 measured and 5000
  // real propose 1/100.
  ScaleFromTwoNumbers(dialog.m_measured, dialog.m_real, &n, &d);
  CDlgScale proposal;
  proposal.m_a = n;
  proposal.m_b = d;
  if (AskScale(&proposal)) {
    m_nStep = 1;
    return 1;
  }
  PostEnd();
  return 1;
}

// Only the two numbers are taken from the proposal. m_bBusy is raised just while the modal dialog
// runs.
bool COpScaleMeasure::AskScale(const CDlgScale* proposal) {
  CDlgScale dialog;
  if (proposal) dialog.m_a = proposal->m_a, dialog.m_b = proposal->m_b;
  m_bBusy = 1;
  const int result = dialog.DoModal(m_pView);
  m_bBusy = 0;
  return result != qui::IDOK && dialog.m_measure;
}

void COpScaleMeasure::PostEnd() {
  CImgPDoc* doc = m_pDoc;
  QWidget* anchor = m_pView ? m_pView->GetWidget() : nullptr;
  if (!anchor || !doc) return;
  // The callback captures the document and not this command, which may be gone when it runs. Qt
  // drops the call if the anchor widget is destroyed first.
  QTimer::singleShot(0, anchor, [doc] { doc->m_cmdManager.OnCmdMsg(kDefaultSelectCommand, nullptr); });
}

int COpScaleMeasure::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 2) {
    m_nStep = 1;
    return 1;
  }
  // At the first point the scale dialog opens with the drawing's scale; measuring again
  // keeps the command. Any other close hands over to the selection: the running command
  // is this one (33813), and starting it again would only reopen the scale dialog.
  if (!AskScale(nullptr)) PostEnd();
  return 1;
}

int COpScaleMeasure::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 2) return 1;
  m_pt2 = snap;
  ConstrainAngle(flags, m_pt1, &m_pt2, true);
  return 1;
}

int COpScaleMeasure::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
