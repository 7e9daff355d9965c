// The survey coordinate grid: lines every so many metres of ground, placed on the sheet
// by an offset, a rotation and an optional reversal of y, the crossings in view
// numbered, and the axis mark at the placement point.
#include <algorithm>
#include <cmath>

#include "app/document.h"
#include "app/view.h"
#include "figures/textlayout.h"
#include "geometry/geometry.h"
#include "shell/displaycolors.h"
#include "shell/feedback.h"
#include "shell/pens.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// The grid's axis mark in device units from the placement point, y as with a flipped
// grid (the other way otherwise).
constexpr int kAxisMark[21][2] = {{0, 0},    {80, 0},   {80, 10},  {96, -10}, {80, -30}, {80, -20},  {0, -20},
                                  {72, -4},  {84, -16}, {72, -16}, {84, -4},  {0, -80},  {-10, -80}, {10, -96},
                                  {30, -80}, {20, -80}, {20, 0},   {4, -84},  {10, -80}, {16, -84},  {10, -72}};
// How far, in sheet millimetres, a probe line reaches past the bounding box at both ends, so that
// it runs right across the sheet's outline.
constexpr double kLineOverhang = 30.0;

// The multiples k * step within [lo, hi] in the order the grid takes them: with
// downFirst 0, -1, -2, ... then 1, 2, ...; otherwise 0, 1, 2, ... then -1, -2, ....
// Nothing for a step that is not positive.
std::vector<double> Multiples(double step, double lo, double hi, bool downFirst) {
  // With step 100 and the range -150 to 250, k runs from -1 to 2: downFirst gives 0, -100, 100,
  // 200, otherwise 0, 100, 200, -100. Multiplying k by the step avoids the rounding error that
  // repeated adding would build up.
  std::vector<double> out;
  if (!(step > 0.0) || !(hi >= lo) || !std::isfinite(lo) || !std::isfinite(hi)) return out;
  const long long kLo = static_cast<long long>(std::ceil(lo / step));
  const long long kHi = static_cast<long long>(std::floor(hi / step));
  auto down = [&](long long from) {
    // Clamping the start handles ranges that leave out zero. For 300 to 500 the downward run is
    // empty and the upward one starts at k = 3, so no value comes twice.
    for (long long k = std::min(from, kHi); k >= kLo; --k) out.push_back(k * step);
  };
  auto up = [&](long long from) {
    for (long long k = std::max(from, kLo); k <= kHi; ++k) out.push_back(k * step);
  };
  if (downFirst) {
    down(0);
    up(1);
  } else {
    up(0);
    down(-1);
  }
  return out;
}

}  // namespace

// Finds where the line from a to b crosses the outline. With which 0 the line has a constant x and
// the crossing's y must lie within low and high; otherwise x is tested. The corners must follow
// one another round the outline, as the last edge joins corner 3 to corner 0. With fewer than two
// crossings the result is 0 and out must not be used.
int ClipLineToQuad(int which, double low, double high, CDPoint a, CDPoint b, const CDPoint quad[4], CDPoint out[2]) {
  int found = 0;
  for (int i = 0; i < 4 && found < 2; ++i) {
    CDPoint p;
    if (!IntersectLines(a, b, quad[i], quad[(i + 1) % 4], &p)) continue;
    const double v = which == 0 ? p.y : p.x;
    if (v >= low && v <= high) out[found++] = p;
  }
  return found == 2 ? 1 : 0;
}

CImgPView* CImgPDoc::GridView() const {
  for (qui::CView* view : Views())
    if (auto* v = dynamic_cast<CImgPView*>(view)) return v;
  return nullptr;
}

// The cast keeps the fraction: 1 over 500 gives 0.002, so 100 metres of ground become 200 mm on
// the sheet. Neither number of the scale may be zero, since PlaceToGrid divides by the other one.
double CImgPDoc::GridScale() const { return static_cast<double>(m_scaleNum) / m_scaleDen; }

void CImgPDoc::PlaceToWorldPoint(CDPoint place, CDPoint* world) const {
  CDrawContext::PlaceToWorld(m_gridPlaceX, m_gridPlaceY, m_gridAngle, m_gridFlipY, place, world);
}

// Takes ground metres to the page. With origin 1000 and scale 1/500, gx 1100 is 100 m from the
// origin, thus 200 mm in the grid's own axes, before offset, rotation and reversal are applied.
void CImgPDoc::GridToWorld(int gx, int gy, CDPoint* out) const {
  const double r = GridScale();
  const CDPoint place(ConvertToMm(kUnitMetre, gx - m_gridOriginX, 0) * r,
                      ConvertToMm(kUnitMetre, gy - m_gridOriginY, 0) * r);
  PlaceToWorldPoint(place, out);
}

// Reverses the scaling in GridToWorld: 200 mm at 1/500 is 100 m, plus origin 1000 gives 1100. The
// cast drops the fraction before the origin is added, so 99.95 m counts as 99.
void CImgPDoc::PlaceToGrid(CDPoint place, int* gx, int* gy) const {
  *gx = static_cast<int>(ConvertToMetre(kUnitMm, place.x * m_scaleDen / m_scaleNum, 0)) + m_gridOriginX;
  *gy = static_cast<int>(ConvertToMetre(kUnitMm, place.y * m_scaleDen / m_scaleNum, 0)) + m_gridOriginY;
}

void CImgPDoc::WorldToGrid(CDPoint world, int* gx, int* gy) const {
  CDPoint place;
  CDrawContext::WorldToPlace(m_gridPlaceX, m_gridPlaceY, m_gridAngle, m_gridFlipY, world, &place);
  PlaceToGrid(place, gx, gy);
}

// Rebuilds lines, crossings and labels from the current placement, scale and steps. The lines
// cover the whole sheet, the labels just the part in view, so labels follow a scroll or zoom after
// another call. Without a view the earlier grid stays as it is.
void CImgPDoc::BuildGridLines() {
  CImgPView* view = GridView();
  if (!view) return;
  // The page size is held as for landscape: 420 by 297 gives W 297 and H 420 in portrait.
  const double W = m_landscape ? m_pageWidth : m_pageHeight, H = m_landscape ? m_pageHeight : m_pageWidth;
  const qui::CRect client = view->GetViewRect();
  CDPoint corners[4];
  const qui::CPoint clientCorners[4] = {{client.left, client.top},
                                        {client.right, client.top},
                                        {client.left, client.bottom},
                                        {client.right, client.bottom}};
  for (int i = 0; i < 4; ++i) {
    view->ClientToWorld(clientCorners[i], &corners[i]);
    // Window area beyond the sheet is cut off, so crossings off the page get no number.
    corners[i].x = std::clamp(corners[i].x, 0.0, W);
    corners[i].y = std::clamp(corners[i].y, 0.0, H);
  }
  CDPoint quad[4];
  // Listed round the outline, as ClipLineToQuad requires. In grid coordinates a turned sheet
  // becomes a tilted quad, whose bounding box below is larger than the sheet itself.
  const CDPoint sheet[4] = {{0.0, 0.0}, {W, 0.0}, {W, H}, {0.0, H}};
  for (int i = 0; i < 4; ++i)
    CDrawContext::WorldToPlace(m_gridPlaceX, m_gridPlaceY, m_gridAngle, m_gridFlipY, sheet[i], &quad[i]);
  double x0 = quad[0].x, x1 = quad[0].x, y0 = quad[0].y, y1 = quad[0].y;
  for (const CDPoint& q : quad) {
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  const double r = GridScale();
  // Steps become sheet millimetres, the unit of the box. A step of zero yields no multiples, hence
  // no lines in that direction and no crossings at all.
  const double sx = ConvertToMm(kUnitMetre, m_gridStepX, 0) * r, sy = ConvertToMm(kUnitMetre, m_gridStepY, 0) * r;

  m_gridLines.clear();
  CDPoint ends[2];
  for (double x : Multiples(sx, x0, x1, true)) {
    if (ClipLineToQuad(0, y0, y1, {x, y0 - kLineOverhang}, {x, y1 + kLineOverhang}, quad, ends))
      m_gridLines.push_back({ends[0], ends[1]});
  }
  for (double y : Multiples(sy, y0, y1, true)) {
    if (ClipLineToQuad(1, x0, x1, {x0 - kLineOverhang, y}, {x1 + kLineOverhang, y}, quad, ends))
      m_gridLines.push_back({ends[0], ends[1]});
  }

  m_gridPoints.clear();
  for (double x : Multiples(sx, x0, x1, false))
    for (double y : Multiples(sy, y0, y1, false)) m_gridPoints.push_back({0, {x, y}, {}});
  // World positions must be known before the sort, which numbers the crossings by where they lie
  // on the page, by y and then x, and not by grid line.
  for (GridPoint& p : m_gridPoints) PlaceToWorldPoint(p.place, &p.world);
  std::stable_sort(m_gridPoints.begin(), m_gridPoints.end(), [](const GridPoint& a, const GridPoint& b) {
    return a.world.y != b.world.y ? a.world.y < b.world.y : a.world.x < b.world.x;
  });
  // The client's top-left and bottom-right corners. The test below relies on world x and y both
  // growing from the first to the last, and a crossing exactly on the border is left out.
  const CDPoint first = corners[0], last = corners[3];
  std::vector<GridPoint> kept;
  for (GridPoint p : m_gridPoints) {
    if (p.world.x > first.x && p.world.x < last.x && p.world.y > first.y && p.world.y < last.y) {
      p.keep = 1;
      kept.push_back(p);
    }
  }
  // The kept crossings overwrite the front of the list, which is not shortened: with 4 kept of 12,
  // the first 4 carry keep = 1 and the other 8 are leftovers. Readers have to go by keep, not by
  // the size.
  std::copy(kept.begin(), kept.end(), m_gridPoints.begin());

  m_gridLabels.clear();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    GridLabel label;
    label.number = static_cast<int>(i) + 1;
    label.place = kept[i].place;
    label.world = kept[i].world;
    PlaceToGrid(label.place, &label.gridX, &label.gridY);
    label.shown = 1;
    m_gridLabels.push_back(label);
  }
  // Set before the views are told to repaint, since DrawGrid stops after the axis mark while this
  // is 0.
  m_gridBuilt = 1;
  UpdateAllViews(nullptr);
}

// Tries below right, below left, above right and above left of the point, and takes the first
// place that lies wholly inside the window. In a window 800 wide, a text of width 20 at x 790
// would end at 812, so it goes left, from 768 to 788. If none fits, below right is used.
DevicePoint CImgPDoc::PlaceGridLabel(CDrawContext* context, int x, int y, const std::string& text) const {
  const DeviceSize size = context->m_dc->GetTextExtent(text);
  const int w = size.cx, h = size.cy;
  const DevicePoint tries[4] = {{x + 2, y + 2}, {x - 2 - w, y + 2}, {x + 2, y - 2 - h}, {x - 2 - w, y - 2 - h}};
  CImgPView* view = GridView();
  if (!view) return tries[0];
  const qui::CRect client = view->GetViewRect();
  auto inside = [&](int px, int py) {
    return px > client.left && px < client.right && py > client.top && py < client.bottom;
  };
  for (const DevicePoint& t : tries) {
    if (inside(t.x, t.y) && inside(t.x + w, t.y) && inside(t.x, t.y + h) && inside(t.x + w, t.y + h)) return t;
  }
  return tries[0];
}

void CImgPDoc::DrawGrid(CDrawContext* context) {
  CDC* dc = context->m_dc;
  if (!dc) return;
  const CDisplayColors& colors = DisplayColors();
  const Pen gridPen = DisplayPen(1);
  DevicePoint origin;
  context->WorldToDevice(m_gridPlaceX, m_gridPlaceY, &origin);
  DevicePoint mark[21];
  for (int i = 0; i < 21; ++i) {
    int x = origin.x + kAxisMark[i][0] - 10;
    // For an origin of (100, 200) the entry {80, 0} lands at (170, 210) with the grid flipped and
    // at (170, 190) otherwise. The rotation comes after this, about the placement point.
    int y = origin.y + (m_gridFlipY == 1 ? kAxisMark[i][1] + 10 : -kAxisMark[i][1] - 10);
    if (m_gridAngle != 0.0) RotatePointInt(origin.x, origin.y, x, y, &x, &y, m_gridAngle);
    mark[i] = {x, y};
  }
  DrawOutlineMarkRop(dc, mark, R2_COPYPEN, gridPen);
  if (!m_gridBuilt) return;

  if (!m_gridLabels.empty()) {
    // The old text settings are kept here and put back after the labels, because the caller goes
    // on drawing with the same device context.
    const int mode = dc->SetBkMode(TRANSPARENT);
    const ColorRef bk = dc->SetBkColor(colors.background);
    const ColorRef text = dc->SetTextColor(colors.colors[1]);
    const int align = dc->SetTextAlign(TA_TOP);
    LogFont font;
    font.lfHeight = 14;
    font.lfCharSet = 128;
    font.lfPitchAndFamily = 1 | 0x30;  // fixed pitch, modern family
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "ＭＳ ゴシック");
    const LogFont previous = dc->SelectFont(font);
    CImgPView* view = GridView();
    for (const GridLabel& label : m_gridLabels) {
      if (label.shown != 1 || !view) continue;
      const std::string number = std::to_string(label.number);
      // Through this context: the view's own conversions prepare its context afresh,
      // which is the one being drawn with.
      DevicePoint device;
      context->WorldToDevice(label.world.x, label.world.y, &device);
      // The fit is tested in window coordinates, while TextOut takes logical ones, so the point is
      // converted there and back.
      const qui::CPoint client = view->LogicalToClient({device.x, device.y});
      const DevicePoint at = PlaceGridLabel(context, client.x, client.y, number);
      const qui::CPoint logical = view->ClientToLogical({at.x, at.y});
      dc->TextOut(logical.x, logical.y, number);
    }
    dc->SelectFont(previous);
    dc->SetTextAlign(align);
    dc->SetBkMode(mode);
    dc->SetBkColor(bk);
    dc->SetTextColor(text);
  }
  for (const GridLine& line : m_gridLines) {
    CDPoint world[2];
    // Lines are stored in grid coordinates and placed at each draw, whereas labels carry the world
    // points of the last build. After a change of placement BuildGridLines has to run again for
    // the two to agree.
    PlaceToWorldPoint(line.a, &world[0]);
    PlaceToWorldPoint(line.b, &world[1]);
    DevicePoint d[2];
    context->WorldToDeviceArray(2, world, d);
    DrawLineRop(dc, d[0].x, d[0].y, d[1].x, d[1].y, R2_COPYPEN, gridPen);
  }
}

}  // namespace quillarc
