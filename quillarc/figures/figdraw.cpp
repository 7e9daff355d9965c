// Drawing of the geometric figures, the guide line and the figure list.
#include <algorithm>
#include <vector>

#include "figures/figgroup.h"
#include "figures/figindex.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figservices.h"
#include "figures/linefigs.h"
#include "geometry/geometry.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/flatten.h"
#include "shell/linetables.h"
#include "shell/pens.h"

namespace quillarc {

namespace {

// Lists of at least this many figures draw a part of the page through their spatial index.
constexpr std::size_t kIndexedDrawSize = 1024;

// A context without a device is neither printing nor on display, so both tests are false for it.
// Every technology except the raster display counts as printing.
bool Printing(const CDrawContext& dc) { return dc.m_dc && dc.m_dc->GetDeviceCaps().technology != DT_RASDISPLAY; }
bool OnDisplay(const CDrawContext& dc) { return dc.m_dc && dc.m_dc->GetDeviceCaps().technology == DT_RASDISPLAY; }

// The raster passes of a banded print draw no vector figures.
bool RasterBandPass(const CDrawContext& dc) { return dc.m_banding && !dc.m_rasterDone; }

// Leaves the drag preview out of account; code that must follow a drag calls Place instead.
DevicePoint ToDevice(const CDrawContext& dc, CDPoint p) {
  DevicePoint out;
  dc.WorldToDevice(p.x, p.y, &out);
  return out;
}

// A defining point in device units, through the drag preview while one is drawn.
DevicePoint Place(const CDrawContext& dc, CDPoint p) {
  const DragPreviewState& preview = DragPreview();
  return ToDevice(dc, preview.active ? preview.Transform(p) : p);
}

// Steps 2 to 4 of every figure's drawing: the pen's colour and width, or the preview's
// raster operation (and pen for the curved figures).
void BeginFigure(const CFigure& fig, CDrawContext& dc, int widthIndex, bool previewPen) {
  // An index outside the width table falls back to entry 0, so that the lookup below stays within
  // the table.
  if (widthIndex < 0 || widthIndex >= kLineWidthCount) widthIndex = 0;
  int width = 0;
  dc.WorldToDeviceLength(GetLineWidthValue(widthIndex), &width);
  // With m_fixedColour set, as DrawAll does, the pen keeps the colour the caller has selected.
  if (!dc.m_fixedColour) SetDrawColor(dc.m_dc, fig.GetDrawColour(&dc));
  const DragPreviewState& preview = DragPreview();
  if (!preview.active) {
    // Style 0 also serves the dashed figures, because DrawSegment hands their line type to
    // DrawDashedSegment instead of relying on the pen.
    SetPenStyle(dc.m_dc, 0, width);
    return;
  }
  dc.m_dc->SetROP2(preview.rop);
  // The circle, oval and elliptical arc pass previewPen; the line, arc, arrow and polygon draw a
  // preview with the pen that is already selected.
  if (previewPen && preview.hasPen) dc.m_dc->SelectPen(preview.pen);
}

// After an unselected figure the pen goes back to the fallback colour.
void EndFigure(const CFigure& fig, CDrawContext& dc) {
  // A selected figure leaves the selection colour in the pen. With a fixed colour BeginFigure
  // changed nothing, so there is nothing to put back.
  if (fig.IsSelected() || dc.m_fixedColour) return;
  const CDisplayColors& colors = DisplayColors();
  SetDrawColor(dc.m_dc, colors.colors[colors.fallbackIndex]);
}

void DrawSegment(const CDrawContext& dc, DevicePoint a, DevicePoint b, int lineType) {
  if (lineType == 0) {
    dc.m_dc->MoveTo(a.x, a.y);
    dc.m_dc->LineTo(b.x, b.y);
  } else {
    DrawDashedSegment(dc, a, b, lineType);
  }
}

// The square round a circle in device units, the centre through the preview.
DeviceRect CircleRect(const CDrawContext& dc, CDPoint centre, double radius) {
  // Only the centre goes through the preview; the radius is used as passed. Centre (10, 20) with
  // radius 5 gives the world box (5, 15) to (15, 25), which is then converted to device units.
  const DragPreviewState& preview = DragPreview();
  const CDPoint c = preview.active ? preview.Transform(centre) : centre;
  DeviceRect rect;
  dc.WorldRectToDevice(CBBox(c.x - radius, c.y - radius, c.x + radius, c.y + radius), &rect);
  return rect;
}

// A point on the edge counts as outside, so a line ending there still goes through
// ClipSegmentToRect.
bool StrictlyInside(const DeviceRect& r, DevicePoint p) {
  return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
}

// Boxes that only touch also meet, and tol widens each comparison: with tol 1e-6, a box ending at
// x = 10 meets one that starts at 10.0000005.
bool BoxesMeet(const CBBox& a, const CBBox& b, double tol) {
  return a.minx <= b.maxx + tol && b.minx <= a.maxx + tol && a.miny <= b.maxy + tol && b.miny <= a.maxy + tol;
}

}  // namespace

// The tests run in order of precedence. The selection colour wins over everything, a display
// without colours gets entry 17, and an invalid colour number gets the fallback entry. Only then
// do the layer, banding and dark background choose the index. The context must not be null.
std::uint32_t CFigure::GetDrawColour(const CDrawContext* dc) const {
  const CDisplayColors& colors = DisplayColors();
  if (IsSelected()) return colors.colors[colors.selectedFigureIndex];
  const bool printing = Printing(*dc);
  if (!dc->m_colourDisplay && !printing) return colors.colors[17];
  if (m_colour < 0 || m_colour >= kFigColourCount) return colors.colors[colors.fallbackIndex];
  int index = m_colour;
  // Pale entries start at 18 and each serves two neighbouring colours: 6 and 7 both give 18 + 3 =
  // 21. A figure made pale does not get the index 0 of a banded print.
  FigureServices* services = GetFigureServices();
  if (services != nullptr && services->PaleOtherLayerFigures() && m_layer != dc->m_currentLayer)
    index = 18 + m_colour / 2;
  else if (dc->m_banding && dc->m_rasterDone)
    index = 0;
  // These tests look at m_colour, not at the index chosen so far, so they also replace a pale
  // entry: colour 1 on another layer first gets 18 and then 14.
  if (printing && GetDarkBackground() == 1) {
    if (m_colour == 0 || m_colour == 1) index = 14;
    if (m_colour == 14 || m_colour == 15) index = 0;
  }
  return colors.colors[index];
}

// Outside a preview the line is cut to the clip rectangle in device units before it is drawn.
// During a drag it is drawn whole, through Place.
int CFigLine::Draw(CDrawContext* dc) {
  if (RasterBandPass(*dc)) return 1;
  BeginFigure(*this, *dc, m_widthIndex, false);
  if (DragPreview().active) {
    DrawSegment(*dc, Place(*dc, m_start), Place(*dc, m_end), m_lineType);
  } else {
    const DevicePoint a = ToDevice(*dc, m_start), b = ToDevice(*dc, m_end);
    // A rectangle set in the context takes precedence over the device's own clip box.
    const DeviceRect clip = dc->m_segmentClipSet ? dc->m_segmentClip : dc->m_dc->GetClipBox();
    CDPoint p(a.x, a.y), q(b.x, b.y);
    if (StrictlyInside(clip, a) && StrictlyInside(clip, b)) {
      DrawSegment(*dc, a, b, m_lineType);  // what the cut would leave unchanged
    } else if (ClipSegmentToRect(clip, &p, &q)) {
      // The cut is computed in doubles and the casts drop the fraction, so 99.7 becomes 99. If
      // ClipSegmentToRect finds nothing to keep, no segment is drawn, but EndFigure still runs.
      DrawSegment(*dc, {static_cast<int>(p.x), static_cast<int>(p.y)}, {static_cast<int>(q.x), static_cast<int>(q.y)},
                  m_lineType);
    }
  }
  EndFigure(*this, *dc);
  return 1;
}

int CFigArc::Draw(CDrawContext* dc) {
  if (RasterBandPass(*dc)) return 1;
  BeginFigure(*this, *dc, m_widthIndex, false);
  DevicePoint start = Place(*dc, m_start), end = Place(*dc, m_end);
  // Swapping the ends for direction 1 lets DrawDeviceArc receive both kinds of arc in one sense of
  // rotation.
  if (m_direction == 1) std::swap(start, end);
  // Equal ends stand for a full circle, which is how CFigCirc::Draw asks for one. An arc so small
  // that both ends fall on the same device point is therefore left out instead of appearing as a
  // whole circle.
  if (!(start == end)) DrawDeviceArc(*dc, m_lineType, CircleRect(*dc, m_centre, m_radius), start, end);
  EndFigure(*this, *dc);
  return 1;
}

int CFigCirc::Draw(CDrawContext* dc) {
  if (RasterBandPass(*dc)) return 1;
  BeginFigure(*this, *dc, m_widthIndex, true);
  const DeviceRect rect = CircleRect(*dc, m_centre, m_radius);
  // Also in a preview the start lies on the square's right side, so that the circle
  // keeps its radius (a transformed start would scale it with the preview).
  const DevicePoint start{rect.right, static_cast<int>((static_cast<long long>(rect.top) + rect.bottom) / 2)};
  // The same point as start and end gives the whole circle. Its height is the middle of the
  // square, summed in 64 bits so that large device coordinates cannot overflow: top 100 and bottom
  // 301 give 200.
  DrawDeviceArc(*dc, m_lineType, rect, start, start);
  EndFigure(*this, *dc);
  return 1;
}

// Draws two strokes that both start at the middle point m_p[1], one to m_p[0] and one to m_p[2].
int CFigArrow::Draw(CDrawContext* dc) {
  if (RasterBandPass(*dc)) return 1;
  BeginFigure(*this, *dc, m_widthIndex, false);
  int width = 0;
  dc->WorldToDeviceLength(GetLineWidthValue(m_widthIndex >= 0 && m_widthIndex < kLineWidthCount ? m_widthIndex : 0),
                          &width);
  // Here the pen itself carries the line type, because the strokes are plain LineTo calls and do
  // not pass through DrawSegment. This replaces the style 0 set by BeginFigure, and it has to come
  // after that call.
  SetPenStyle(dc->m_dc, m_lineType, width);
  const DevicePoint p0 = Place(*dc, m_p[0]), p1 = Place(*dc, m_p[1]), p2 = Place(*dc, m_p[2]);
  dc->m_dc->MoveTo(p1.x, p1.y);
  dc->m_dc->LineTo(p0.x, p0.y);
  dc->m_dc->MoveTo(p1.x, p1.y);
  dc->m_dc->LineTo(p2.x, p2.y);
  EndFigure(*this, *dc);
  return 1;
}

int CFigPoly::Draw(CDrawContext* dc) {
  if (RasterBandPass(*dc)) return 1;
  BeginFigure(*this, *dc, m_widthIndex, false);
  const int n = GetCount();
  // A closed polygon has one segment more than an open one, and the modulo below leads it back to
  // the first vertex: with 4 vertices the last segment runs from 3 to 0. The test n > 1 keeps a
  // single vertex from being joined to itself.
  const int segments = m_open == 1 ? n - 1 : n;
  for (int i = 0; i < segments && n > 1; ++i) {
    DrawSegment(*dc, Place(*dc, m_vertices[i]), Place(*dc, m_vertices[(i + 1) % n]), m_lineType);
  }
  EndFigure(*this, *dc);
  return 1;
}

int CFigOval::Draw(CDrawContext* dc) {
  BeginFigure(*this, *dc, m_widthIndex, true);
  const DragPreviewState& preview = DragPreview();
  // The half axes and the rotation are no points and cannot go through Place, so the preview's
  // scale and angle are applied to them separately. Both axes take scaleX, which keeps the shape
  // of the ellipse.
  const double factor = preview.active ? preview.scaleX : 1.0;
  const double turn = preview.active ? preview.angle : 0.0;
  // One point serves as start and end, as for the circle, so the curve is closed.
  const DevicePoint start = Place(*dc, m_centre + CDPoint(m_a, 0.0));
  DrawDeviceEArc(*dc, m_lineType, Place(*dc, m_centre), start, start, dc->ToDevice(m_a * factor),
                 dc->ToDevice(m_b * factor), m_rotation + turn);
  EndFigure(*this, *dc);
  return 1;
}

// Works like the oval, but with separate ends, which are swapped for direction 1 as in
// CFigArc::Draw.
int CFigEArc::Draw(CDrawContext* dc) {
  BeginFigure(*this, *dc, m_widthIndex, true);
  const DragPreviewState& preview = DragPreview();
  const double factor = preview.active ? preview.scaleX : 1.0;
  const double turn = preview.active ? preview.angle : 0.0;
  DevicePoint start = Place(*dc, m_start), end = Place(*dc, m_end);
  if (m_direction == 1) std::swap(start, end);
  DrawDeviceEArc(*dc, m_lineType, Place(*dc, m_centre), start, end, dc->ToDevice(m_a * factor),
                 dc->ToDevice(m_b * factor), m_rotation + turn);
  EndFigure(*this, *dc);
  return 1;
}

// Brings its own pen and puts the previous one back, so it needs neither BeginFigure nor
// EndFigure. Its ends are converted by ToDevice and do not follow a drag preview.
int CFigGuide::Draw(CDrawContext* dc) {
  const CDisplayColors& colors = DisplayColors();
  const int index = IsSelected() ? colors.selectedFigureIndex : colors.guideLineIndex;
  // GDI draws a dash-dot pen broken only at a width of one pixel or less, which width 0 ensures.
  const Pen previous = dc->m_dc->SelectPen(Pen{PS_DASHDOT, 0, colors.colors[index]});
  const DevicePoint a = ToDevice(*dc, m_p1), b = ToDevice(*dc, m_p2);
  dc->m_dc->MoveTo(a.x, a.y);
  dc->m_dc->LineTo(b.x, b.y);
  dc->m_dc->SelectPen(previous);
  return 1;
}

int CFigGroup::Draw(CDrawContext* dc) {
  const bool display = OnDisplay(*dc);
  DrawingState& state = Drawing();
  // A group already set here means that this list is being drawn as a member of another one. The
  // old value must be put back at the end.
  CFigGroup* const outer = state.group;
  state.group = this;
  // During a preview the figures appear away from their stored extents, so testing those against
  // the visible box would drop the wrong ones.
  const bool culling = !dc->m_wholePageVisible && !state.preview.active;
  // Without flags every layer shows; with flags, a layer number outside the table is hidden.
  auto layerVisible = [dc](int layer) {
    if (!dc->m_layerFlags) return true;
    return layer >= 0 && layer < kFigLayerCount && dc->m_layerFlags[layer] != 0;
  };
  // Guide lines follow their own switch instead of their layer, and appear only on a display.
  auto taken = [&](const CFigure* fig) {
    return fig->IsGuideLine() ? (m_guidesShown && display) : layerVisible(fig->GetLayer());
  };
  // A large list asks its spatial index which figures can meet the visible box, in list
  // order; the others are only marked as not drawn. A list never queried builds its index
  // here, once; an index that would have to be built anew after members left is left to
  // the picks: the scan costs less than a rebuild.
  std::vector<int> candidates;
  const bool large = culling && display && m_items.size() >= kIndexedDrawSize;
  if (large && !m_index) SpatialIndex();
  const bool indexed = large && !m_index->NeedsRebuild();
  if (indexed) {
    CFigIndex& index = *m_index;
    index.Sync(*this);
    const CBBox& v = dc->m_visibleBox;
    // Widened by the same 1e-6 that the box test in visit allows, so that the index does not leave
    // out a figure the full scan would draw.
    index.Overlapping(CBBox(v.minx - 1e-6, v.miny - 1e-6, v.maxx + 1e-6, v.maxy + 1e-6), &candidates);
    // Only the members whose flag may be 1 need clearing; once the whole list has been
    // cleared, the record of them is exact and a small repaint stays small.
    std::vector<CFigure*> marked;
    // A figure that cannot be drawn this time keeps its flag. If that flag is set, the figure goes
    // into the new record, which would otherwise no longer name every marked figure.
    auto clear = [&](CFigure* fig) {
      if (taken(fig))
        fig->SetDrawn(0);
      else if (fig->GetDrawn())
        marked.push_back(fig);
    };
    if (drawnMarksExact_) {
      for (CFigure* fig : drawnMarks_) clear(fig);
    } else {
      for (CFigure* fig : m_items) clear(fig);
    }
    drawnMarks_ = std::move(marked);
    drawnMarksExact_ = true;
  } else {
    // The full scan sets flags without recording them, so the record is given up before it starts.
    ForgetDrawnMarks();
  }
  auto visit = [&](CFigure* fig, int pass) {
    // Pass 0 draws the other layers and pass 1 the current layer, which therefore ends up on top.
    if ((fig->GetLayer() == dc->m_currentLayer) != (pass == 1)) return;
    if (!taken(fig)) return;
    // Must come before the filter and the box test, so that a figure rejected by either ends with
    // its flag at 0.
    if (culling) fig->SetDrawn(0);
    if (!outer && !dc->PassesSelectionFilter(fig->GetAttr())) return;
    if (culling && display) {
      CBBox extent;
      fig->GetExtent(&extent);
      if (!BoxesMeet(extent, dc->m_visibleBox, 1e-6)) return;
    }
    fig->Draw(dc);
    fig->SetDrawn(1);
    // No figure is recorded twice: those carried over by clear were not taken, and only taken ones
    // get this far.
    if (indexed) drawnMarks_.push_back(fig);
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (indexed) {
      for (int i : candidates)
        if (static_cast<std::size_t>(i) < m_items.size()) visit(m_items[static_cast<std::size_t>(i)], pass);
    } else {
      for (CFigure* fig : m_items) visit(fig, pass);
    }
  }
  state.group = outer;
  return 1;
}

// Draws either the texts or everything else, depending on textPass, so a complete drawing takes
// two calls. Guide lines are left out in both. Neither the visible box nor the drawn flags play a
// part here.
int CFigGroup::DrawAll(CDrawContext* dc, int selectedOnly, int textPass, int visibleLayers) {
  DrawingState& state = Drawing();
  CFigGroup* const outer = state.group;
  state.group = this;
  CDC* device = dc->m_dc;
  const CDisplayColors& colors = DisplayColors();
  // The cached pen and the one selected below are built from the same values, so the cache agrees
  // with the device when the first figure is drawn.
  state.pen = PenCache{0, 1, PS_SOLID};
  device->SetBkMode(TRANSPARENT);
  if (!textPass) {
    device->SetBkColor(colors.background);
    device->SetTextColor(state.pen.colour);
  } else if (!GetDarkBackground()) {
    device->SetBkColor(0);
    device->SetTextColor(colors.background);
  } else {
    device->SetBkColor(colors.colors[0]);
    device->SetTextColor(colors.colors[0]);
  }
  const Pen previousPen = device->SelectPen(Pen{state.pen.style, state.pen.width, state.pen.colour});
  const Brush previousBrush = device->SelectBrush(BackgroundBrush());
  const int pass = dc->m_pass;
  dc->m_pass = 0;
  // From here on the figures leave the pen colour alone, see BeginFigure and EndFigure. The flag
  // is 0 after the loop, whereas m_pass gets its earlier value back.
  dc->m_fixedColour = 1;
  for (CFigure* fig : m_items) {
    if (fig->IsGuideLine()) continue;
    if (visibleLayers && dc->m_layerFlags) {
      const int layer = fig->GetLayer();
      if (layer < 0 || layer >= kFigLayerCount || !dc->m_layerFlags[layer]) continue;
    }
    if (selectedOnly && !fig->IsSelected()) continue;
    if ((fig->GetType() == kFigText) == (textPass != 0)) fig->Draw(dc);
  }
  dc->m_fixedColour = 0;
  dc->m_pass = pass;
  device->SelectPen(previousPen);
  device->SelectBrush(previousBrush);
  state.group = outer;
  return 1;
}

// Without a device this draws nothing and still returns 1. The pen is selected for this one
// segment and then exchanged for the previous one.
int CDSegment::Draw(CDrawContext* dc, int penStyle, std::uint32_t colour) const {
  CDC* device = dc->m_dc;
  if (!device) return 1;
  const Pen previous = device->SelectPen(Pen{penStyle, 0, colour});
  const DevicePoint a = ToDevice(*dc, p0), b = ToDevice(*dc, p1);
  device->MoveTo(a.x, a.y);
  device->LineTo(b.x, b.y);
  device->SelectPen(previous);
  return 1;
}

}  // namespace quillarc
