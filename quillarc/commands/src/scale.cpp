#include "scale.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

void ScaleFromTwoNumbers(double a, double b, int* numerator, int* denominator) {
  int n = 10, d = 10;
  if (a >= b)
    n = static_cast<int>(a / b * 10 + 0.5);
  else
    d = static_cast<int>(b / a * 10 + 0.5);
  for (int k = 10; k >= 2; --k)
    if (n % k == 0 && d % k == 0) {
      n /= k, d /= k;
      break;
    }
  *numerator = n;
  *denominator = d;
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
  int n = 1, d = 1;
  ScaleFromTwoNumbers(dialog.m_measured, dialog.m_real, &n, &d);
  m_pDoc->m_scaleNum = n;
  m_pDoc->m_scaleDen = d;
  m_pDoc->SetModifiedFlag(1);
  m_pDoc->UpdateAllViews(nullptr);
  PostEnd();
  return 1;
}

void COpScaleMeasure::PostEnd() {
  CImgPDoc* doc = m_pDoc;
  QWidget* anchor = m_pView ? m_pView->GetWidget() : nullptr;
  if (!anchor || !doc) return;
  QTimer::singleShot(0, anchor, [doc] { doc->m_cmdManager.OnCmdMsg(kDefaultSelectCommand, nullptr); });
}

int COpScaleMeasure::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 2) {
    m_nStep = 1;
    return 1;
  }
  PostEnd();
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
