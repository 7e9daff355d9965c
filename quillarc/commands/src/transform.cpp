/*
 * Moves and rotates a document's selection and copies a window of the view to the clipboard, as
 * click-driven commands that keep their place in m_nStep. RotateSelection serves both rotations:
 * the fixed one hands it the selection's centre and the shared angle, the free one the angle
 * between two clicked directions. In raster mode it turns the picked part of the current layer,
 * otherwise it replaces the selected figures by copies and turns those. Moves and rotations open
 * an undo record before they touch raster or figures.
 */
#include "transform.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "app/document.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "guidedialogs.h"
#include "lines.h"
#include "qui/cursor.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"

namespace quillarc {

// A reference to one static: a write, as in COpRotate::OnEnterInput, holds for later fixed
// rotations too.
double& LastFixedAngle() {
  static double angle = 10.0;
  return angle;
}

int RotateSelection(CImgPDoc* doc, CDPoint centre, double angle) {
  if (!doc) return 0;
  qui::CWaitCursor wait;
  doc->SetModifiedFlag(1);
  int result = 0;
  if (doc->m_selectionMode == 0) {
    CRasterLayer* layer = doc->Layer(doc->m_currentLayer);
    CDPoint pixels;
    // The layer takes the centre in pixels, while the figures below take it in mm.
    doc->MmToPixel(centre, &pixels);
    doc->m_undo.m_layer = layer;
    if (layer && doc->m_undo.CreateRecord(UndoRasterRotate, nullptr, 0)) {
      result = layer->RotateSelection(pixels, angle, 0);
      doc->m_undo.FinishRecord(result);
    }
  } else if (doc->m_undo.CreateRecord(UndoRotate, nullptr, 0)) {
    // The selected figures move to the end of the list (where the undo record takes them
    // back from) through a group of the command's own: the figure clipboard keeps what the
    // user copied.
    PageSize page;
    if (CRasterLayer* layer = doc->Layer(doc->m_currentLayer); layer && !layer->IsEmpty() && layer->m_image)
      layer->GetSizeMm(&page.width, &page.height);
    CFigGroup moved;
    doc->m_figures.CopySelected(page, &moved);
    // The pointers are collected first, because once unlinked the figures can no longer be found
    // through the list. They are freed below, so no pointer to a selected figure may be kept
    // across this call.
    std::vector<CFigure*> selected;
    for (int i = 0; i < doc->m_figures.GetCount(); ++i)
      if (doc->m_figures.GetAt(i)->IsSelected()) selected.push_back(doc->m_figures.GetAt(i));
    doc->m_figures.DeleteSelected(&doc->m_selection);  // unlinks them
    for (CFigure* figure : selected) {
      figure->FreeData();
      delete figure;
    }
    doc->m_figures.PasteGroup(&page, &doc->m_selection, 1, 0.0, moved);
    result = doc->m_figures.RotateSelected(centre, angle);
    doc->m_undo.FinishRecord(result ? 1 : 0);
  }
  doc->UpdateAllViews(nullptr);
  return result;
}

// ---- raster move ----

int COpMove::OnDrawFeedback(CDrawContext* context) {
  // An opaque cross at the last point: it stays until the view repaints.
  if (m_nStep != 1 || !OnRasterDisplay(context)) return 1;
  DevicePoint p;
  context->WorldToDevice(m_ptFrom.x, m_ptFrom.y, &p);
  const Pen red{PS_SOLID, 1, 0x0000FF};
  // The arms are 8 device pixels long, so the cross has the same size at any zoom.
  DrawLineRop(context->m_dc, p.x, p.y - 8, p.x, p.y + 8, R2_COPYPEN, red);
  DrawLineRop(context->m_dc, p.x - 8, p.y, p.x + 8, p.y, R2_COPYPEN, red);
  return 1;
}

// Works with the cursor point, not the snapped one. The command stays in step 1 and each click
// moves on from the last: clicks at A, B and C move by B - A, then by C - B.
int COpMove::OnPoint(unsigned, qui::CPoint, CDPoint cursor, CDPoint) {
  if (m_nStep == 0) {
    m_ptFrom = cursor;
    m_nStep = 1;
    return 1;
  }
  CRasterLayer* layer = m_pDoc ? m_pDoc->Layer(m_pDoc->m_currentLayer) : nullptr;
  if (!layer) return 0;
  CDPoint from, to;
  m_pDoc->MmToPixel(m_ptFrom, &from);
  m_pDoc->MmToPixel(cursor, &to);
  // Each move is an undo step and a change the document must save.
  m_pDoc->m_undo.m_layer = layer;
  if (m_pDoc->m_undo.CreateRecord(UndoRasterTransform, nullptr, 0)) {
    m_pDoc->m_undo.FinishRecord(layer->MoveSelection(from, to, 0));
    m_pDoc->SetModifiedFlag(1);
  }
  m_ptFrom = cursor;
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

// ---- rotation ----

std::string COpRotate::GetShortPrompt() const {
  if (GetID() == 33377) return m_nStep == 1 ? "回転実行" : "角度を指定";
  static const char* const kPrompts[] = {"中心点を指定", "開始点を指定", "終了点を指定"};
  return kPrompts[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0];
}

std::string COpRotate::GetPrompt() const {
  if (GetID() == 33377) return m_nStep == 1 ? "クリックで回転を実行します。" : "角度を指定してください。";
  static const char* const kPrompts[] = {"中心点を指定してください。", "開始点を指定してください。",
                                         "終了点を指定してください。"};
  return kPrompts[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0];
}

int COpRotate::Start(CImgPDoc* doc, unsigned id) {
  const int started = VCKOperate::Start(doc, id);
  // In step 0 OnPoint reads none of these points and only asks for the angle. After a Cancel the
  // step stays 0, so the next click asks again.
  if (started && id == 33377) OnPoint(0, qui::CPoint(0, 0), CDPoint(), CDPoint());
  return started;
}

bool COpRotate::AskAngle() {
  CDlgFixedRotate dialog;
  // The earlier value is put back afterwards, not 0, so a call made while the mark was already set
  // leaves it set.
  const int busy = std::exchange(m_bBusy, 1);
  const bool ok = dialog.DoModal(nullptr) == 1;
  m_bBusy = busy;
  return ok;
}

int COpRotate::OnDrawFeedback(CDrawContext* context) {
  if (GetID() == 33377 || m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  DrawXorLine(context->m_dc, m_ptCenter, m_ptStart);
  if (m_nStep == 2) DrawXorLine(context->m_dc, m_ptCenter, m_ptEnd);
  return 1;
}

int COpRotate::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (GetID() == 33377) {
    if (m_nStep == 0) {
      if (AskAngle()) m_nStep = 1;
      return 1;
    }
    // The step stays 1 after the rotation, so a further click turns the selection by the same
    // angle again.
    CDPoint centre;
    if (m_pDoc && m_pDoc->GetSelectionCenter(&centre))
      RotateSelection(m_pDoc, centre, LastFixedAngle() * std::numbers::pi / 180);
    return 1;
  }
  SetBasePoint(snap);
  switch (m_nStep) {
    case 0:
      m_ptCenter = snap;
      m_nStep = 1;
      return 1;
    case 1:
      m_ptStart = m_ptEnd = snap;
      m_nStep = 2;
      return 1;
    default: {
      m_ptEnd = snap;
      const double a0 = std::atan2(-(m_ptStart.y - m_ptCenter.y), m_ptStart.x - m_ptCenter.x);
      const double a1 = std::atan2(-(m_ptEnd.y - m_ptCenter.y), m_ptEnd.x - m_ptCenter.x);
      // Each atan2 lies within -pi to pi, so the difference can come near a full turn; the loops
      // bring it to the shorter way round. From 170 to -170 degrees gives -340, which becomes 20.
      double d = a1 - a0;
      while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
      while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
      // Set before the call, so that a feedback draw during its view update finds step 0 and draws
      // no lines.
      m_nStep = 0;
      RotateSelection(m_pDoc, m_ptCenter, d);
      return 1;
    }
  }
}

int COpRotate::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 1) m_ptStart = snap;
  if (m_nStep == 2) m_ptEnd = snap;
  return 1;
}

int COpRotate::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (GetID() == 33377) {
    AskAngle();  // a new angle, or Cancel: the rotation step stays
    return 1;
  }
  // Back at the start direction, the pointer goes onto the start point to pick it again.
  if (--m_nStep == 1) PutCursorOn(*this, m_ptStart);
  return 1;
}

int COpRotate::OnEnterInput() {
  if (GetID() != 33377) return EnterTypedPoint(this);
  // With the angle set, Enter acts as the click that rotates; OnPoint reads no point there.
  if (m_nStep == 1) return OnPoint(0, qui::CPoint(0, 0), CDPoint(), CDPoint());
  double angle = 0;
  const int status = GetCmdLineValue(&angle, 1);
  if (status == kInputEmpty) {
    m_nStep = 1;  // the angle in use stays
    return 1;
  }
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  // Written as a negation so that NaN, which fails both comparisons, is refused too; -360 and 360
  // themselves pass.
  if (!(angle >= -360 && angle <= 360)) {
    ShowInputError(kInputAngleRange);
    return 0;
  }
  LastFixedAngle() = angle;
  m_nStep = 1;
  return 1;
}

// ---- copy to the clipboard ----

std::string COpCopyToClipboard::GetPrompt() const {
  return m_nStep == 1 ? "ゾーン2点目を指定してください。" : "ゾーン1点目を指定してください。";
}

int COpCopyToClipboard::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 1 && OnRasterDisplay(context)) DrawXorRect(context->m_dc, m_corner1, m_corner2);
  return 1;
}

int COpCopyToClipboard::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    m_corner1 = m_corner2 = snap;
    m_nStep = 1;
    return 1;
  }
  m_corner2 = snap;
  // Back to 0 before the grab: OnDrawFeedback draws the rectangle only in step 1, so the picture
  // comes out without it.
  m_nStep = 0;
  if (!m_pView || !m_pView->GetWidget()) return 1;
  qui::CPoint a, b;
  m_pView->WorldToClient(m_corner1, &a);
  m_pView->WorldToClient(m_corner2, &b);
  // A QRect made from two points includes both, hence the - 1: x from 10 to 50 covers 10 to 49, 40
  // pixels. Equal x gives 10 to 9, an empty rectangle, which is dropped below.
  const QRect rect(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                   QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
  if (rect.isEmpty()) return 1;
  // What the view shows there, the rubber band hidden (reading the screen is not possible
  // everywhere).
  qui::CWaitCursor wait;
  QApplication::clipboard()->setImage(m_pView->GetWidget()->grab(rect).toImage());
  return 1;
}

int COpCopyToClipboard::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_corner2 = snap;
  ConstrainAngle(flags, m_corner1, &m_corner2, true);
  return 1;
}

int COpCopyToClipboard::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  return 1;
}

int COpCopyToClipboard::OnEnterInput() { return EnterTypedPoint(this); }

}  // namespace quillarc
