/*
 * Turns a pick of two points into heights for polylines. The first point only arms the command;
 * the second, from a click, typed input or the mouse button's release, runs Release, which
 * collects the polylines, shows a modal dialog, writes heights and layers, and goes back to step
 * 0. The picks are indices into the document's figure list, so they hold only while that list is
 * unchanged. The dialog and the command's members keep heights in metres, the figures in
 * millimetres.
 */
#include "height.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "endpoints.h"
#include "figures/figpoly.h"
#include "figures/rasterlayer.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "polyedit.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shapedialogs.h"
#include "shell/drawcontext.h"

namespace quillarc {

namespace {

constexpr double kMmPerMetre = 1000.0;
constexpr double kHeightLimit = 3.4e35;
constexpr unsigned kCtrlHeightLabel = 3313, kCtrlIncrementLabel = 3314;

// The index interval in metres; false for text that is no number.
bool ReadInterval(const std::string& text, double* out) {
  // strtod stops at the first character it can't use, so "5m" leaves end at the "m" and is
  // refused. Empty text needs its own test, since end would then point at the terminator too.
  char* end = nullptr;
  *out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0';
}

}  // namespace

double FenceCrossingDistance(CDPoint start, CDPoint end, const CFigPoly& poly, CDPoint* out) {
  const int n = poly.GetCount();
  // With n vertices an open polyline has n - 1 segments; a closed one has n, the last running back
  // to the first vertex.
  const int segments = poly.IsOpen() ? n - 1 : n;
  double best = kFarDistance;
  for (int i = 0; i < segments; ++i) {
    CDPoint a, b, x;
    poly.GetSegment(i, &a, &b);
    if (!IntersectSegments(start, end, a, b, &x)) continue;
    const double d = Distance(start, x);
    if (d < best) {
      best = d;
      *out = x;
    }
  }
  // kFarDistance still in place means that no segment was crossed, and out is then left as the
  // caller had it.
  return best == kFarDistance ? -1.0 : best;
}

// With a = 12000 and b = 5000 the remainder is 2000 and the gap 3000; a = -12000 gives the same,
// since signs are dropped first.
double GapToNextMultiple(double a, double b) {
  if (b == 0) return a;
  a = std::fabs(a);
  b = std::fabs(b);
  // A remainder instead of repeated subtraction, with a tolerance: heights typed in
  // decimal metres (100.1 m as 100100 mm) are rarely exact multiples in binary.
  const double rest = std::fmod(a, b);
  const double tolerance = 1e-9 * std::max(a, b);
  // Rounding can leave the remainder of a true multiple just above 0 or just below b, so both ends
  // are tested. The literal 0.0 lets callers compare with ==.
  if (rest <= tolerance || b - rest <= tolerance) return 0.0;
  return b - rest;
}

// ---- dialog ----

bool CDlgHeight::OnInitDialog() {
  SetDialogNumber(this, kCtrlHeight, m_height);
  SetDialogNumber(this, kCtrlIncrement, m_increment);
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kCtrlIndexInterval))) {
    edit->setText(qui::ToQt(m_index));
    edit->setEnabled(m_indexEnabled != 0);
  }
  if (m_mode == 0) {
    SetDialogLabel(this, kCtrlHeightLabel, "高さ");
    SetDialogLabel(this, kCtrlIncrementLabel, "増分高さ");
    for (unsigned id : {kCtrlIncrementLabel, kCtrlIncrement})
      if (QWidget* w = GetDlgItem(id)) w->setEnabled(false);
  } else if (m_mode == 1) {
    SetDialogLabel(this, kCtrlHeightLabel, "基準高さ");
    SetDialogLabel(this, kCtrlIncrementLabel, "増分高さ");
  }
  return true;
}

// Values go into locals first and reach the members only when every field has passed, so a refused
// entry leaves the dialog open and its members as they were.
void CDlgHeight::OnOK() {
  double height = 0, increment = m_increment;
  if (!ReadDialogNumber(this, kCtrlHeight, -kHeightLimit, kHeightLimit, false, &height)) return;
  if (m_mode != 0 && !ReadDialogNumber(this, kCtrlIncrement, -kHeightLimit, kHeightLimit, false, &increment)) return;
  std::string index;
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kCtrlIndexInterval)))
    index = edit->text().trimmed().toStdString();
  // strtod also reads "nan"; the negated >= below refuses it, where a plain < would let it
  // through. Empty text is allowed and means no index contours.
  double interval = 0;
  // An interval below a millimetre would find a multiple everywhere, or none.
  if (!index.empty() && (!ReadInterval(index, &interval) || !(interval >= 0.001) || interval > kHeightLimit)) {
    qui::MessageBox("計曲線間隔は 0.001 以上の数値を入力してください。", std::string(),
                    qui::MB_OK | qui::MB_ICONEXCLAMATION);
    if (QWidget* w = GetDlgItem(kCtrlIndexInterval)) w->setFocus();
    return;
  }
  m_height = height;
  m_increment = increment;
  m_index = index;
  qui::CDialog::OnOK();
}

// ---- command ----

COpPolylineHeight::~COpPolylineHeight() = default;

int COpPolylineHeight::End() {
  const int result = VCKOperate::End();
  if (m_pDoc) m_pDoc->m_cmdManager.ReleaseCursorClip();
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
  return result;
}

std::string COpPolylineHeight::GetShortPrompt() const {
  switch (m_nStep) {
    case 1: return "終了点を指定";
    case 2: return "高さを指定";
    default: return "開始点を指定";
  }
}

int COpPolylineHeight::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !m_pDoc || !OnRasterDisplay(context)) return 1;
  DrawXorLine(context->m_dc, m_ptStart, m_ptEnd);
  // Step 2 lasts only while the dialog is open inside Release.
  if (m_nStep >= 2)
    for (const Pick& pick : m_picks)
      if (const auto* poly = dynamic_cast<const CFigPoly*>(m_pDoc->m_figures.GetAt(pick.index)))
        DrawPointMarks(context, poly->m_vertices);
  return 1;
}

int COpPolylineHeight::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  if (m_nStep == 0) {
    // Both ends start on the same point, so a pick that never moves counts as a click on one
    // polyline in Release.
    m_ptStart = m_ptEnd = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    // Heights and contour layers may change under the earlier records: they are dropped
    // when a pick starts, even one that is then cancelled.
    m_pDoc->m_undo.Clear();
    return 1;
  }
  Release(snap);
  return 1;
}

int COpPolylineHeight::OnLButtonUp(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (m_nStep == 0 || !view) return 0;
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  Release(m_ptSnap);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

// Expects step 1 and leaves step 0 on every path, whether nothing was hit, the dialog was
// cancelled or heights were written.
void COpPolylineHeight::Release(CDPoint p) {
  CFigGroup& list = m_pDoc->m_figures;
  CFigSelection& selection = m_pDoc->m_selection;
  m_ptEnd = p;
  SetBasePoint(p);
  m_pDoc->m_cmdManager.ReleaseCursorClip();
  m_pDoc->ClearSelection(0);
  m_picks.clear();
  if (PointsIdentical(m_ptStart, m_ptEnd)) {
    m_nPickMode = 0;
    int index = -1;
    double d2 = 0;
    // Only the nearest figure counts: if it is not a polyline, nothing is picked, even with a
    // polyline close by.
    if (list.NearestFigureIndex(&m_ptStart, &index, &d2) && list.GetAt(index)->GetType() == kFigPoly &&
        list.PickAt(&m_ptStart, 0, &selection) && list.GetAt(index)->IsSelected()) {
      m_picks.push_back({index, 0.0});
      m_dSingleHeight = static_cast<const CFigPoly*>(list.GetAt(index))->m_height / kMmPerMetre;
    }
  } else {
    m_nPickMode = 1;
    for (int i = 0; i < list.GetCount(); ++i) {
      CFigure* fig = list.GetAt(i);
      if (fig->GetType() != kFigPoly || !list.IsVisible(fig)) continue;
      CDPoint crossing;
      const double d = FenceCrossingDistance(m_ptStart, m_ptEnd, *static_cast<const CFigPoly*>(fig), &crossing);
      if (d < 0) continue;
      list.SelectAt(i, &selection);
      m_picks.push_back({i, d});
    }
  }
  m_pDoc->UpdateAllViews(nullptr);
  if (!m_picks.empty()) {
    // Polylines crossed at equal distances keep their order in the figure list, so the same pick
    // line gives the same heights again.
    std::stable_sort(m_picks.begin(), m_picks.end(),
                     [](const Pick& a, const Pick& b) { return a.distance < b.distance; });
    ++m_nStep;
    UpdatePrompts(1);
    ShowFeedback();
    CDlgHeight dialog;
    if (m_nPickMode == 1) {
      dialog.m_height = m_dBaseHeight;
      dialog.m_increment = m_dIncrement;
    } else {
      dialog.m_height = m_dSingleHeight;
    }
    dialog.m_index = m_strIndexHeight;
    dialog.m_mode = m_nPickMode;
    // A first use with an interval adds two layers, so from 63 layers on the field is disabled
    // unless an index-contour layer exists.
    dialog.m_indexEnabled = m_pDoc->LayerCount() >= 63 && m_pDoc->m_indexContourLayer < 0 ? 0 : 1;
    m_bBusy = 1;
    const bool ok = dialog.DoModal(nullptr) == 1;
    m_bBusy = 0;
    // The marks are XORed, so they must be hidden while the step and picks are still those they
    // were drawn with.
    HideFeedback();
    --m_nStep;
    if (ok) {
      AddContourLayers(dialog.m_index);
      if (m_nPickMode == 1) {
        m_dBaseHeight = dialog.m_height;
        m_dIncrement = dialog.m_increment;
      } else {
        m_dSingleHeight = dialog.m_height;
      }
      m_pDoc->SetModifiedFlag(1);
      // Comes before the loop, while the selected polylines still have their old heights, layers
      // and colours.
      if (m_pDoc->m_undo.CreateRecord(UndoReplaceSelected, nullptr, 0)) m_pDoc->m_undo.FinishRecord(1);
      double interval = 0;
      const bool indexed = ReadInterval(dialog.m_index, &interval);
      for (std::size_t i = 0; i < m_picks.size(); ++i) {
        auto* poly = static_cast<CFigPoly*>(list.GetAt(m_picks[i].index));
        // Base 10 and increment 5 give 10000, 15000 and 20000 mm in crossing order; with an
        // interval of 10 the first and third are multiples and can go to the index-contour layer,
        // the second to the main one.
        const double h = m_nPickMode == 0
                             ? m_dSingleHeight * kMmPerMetre
                             : m_dBaseHeight * kMmPerMetre + m_dIncrement * kMmPerMetre * static_cast<double>(i);
        poly->m_height = h;
        poly->m_heightFlag = 1;
        int layer = -1;
        if (indexed && m_pDoc->m_indexContourLayer >= 0 && GapToNextMultiple(h, interval * kMmPerMetre) == 0.0)
          layer = m_pDoc->m_indexContourLayer;
        else if (m_pDoc->m_mainContourLayer >= 0)
          layer = m_pDoc->m_mainContourLayer;
        if (const CRasterLayer* target = m_pDoc->Layer(layer)) {
          poly->SetLayer(layer);
          poly->SetColour(target->m_colour);
        }
      }
    }
  }
  m_picks.clear();
  m_nStep = 0;
  m_pDoc->UpdateAllViews(nullptr);
  UpdatePrompts(1);
}

void COpPolylineHeight::AddContourLayers(const std::string& index) {
  // Once a main-contour layer is known, neither layer is added here again, whatever the interval.
  if (m_pDoc->m_mainContourLayer >= 0) return;
  auto add = [this](const char* name, int* slot) {
    if (!m_pDoc->AddLayer(name, 0, 0)) return;
    *slot = m_pDoc->LayerCount() - 1;
    m_pDoc->Layer(*slot)->m_flags |= 1;
  };
  if (index.empty() && m_pDoc->LayerCount() < 64) {
    add("主曲線レイヤ", &m_pDoc->m_mainContourLayer);
  } else if (!index.empty() && m_pDoc->LayerCount() < 63) {
    add("主曲線レイヤ", &m_pDoc->m_mainContourLayer);
    add("計曲線レイヤ", &m_pDoc->m_indexContourLayer);
  }
}

int COpPolylineHeight::OnRButtonDown(unsigned, qui::CPoint, CImgPView* view) {
  if (m_nStep == 0) return 0;
  if (view) m_pView = view;
  // Has to come before the step is reset, since OnDrawFeedback draws nothing at step 0 and the XOR
  // line would stay on the screen.
  HideFeedback();
  m_nStep = 0;
  // A pick line given up frees the pointer too, not only one that ends.
  m_pDoc->m_cmdManager.ReleaseCursorClip();
  UpdatePrompts(1);
  return 1;
}

int COpPolylineHeight::TrackMouse(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (view && m_nStep > 0) {
    // The line is taken off before the view can scroll, or its second XOR drawing would miss the
    // first.
    HideFeedback();
    if (view->AutoScroll(&device)) view->ClipCursorToPage();
  }
  return VCKOperate::TrackMouse(flags, device, view);
}

int COpPolylineHeight::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep != 1) return 0;
  m_ptEnd = snap;
  return 1;
}

int COpPolylineHeight::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  // Typed points take the same path as clicked ones, so the first starts the pick and the second
  // completes it.
  return OnPoint(0, qui::CPoint(0, 0), p, p);
}

void COpPolylineHeight::OnFiguresChanged() {
  // The stored indices may name other figures after a change to the list, so the pick is dropped.
  m_nStep = 0;
  m_picks.clear();
}

}  // namespace quillarc
