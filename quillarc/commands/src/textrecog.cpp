/*
 * Picks a rectangle of any tilt with three points and turns the raster inside it into text
 * figures. Steps 0 to 2 collect the corners in m_pt, and the third click runs the recognition
 * within OnPoint before the step returns to 0. The layer is picked by the rectangle's upright
 * bounds first, then ClipSelectionToRect takes the overhanging corners out, so ComputeExtent has
 * to run before either recognition. The outside engine opens the undo step through a callback,
 * while the built-in path opens it itself and can take the run back.
 */
#include "textrecog.h"

#include <algorithm>
#include <cmath>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "dimdialogs.h"
#include "figures/rasterlayer.h"
#include "lines.h"
#include "qui/cursor.h"
#include "recognition/textrecognition.h"
#include "shell/drawcontext.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

constexpr double kTwoPi = 6.283185307179586;

const char* const kShortPrompts[] = {"文字選択1点目", "文字選択2点目", "文字認識範囲", "認識文字を確認、配置"};
const char* const kPrompts[] = {"文字選択1点目を指定してください。", "文字選択2点目を指定してください。",
                                "文字認識範囲を指定してください。", "認識した文字を確認、配置します。"};

// An exact comparison without tolerance: the slightest distance counts as different.
bool Differ(CDPoint a, CDPoint b) { return a.x != b.x || a.y != b.y; }

CRasterLayer* CurrentLayer(CImgPDoc* doc) { return doc ? doc->Layer(doc->m_currentLayer) : nullptr; }

}  // namespace

std::string COpTextRecog::GetShortPrompt() const { return kShortPrompts[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0]; }

std::string COpTextRecog::GetPrompt() const { return kPrompts[m_nStep >= 0 && m_nStep < 4 ? m_nStep : 0]; }

// n is the base turned a quarter, at the same length, so t is the height over the base length. For
// p1 (0,0), p2 (10,0) and q (4,-6), n is (0,-10), t is 60/100 and the foot (10,-6).
CDPoint COpTextRecog::ProjectToPerpendicular(CDPoint p1, CDPoint p2, CDPoint q) {
  const CDPoint n(p2.y - p1.y, p1.x - p2.x);
  const double nn = n.x * n.x + n.y * n.y;
  if (nn == 0) return p2;
  const double t = std::max(0.0, (n.x * (q.x - p2.x) + n.y * (q.y - p2.y)) / nn);
  return CDPoint(p2.x + t * n.x, p2.y + t * n.y);
}

int COpTextRecog::OnDrawFeedback(CDrawContext* context) {
  if (!OnRasterDisplay(context)) return 1;
  if (m_nStep == 1) DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
  if (m_nStep == 2) {
    // m_pt[3] is set only by the third click, so the fourth corner is worked out here while
    // dragging.
    const CDPoint p4(m_pt[0].x + m_pt[2].x - m_pt[1].x, m_pt[0].y + m_pt[2].y - m_pt[1].y);
    const CDPoint ring[5] = {m_pt[0], m_pt[1], m_pt[2], p4, m_pt[0]};
    for (int i = 0; i < 4; ++i) DrawXorLine(context->m_dc, ring[i], ring[i + 1]);
  }
  return 1;
}

// A point equal to an earlier corner is answered with 1 as well, but the step stays.
int COpTextRecog::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    case 0:
      if (CRasterLayer* layer = CurrentLayer(m_pDoc)) layer->ClearSelection();
      m_pt[0] = m_pt[1] = snap;
      m_nStep = 1;
      return 1;
    case 1:
      m_pt[1] = snap;
      ConstrainAngle(flags, m_pt[0], &m_pt[1], false);
      if (!Differ(m_pt[1], m_pt[0])) return 1;
      m_pt[2] = m_pt[1];
      m_nStep = 2;
      return 1;
    case 2: break;
    default: return 1;
  }
  m_pt[2] = snap;
  if (!Differ(m_pt[2], m_pt[0]) || !Differ(m_pt[2], m_pt[1])) return 1;
  m_pt[2] = ProjectToPerpendicular(m_pt[0], m_pt[1], m_pt[2]);
  m_pt[4] = m_pt[0];
  m_pt[3] = CDPoint(m_pt[0].x + m_pt[2].x - m_pt[1].x, m_pt[0].y + m_pt[2].y - m_pt[1].y);
  if (m_pView) {
    const CDrawContext& context = m_pView->Context();
    context.WorldToDeviceLength(std::hypot(m_pt[1].x - m_pt[0].x, m_pt[1].y - m_pt[0].y), &m_side[0]);
    context.WorldToDeviceLength(std::hypot(m_pt[2].x - m_pt[1].x, m_pt[2].y - m_pt[1].y), &m_side[1]);
  }
  // dy is negated because world y grows downwards; a base from (0,0) to (0,10) gives -pi/2, lifted
  // to 3 pi/2.
  m_angle = std::atan2(-(m_pt[1].y - m_pt[0].y), m_pt[1].x - m_pt[0].x);
  if (m_angle < 0) m_angle += kTwoPi;
  // Runs over all five points, so corners 3 and 4 have to be set first; left from an earlier
  // rectangle, they could stretch the bounds.
  ComputeExtent();
  m_nStep = 3;
  UpdatePrompts(0);
  if (CRasterLayer* layer = CurrentLayer(m_pDoc)) {
    Recognize(layer);
    layer->UpdateSelectionFlag();
    layer->ClearSelection();
  }
  m_nStep = 0;
  UpdatePrompts(0);
  return 1;
}

int COpTextRecog::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (m_nStep == 1) {
    m_nStep = 0;
    return 1;
  }
  m_nStep = 1;
  PutCursorOn(*this, m_pt[1]);
  return 1;
}

int COpTextRecog::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    case 0: m_pt[0] = snap; break;
    case 1:
      m_pt[1] = snap;
      ConstrainAngle(flags, m_pt[0], &m_pt[1], true);
      break;
    case 2: {
      m_pt[2] = ProjectToPerpendicular(m_pt[0], m_pt[1], snap);
      if (!m_pView) break;
      qui::CPoint at, mouse;
      m_pView->WorldToClient(m_pt[2], &at);
      m_pView->WorldToClient(snap, &mouse);
      // The pointer is moved only when it is more than 5 pixels off the foot on either axis: 5
      // apart stays, 6 is pulled back.
      if (std::abs(at.x - mouse.x) > 5 || std::abs(at.y - mouse.y) > 5) PutCursorOn(*this, m_pt[2]);
      break;
    }
    default: break;
  }
  return 1;
}

int COpTextRecog::OnEnterInput() { return EnterTypedPoint(this); }

void COpTextRecog::ComputeExtent() {
  m_min = m_max = m_pt[0];
  for (const CDPoint& p : m_pt) {
    m_min = CDPoint(std::min(m_min.x, p.x), std::min(m_min.y, p.y));
    m_max = CDPoint(std::max(m_max.x, p.x), std::max(m_max.y, p.y));
  }
  if (!m_pView) return;
  const CDrawContext& context = m_pView->Context();
  context.WorldToDeviceLength(m_max.x - m_min.x, &m_extent[0]);
  context.WorldToDeviceLength(m_max.y - m_min.y, &m_extent[1]);
}

// A rectangle on a horizontal base fills its bounds, so nothing is cut. On a tilted one a bounds
// corner shares x with one rectangle corner and y with another, and the three make the overhanging
// triangle: (2,0), (4,2), (2,4), (0,2) give (0,0), (2,0), (0,2) for the corner (0,0). Comparing
// exactly works because the bounds are copies of the corners' own coordinates.
int COpTextRecog::ClipSelectionToRect(CRasterLayer* layer) {
  if (m_pt[0].y == m_pt[1].y) return 1;
  const CDPoint box[4] = {m_min, CDPoint(m_min.x, m_max.y), CDPoint(m_max.x, m_min.y), m_max};
  for (const CDPoint& corner : box) {
    // The triangle between the box corner and the rectangle (MakeCornerTriangle).
    CDPoint triangle[4];
    int n = 0;
    triangle[n++] = corner;
    for (int i = 0; i < 4; ++i) {
      if (m_pt[i].x != corner.x && m_pt[i].y != corner.y) continue;
      // On a vertical base a bounds corner is itself a rectangle corner and also matches both
      // neighbours, which makes a third match.
      if (n == 3) return 0;  // the rectangle lies along the axes
      triangle[n++] = m_pt[i];
    }
    if (n < 3) continue;
    triangle[3] = corner;
    for (CDPoint& p : triangle) m_pDoc->MmToPixel(p, &p);
    layer->SelectPolygon(4, triangle, 0, 1);
  }
  return 1;
}

void COpTextRecog::Recognize(CRasterLayer* layer) {
  if (OcrTextRoadAvailable())
    RecognizeOcr(layer);
  else
    RecognizeBuiltIn(layer);
}

void COpTextRecog::RecognizeOcr(CRasterLayer* layer) {
  CDPoint a, b;
  m_pDoc->MmToPixel(m_min, &a);
  m_pDoc->MmToPixel(m_max, &b);
  layer->SelectWindow(a, b, 0);
  ClipSelectionToRect(layer);
  CUndoManager& undo = m_pDoc->m_undo;
  const OcrTextRoad& road = GetOcrTextRoad();
  if (road.setSkewAngle) road.setSkewAngle(m_angle * 180 / 3.141592653589793);
  m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
  // The road opens the step once its lines are confirmed: a read cancelled, failed or
  // turned down leaves the last step undoable.
  bool opened = false;
  // The callback refers to locals of this call, so it is cleared right after the engine returns.
  // It answers 1 when the record was created, and only then is there one to finish.
  OcrUndoOpener() = [&] { return (opened = undo.CreateRecord(UndoVectorizeText, nullptr, 1) != 0) ? 1 : 0; };
  const int result = road.recognizeArea(layer, &m_pDoc->m_figures);
  OcrUndoOpener() = nullptr;
  if (opened) undo.FinishRecord(result);
  m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
}

void COpTextRecog::RecognizeBuiltIn(CRasterLayer* layer) {
  qui::CWaitCursor wait;
  CDPoint a, b;
  m_pDoc->MmToPixel(m_min, &a);
  m_pDoc->MmToPixel(m_max, &b);
  layer->SelectTextWindow(a, b, 0);
  ClipSelectionToRect(layer);
  // The region as the view shows it, drawn afresh without the rubber band.
  RecognitionImageContext& image = TextImageContext();
  // Emptied here and again at the end, so that neither the images nor the functions holding the
  // view pointer outlast the run.
  image = RecognitionImageContext{};
  image.angle = m_angle;
  if (m_pView) {
    HideFeedback();
    const qui::CRect client = m_pView->GetClientRect();
    // At least 1 by 1, as an empty QImage cannot be painted on. Its pixels start undefined, hence
    // the white fill, and the inner scope ends the device context before the image is copied from.
    QImage view(std::max(client.Width(), 1), std::max(client.Height(), 1), QImage::Format_RGB32);
    {
      qui::CDC dc(&view);
      dc.FillSolidRect(qui::CRect(0, 0, view.width(), view.height()), qui::RGB(255, 255, 255));
      m_pView->OnPrepareDC(&dc);
      m_pView->OnDraw(&dc);
    }
    ShowFeedback();
    qui::CPoint p, q;
    m_pView->WorldToClient(m_min, &p);
    m_pView->WorldToClient(m_max, &q);
    image.x = std::min(p.x, q.x);
    image.y = std::min(p.y, q.y);
    image.width = std::max(m_extent[0], 1);
    image.height = std::max(m_extent[1], 1);
    image.before = view.copy(image.x, image.y, image.width, image.height);
    image.after = image.before.copy();
    image.view = view;
    CImgPView* v = m_pView;
    image.worldToDevice = [v](const CDPoint& w, int* x, int* y) {
      qui::CPoint c;
      v->WorldToClient(w, &c);
      *x = c.x;
      *y = c.y;
    };
    image.worldToDeviceLength = [v](double mm) {
      int pixels = 0;
      v->Context().WorldToDeviceLength(mm, &pixels);
      return pixels;
    };
  }
  // When the clipping leaves nothing picked, the whole bounds are picked again; if that is empty
  // too, no undo step is opened.
  if (!layer->HasSelection()) layer->SelectTextWindow(a, b, 0);
  if (layer->HasSelection()) {
    // Cleared before the run, since the flag read after it must tell of this run alone.
    TextRecognitionCancelled() = 0;
    TextRecognitionAngle() = m_angle;
    TextTarget() = TextTargetDocument{1, m_pDoc->m_currentLayer, layer->m_colour};
    SetTextSizeLock(&TextSizeFixed(), &FixedTextSize());
    CUndoManager& undo = m_pDoc->m_undo;
    m_pDoc->SetModifiedFlag(1);
    if (undo.CreateRecord(UndoVectorizeText, nullptr, 1)) {
      const int result = layer->RecognizeTextArea(&m_pDoc->m_figures);
      // Finished with 1 even for a failed run; the test below decides on the revert. A failure
      // without deleteRaster and without an abort is not reverted.
      undo.FinishRecord(1);
      const int aborted = TextRecognitionCancelled();
      // A failed run that erased raster, or the user's abort, takes the run back.
      if (((!result && ConvertTextSetting().deleteRaster) || aborted) && undo.GetRecord())
        undo.GetRecord()->RevertRaster();
    }
    TextTarget() = TextTargetDocument{};
  }
  image = RecognitionImageContext{};
  m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
}

}  // namespace quillarc
