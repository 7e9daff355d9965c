/*
 * Straightens scanned raster layers from points picked on the drawing, in three ways: turning the
 * layers along a line, rectifying a parallelogram, and warping by point pairs. The commands
 * advance m_nStep as points arrive, keep the points in millimetres and convert them to pixels only
 * when the correction runs. The raster is rewritten between CreateRecord and FinishRecord of the
 * document's undo history, whose m_layer is set first. PlanThreePointCorrection settles all
 * numbers of the parallelogram before Correct touches the image, while the warp runs from a dialog
 * that stepping back opens once pairs are listed.
 */
#include "rastercorrect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/document.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "lines.h"
#include "qui/cursor.h"
#include "rastkit/rastkit.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"

namespace quillarc {

namespace {

constexpr double kPi = std::numbers::pi;

// Looked up anew at each use, so a correction acts on the layer that is current when it runs, not
// the one that was current when picking began.
CRasterLayer* CurrentLayer(CImgPDoc* doc) { return doc ? doc->Layer(doc->m_currentLayer) : nullptr; }

}  // namespace

// ---- horizontal and vertical correction ----

std::string COpLevelCorrect::GetName() const { return GetID() == 33737 ? "水平補正" : "垂直補正"; }

std::string COpLevelCorrect::GetShortPrompt() const { return m_nStep == 1 ? "２点目を指定" : "１点目を指定"; }

std::string COpLevelCorrect::GetPrompt() const {
  return m_nStep == 1 ? "２点目を指定してください。" : "１点目を指定してください。";
}

int COpLevelCorrect::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep >= 1 && OnRasterDisplay(context)) DrawXorLine(context->m_dc, m_pt1, m_pt2);
  return 1;
}

int COpLevelCorrect::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 0) {
    // Both ends start on the same point, so the rubber band has a defined line to draw before the
    // first mouse move.
    m_pt1 = m_pt2 = snap;
    SetBasePoint(snap);
    m_nStep = 1;
    return 1;
  }
  // The test below compares coordinates exactly, so it also catches the same point picked twice.
  // It leaves m_nStep at 1, and another second point can be picked.
  m_pt2 = snap;
  // Already level or plumb: nothing to turn.
  if (m_pt2.x == m_pt1.x || m_pt2.y == m_pt1.y) return 1;
  SetBasePoint(m_pt2);
  // Converted once, before the loop, so that the undo record and every layer work from the same
  // pixel line.
  LevelLineData line;
  m_pDoc->MmToPixel(m_pt1, &line.p1);
  m_pDoc->MmToPixel(m_pt2, &line.p2);
  line.negate = GetID() == 33738 ? 1 : 0;
  m_pDoc->SetModifiedFlag(1);
  {
    qui::CWaitCursor wait;
    // The record keeps the current page; with several layers it cannot bring them all
    // back, so the correction is then not offered for undo.
    m_pDoc->m_undo.m_layer = CurrentLayer(m_pDoc);
    // Without a record no layer is turned. The result kept from the loop is the last layer's,
    // which is enough because it is used only when there is a single layer.
    if (m_pDoc->m_undo.CreateRecord(UndoLevelCorrect, &line, 1)) {
      int result = 0;
      for (int i = 0; i < m_pDoc->LayerCount(); ++i)
        result = m_pDoc->Layer(i)->RotateAlongLine(line.p1, line.p2, line.negate);
      m_pDoc->m_undo.FinishRecord(m_pDoc->LayerCount() == 1 ? result : 0);
    }
  }
  m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
  return 1;
}

int COpLevelCorrect::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  m_nStep = 0;
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

int COpLevelCorrect::OnDragPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  m_pt2 = snap;
  return 1;
}

int COpLevelCorrect::OnEnterInput() { return EnterTypedPoint(this); }

// ---- three-point correction ----

bool PlanThreePointCorrection(const CDPoint mm[3], CDPoint pixelsPerMm, ThreePointPlan* plan) {
  ThreePointPlan& p = *plan;
  for (int i = 0; i < 3; ++i) p.corners[i] = CDPoint(mm[i].x * pixelsPerMm.x, mm[i].y * pixelsPerMm.y);
  // The fourth corner closes the parallelogram opposite the second: (100,100), (1100,100),
  // (1150,600) give (150,600).
  p.corners[3] =
      CDPoint(p.corners[0].x + p.corners[2].x - p.corners[1].x, p.corners[0].y + p.corners[2].y - p.corners[1].y);
  // The first side's direction, measured on the drawing (y down the page).
  const double dx = mm[1].x - mm[0].x, dy = mm[1].y - mm[0].y;
  double d = 0;
  // Differences below a millionth of a millimetre count as zero, which makes the direction an
  // exact multiple of a quarter turn. The rotation then comes out as zero and Correct copies the
  // image instead of resampling it.
  if (std::abs(dx) >= 1e-6 && std::abs(dy) >= 1e-6)
    d = std::atan2(dy, dx);
  else if (std::abs(dy) < 1e-6 && std::abs(dx) >= 1e-6)
    d = dx >= 0 ? 0 : kPi;
  else
    d = dy >= 0 ? kPi / 2 : -kPi / 2;
  // Truncated to whole pixels: a side of (1000,100) has length 1004, and one shorter than a pixel
  // in both directions has length 0, which the final test refuses.
  const int ix = static_cast<int>(p.corners[1].x - p.corners[0].x);
  const int iy = static_cast<int>(p.corners[1].y - p.corners[0].y);
  p.side = static_cast<int>(std::sqrt(static_cast<double>(ix) * ix + static_cast<double>(iy) * iy));
  // The smallest turn that lays the first side on an image axis.
  const int k = static_cast<int>(d / (kPi / 2));
  // The remainder after whole quarter turns, with the sign of d. At 10 degrees it is turned back
  // by 10; at 80 degrees the next axis is nearer, so the rotation is +10 and u becomes 90; at -100
  // degrees k is -1, the remainder -10 and the rotation +10, giving u = -90.
  const double r = d - k * (kPi / 2);
  p.rotation = std::abs(r) >= kPi / 4 ? (d >= 0 ? kPi / 2 : -kPi / 2) - r : -r;
  const double u = d + p.rotation;
  const double Dx = p.corners[2].x - p.corners[0].x, Dy = p.corners[2].y - p.corners[0].y;
  const double c = std::cos(p.rotation), s = std::sin(p.rotation);
  // The diagonal from the first to the third corner, turned with the first side. Once that side
  // lies on an axis, the diagonal's part across it is the parallelogram's depth, and its part
  // along it, less the side length, is the lean.
  p.vx = p.rotation != 0 ? c * Dx - s * Dy : Dx;
  p.vy = p.rotation != 0 ? s * Dx + c * Dy : Dy;
  const double x0 = p.corners[0].x, y0 = p.corners[0].y, L = p.side;
  auto ordered = [](double a, double b, double* lo, double* hi) {
    *lo = std::min(a, b);
    *hi = std::max(a, b);
  };
  // u is a multiple of a quarter turn up to rounding, so the wide ranges only sort it into one of
  // four directions and their limits are never approached.
  if (u > -kPi / 4 && u < kPi / 4) {
    p.axis = 0;
    p.span = static_cast<int>(p.vy);
    // With corners (100,100), (1100,100), (1150,600) the diagonal is (1050,500): span 500, shift
    // 50, scan from x = 100, target (100,100) to (1100,600). Were the third corner (1060,600),
    // shift would be -40 and the scan would begin at the far end, x = 1100.
    p.shift = static_cast<int>(p.vx - L);
    p.startX = static_cast<int>(p.shift < 0 ? x0 + L : x0);
    p.startY = static_cast<int>(y0);
    p.target[0] = x0, p.target[2] = x0 + L;
    // The span is negative when the second side runs up the page, so the two edges have to be
    // sorted before they serve as a minimum and a maximum.
    ordered(y0, y0 + p.vy, &p.target[1], &p.target[3]);
  } else if (u > kPi / 4 && u < 3 * kPi / 4) {
    p.axis = 1;
    p.span = static_cast<int>(p.vx);
    // The roles of x and y are exchanged from here: the side runs down the page, and Shear moves
    // columns instead of rows.
    p.shift = static_cast<int>(p.vy - L);
    p.startX = static_cast<int>(x0);
    p.startY = static_cast<int>(p.shift < 0 ? y0 + L : y0);
    ordered(x0, x0 + p.vx, &p.target[0], &p.target[2]);
    p.target[1] = y0, p.target[3] = y0 + L;
  } else if (u > -3 * kPi / 4 && u < -kPi / 4) {
    p.axis = 2;
    p.span = static_cast<int>(p.vx);
    // The side points up, so an upright parallelogram has vy = -L, and adding L leaves only the
    // lean. The rectangle extends from y0 - L to y0 for the same reason.
    p.shift = static_cast<int>(L + p.vy);
    p.startX = static_cast<int>(x0);
    p.startY = static_cast<int>(p.shift < 0 ? y0 : y0 - L);
    ordered(x0, x0 + p.vx, &p.target[0], &p.target[2]);
    p.target[1] = y0 - L, p.target[3] = y0;
  } else {
    // Half a turn can arrive as +pi or -pi, and both end here because neither falls in the ranges
    // above.
    p.axis = 3;
    p.span = static_cast<int>(p.vy);
    p.shift = static_cast<int>(L + p.vx);
    p.startX = static_cast<int>(p.shift < 0 ? x0 : x0 - L);
    p.startY = static_cast<int>(y0);
    p.target[0] = x0 - L, p.target[2] = x0;
    ordered(y0, y0 + p.vy, &p.target[1], &p.target[3]);
  }
  // A flat parallelogram has no rows (or columns) to shear over.
  return p.side > 0 && p.span != 0;
}

namespace {

// Shears the image by rows (columns when byColumns): the row at offset j from the start
// moves by -j * shift / span, over side + 8 pixels from the start, as Bresenham-free
// whole-pixel moves of the black pixels only.
void Shear(rastImage image, const ThreePointPlan& p, bool byColumns) {
  const int n = p.span, s = p.shift;
  // An upright parallelogram needs no shear, and a zero span would divide by zero below.
  if (s == 0 || n == 0) return;
  const double t = static_cast<double>(s) / n;
  // True exactly when the shift is negative, whichever way the span runs: the content then has to
  // move towards higher coordinates, and the scan runs downwards from the high end.
  const bool towardsMinus = (t < 0 && n > 0) || (t > 0 && n < 0);
  const int width = static_cast<int>(rastGetImageWidth(image)), height = static_cast<int>(rastGetImageHeight(image));
  // Pixel (along, across): along runs with the scan, across is the row (column) offset.
  auto inside = [&](int along, int across) {
    const int x = byColumns ? across : along, y = byColumns ? along : across;
    return x >= 0 && y >= 0 && x < width && y < height;
  };
  // The kit is asked about the middle of the pixel, hence the added halves.
  auto black = [&](int along, int across) {
    const gPoint g = byColumns ? gPoint{across + 0.5, along + 0.5} : gPoint{along + 0.5, across + 0.5};
    return rastPixelIsBlack(image, &g) == 1;
  };
  // One pixel is written as a run of length one. The kit's run takes the row first, so along and
  // across change places between the two cases.
  auto set = [&](int along, int across, int colour) {
    if (byColumns)
      rastSetRowRun(image, along, across, across, colour);
    else
      rastSetRowRun(image, across, along, along, colour);
  };
  const int start = byColumns ? p.startY : p.startX;
  const int base = byColumns ? p.startX : p.startY;
  const int step = n > 0 ? 1 : -1;
  // Four lines past the span are sheared too, matching the 4 pixel margin at both ends of each
  // line. The line at offset 0 stays in place, so the loop starts one step away from it.
  const int last = n > 0 ? n + 4 : n - 4;
  for (int j = step; n > 0 ? j <= last : j >= last; j += step) {
    const int across = base + j;
    // With start 100, shift 50 and span 500, the line at j = 200 has t * j = 20: reading starts at
    // 116 and writing at 96, so the line moves 20 pixels back.
    const double source = towardsMinus ? start + j * t + 4 : start + j * t - 4;
    const double dest = towardsMinus ? start + 4 : start - 4;
    int from = static_cast<int>(source), to = static_cast<int>(dest);
    // Offsets that truncate to the same pixel need no move, and must be skipped: setting and then
    // clearing one and the same pixel would erase it.
    if (from == to) continue;
    const int move = towardsMinus ? -1 : 1;
    // Reading runs ahead of writing in the scan direction, so a pixel is read before anything is
    // written over it. Scanning the other way would overwrite pixels still to be moved.
    for (int k = 0; k < p.side + 8; ++k, from += move, to += move) {
      if (!inside(from, across) || !inside(to, across) || !black(from, across)) continue;
      set(to, across, 1);
      set(from, across, 0);
    }
  }
}

}  // namespace

int COp3PtCorrect::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  if (m_nStep == 1) {
    DrawXorLine(context->m_dc, m_pt[0], m_pt[1]);
    return 1;
  }
  const CDPoint fourth(m_pt[0].x + m_pt[2].x - m_pt[1].x, m_pt[0].y + m_pt[2].y - m_pt[1].y);
  const CDPoint outline[5] = {m_pt[0], m_pt[1], m_pt[2], fourth, m_pt[0]};
  for (int i = 0; i < 4; ++i) DrawXorLine(context->m_dc, outline[i], outline[i + 1]);
  return 1;
}

int COp3PtCorrect::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  switch (m_nStep) {
    case 0:
      m_pt[0] = m_pt[1] = snap;
      m_nStep = 1;
      return 1;
    case 1:
      m_pt[1] = snap;
      // A second corner on the first would leave the side without a direction, so the step does
      // not advance.
      if (SamePoint(m_pt[0], m_pt[1])) return 1;
      ConstrainAngle(flags, m_pt[0], &m_pt[1], false);
      // The third corner starts on the second. A click without a mouse move in between is then
      // rejected by the SamePoint test of the next step.
      m_pt[2] = m_pt[1];
      m_nStep = 2;
      return 1;
    default: {
      // The third corner is where the mouse last put it.
      if (SamePoint(m_pt[2], m_pt[0]) || SamePoint(m_pt[2], m_pt[1])) return 1;
      ThreePointPlan plan;
      const CDPoint mm[3] = {m_pt[0], m_pt[1], m_pt[2]};
      // A flat parallelogram changes nothing and leaves the step at 2, so the third corner can be
      // moved and picked again.
      if (!PlanThreePointCorrection(mm, CDPoint(m_pDoc->m_pixPerMmX, m_pDoc->m_pixPerMmY), &plan)) return 1;
      m_pDoc->SetModifiedFlag(1);
      {
        qui::CWaitCursor wait;
        m_pDoc->ClearSelection(0);
        Correct(plan);
      }
      m_pDoc->UpdateAllViews(nullptr);
      m_nStep = 0;
      return 1;
    }
  }
}

bool COp3PtCorrect::Correct(const ThreePointPlan& plan) {
  CRasterLayer* layer = CurrentLayer(m_pDoc);
  if (!layer || !layer->m_image) return false;
  rastImage image = layer->m_image;
  const std::uint32_t width = rastGetImageWidth(image), height = rastGetImageHeight(image);
  // Owns the temporary images and the drawing context, so that each early return below releases
  // what was allocated up to then.
  struct Images {
    rastImage mask = nullptr, work = nullptr, corrected = nullptr;
    rastGC gc = nullptr;
    ~Images() {
      rastFreeImage(mask);
      rastFreeImage(work);
      rastFreeImage(corrected);
      if (gc) rastFreeGC(gc);
    }
  } im;
  // The kit takes the height before the width.
  im.mask = rastAllocImage(height, width);
  im.work = rastAllocImage(height, width);
  im.gc = rastAllocGC();
  if (!im.mask || !im.work || !im.gc) return false;
  // The parallelogram's content alone in the work image.
  gPoint vertices[4];
  for (int i = 0; i < 4; ++i) vertices[i] = gPoint{plan.corners[i].x, plan.corners[i].y};
  gPgon polygon{};
  polygon.extents = gExtents{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
  for (const gPoint& v : vertices) {
    polygon.extents.xmin = std::min(polygon.extents.xmin, v.x);
    polygon.extents.ymin = std::min(polygon.extents.ymin, v.y);
    polygon.extents.xmax = std::max(polygon.extents.xmax, v.x);
    polygon.extents.ymax = std::max(polygon.extents.ymax, v.y);
  }
  polygon.vertCount = 4;
  polygon.closed = 1;
  polygon.vertices = vertices;
  rastSetGCColor(im.gc, 1);
  rastDrawFilledPolygon(im.mask, &polygon, im.gc);
  rastDrawFilledPolygon(im.work, &polygon, im.gc);
  // The polygon was painted solid in both images. The AND leaves only the drawing's black pixels
  // inside it in work, while mask keeps the solid shape for clearing the original later.
  if (!rastAndImage(im.work, image, 0)) return false;
  // Turned about the first corner so that the first side lies along an axis (the kit
  // turns counter-clockwise as seen, the drawing's y runs down), then sheared.
  const gPoint centre{plan.corners[0].x, plan.corners[0].y};
  im.corrected = plan.rotation != 0 ? rastRotateImageData(im.work, &centre, -plan.rotation, 1) : rastCopyImage(im.work);
  if (!im.corrected) return false;
  // For a first side along y the lean is along y as well, so columns are moved instead of rows.
  Shear(im.corrected, plan, plan.axis == 1 || plan.axis == 2);

  // The window rewritten: the target rectangle and the parallelogram, 4 pixels wider,
  // kept on the image.
  double x1 = plan.target[0], y1 = plan.target[1], x2 = plan.target[2], y2 = plan.target[3];
  // The old parallelogram is cleared as well as the target rectangle, so the recorded window has
  // to cover both; otherwise undo could not bring back what was cleared outside it.
  for (const CDPoint& c : plan.corners) {
    x1 = std::min(x1, c.x), y1 = std::min(y1, c.y);
    x2 = std::max(x2, c.x), y2 = std::max(y2, c.y);
  }
  const double maxX = width - 1.0, maxY = height - 1.0;
  auto clampX = [&](double v) { return std::clamp(v, 0.0, maxX); };
  auto clampY = [&](double v) { return std::clamp(v, 0.0, maxY); };
  const CDPoint w1(clampX(x1 - 4), clampY(y1 - 4)), w2(clampX(x2 + 4), clampY(y2 + 4));
  // The selection is narrowed to the window only while the record is made. SelectAll follows
  // before the result is tested, so a failed record does not leave the window selected.
  layer->SelectWindow(w1, w2, 0);
  m_pDoc->m_undo.m_layer = layer;
  const int recorded = m_pDoc->m_undo.CreateRecord(UndoRasterLevelWindow, nullptr, 1);
  layer->SelectAll(1, 0);
  if (!recorded) return false;
  m_pDoc->m_undo.SetRecordWindow(w1, w2);
  const gExtents target{clampX(plan.target[0]), clampY(plan.target[1]), clampX(plan.target[2]), clampY(plan.target[3])};
  // The mask now covers the source parallelogram and the target rectangle together. Both are
  // cleared from the image before the corrected content is ORed in; in the reverse order the
  // clearing would wipe out the new content.
  rastDrawFilledRectangle(im.mask, &target, im.gc);
  const int ok = rastAndNotImage(image, im.mask, 0) && rastOrImage(image, im.corrected, 0);
  m_pDoc->m_undo.FinishRecord(ok ? 1 : 0);
  return ok != 0;
}

int COp3PtCorrect::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (m_nStep == 1) {
    m_nStep = 0;
    return 1;
  }
  // Back to placing the second corner, with the cursor put on it so that dragging resumes from
  // where it was.
  m_nStep = 1;
  PutCursorOn(*this, m_pt[1]);
  return 1;
}

int COp3PtCorrect::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (m_nStep == 1) {
    m_pt[1] = snap;
    ConstrainAngle(flags, m_pt[0], &m_pt[1], true);
  } else if (m_nStep == 2) {
    m_pt[2] = snap;
    ConstrainAngle(flags, m_pt[1], &m_pt[2], true);
  }
  return 1;
}

// ---- multi-point correction ----

std::string COpMultiPtCorrect::GetShortPrompt() const {
  static const char* const kPrompts[] = {"移動点を指定", "移動先点を指定", "ワーピング実行"};
  return kPrompts[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0];
}

std::string COpMultiPtCorrect::GetPrompt() const {
  static const char* const kPrompts[] = {"移動点を指定してください。", "移動先点を指定してください。",
                                         "ワーピングを実行します。"};
  return kPrompts[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0];
}

int COpMultiPtCorrect::OnDrawFeedback(CDrawContext* context) {
  if (!OnRasterDisplay(context) || !m_pView || (m_dlg.m_count == 0 && m_nStep != 1 && !m_placingOrigin)) return 1;
  // The pairs are drawn opaque (they stay until the view repaints), each end with a
  // red square, the pair selected in the dialog solid; the pair in progress as a rubber
  // band. While the origin is picked the pairs are held relative to it.
  static const Pen kPairPen{PS_DOT, 0, 0x0000FF};
  static const Pen kSelectedPen{PS_SOLID, 1, 0x0000FF};
  static const Pen kMarkPen{PS_SOLID, 1, 0x0000FF};
  static const Brush kRed{false, 0x0000FF};
  // Pairs are held relative to the origin while a new one is picked, so the old origin is added
  // back to draw them at their real places.
  const CDPoint offset = m_placingOrigin ? m_dlg.m_origin : CDPoint(0, 0);
  auto device = [&](CDPoint p) {
    DevicePoint d;
    context->WorldToDevice(p.x + offset.x, p.y + offset.y, &d);
    return d;
  };
  for (int i = 0; i < m_dlg.m_count; ++i) {
    const DevicePoint a = device(m_dlg.m_src[i]), b = device(m_dlg.m_dst[i]);
    DrawLineRop(context->m_dc, a.x, a.y, b.x, b.y, R2_COPYPEN, i == m_dlg.m_selected ? kSelectedPen : kPairPen);
    for (const DevicePoint& e : {a, b}) {
      const DevicePoint square[4] = {{e.x - 3, e.y - 3}, {e.x + 3, e.y - 3}, {e.x + 3, e.y + 3}, {e.x - 3, e.y + 3}};
      DrawPolygonFill(context->m_dc, 4, square, kMarkPen, kRed);
    }
  }
  if (m_nStep == 1) DrawXorLine(context->m_dc, m_dlg.m_src[m_dlg.m_count], m_dlg.m_dst[m_dlg.m_count]);
  return 1;
}

int COpMultiPtCorrect::OnPoint(unsigned, qui::CPoint, CDPoint, CDPoint snap) {
  // Reached when the dialog was closed to pick an origin: this click is no pair end but reopens
  // the dialog with the same list.
  if (m_placingOrigin) {
    // The picked point becomes the origin the dialog shows the pairs from.
    m_dlg.SetOrigin(snap);
    SetBasePoint(snap);
    m_stepBeforeDialog = m_nStep;
    m_nStep = 2;
    UpdatePrompts(1);
    RunDialog();
    return 1;
  }
  // A pair in progress occupies index m_count without being counted, so none may begin once the
  // list is full.
  if (m_dlg.m_count >= kMaxPairs) return 1;
  if (m_nStep == 1) {
    CompletePair();
    return 1;
  }
  m_nStep = 1;
  m_dlg.m_src[m_dlg.m_count] = m_dlg.m_dst[m_dlg.m_count] = snap;
  SetBasePoint(snap);
  return 1;
}

void COpMultiPtCorrect::CompletePair() {
  // The swap comes before the distance test, which has to see the true source.
  if (m_reversed) {
    std::swap(m_dlg.m_src[m_dlg.m_count], m_dlg.m_dst[m_dlg.m_count]);
    m_reversed = 0;
  }
  const CDPoint s = m_dlg.m_src[m_dlg.m_count];
  bool crowded = false;
  for (int i = 0; i < m_dlg.m_count; ++i)
    crowded = crowded || (std::abs(m_dlg.m_src[i].x - s.x) * m_pDoc->m_pixPerMmX < 1 &&
                          std::abs(m_dlg.m_src[i].y - s.y) * m_pDoc->m_pixPerMmY < 1);
  // A dropped pair is simply not counted, and the next one overwrites its slot. At 10 pixels per
  // mm, sources 0.05 mm apart on both axes are half a pixel apart and collide; 0.2 mm apart on one
  // axis is enough to keep both.
  if (!crowded) ++m_dlg.m_count;
  m_nStep = 0;
}

int COpMultiPtCorrect::OnLButtonDblClk(unsigned, qui::CPoint device, CImgPView* view) {
  m_pView = view;
  if (m_nStep == 0) return 0;
  if (m_dlg.m_count > kMaxPairs - 1) return 1;
  // The feedback is taken down before the points change, because an exclusive-or line is erased
  // only by drawing it again between the same points.
  HideFeedback();
  // An end within 3 pixels takes its pair out of the list to be placed again.
  auto near = [&](CDPoint p) {
    qui::CPoint c;
    view->WorldToClient(p, &c);
    return std::abs(c.x - device.x) <= 3 && std::abs(c.y - device.y) <= 3;
  };
  int taken = -1, bySource = 0;
  // The first matching pair wins, and its source is tested before its target, so a fixed point,
  // whose ends coincide, is taken by its source.
  for (int i = 0; i < m_dlg.m_count && taken < 0; ++i) {
    if (near(m_dlg.m_src[i]))
      taken = i, bySource = 1;
    else if (near(m_dlg.m_dst[i]))
      taken = i;
  }
  if (taken >= 0) {
    // Copied out before the later pairs close the gap. Taking B from A, B, C leaves A, C counted
    // and puts B at index 2 as the pair in progress, replacing the one the first click began.
    CDPoint src = m_dlg.m_src[taken], dst = m_dlg.m_dst[taken];
    for (int i = taken; i < m_dlg.m_count - 1; ++i)
      m_dlg.m_src[i] = m_dlg.m_src[i + 1], m_dlg.m_dst[i] = m_dlg.m_dst[i + 1];
    --m_dlg.m_count;
    // The mouse moves the dst end, so a pair grabbed by its source is held reversed. For a pair
    // from 5 to 8, src becomes 8 and dst follows the mouse; dropped at 6, CompletePair swaps them
    // back to 6 and 8.
    if (bySource) std::swap(src, dst);
    m_dlg.m_src[m_dlg.m_count] = src;
    m_dlg.m_dst[m_dlg.m_count] = dst;
    m_reversed = bySource;
    m_nStep = 1;
  } else {
    // The first click began a pair here: it becomes a fixed point.
    m_dlg.m_dst[m_dlg.m_count] = *GetSnapPoint();
    CompletePair();
  }
  m_pDoc->UpdateAllViews(nullptr);
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

int COpMultiPtCorrect::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  m_dlg.m_dst[m_dlg.m_count] = snap;
  ConstrainAngle(flags, m_dlg.m_src[m_dlg.m_count], &m_dlg.m_dst[m_dlg.m_count], true);
  return 1;
}

int COpMultiPtCorrect::OnBack(unsigned, qui::CPoint) {
  if (m_nStep != 0) {
    // The pair in progress was never counted, so resetting the step abandons it. A pair lifted out
    // by a double click had left the list and is dropped too.
    m_nStep = 0;
    m_reversed = 0;
    return 1;
  }
  if (m_dlg.m_count == 0) return 0;
  CRasterLayer* layer = CurrentLayer(m_pDoc);
  if (!layer) return 0;
  CDPoint size;
  m_pDoc->PixelSizeToMm(rastGetImageWidth(layer->m_image), rastGetImageHeight(layer->m_image), &size.x, &size.y);
  m_dlg.m_pageHeight = size.y;
  // Step 2 serves only for the prompt while the dialog is open. The earlier step is kept because
  // RunDialog returns to it when an origin has to be picked.
  m_stepBeforeDialog = m_nStep;
  m_nStep = 2;
  UpdatePrompts(1);
  RunDialog();
  return 1;
}

void COpMultiPtCorrect::RunDialog() {
  m_dlg.m_doc = m_pDoc;
  const int result = m_dlg.DoModal(m_pView);
  // The list must survive this exit, since OnPoint opens the dialog again after the origin is
  // picked. Other exits empty it below.
  if (result == 1 && m_dlg.m_originMoved) {
    m_placingOrigin = 1;
    m_pDoc->UpdateAllViews(nullptr);
    m_nStep = m_stepBeforeDialog;
    UpdatePrompts(1);
    return;
  }
  if (result == 1) {
    WarpByPairs(m_pDoc, m_dlg.m_src.data(), m_dlg.m_dst.data(), m_dlg.m_count, m_dlg.m_factor);
    if (CRasterLayer* layer = CurrentLayer(m_pDoc)) layer->UpdateSelectionFlag();
  }
  m_placingOrigin = 0;
  m_dlg.m_count = 0;
  m_dlg.m_selected = -1;
  m_pDoc->UpdateAllViews(nullptr);
  m_nStep = 0;
}

int COpMultiPtCorrect::OnEnterInput() {
  CDPoint p;
  const int status = GetCmdLinePoint(&p);
  if (status != kInputRead) {
    ShowInputError(status);
    // Enter on an empty line acts as a step back: it abandons a pair in progress, or else opens
    // the dialog for the listed pairs.
    if (status == kInputEmpty) return OnBack(0, qui::CPoint(0, 0));
    return 0;
  }
  // A typed destination replaces where the mouse left it (not for a pair taken back by
  // its source end, whose moving end is the mouse's).
  if (m_nStep == 1 && !m_reversed) m_dlg.m_dst[m_dlg.m_count] = p;
  return OnPoint(0, qui::CPoint(0, 0), p, p);
}

void WarpByPairs(CImgPDoc* doc, const CDPoint* sources, const CDPoint* targets, int count, double factor) {
  CRasterLayer* layer = CurrentLayer(doc);
  if (!layer || count <= 0) return;
  std::vector<CDPoint> from, to;
  for (int i = 0; i < count; ++i) {
    // The target is rebuilt at the scaled distance along the same direction: from (10,10) to
    // (13,14) with factor 0.5 the distance is 2.5 and the warp aims at (11.5,12).
    const double distance = Distance(sources[i], targets[i]) * factor;
    const CDPoint u = UnitVector(sources[i], targets[i]);
    CDPoint source, target;
    doc->MmToPixel(sources[i], &source);
    doc->MmToPixel(CDPoint(sources[i].x + u.x * distance, sources[i].y + u.y * distance), &target);
    bool crowded = false;
    // Only sources already kept are compared. Of three at 0, 0.6 and 1.2 pixels along a line the
    // second is left out and the third stays. The first is kept in any case, so the warp has at
    // least one pair.
    for (const CDPoint& s : from) crowded = crowded || (std::abs(s.x - source.x) < 1 && std::abs(s.y - source.y) < 1);
    if (crowded) continue;
    from.push_back(source);
    to.push_back(target);
  }
  doc->SetModifiedFlag(1);
  qui::CWaitCursor wait;
  doc->m_undo.m_layer = layer;
  if (doc->m_undo.CreateRecord(UndoRasterCorrect, nullptr, 1))
    doc->m_undo.FinishRecord(layer->TransformByPoints(from.data(), to.data(), static_cast<int>(from.size())));
}

}  // namespace quillarc
