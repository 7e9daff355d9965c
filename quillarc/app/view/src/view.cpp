/*
 * Shows a document in a scrolling, zoomable window, prints it, and passes mouse and key events to
 * the document's command manager. PrepareDrawContext lies at the centre: from window, zoom or
 * printer it derives the scale and the page rectangle, and the conversions between client pixels,
 * page millimetres and image pixels go through it. A change of zoom or centre takes effect through
 * UpdateScrollSizes, which sets the scroll range and may refuse. OnDraw chooses between drawing
 * directly and printing in bands; both work through the shared m_ctx, and DrawingInProgress keeps
 * a nested repaint out.
 */
#include "app/view.h"

#include <QCursor>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/document.h"
#include "app/mainframe.h"
#include "figures/figtext.h"
#include "figures/figure.h"
#include "figures/fonttable.h"
#include "figures/linefigs.h"
#include "qbase/cp932.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/print.h"
#include "shell/displaycolors.h"
#include "shell/linetables.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// The square root of 2, so two steps double the magnification or halve it.
constexpr double kZoomStep = 1.4142135623730951;
constexpr int kScrollStep = 32;
constexpr int kAutoScrollMargin = 8;
constexpr int kBandBytes = 699050;
constexpr unsigned kZoomLimitMessage = 50200;

// The selected and fallback colour indices, put back when a drawing ends.
class ColourIndexScope {
 public:
  ColourIndexScope() : selected_(DisplayColors().selectedFigureIndex), fallback_(DisplayColors().fallbackIndex) {}
  ~ColourIndexScope() {
    DisplayColors().selectedFigureIndex = selected_;
    DisplayColors().fallbackIndex = fallback_;
  }
  // Not copyable, because a copy would put the indices back a second time, perhaps over a later
  // change.
  ColourIndexScope(const ColourIndexScope&) = delete;
  ColourIndexScope& operator=(const ColourIndexScope&) = delete;

 private:
  int selected_, fallback_;
};

}  // namespace

// One flag for the whole program. DrawDirect and DrawBanded set it while they work, and OnDraw
// returns at once when it is set, so a repaint that arrives in the middle cannot overwrite the
// state in use.
int& DrawingInProgress() {
  static int drawing = 0;
  return drawing;
}

namespace {

// Holds the dialog set through SetTextEditDialog. While it is empty, EditSelectedTexts does
// nothing.
TextEditDialog& TextDialog() {
  static TextEditDialog dialog;
  return dialog;
}

TextEditExDialog& TextDialogEx() {
  static TextEditExDialog dialog;
  return dialog;
}

// At least one figure selected, every selected one a text.
bool OnlyTextsSelected(const CFigGroup& figures) {
  // The search starts at -1, before the first figure. An empty selection gives false, so the edit
  // command stays disabled.
  int index = -1;
  CFigure* figure = figures.FirstSelected(&index);
  if (!figure) return false;
  for (; figure; figure = figures.NextSelected(&index))
    if (figure->GetType() != kFigText) return false;
  return true;
}

// Whether a text stands centred on a line running along it, as a dimension's value and a
// leader's shelf text are made: the middle of its base side on the middle of the line.
bool CentredOnLine(const CFigGroup& figures, const CFigText& text) {
  // Half the width along the writing direction from the text's position: a text at (10, 20)
  // running along (1, 0) with width 30 has its middle at (25, 20).
  const CDPoint middle(text.m_position.x + text.m_direction.x * text.m_width / 2,
                       text.m_position.y + text.m_direction.y * text.m_width / 2);
  for (int i = 0; i < figures.GetCount(); ++i) {
    const CFigure* figure = figures.GetAt(i);
    if (figure->GetType() != kFigLine) continue;
    const auto* line = static_cast<const CFigLine*>(figure);
    const double dx = line->m_end.x - line->m_start.x, dy = line->m_end.y - line->m_start.y;
    const double length = std::hypot(dx, dy);
    // Skips lines without length and lines not parallel to the text. For a unit direction the
    // cross product is the length times the sine of the angle between them, so the test allows a
    // sine of 1e-6. A line running the opposite way passes too.
    if (length < 1e-9 || std::abs(dx * text.m_direction.y - dy * text.m_direction.x) > 1e-6 * length) continue;
    // The midpoints must agree within 1e-6, so a line that merely lies near the text does not
    // count.
    if (std::hypot((line->m_start.x + line->m_end.x) / 2 - middle.x,
                   (line->m_start.y + line->m_end.y) / 2 - middle.y) <= 1e-6)
      return true;
  }
  return false;
}

}  // namespace

// Returns the dialog set before, so that a caller can put it back later.
TextEditDialog SetTextEditDialog(TextEditDialog dialog) { return std::exchange(TextDialog(), std::move(dialog)); }

const TextEditExDialog& GetTextEditExDialog() { return TextDialogEx(); }
TextEditExDialog SetTextEditExDialog(TextEditExDialog dialog) {
  return std::exchange(TextDialogEx(), std::move(dialog));
}

// Set by the preview command before the preview opens. It makes OnDraw draw directly even though
// the device context is a printing one. Ending the preview clears it, as does DrawBanded.
int& PreviewActive() {
  static int active = 0;
  return active;
}

// Splits a one-bit image into bands of at most kBandBytes and returns their heights, which add up
// to the full height. A width of 4800 needs 600 bytes a row, so a band holds 1165 rows and a
// height of 3000 becomes 1165, 1165 and 670. The first band is the tallest, which DrawBanded
// relies on for its image. An empty area gives no bands.
std::vector<int> PrintBandRows(int width, int height) {
  std::vector<int> rows;
  if (width <= 0 || height <= 0) return rows;
  const long long rowBytes = (static_cast<long long>(width) + 7) / 8;
  if (static_cast<long long>(width) * height / 8 <= kBandBytes) return {height};
  // A row longer than the limit would give 0 rows and a loop without end, hence at least one.
  const int band = static_cast<int>(std::max(1LL, kBandBytes / rowBytes));
  for (int y = 0; y < height; y += band) rows.push_back(std::min(band, height - y));
  return rows;
}

CImgPView::CImgPView() { m_ctx.m_view = this; }

CImgPDoc* CImgPView::GetDocument() const { return static_cast<CImgPDoc*>(qui::CScrollView::GetDocument()); }

// Recalculated at each call, so it follows the present zoom and window size. It also sets
// m_ctx.m_dc to null and so must not be called while a drawing is going on through m_ctx.
CDrawContext& CImgPView::Context() {
  PrepareDrawContext(nullptr, &m_ctx);
  return m_ctx;
}

// Readies a context for drawing outside a repaint, as command feedback does. OnPrepareDC applies
// the scroll position to the device context; the caller's own context leaves m_ctx untouched.
void CImgPView::PrepareClientContext(qui::CDC* clientDc, QuiDevice* device, CDrawContext* context) {
  OnPrepareDC(clientDc);
  PrepareDrawContext(device, context);
}

// Ends with the zoom reset command, so a new view starts with the whole page centred in the
// window.
void CImgPView::OnInitialUpdate() {
  UpdateScrollSizes();
  qui::CScrollView::OnInitialUpdate();
  OnOwnCmdMsg(kZoomResetCommand, nullptr);
}

// The visible part in scrolled page coordinates, the ones in which m_page is given.
qui::CRect CImgPView::LogicalClientRect() const {
  qui::CRect view = GetViewRect();
  qui::CPoint pos = GetScrollPosition();
  return qui::CRect(pos.x, pos.y, pos.x + view.Width(), pos.y + view.Height());
}

// Fills the context for one of two mappings: paper when the device is printing, the window
// otherwise. A null device selects the window.
void CImgPView::PrepareDrawContext(QuiDevice* device, CDrawContext* context) {
  CImgPDoc* doc = GetDocument();
  int pageW = 0, pageH = 0;
  if (doc) doc->GetPageSize(&pageW, &pageH);
  // At least 1, since these are divisors below and a missing document gives a page of 0.
  const double widthMm = std::max(pageW, 1), heightMm = std::max(pageH, 1);
  qui::CDC* dc = device ? device->Target() : nullptr;
  double scale = 1.0;
  if (dc && dc->IsPrinting()) {
    const qui::DeviceMeasures m = dc->GetMeasures();
    // Device pixels per millimetre: 2400 pixels over 200 mm give 12. Margins in millimetres are
    // turned into pixels with the same figures.
    double sx = static_cast<double>(m.horzRes) / std::max(m.horzSizeMm, 1);
    double sy = static_cast<double>(m.vertRes) / std::max(m.vertSizeMm, 1);
    const int left = static_cast<int>(sx * doc->m_marginLeft), right = static_cast<int>(sx * doc->m_marginRight);
    const int top = static_cast<int>(sy * doc->m_marginTop), bottom = static_cast<int>(sy * doc->m_marginBottom);
    // The page is stretched or shrunk to the area left between the margins, instead of being
    // printed at its true size.
    if (FitToPagePrint()) {
      sx = (m.horzRes - left - right) / widthMm;
      sy = (m.vertRes - top - bottom) / heightMm;
    }
    // The smaller of the two scales serves both axes, so the page keeps its proportions and does
    // not run out of the area.
    scale = std::min(sx, sy);
    // Printer coordinates begin at the printable area, not at the paper's edge, so the unprintable
    // strip is taken off the margin. A margin of 60 pixels with an offset of 50 starts the page at
    // 10; a margin smaller than the strip starts it at 0.
    context->m_page.left = std::max(0, left - m.physicalOffsetX);
    context->m_page.top = std::max(0, top - m.physicalOffsetY);
    context->m_page.right = static_cast<int>(widthMm * scale + context->m_page.left);
    context->m_page.bottom = static_cast<int>(heightMm * scale + context->m_page.top);
  } else {
    const qui::CRect client = GetViewRect();
    // Before the first UpdateScrollSizes there is no virtual size yet, and the window's own size
    // stands in for it.
    if (m_virtualW == 0.0) {
      m_virtualW = client.Width();
      m_virtualH = client.Height();
    }
    // Zoom 1 fits the whole page in the window. For a client of 800 by 600 and a page of 200 by
    // 100 mm the scale is min(4, 6) = 4 pixels per millimetre, and at zoom 2 it is 8.
    scale = std::min(client.Width() / widthMm, client.Height() / heightMm) * m_zoom;
    // Centres the page in the virtual area. In the example at zoom 1 left is 0 and top is (600 -
    // 400) / 2 = 100. Right and bottom are the last pixels inside the page, so bottom is 499.
    context->m_page.left = static_cast<int>((m_virtualW - widthMm * scale) / 2);
    context->m_page.right = static_cast<int>(context->m_page.left + widthMm * scale) - 1;
    context->m_page.top = static_cast<int>((m_virtualH - heightMm * scale) / 2);
    context->m_page.bottom = static_cast<int>(context->m_page.top + heightMm * scale) - 1;
  }
  context->m_view = this;
  context->m_dc = device;
  context->m_scaleX = context->m_scaleY = scale;
  if (doc) {
    // Image pixels per device pixel: 10 pixels per millimetre at a scale of 4 give 2.5.
    context->m_imgPerDevX = doc->m_pixPerMmX / scale;
    context->m_imgPerDevY = doc->m_pixPerMmY / scale;
  }
}

// Turns the zoom and centre into a scroll range and position. It returns 0 and leaves the scroll
// range alone when there is no document or the page would be too small or too large; callers then
// put their old zoom back.
int CImgPView::UpdateScrollSizes() {
  CImgPDoc* doc = GetDocument();
  if (!doc) return 0;
  // Called here for the scale alone. The page rectangle still rests on the old virtual size and is
  // right again after the next preparation.
  PrepareDrawContext(nullptr, &m_ctx);
  int pageW = 0, pageH = 0;
  doc->GetPageSize(&pageW, &pageH);
  const double w = pageW * m_ctx.m_scaleX, h = pageH * m_ctx.m_scaleY;
  // Written with negations so that a size that is not a number is refused as well.
  if (!(w >= 2) || !(h >= 2)) return 0;
  if (w > INT_MAX || h > INT_MAX) {
    qui::MessageBoxId(kZoomLimitMessage, qui::MB_OK | qui::MB_ICONERROR);
    return 0;
  }
  const qui::CRect client = GetViewRect();
  qui::CSize total;
  qui::CPoint position;
  // A page that fits gets the client size as virtual size and no scrolling. A larger one is
  // scrolled so that the wanted centre lies in the middle of the window: page 1600, client 800 and
  // centre 0.5 give position 800 - 400 = 400.
  auto axis = [](int clientExtent, double pageExtent, double centre, double* virtualSize, int* size, int* pos) {
    if (clientExtent >= pageExtent) {
      *virtualSize = clientExtent;
      *size = 0;
      *pos = 0;
    } else {
      *virtualSize = pageExtent;
      *size = static_cast<int>(pageExtent);
      *pos = static_cast<int>(pageExtent * centre - clientExtent / 2.0);
    }
  };
  axis(client.Width(), w, m_centreX, &m_virtualW, &total.cx, &position.x);
  axis(client.Height(), h, m_centreY, &m_virtualH, &total.cy, &position.y);
  // The range comes first, as the new position refers to it and not to the old one.
  SetScrollSizes(total);
  ScrollToPosition(position);
  return 1;
}

// Zooms about the point now in the middle of the window. Its place is kept as a fraction of the
// old virtual size, so it must be taken before UpdateScrollSizes changes that size: at position
// 400 with client 800 and virtual size 1600 it is 800 / 1600 = 0.5. A refused zoom is taken back.
void CImgPView::ZoomBy(double factor) {
  const double previous = m_zoom;
  m_zoom *= factor;
  const qui::CRect client = LogicalClientRect();
  if (m_virtualW > 0 && m_virtualH > 0) {
    m_centreX = (client.left + client.right) / 2.0 / m_virtualW;
    m_centreY = (client.top + client.bottom) / 2.0 / m_virtualH;
  }
  if (!UpdateScrollSizes()) m_zoom = previous;
  Invalidate();
}

// Makes the given part of the page fill the window. The centre is reckoned from c1, so c1 has to
// be the corner with the smaller coordinates.
void CImgPView::ZoomToWindow(CDPoint c1, CDPoint c2) {
  CImgPDoc* doc = GetDocument();
  if (!doc) return;
  int pageW = 0, pageH = 0;
  doc->GetPageSize(&pageW, &pageH);
  const double dx = std::fabs(c1.x - c2.x), dy = std::fabs(c1.y - c2.y);
  const double zoom = m_zoom, cx = m_centreX, cy = m_centreY;
  // Zoom 1 shows the whole page, so the zoom is page size over window size, the smaller ratio
  // winning. On a 200 by 100 page, a 50 by 50 part gives min(2, 4) = 2.
  m_zoom = std::min(pageH / dy, pageW / dx);
  m_centreX = (c1.x + dx / 2) / pageW;
  m_centreY = (c1.y + dy / 2) / pageH;
  // Two equal corners make the zoom infinite. This case and a refused size both bring back the
  // former zoom and centre.
  if (!std::isfinite(m_zoom) || !UpdateScrollSizes()) {
    m_zoom = zoom;
    m_centreX = cx;
    m_centreY = cy;
  }
  Invalidate();
}

// Zero stores the present zoom and centre, any other value brings them back. There is a single
// store, so a second save replaces the first and saves cannot be nested.
void CImgPView::SaveRestoreZoom(int restore) {
  if (!restore) {
    m_savedZoom = m_zoom;
    m_savedCentreX = m_centreX;
    m_savedCentreY = m_centreY;
    return;
  }
  m_zoom = m_savedZoom;
  m_centreX = m_savedCentreX;
  m_centreY = m_savedCentreY;
  UpdateScrollSizes();
  Invalidate();
}

// Moves the position but keeps it within the page. On an axis where the page fits, the total is 0
// and the position therefore stays at 0.
void CImgPView::ScrollBy(int dx, int dy) {
  const qui::CSize total = GetTotalSize();
  const qui::CRect view = GetViewRect();
  qui::CPoint pos = GetScrollPosition();
  pos.x = std::clamp(pos.x + dx, 0, std::max(0, total.cx - view.Width()));
  pos.y = std::clamp(pos.y + dy, 0, std::max(0, total.cy - view.Height()));
  ScrollToPosition(pos);
}

// Scrolls by one step when the point comes within the margin at the window's edge, and returns 0
// if it has not. Outside on both axes, it scrolls horizontally only, so a corner is reached over
// several calls.
int CImgPView::AutoScroll(qui::CPoint* p) {
  const qui::CRect r = GetViewRect();
  const bool insideX = p->x > r.left + kAutoScrollMargin && p->x < r.right - kAutoScrollMargin;
  const bool insideY = p->y > r.top + kAutoScrollMargin && p->y < r.bottom - kAutoScrollMargin;
  if (insideX && insideY) return 0;
  // Kept before scrolling so that the pointer can be put back over the same spot of the page. With
  // client x 795 and the position going from 100 to 132, the logical x is 895 and the new client x
  // is 763. At the end of the range the step, and so the shift, is smaller.
  const qui::CPoint logical = ClientToLogical(*p);
  if (insideX)
    ScrollBy(0, p->y > r.top + kAutoScrollMargin ? kScrollStep : -kScrollStep);
  else
    ScrollBy(p->x > r.left + kAutoScrollMargin ? kScrollStep : -kScrollStep, 0);
  *p = LogicalToClient(logical);
  SetCursorToClientPoint(*p);
  Invalidate();
  return 1;
}

// Moves the mouse pointer. The target is noted before the move is made, because OnMouseMove must
// already know it when the resulting event arrives.
void CImgPView::SetCursorToClientPoint(qui::CPoint p, qui::CPoint* screen) {
  QWidget* widget = GetWidget();
  if (!widget) return;
  const QPoint global = widget->mapToGlobal(QPoint(p.x, p.y));
  jumped_ = true;
  jumpedTo_ = p;
  QCursor::setPos(global);
  if (screen) *screen = qui::CPoint(global.x(), global.y());
}

qui::CPoint CImgPView::ClientToLogical(qui::CPoint p) const {
  const qui::CPoint pos = GetScrollPosition();
  return {p.x + pos.x, p.y + pos.y};
}

qui::CPoint CImgPView::LogicalToClient(qui::CPoint p) const {
  const qui::CPoint pos = GetScrollPosition();
  return {p.x - pos.x, p.y - pos.y};
}

// Goes in two stages: adding the scroll position gives page coordinates, and the context turns
// these into millimetres. WorldToClient takes the same path backwards.
void CImgPView::ClientToWorld(qui::CPoint p, CDPoint* out) {
  const qui::CPoint l = ClientToLogical(p);
  Context().DeviceToWorld(l.x, l.y, out);
}

void CImgPView::WorldToClient(CDPoint p, qui::CPoint* out) {
  DevicePoint d;
  Context().WorldToDevice(p.x, p.y, &d);
  *out = LogicalToClient({d.x, d.y});
}

void CImgPView::ClientToImage(qui::CPoint p, CDPoint* out) {
  const qui::CPoint l = ClientToLogical(p);
  Context().DeviceToImage(l.x, l.y, out);
}

void CImgPView::SelectVisibleRaster() {
  CImgPDoc* doc = GetDocument();
  if (!doc) return;
  // The client area covers the half-open pixel span [a, b); the window's corners are
  // pixel indices taken inclusively, so the far corner is the last pixel shown.
  const qui::CRect client = GetViewRect();
  CDPoint a, b;
  ClientToImage({client.left, client.top}, &a);
  ClientToImage({client.right, client.bottom}, &b);
  // The near corner rounds down and the far one to the last pixel touched: 100.0 gives 99, as that
  // pixel is not begun, and 100.3 gives 100.
  doc->SelectViewArea(CDPoint(std::floor(a.x), std::floor(a.y)), CDPoint(std::ceil(b.x) - 1, std::ceil(b.y) - 1));
}

void CImgPView::WorldRectToClient(const CBBox& box, qui::CRect* out) {
  DeviceRect d;
  Context().WorldRectToDevice(box, &d);
  const qui::CPoint a = LogicalToClient({d.left, d.top}), b = LogicalToClient({d.right, d.bottom});
  *out = qui::CRect(a.x, a.y, b.x, b.y);
}

// Converts a screen distance at the present zoom, for instance the pick tolerance of the commands.
double CImgPView::PixelsToWorld(int pixels) {
  double mm = 0.0;
  Context().DeviceToWorldLength(pixels, &mm);
  return mm;
}

// A repaint of part of the window draws the figures that can reach that part: the part
// grown by the widest line and a few pixels.
void CImgPView::NarrowToUpdate(CDrawContext* context) {
  // Reads m_visibleBox, so ComputeVisibleBox has to run first. The segment clip is the whole
  // window, even when just a part is repainted.
  const qui::CRect client = LogicalClientRect();
  context->m_segmentClip = DeviceRect{client.left, client.top, client.right, client.bottom};
  context->m_segmentClipSet = 1;
  const qui::CRect update = GetUpdateRect();
  // With no update rectangle the full visible box stays in force.
  if (update.IsRectEmpty()) return;
  const qui::CPoint a = ClientToLogical({update.left, update.top}), b = ClientToLogical({update.right, update.bottom});
  CDPoint wa, wb;
  context->DeviceToWorld(a.x, a.y, &wa);
  context->DeviceToWorld(b.x, b.y, &wb);
  const CLineWidthTable& widths = LineWidthTable();
  // Lines reach beyond their geometry by their width, so without this margin a thick line just
  // outside the part would be left out and its edge would vanish. The 4 pixels are turned into
  // millimetres, the unit of the width table.
  double grow = 0;
  context->DeviceToWorldLength(4, &grow);
  grow += *std::max_element(std::begin(widths.widths), std::end(widths.widths));
  const CBBox& v = m_visibleBox;
  const CBBox part(std::max(v.minx, std::min(wa.x, wb.x) - grow), std::max(v.miny, std::min(wa.y, wb.y) - grow),
                   std::min(v.maxx, std::max(wa.x, wb.x) + grow), std::min(v.maxy, std::max(wa.y, wb.y) + grow));
  // When the part covers all that is visible, the context keeps its box and its whole-page mark.
  if (part.minx <= v.minx && part.miny <= v.miny && part.maxx >= v.maxx && part.maxy >= v.maxy) return;
  context->m_visibleBox = part;
  context->m_wholePageVisible = 0;
}

// Cuts the window with the page and keeps the rest in millimetres. Whether the whole page shows is
// judged by size alone, which is enough because a page that fits is centred and does not scroll.
void CImgPView::ComputeVisibleBox(const CDrawContext& context) {
  const qui::CRect client = LogicalClientRect();
  const DeviceRect& page = context.m_page;
  const int left = std::max(client.left, page.left), top = std::max(client.top, page.top);
  const int right = std::min(client.right, page.right), bottom = std::min(client.bottom, page.bottom);
  CDPoint a, b;
  context.DeviceToWorld(left, top, &a);
  context.DeviceToWorld(right, bottom, &b);
  m_visibleBox = CBBox(a.x, a.y, b.x, b.y);
  m_wholePageVisible = client.Width() >= page.right - page.left && client.Height() >= page.bottom - page.top ? 1 : 0;
}

void CImgPView::OnDraw(qui::CDC* dc) {
  if (DrawingInProgress()) return;
  QuiDevice device(dc);
  // Bands are used only for a raster printer, outside the preview and unless the standard plot
  // setting is on.
  const bool direct = PreviewActive() || !dc->IsPrinting() || dc->GetTechnology() != qui::DT_RASPRINTER ||
                      GeneralSetting().standardPlot;
  if (direct)
    DrawDirect(&device);
  else
    DrawBanded(&device);
}

// Prints in two passes: the raster layers through a one-bit image, band by band, then the figures
// through DrawDirect. m_banding and m_rasterDone in the shared context tell the drawing code which
// pass is running, and both are reset at the end.
void CImgPView::DrawBanded(QuiDevice* device) {
  CImgPDoc* doc = GetDocument();
  if (!doc) return;
  qui::CDC* dc = device->Target();
  m_ctx.m_banding = 1;
  m_ctx.m_rasterDone = 0;
  const qui::CRect area = dc->GetClipBox();
  const std::vector<int> rows = PrintBandRows(area.Width(), area.Height());
  QImage band;
  // One image serves all the bands, so it is as tall as the first and tallest. It stays null when
  // there are no bands or no memory, and DrawDirect then prints everything.
  if (!rows.empty()) band = QImage(area.Width(), rows.front(), QImage::Format_Mono);
  if (!band.isNull()) {
    DrawingInProgress() = 1;
    // Bit 0 is black and bit 1 is white.
    band.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    qui::CBandDC bandDc(&band, *dc);
    OnPrepareDC(&bandDc);
    const qui::CRect whole(0, 0, band.width(), band.height());
    const ColorRef background = BackgroundBrush().color;
    bandDc.FillSolidRect(whole, background);
    QuiDevice bandDevice(&bandDc);
    {
      ColourIndexScope colours;
      CDisplayColors& table = DisplayColors();
      // Selected figures go to paper with an ordinary colour index; the scope above puts the
      // screen's index back.
      table.selectedFigureIndex = doc->m_selectionMode ? table.fallbackIndex : table.defaultColorIndex;
      PrepareDrawContext(&bandDevice, &m_ctx);
      int y = 0;
      for (int height : rows) {
        // Shifts the drawing up by the rows already printed, so the same document drawing fills
        // the image with the next band.
        m_ctx.m_bandOffset = y;
        ComputeVisibleBox(m_ctx);
        m_ctx.m_wholePageVisible = m_wholePageVisible;
        m_ctx.m_visibleBox = m_visibleBox;
        doc->DrawContents(&m_ctx, 1);
        // Copies just the rows of this band, as the last one may be shorter than the image. The
        // image is then cleared, or the next band would print over the remains of this one.
        dc->BitBlt(area.left, area.top + y, area.Width(), height, band, 0, 0, qui::SRCCOPY);
        bandDc.FillSolidRect(whole, background);
        y += height;
      }
      // DrawDirect uses the same context next and must start without an offset; the band's device
      // ends with this function.
      m_ctx.m_bandOffset = 0;
      m_ctx.m_dc = nullptr;
    }
    DrawingInProgress() = 0;
    m_ctx.m_rasterDone = 1;
  }
  // The figures (the raster layers skip themselves once the raster is done), or
  // everything when no band could be made.
  if (band.isNull()) m_ctx.m_banding = 0;
  DrawDirect(device);
  m_ctx.m_banding = 0;
  m_ctx.m_rasterDone = 0;
  PreviewActive() = 0;
}

// A document prints as one page. The orientation is set before DoPreparePrinting so that the
// dialog opens with it. The result is remembered because PrintCommand needs to know how far a
// failed print got.
bool CImgPView::OnPreparePrinting(qui::CPrintInfo* info) {
  info->SetMinPage(1);
  info->SetMaxPage(1);
  // The paper turns to the page: its raster's shape, else the paper Page Setup chose. The
  // print dialog may still turn it.
  if (CImgPDoc* doc = GetDocument(); doc && info->m_printer) {
    int width = 0, height = 0;
    doc->GetPageSize(&width, &height);
    if (width > 0 && height > 0)
      info->m_printer->setPageOrientation(width > height ? QPageLayout::Landscape : QPageLayout::Portrait);
  }
  printPrepared_ = DoPreparePrinting(info);
  return printPrepared_;
}

// Counts failed prints over the program's run; the reference lets a caller read or reset the
// number.
int& PrintFailures() {
  static int failures = 0;
  return failures;
}

// Tells a failure from a cancelled dialog. OnFilePrint gives false for both, but printPrepared_ is
// true only if preparation succeeded, and just then a message follows. The flag is cleared first
// so that an earlier print does not count.
void CImgPView::PrintCommand(bool direct) {
  printPrepared_ = false;
  if (OnFilePrint(direct) || !printPrepared_) return;
  ++PrintFailures();
  std::string name = GetDocument() ? GetDocument()->GetTitle() : std::string();
  // A run without a user (printing from the command line) has the message on standard error.
  const std::string text = name + "\n印刷できませんでした。" + qui::PrintFailureReason(qui::AppPrinter());
  qui::MessageBox(text, std::string(), qui::MB_OK | qui::MB_ICONSTOP);
}

void CImgPView::OnEndPrintPreview() {
  qui::CScrollView::OnEndPrintPreview();
  PreviewActive() = 0;
}

// Draws the page into the device: on screen with a page frame and the running command's feedback,
// on paper without them. The inner block ends before the progress flag is cleared, so the colour
// indices are already restored when another drawing can start.
void CImgPView::DrawDirect(QuiDevice* device) {
  CImgPDoc* doc = GetDocument();
  if (!doc) return;
  DrawingInProgress() = 1;
  {
    ColourIndexScope colours;
    CDrawContext& context = m_ctx;
    PrepareDrawContext(device, &context);
    qui::CDC* dc = device->Target();
    if (dc->IsPrinting()) {
      CDisplayColors& table = DisplayColors();
      table.selectedFigureIndex = doc->m_selectionMode ? table.fallbackIndex : table.defaultColorIndex;
    } else {
      const DeviceRect& p = context.m_page;
      const DevicePoint frame[5] = {
          {p.left, p.top}, {p.right, p.top}, {p.right, p.bottom}, {p.left, p.bottom}, {p.left, p.top}};
      const Pen previous = device->SelectPen(DisplayPen(16));
      device->Polyline(frame, 5);
      device->SelectPen(previous);
    }
    // The order matters: the box is computed from the prepared context, copied into it, and for
    // the screen then narrowed to the part being repainted.
    ComputeVisibleBox(context);
    context.m_wholePageVisible = m_wholePageVisible;
    context.m_visibleBox = m_visibleBox;
    context.m_segmentClipSet = 0;
    if (!dc->IsPrinting()) NarrowToUpdate(&context);
    doc->DrawContents(&context, 1);
    if (!dc->IsPrinting()) {
      // The running command's rubber band, where it shows, over the part repainted.
      const qui::CRect update = GetUpdateRect();
      // Feedback is drawn in exclusive-or, so drawing it over a part that was not repainted would
      // erase it there. The clip confines it to the fresh part, where it is missing, and is lifted
      // afterwards.
      if (!update.IsRectEmpty()) {
        const qui::CPoint a = ClientToLogical({update.left, update.top});
        const qui::CPoint b = ClientToLogical({update.right, update.bottom});
        dc->IntersectClipRect(qui::CRect(a.x, a.y, b.x, b.y));
      }
      doc->m_cmdManager.DrawFeedback(&context);
      dc->SelectClipRgn();
    }
    // The device belongs to this one drawing, while m_ctx lives on.
    context.m_dc = nullptr;
  }
  DrawingInProgress() = 0;
}

// With a figure or box hint and its object, just that part is repainted, otherwise the whole
// window. m_lastUpdateRect records which in either case.
void CImgPView::OnUpdate(qui::CView*, qui::LPARAM hint, const void* object) {
  if (object && (hint & (kHintBox | kHintFigure))) {
    RepaintObject(hint, object);
    return;
  }
  m_lastUpdateRect = GetViewRect();
  Invalidate();
}

// The object's device rectangle, grown by the current line width (and 1 more for a
// figure), repainted.
void CImgPView::RepaintObject(qui::LPARAM hint, const void* object) {
  CDrawContext& context = Context();
  CBBox box;
  int grow = Drawing().pen.width;
  if (hint & kHintBox) {
    box = *static_cast<const CBBox*>(object);
    grow += 1;
  } else {
    // GetExtent cannot be called on a const figure, hence the cast.
    const_cast<CFigure*>(static_cast<const CFigure*>(object))->GetExtent(&box);
    grow += 2;
  }
  DeviceRect d;
  context.WorldRectToDevice(box, &d);
  const qui::CPoint a = LogicalToClient({d.left, d.top}), b = LogicalToClient({d.right, d.bottom});
  // Minimum and maximum put the corners in order before the margin is added. With a pen width of 3
  // the margin is 4 for a box and 5 for a figure.
  m_lastUpdateRect = qui::CRect(std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::max(a.x, b.x) + grow,
                                std::max(a.y, b.y) + grow);
  InvalidateRect(m_lastUpdateRect);
}

// Edits the font of the selected texts, and their wording when there is just one. The first
// selected text supplies the starting values. Nothing is changed if the dialog is cancelled.
void CImgPView::EditSelectedTexts() {
  CImgPDoc* doc = GetDocument();
  if (!doc || !TextDialog() || !OnlyTextsSelected(doc->m_figures)) return;
  std::vector<CFigText*> texts;
  std::vector<int> indices;
  int index = -1;
  for (CFigure* f = doc->m_figures.FirstSelected(&index); f; f = doc->m_figures.NextSelected(&index)) {
    texts.push_back(static_cast<CFigText*>(f));
    indices.push_back(index);
  }
  const CFigText& model = *texts.front();
  qui::CClientDC clientDc(this);
  QuiDevice device(&clientDc);
  CDrawContext context;
  PrepareClientContext(&clientDc, &device, &context);
  int height = 0;
  context.WorldToDeviceLength(model.m_height, &height);
  TextEditValues values;
  TextFontTable().MakeLogFont(model.m_fontIndex, height, model.m_direction.x, model.m_direction.y, &values.font);
  // With several texts the dialog starts with no wording and each text keeps its own, so only font
  // and size are shared.
  if (texts.size() == 1) values.text = model.m_text;
  if (!TextDialog()(&values)) return;
  doc->SetModifiedFlag(1);
  // The record keeps copies of the texts as they are; undo swaps them back in.
  doc->m_undo.CreateRecord(UndoEditTexts, indices.data(), static_cast<int>(indices.size()));
  doc->m_undo.FinishRecord(1);
  for (CFigText* text : texts) {
    if (texts.size() == 1) text->m_text = values.text;
    LogFont font = values.font;
    // A fixed size is given in millimetres and converted to pixels here. The minus sign follows
    // the LOGFONT convention, where a negative height means the character height without internal
    // leading.
    if (values.fixedSizeOn) {
      int fixed = 0;
      context.WorldToDeviceLength(values.fixedSize, &fixed);
      font.lfHeight = -fixed;
    }
    text->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
    double heightMm = 0.0;
    context.DeviceToWorldLength(std::abs(font.lfHeight), &heightMm);
    // The fixed size is stored as entered, because going through whole pixels and back would round
    // it.
    text->m_height = values.fixedSizeOn ? values.fixedSize : heightMm;
    // The new font has to be selected while the text is refitted, as its width is measured through
    // this device. The former font is put back before the next text.
    const LogFont previous = device.SelectFont(font);
    RefitEditedText(text, &context);
    device.SelectFont(previous);
  }
  doc->m_cmdManager.RefitMoveResize();
  doc->UpdateAllViews(nullptr);
}

void CImgPView::RefitEditedText(CFigText* text, CDrawContext* context) {
  const CImgPDoc* doc = GetDocument();
  // Has to be asked before the refit: once the width changes, the middle of the text no longer
  // lies on the middle of its line.
  const bool centred = doc && CentredOnLine(doc->m_figures, *text);
  const double widthBefore = text->m_width;
  text->RefitWidth(context);
  if (!centred) return;
  // Half the growth is taken back along the writing direction. If the width goes from 30 to 40,
  // the start moves back by 5 and the middle stays where it was.
  const double shift = (text->m_width - widthBefore) / 2;
  text->m_position =
      CDPoint(text->m_position.x - text->m_direction.x * shift, text->m_position.y - text->m_direction.y * shift);
}

// As in the other button handlers below, the running command gets the event before the base class.
void CImgPView::OnLButtonDown(unsigned flags, qui::CPoint point) {
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnLButtonDown(flags, point, this);
  qui::CScrollView::OnLButtonDown(flags, point);
}

void CImgPView::OnLButtonUp(unsigned flags, qui::CPoint point) {
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnLButtonUp(flags, point, this);
  qui::CScrollView::OnLButtonUp(flags, point);
}

void CImgPView::OnLButtonDblClk(unsigned flags, qui::CPoint point) {
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnLButtonDblClk(flags, point, this);
  qui::CScrollView::OnLButtonDblClk(flags, point);
}

void CImgPView::OnRButtonDown(unsigned flags, qui::CPoint point) {
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnRButtonDown(flags, point, this);
  qui::CScrollView::OnRButtonDown(flags, point);
}

void CImgPView::OnRButtonUp(unsigned flags, qui::CPoint point) {
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnRButtonUp(flags, point, this);
  qui::CScrollView::OnRButtonUp(flags, point);
}

// Limits the pointer to the visible part of the page, which OnMouseMove then enforces. The
// rectangle is in client coordinates and is worked out once, so it does not follow later scrolling
// or zooming.
void CImgPView::ClipCursorToPage() {
  const CDrawContext& context = Context();
  const qui::CPoint a = LogicalToClient({context.m_page.left, context.m_page.top});
  const qui::CPoint b = LogicalToClient({context.m_page.right, context.m_page.bottom});
  const qui::CRect client = GetViewRect();
  m_cursorClip = qui::CRect(std::max(a.x, client.left), std::max(a.y, client.top), std::min(b.x, client.right),
                            std::min(b.y, client.bottom));
}

void CImgPView::OnMouseMove(unsigned flags, qui::CPoint point) {
  // The move a pointer jump causes is left out; any other move ends the wait for it.
  if (jumped_) {
    jumped_ = false;
    if (point.x == jumpedTo_.x && point.y == jumpedTo_.y) return;
  }
  if (!m_cursorClip.IsRectEmpty()) {
    // Right and bottom lie just outside the rectangle, so the last allowed pixel is one less.
    const qui::CPoint inside(std::clamp(point.x, m_cursorClip.left, m_cursorClip.right - 1),
                             std::clamp(point.y, m_cursorClip.top, m_cursorClip.bottom - 1));
    if (inside.x != point.x || inside.y != point.y) {
      // Both the point passed to the command and the pointer itself are corrected. The event
      // caused by this jump is dropped at the next call.
      point = inside;
      SetCursorToClientPoint(point);
    }
  }
  if (CImgPDoc* doc = GetDocument()) doc->m_cmdManager.OnMouseMove(flags, point, this);
  qui::CScrollView::OnMouseMove(flags, point);
}

// The running command is asked first, then the document for its own cursor inside the client area,
// and the base class only if neither set one.
bool CImgPView::OnSetCursor(qui::CWnd* wnd, unsigned hitTest) {
  if (CImgPDoc* doc = GetDocument()) {
    if (doc->m_cmdManager.OnSetCursor(this, hitTest)) return true;
    if (hitTest == qui::HTCLIENT && doc->ApplyCursor()) return true;
  }
  return qui::CScrollView::OnSetCursor(wnd, hitTest);
}

void CImgPView::OnActivateView(bool activate, qui::CView* activated, qui::CView* deactivated) {
  CImgPDoc* doc = GetDocument();
  if (doc) {
    COpCmdManager& manager = doc->m_cmdManager;
    qui::CWinApp* app = qui::AfxGetApp();
    auto* main = app ? dynamic_cast<CMainFrame*>(app->GetMainWnd()) : nullptr;
    if (activate) {
      if (main) main->UpdateLayerBox();
      // A running command writes its own prompts, with focus 0 where the event wrappers pass 1.
      // Without a command the bar and status pane go back to their idle state.
      if (VCKOperate* command = manager.GetActiveCommand()) {
        command->UpdatePrompts(0);
      } else if (main) {
        main->Bars().CmdLineBar().UpdateForCommand(0);
        if (main->StatusBar()) main->StatusBar()->SetPaneText(0, "ﾚﾃﾞｨ");
      }
    }
    if (manager.GetActiveCommand()) {
      manager.OnViewActivate(activate ? 5 : 0);
      // While moving or resizing, both the view gaining and the view losing activation are
      // repainted. Either of them may be null.
      if (manager.GetActiveCommandID() == kMoveResizeCommand) {
        for (qui::CView* view : {activated, deactivated})
          if (view) view->Invalidate();
      }
    }
  }
  qui::CScrollView::OnActivateView(activate, activated, deactivated);
}

// The base class comes first, so that the scroll sizes are worked out for the new window size.
// Before a document is attached there is nothing to work out.
void CImgPView::OnSize(unsigned type, int cx, int cy) {
  qui::CScrollView::OnSize(type, cx, cy);
  if (GetDocument()) UpdateScrollSizes();
}

// With a ui object this is a query about a command's state and nothing is carried out; without one
// the command runs. The result tells whether the command was handled here. The plain scroll
// commands leave the switch by break to share the repaint at the end, while other commands return
// after arranging their own.
bool CImgPView::OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  CImgPDoc* doc = GetDocument();
  if (ui) {
    if (id == kGuideDisplayCommand && doc) {
      ui->Enable(doc->m_figures.GetGuideLineCount() != 0);
      // The guides also count as shown while the guide line command is running, whatever the
      // stored switch says.
      ui->SetCheck(doc->m_figures.m_guidesShown != 0 || doc->m_cmdManager.GetActiveCommandID() == kGuideLineCommand);
      return true;
    }
    if ((id >= kArrowLeftCommand && id <= kEnterCommand) || id == kDragImageCommand) return doc != nullptr;
    if (id == kTextEditCommand) {
      ui->Enable(doc && OnlyTextsSelected(doc->m_figures));
      ui->SetCheck(doc && doc->m_cmdManager.GetActiveCommandID() == kTextEditCommand);
      return true;
    }
    return id == kZoomResetCommand || id == kZoomHomeCommand || id == kZoomInCommand || id == kZoomOutCommand ||
           (id >= kScrollUpCommand && id <= kScrollRightCommand) || id == kPrintCommand || id == kPrintDirectCommand ||
           id == kPrintPreviewCommand;
  }
  switch (id) {
    case kZoomResetCommand:
    case kZoomHomeCommand:
      // Zoom 1 with the centre at one half shows the whole page in the middle of the window.
      m_zoom = 1.0;
      m_centreX = m_centreY = 0.5;
      UpdateScrollSizes();
      if (doc) doc->UpdateAllViews(nullptr);
      return true;
    case kZoomInCommand: ZoomBy(kZoomStep); return true;
    case kZoomOutCommand: ZoomBy(1 / kZoomStep); return true;
    case kScrollUpCommand: ScrollBy(0, -kScrollStep); break;
    case kScrollDownCommand: ScrollBy(0, kScrollStep); break;
    case kScrollLeftCommand: ScrollBy(-kScrollStep, 0); break;
    case kScrollRightCommand: ScrollBy(kScrollStep, 0); break;
    case kArrowLeftCommand:
    case kArrowLeftCommand + 1:
    case kArrowLeftCommand + 2:
    case kArrowDownCommand:
      if (doc) doc->m_cmdManager.OnArrowKey(id);
      return doc != nullptr;
    case kTextEditCommand: EditSelectedTexts(); return true;
    case kSelectViewAreaCommand: SelectVisibleRaster(); return doc != nullptr;
    case kDragImageCommand:
      if (!doc) return false;
      if (doc->m_cmdManager.GetActiveCommandID() != kMoveResizeCommand) {
        qui::CClientDC dc(this);
        OnPrepareDC(&dc);
        doc->m_cmdManager.DrawDragImage(&dc);
        ShowBuffer();
      }
      return true;
    case kEnterCommand:
      if (doc) doc->m_cmdManager.OnEnterKey(this);
      return doc != nullptr;
    case kPrintCommand:
    case kPrintDirectCommand: PrintCommand(id == kPrintDirectCommand); return true;
    case kPrintPreviewCommand:
      // Must be set before the preview opens, because OnDraw reads it when the preview is drawn.
      PreviewActive() = 1;
      OnFilePrintPreview();
      return true;
    case kGuideDisplayCommand:
      if (!doc) return false;
      // While a guide line command runs, the switch is left alone but the command still counts as
      // handled.
      if (doc->m_cmdManager.IsGuideLineCommand()) return true;
      doc->m_figures.m_guidesShown = doc->m_figures.m_guidesShown ? 0 : 1;
      doc->UpdateAllViews(nullptr);
      return true;
    default: return false;
  }
  Invalidate();
  return true;
}

}  // namespace quillarc
