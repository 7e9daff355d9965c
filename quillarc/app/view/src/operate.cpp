/*
 * Turns user input into steps of an interactive drawing command and commits the figures it yields.
 * The event wrappers erase the feedback, call a hook such as OnPoint, OnDragPoint or OnBack, then
 * draw the feedback again. This rests on exclusive-or drawing, where a second identical drawing
 * removes the first, with shown_ telling which of the two comes next. SetMousePoint runs ahead of
 * the point hooks and fills m_ptCursor with the raw position and m_ptSnap with the snapped one.
 * Typed coordinates are converted to the same millimetres, and CommitFigures adds finished figures
 * to the document under an undo record.
 */
#include "app/operate.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "figures/figguide.h"
#include "figures/figpoly.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/rasterlayer.h"
#include "figures/snap.h"
#include "qui/dc.h"
#include "raster/redit.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/feedback.h"
#include "shell/linetables.h"
#include "shell/quidevice.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "app/typedinput.h"
#include "solvers/construct.h"

namespace quillarc {

namespace {

// The shared rubber-band pen: dotted, one pixel, pure red.
const Pen kRubberPen{PS_DOT, 0, 0x0000FF};
const Pen kMarkerPen{PS_SOLID, 1, 0x0000FF};

// A cross hair with a mark at its centre whose size tells the search area: a square over
// a key point, a diamond over a point on an element.
QCursor MakeSnapCursor(bool keyPoint, int area) {
  constexpr int kSize = 32, kCentre = 15;
  QPixmap picture(kSize, kSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // Half the width of the mark: 7, 5 or 3 pixels, so the square comes out 14, 10 or 6 wide. Area 0
  // is the widest here, just as SnapToRaster doubles its search width for it.
  const int half = area == 0 ? 7 : area == 1 ? 5 : 3;
  // A white rim under the black strokes keeps the mark seen on black ink.
  for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
    painter.setPen(QPen(colour, width));
    // The four arms stop two pixels short of the mark, which leaves the point under it visible.
    painter.drawLine(kCentre, 1, kCentre, kCentre - half - 2);
    painter.drawLine(kCentre, kCentre + half + 2, kCentre, kSize - 2);
    painter.drawLine(1, kCentre, kCentre - half - 2, kCentre);
    painter.drawLine(kCentre + half + 2, kCentre, kSize - 2, kCentre);
    if (keyPoint) {
      painter.drawRect(kCentre - half, kCentre - half, 2 * half, 2 * half);
    } else {
      const QPoint diamond[] = {
          {kCentre, kCentre - half}, {kCentre + half, kCentre}, {kCentre, kCentre + half}, {kCentre - half, kCentre}};
      painter.drawPolygon(diamond, 4);
    }
  }
  // The painter has to finish before the pixmap is handed over, since a pixmap must not be copied
  // while it is being painted on. The hot spot is then the centre of the mark.
  painter.end();
  return QCursor(picture, kCentre, kCentre);
}

// The six snap cursors, made on first use and kept for the program's run, as cursor
// handles are.
const QCursor* g_snapCursors[6] = {};

// The null test matters: slots not yet filled are null, so a null cursor would otherwise be found
// in the table.
bool IsSnapCursor(qui::HCURSOR cursor) {
  return cursor && std::find(std::begin(g_snapCursors), std::end(g_snapCursors), cursor) != std::end(g_snapCursors);
}

}  // namespace

// Ids run over two groups of three, key point cursors first, so k is 0 to 5 and kSnapElementCursor
// has to equal kSnapPointCursor + 3. With k = 4 the cursor is a diamond (k is not below 3) for
// area 1. An id outside the groups gives null. The table owns the cursors, so callers must not
// delete them.
qui::HCURSOR LoadSnapCursor(unsigned id) {
  if (id < kSnapPointCursor || id > kSnapElementCursor + 2) return nullptr;
  const unsigned k = id - kSnapPointCursor;
  if (!g_snapCursors[k]) g_snapCursors[k] = new QCursor(MakeSnapCursor(k < 3, static_cast<int>(k % 3)));
  return g_snapCursors[k];
}

// The document is set before the feedback and prompts, which may read it. m_pView is not set here:
// until an event brings a view, ShowFeedback finds none and leaves shown_ false.
int VCKOperate::Start(CImgPDoc* doc, unsigned id) {
  m_pDoc = doc;
  m_nID = id;
  ShowFeedback();
  UpdatePrompts(1);
  return 1;
}

// Takes the feedback off the screen if it is there. The result is 0 when nothing was shown, else
// what OnDrawFeedback returned.
int VCKOperate::End() {
  if (!shown_) return 0;
  return ToggleFeedback();
}

// Draws the feedback once and flips shown_. Erasing is the same call again, so OnDrawFeedback has
// to produce the same pixels both times. If there is no view, window or pixel buffer, nothing is
// drawn and shown_ keeps its value, so the flag stays true to the screen.
int VCKOperate::ToggleFeedback() {
  if (!m_pView || !m_pView->IsWindow() || !m_pView->PixelBuffer()) return 0;
  qui::CClientDC clientDc(m_pView);
  QuiDevice device(&clientDc);
  CDrawContext context;
  m_pView->PrepareClientContext(&clientDc, &device, &context);
  const int result = OnDrawFeedback(&context);
  shown_ = !shown_;
  return result;
}

// Guarded by shown_, because a second drawing would erase the first instead of leaving it.
void VCKOperate::ShowFeedback() {
  if (!shown_) ToggleFeedback();
}

// To be called before the state the feedback is drawn from changes; afterwards the old picture
// could no longer be reproduced and would stay on the screen.
void VCKOperate::HideFeedback() {
  if (shown_) ToggleFeedback();
}

// Goes back one step. At step 0 there is nothing to take back, and the 0 returned tells the caller
// so.
int VCKOperate::OnBack(unsigned, qui::CPoint) {
  if (m_nStep <= 0) return 0;
  --m_nStep;
  return 1;
}

void VCKOperate::OnFiguresChanged() { m_nStep = 0; }

// Takes 8 screen pixels as the tolerance, converted at the current zoom, so a pick feels the same
// at any magnification. At 4 pixels per millimetre this is 2 mm.
void VCKOperate::SetPickToleranceFromView(CImgPView* view) {
  if (view) SetPickTolerance(view->PixelsToWorld(8));
}

// Works out both points for a client position. m_ptSnap starts as the raw point, so it is usable
// even when the search finds nothing. The tolerance is set before the search because SnapToRaster
// reads it. m_pickState keeps what was found, and UpdateCursor, called last, shows it.
void VCKOperate::SetMousePoint(unsigned flags, qui::CPoint device, CImgPView* view) {
  if (!m_pDoc || !view) return;
  m_pDoc->m_pickState = 0;
  SetPickToleranceFromView(view);
  view->ClientToWorld(device, &m_ptCursor);
  m_ptSnap = m_ptCursor;
  const int f = GetSnapFlags();
  // With none of these bits set no search is run and the state becomes 1, so the raw point stands.
  // With shift held the search goes to the raster image instead of the figures.
  if (f & 0x1E)
    m_pDoc->m_pickState = Snap(f, m_ptCursor, &m_ptSnap, (flags & qui::MK_SHIFT) ? 1 : 0);
  else
    m_pDoc->m_pickState = 1;
  UpdateCursor(view);
}

// Combines the user's point mode with what the command asks for through GetPointKind. A mode
// switched off gives 0 for every kind. Kind 4 allows a free point besides the user's choices,
// kinds 1, 2 and 5 allow just a free point, and kinds 3 and 6 ask for no search.
int VCKOperate::GetSnapFlags() {
  const PointModeSettings& mode = PointModeSetting();
  if (!mode.on) return 0;
  const int kinds = static_cast<int>(mode.kinds);
  switch (GetPointKind()) {
    case 0: return kinds;
    case 4: return kinds | PM_FREE;
    case 1:
    case 2:
    case 5: return PM_FREE;
    case 3:
    case 6: return 0;
    default: return kinds;
  }
}

int VCKOperate::Snap(int flags, CDPoint cursor, CDPoint* snapped, int raster) {
  return raster ? SnapToRaster(flags, cursor, snapped) : SnapToFigures(flags, cursor, snapped);
}

// Looks for a snap point in the current layer's image. When the search cannot run or finds
// nothing, the result is the PM_FREE bit of the flags and *snapped is not written, so the caller
// must have given it a value beforehand.
int VCKOperate::SnapToRaster(int flags, CDPoint cursor, CDPoint* snapped) {
  if (!m_pDoc) return 0;
  // The engine's search kinds: end points (for ends and vertices), junctions, the nearest
  // point of a recognised stroke.
  int mode = 0;
  if (flags & (PM_END | PM_VERTEX)) mode |= 1;
  if (flags & PM_INTERSECTION) mode |= 2;
  if (flags & PM_ON_ELEMENT) mode |= 4;
  const int free = flags & PM_FREE;
  CRasterLayer* layer = m_pDoc->Layer(m_pDoc->m_currentLayer);
  if (mode == 0 || !layer || !layer->m_image) return free;
  // The lending lasts until the method returns and therefore spans the engine calls below.
  RasterLending lent(layer);
  if (!lent) return free;
  CallRasterEdit(REDIT_PICK_SELECT, nullptr);
  CallRasterEdit(REDIT_ADD, nullptr);
  // The search width: twice the pick tolerance, doubled for the large search area and
  // halved for the small one.
  double width = 2 * GetPickTolerance();
  const int area = PointModeSetting().searchArea;
  if (area == 0) width *= 2;
  if (area == 2) width /= 2;
  reditSnap request{};
  CDPoint source;
  // The engine searches in image pixels, so the cursor is converted from millimetres here and the
  // hit is converted back at the end.
  m_pDoc->MmToPixel(cursor, &source);
  request.source = gPoint{source.x, source.y};
  request.mode = mode;
  // The aperture is the width in pixels, and the tolerance is half of it. A pick tolerance of 2 mm
  // with the medium area gives a width of 4 mm; at 10 pixels per millimetre the aperture is 40 and
  // the tolerance 20.
  request.aperture = width * m_pDoc->m_pixPerMmX;
  request.tolerance = request.aperture / 2;
  request.type = 999;
  const std::int32_t status = CallRasterEdit(REDIT_SNAP, &request);
  // The previous pick comes back whatever the search found.
  CallRasterEdit(REDIT_ADD, nullptr);
  CallRasterEdit(REDIT_PREVIOUS, nullptr);
  if (status != 0) return free;
  m_pDoc->PixelSizeToMm(request.result.x, request.result.y, &snapped->x, &snapped->y);
  // Type 4 is reported as a point on an element, other types as an end point. A junction therefore
  // also comes back as PM_END, which UpdateCursor shows with the same key point cursor.
  return request.type == 4 ? PM_ON_ELEMENT : PM_END;
}

// Gathers what the search may see, then lets FindSnapPoint write the hit through request.result,
// which is the caller's own point. The visibility table has a fixed size: entries past the
// document's layers stay 0, and layers past kMaxLayers are not looked at.
int VCKOperate::SnapToFigures(int flags, CDPoint cursor, CDPoint* snapped) {
  if (!m_pDoc) return 0;
  std::uint8_t visible[kMaxLayers] = {};
  for (int i = 0; i < m_pDoc->LayerCount() && i < kMaxLayers; ++i) visible[i] = (m_pDoc->Layer(i)->m_flags & 1) ? 1 : 0;
  SnapRequest request;
  request.flags = flags;
  request.point = cursor;
  request.result = snapped;
  request.layerVisible = visible;
  request.guideVisible = m_pDoc->m_figures.m_guidesShown;
  // The command's extra figure is asked for only when intersections are wanted.
  request.extra = (flags & PM_INTERSECTION) ? GetSnapExtraFigure() : nullptr;
  CSnapScope scope;
  return FindSnapPoint(m_pDoc->m_figures, request);
}

// The command's own OnSetCursor comes first, and if it takes the cursor nothing else is done.
void VCKOperate::UpdateCursor(CImgPView* view) {
  if (OnSetCursor(view, qui::HTCLIENT) || !m_pDoc) return;
  // A snap point found shows in the cursor; elsewhere the command's own cursor says that a
  // click there is not taken (or taken as it lies, with free points allowed).
  const int state = m_pDoc->m_pickState;
  // The clamp keeps the id inside its group of three; an area of 3 would otherwise reach into the
  // cursors of the other group.
  const unsigned area = static_cast<unsigned>(std::clamp(PointModeSetting().searchArea, 0, 2));
  // Key points win when both sorts of bit are set. With no snap the document's cursor is used. If
  // the document has none, the cursor is changed only when a snap cursor is still showing, so that
  // it does not linger after the point is left.
  if (state & (PM_END | PM_INTERSECTION | PM_VERTEX))
    qui::SetCursor(LoadSnapCursor(kSnapPointCursor + area));
  else if (state & PM_ON_ELEMENT)
    qui::SetCursor(LoadSnapCursor(kSnapElementCursor + area));
  else if (m_pDoc->m_cursor || IsSnapCursor(qui::GetCursor()))
    qui::SetCursor(m_pDoc->m_cursor);
}

// Finds a linear figure near the point and returns its index and segment, or -1 without a document
// or layers, or for kind 2 while the guides are hidden. The point is passed by value, so any
// change the search makes to it does not reach the caller.
int VCKOperate::PickFigureAt(CDPoint point, CDPoint segment[2], int kind) {
  if (!m_pDoc || m_pDoc->LayerCount() == 0) return -1;
  if (kind == 2 && !m_pDoc->m_figures.m_guidesShown) return -1;
  std::int32_t layers[kMaxLayers] = {};
  for (int i = 0; i < m_pDoc->LayerCount() && i < kMaxLayers; ++i) layers[i] = m_pDoc->Layer(i)->m_flags;
  // The tolerance is shared with snapping, so the fixed, zoom-independent value is set just for
  // this search and the former one is put back afterwards.
  const double saved = GetPickTolerance();
  SetPickTolerance(22.0);
  const int index = m_pDoc->m_figures.SnapToNearestLinear(&point, segment, layers, kind);
  SetPickTolerance(saved);
  return index;
}

// ---- event wrappers ----

int VCKOperate::OnLButtonDblClk(unsigned, qui::CPoint, CImgPView* view) {
  m_pView = view;
  return 0;
}

// The feedback is erased before m_pView changes, because it must be removed from the view it was
// drawn in. The prompts come last, since OnPoint may have moved the command to another step.
int VCKOperate::OnLButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  HideFeedback();
  m_pView = view;
  SetMousePoint(flags, device, view);
  const int result = OnPoint(flags, device, m_ptCursor, m_ptSnap);
  ShowFeedback();
  UpdatePrompts(1);
  return result;
}

// Steps back without working out a new mouse point: m_ptCursor and m_ptSnap stay as the last event
// left them.
int VCKOperate::OnRButtonDown(unsigned flags, qui::CPoint device, CImgPView* view) {
  HideFeedback();
  m_bBusy = 1;
  m_pView = view;
  const int result = OnBack(flags, device);
  m_bBusy = 0;
  ShowFeedback();
  UpdatePrompts(1);
  return result;
}

// At step 0 the move goes to OnHover without an erase and redraw of the feedback; from the first
// step on TrackMouse does the dragging.
int VCKOperate::OnMouseMove(unsigned flags, qui::CPoint device, CImgPView* view) {
  ShowPrompt();
  SetMousePoint(flags, device, view);
  return GetStep() ? TrackMouse(flags, device, view) : OnHover(flags, device, view);
}

// m_bBusy is set around the hook and cleared before the feedback is drawn again.
int VCKOperate::TrackMouse(unsigned flags, qui::CPoint device, CImgPView* view) {
  HideFeedback();
  m_bBusy = 1;
  m_pView = view;
  SetMousePoint(flags, device, view);
  const int result = OnDragPoint(flags, device, m_ptCursor, m_ptSnap);
  m_bBusy = 0;
  ShowFeedback();
  return result;
}

// A null view is allowed and leaves the view of the last event in use.
int VCKOperate::OnKeyEnter(CImgPView* view) {
  HideFeedback();
  if (view) m_pView = view;
  const int result = OnEnterInput();
  ShowFeedback();
  UpdatePrompts(1);
  return result;
}

// Handles just the option change command. With a ui object the call is a query, and the command is
// reported as enabled. Otherwise the option last changed is read from the bar and passed on
// between hiding and showing the feedback, as it may alter what is drawn. Without a bar the
// message still counts as handled.
bool VCKOperate::OnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id != kOptionChangedCommand) return false;
  if (ui) {
    ui->Enable(true);
    return true;
  }
  CCmdLineBar* bar = GetCommandLineBar();
  if (!bar) return true;
  HideFeedback();
  OnCmdLineOption(bar->GetLastOptionId());
  ShowFeedback();
  UpdatePrompts(1);
  return true;
}

// ---- prompts ----

void VCKOperate::UpdateCommandBar(int focus) {
  CCmdLineBar* bar = GetCommandLineBar();
  if (!bar) return;
  // This lives only until the method returns, so the bar must not hold on to the pointer.
  const CmdLineCommand command{GetName(), GetShortPrompt()};
  bar->UpdateForCommand(focus, &command, GetOptionControls());
}

void VCKOperate::ShowPrompt() {
  qui::CStatusBar* status = GetStatusBar();
  if (!status) return;
  const std::string prompt = GetPrompt();
  // An empty prompt shows the idle text, so the words of an earlier step do not stay in the pane.
  status->SetPaneText(0, prompt.empty() ? "ﾚﾃﾞｨ" : prompt);
}

void VCKOperate::UpdatePrompts(int focus) {
  UpdateCommandBar(focus);
  ShowPrompt();
}

// ---- typed input ----

std::string VCKOperate::GetCmdLineText() const {
  CCmdLineBar* bar = GetCommandLineBar();
  return bar ? bar->ControlText(kCmdEditId) : std::string();
}

// Reads a typed number. With raw set it is returned as typed; otherwise it is multiplied by the
// scale ratio and converted from the display unit to millimetres, so 5 at a ratio of 2 becomes 10
// when the unit is the millimetre. *out is written only when the status is kInputRead.
int VCKOperate::GetCmdLineValue(double* out, int raw) {
  CCmdLineBar* bar = GetCommandLineBar();
  if (!bar) return kInputNoBar;
  double value = 0;
  const int status = ParseValueText(GetCmdLineText(), &value);
  if (status != kInputRead || raw) {
    if (status == kInputRead) *out = value;
    return status;
  }
  *out = DisplayUnitToMm(value * (m_pDoc ? m_pDoc->GetScaleRatio() : 1.0));
  return kInputRead;
}

// Typed y runs upwards while world y runs downwards, hence the subtractions. On a layer 200 mm
// high, "10,30" in the default mode gives (10, 170) at ratio 1 in millimetres. In mode 1 with the
// base at (50, 80) it gives (60, 50). Mode 2 takes grid numbers: fractions are cut off and no
// scale is applied.
int VCKOperate::GetCmdLinePoint(CDPoint* out) {
  CCmdLineBar* bar = GetCommandLineBar();
  if (!m_pDoc || !bar) return kInputNoBar;
  double x = 0, y = 0;
  const int status = ParsePointText(GetCmdLineText(), &x, &y);
  if (status != kInputRead) return status;
  auto mm = [this](double v) { return DisplayUnitToMm(v * m_pDoc->GetScaleRatio()); };
  switch (bar->GetCoordMode()) {
    case 2: m_pDoc->GridToWorld(static_cast<int>(x), static_cast<int>(y), out); break;
    case 1: *out = CDPoint(m_pDoc->m_relBase.x + mm(x), m_pDoc->m_relBase.y - mm(y)); break;
    default: {
      CDPoint size;
      m_pDoc->GetLayerSizeMm(&size);
      *out = CDPoint(mm(x), size.y - mm(y));
      break;
    }
  }
  return kInputRead;
}

int VCKOperate::ShowInputError(int status) {
  CCmdLineBar* bar = GetCommandLineBar();
  return bar ? bar->ShowInputError(status) : 0;
}

// Sets the origin for relative input in GetCmdLinePoint. It is kept in the document and so
// outlasts the command that set it.
void VCKOperate::SetBasePoint(CDPoint point) {
  if (m_pDoc) m_pDoc->m_relBase = point;
}

// ---- figures ----

void VCKOperate::InitFigureAttr(CFigure* figure) const {
  if (!figure) return;
  const CRasterLayer* layer = m_pDoc ? m_pDoc->Layer(m_pDoc->m_currentLayer) : nullptr;
  // When the current layer cannot be had, the figure goes to layer 0 with colour 0.
  figure->SetLayer(layer ? m_pDoc->m_currentLayer : 0);
  figure->SetColour(layer ? layer->m_colour : 0);
  figure->SetSerial(0);
  figure->SetDrawn(0);
  // Only the kinds listed here take the current line type and width; texts and guides, for
  // instance, keep their own.
  switch (figure->GetType()) {
    case kFigLine:
    case kFigArc:
    case kFigCircle:
    case kFigPoly:
    case kFigOval:
    case kFigEArc:
    case kFigFill: figure->SetLineStyle(GetCurrentLineType(), GetCurrentLineWidthIndex(), 3); break;
    default: break;
  }
}

// Passes the single figure as an array of one, so both ways share the same undo and repaint rules.
int VCKOperate::CommitFigure(CFigure* figure, int clone, int undoKind, int undoValue) {
  return CommitFigures(&figure, 1, clone, undoKind, undoValue);
}

// Adds figures to the document as one undoable action. With clone set the list receives copies and
// the caller keeps the originals; without it the list takes the figures themselves. The result is
// that of the last successful AddFigure, or 0 if none was taken.
int VCKOperate::CommitFigures(CFigure* const* figures, int count, int clone, int undoKind, int undoValue) {
  if (!m_pDoc) return 0;
  m_bBusy = 1;
  // A negative undoKind picks the kind by count. The record is opened before the first figure is
  // added and closed after the last, so one undo covers them all. The count travels in the pointer
  // argument as a plain number, not as an address.
  const int kind = undoKind < 0 ? (count == 1 ? UndoAddFigure : UndoAddFigures) : undoKind;
  const int recorded =
      m_pDoc->m_undo.CreateRecord(kind, reinterpret_cast<void*>(static_cast<std::intptr_t>(count)), undoValue);
  int total = 0;
  CBBox box;
  CFigure* added = nullptr;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CFigure> copy = clone ? figures[i]->Clone() : nullptr;
    // The raw pointer is taken before the copy is moved into the list, because added and the
    // repaint need it afterwards.
    CFigure* figure = clone ? copy.get() : figures[i];
    if (!figure) continue;
    CBBox extent;
    // Measured before the hand-over, as a clone that the list refuses is gone after AddFigure.
    const bool hasExtent = figure->GetExtent(&extent);
    // A figure the list cannot take: a clone is deleted, an original stays the caller's.
    const int n = clone ? m_pDoc->m_figures.AddFigure(std::move(copy)) : m_pDoc->m_figures.AddFigure(figure);
    if (!n) continue;
    if (hasExtent) box.Union(extent);
    total = n;
    added = figure;
  }
  // The argument tells whether anything was really added, so that an action without effect can be
  // told apart.
  if (recorded) m_pDoc->m_undo.FinishRecord(count > 0 && total > 0 ? 1 : 0);
  m_pDoc->SetModifiedFlag(1);
  // A single figure is passed to the views itself, several as their joint box, which lets a view
  // repaint just that part.
  if (count == 1 && added)
    m_pDoc->UpdateAllViews(nullptr, 50, added);
  else if (count > 1)
    m_pDoc->UpdateAllViews(nullptr, 49, &box);
  m_bBusy = 0;
  return total;
}

// ---- exclusive-or drawing ----

CDPoint VCKOperate::DeviceToWorld(qui::CPoint device) const {
  // Without a view the result is a default point.
  CDPoint out;
  if (m_pView) m_pView->ClientToWorld(device, &out);
  return out;
}

namespace {

// The view's page mapping, without touching the context a repaint may be drawing with.
CDrawContext Mapping(CImgPView* view) {
  CDrawContext context;
  // With no device the mapping is that of the screen and the context can convert but not draw.
  view->PrepareDrawContext(nullptr, &context);
  return context;
}

// The result is in the coordinates of the scrolled page, not of the window. The scroll position is
// taken off by the device context that PrepareClientContext set up.
DevicePoint ToDevice(CImgPView* view, CDPoint p) {
  DevicePoint d;
  Mapping(view).WorldToDevice(p.x, p.y, &d);
  return d;
}

}  // namespace

// R2_NOTXORPEN inverts the exclusive-or of pen and screen: on white paper the red pen shows as
// red, on black ink as cyan, and a second drawing brings the old pixels back.
void VCKOperate::DrawXorLine(CDC* dc, CDPoint a, CDPoint b) const {
  if (!m_pView || !dc) return;
  const DevicePoint p = ToDevice(m_pView, a), q = ToDevice(m_pView, b);
  DrawLineRop(dc, p.x, p.y, q.x, q.y, R2_NOTXORPEN, kRubberPen);
}

void VCKOperate::DrawXorRect(CDC* dc, CDPoint a, CDPoint b) const {
  if (!m_pView || !dc) return;
  const DevicePoint p = ToDevice(m_pView, a), q = ToDevice(m_pView, b);
  DrawRectRop(dc, p.x, p.y, q.x, q.y, R2_NOTXORPEN, kRubberPen);
}

// The ends lie 5 pixels off and the starts 4, which makes an even nine-pixel cross where a line
// leaves out its last pixel, as GDI lines do. A nonzero skip draws nothing.
void VCKOperate::DrawXorMarker(CDC* dc, CDPoint point, int skip) const {
  if (skip || !m_pView || !dc) return;
  const DevicePoint p = ToDevice(m_pView, point);
  DrawLineRop(dc, p.x - 4, p.y - 4, p.x + 5, p.y + 5, R2_NOTXORPEN, kMarkerPen);
  DrawLineRop(dc, p.x + 4, p.y - 4, p.x - 5, p.y + 5, R2_NOTXORPEN, kMarkerPen);
}

// Draws a figure in a colour that a second call removes. A negative colourIndex means the figure's
// own colour, and an index outside the table falls back to fallbackIndex.
void VCKOperate::DrawFigureXorColor(CDC* dc, const CFigure* figure, int colourIndex, int offset) const {
  if (!figure) return;
  const CDisplayColors& colors = DisplayColors();
  const int index = colourIndex >= 0 ? colourIndex : figure->GetColour();
  const ColorRef colour = colors.colors[index >= 0 && index < kFigColourCount ? index : colors.fallbackIndex];
  // XOR with colour ^ background shows the colour itself on the paper; a colour equal to the
  // background (colour 14, that of figures under construction) would leave nothing to see, so it
  // inverts instead.
  const ColorRef mask = colour ^ colors.background;
  // On white paper, red 0x0000FF gives the mask 0xFFFF00, and white combined with that mask gives
  // 0x0000FF again. Over other pixels the result is a different colour.
  Pen pen{PS_SOLID, 1, mask != 0 ? mask : Rgb(255, 255, 255)};
  // Guides get the dash-dot guide line colour whatever index was asked for.
  if (figure->GetType() == kFigGuide)
    pen = Pen{PS_DASHDOT, 1, colors.colors[colors.guideLineIndex] ^ colors.background};
  DrawFigureXor(dc, figure, R2_XORPEN, &pen, offset);
}

// Draws an outline of the figure with the given raster operation, or with the rubber pen if none
// is passed. To erase it, the call must be repeated with the same figure, operation, pen and
// offset. The offset is a switch, not a distance: any nonzero value shifts the picture by 2 pixels
// both ways.
void VCKOperate::DrawFigureXor(CDC* dc, const CFigure* figure, int rop, const Pen* pen, int offset) const {
  if (!figure || !m_pView || !dc) return;
  const Pen& use = pen ? *pen : kRubberPen;
  const int shift = offset ? 2 : 0;
  const CDrawContext context = Mapping(m_pView);
  auto dev = [&](CDPoint p) {
    DevicePoint d;
    context.WorldToDevice(p.x, p.y, &d);
    d.x += shift;
    d.y += shift;
    return d;
  };
  // Takes half a pixel off. The circle branch puts it back before cutting to an int, so 20.7
  // becomes a radius of 20, while the ellipse branch passes the shortened axes on with their
  // fraction.
  auto length = [&](double mm) { return context.ToDevice(mm) - 0.5; };
  switch (figure->GetType()) {
    case kFigLine: {
      const auto* line = static_cast<const CFigLine*>(figure);
      const DevicePoint a = dev(line->m_start), b = dev(line->m_end);
      DrawLineRop(dc, a.x, a.y, b.x, b.y, rop, use);
      break;
    }
    case kFigGuide: {
      const auto* guide = static_cast<const CFigGuide*>(figure);
      const DevicePoint a = dev(guide->m_p1), b = dev(guide->m_p2);
      DrawLineRop(dc, a.x, a.y, b.x, b.y, rop, use);
      break;
    }
    case kFigArc:
    case kFigCircle: {
      const bool arc = figure->GetType() == kFigArc;
      const CDPoint centre =
          arc ? static_cast<const CFigArc*>(figure)->m_centre : static_cast<const CFigCirc*>(figure)->m_centre;
      const double radius =
          arc ? static_cast<const CFigArc*>(figure)->m_radius : static_cast<const CFigCirc*>(figure)->m_radius;
      const DevicePoint c = dev(centre);
      const int r = static_cast<int>(length(radius) + 0.5);
      const DeviceRect square{c.x - r, c.y - r, c.x + r, c.y + r};
      if (arc) {
        const auto* a = static_cast<const CFigArc*>(figure);
        DevicePoint s = dev(a->m_start), e = dev(a->m_end);
        // The drawing call is given no direction, so the order of the two ends has to carry it.
        if (a->m_direction) std::swap(s, e);
        DrawArcRop(dc, square, s, e, rop, use);
      } else {
        // Equal start and end points stand for a full circle.
        const DevicePoint p{c.x + r, c.y};
        DrawArcRop(dc, square, p, p, rop, use);
      }
      break;
    }
    case kFigText: {
      CBBox box;
      // A text is shown as the frame of its extent; without an extent nothing is drawn.
      if (!figure->GetExtent(&box)) break;
      const DevicePoint a = dev(CDPoint(box.minx, box.miny)), b = dev(CDPoint(box.maxx, box.maxy));
      DrawRectRop(dc, a.x, a.y, b.x, b.y, rop, use);
      break;
    }
    case kFigPoly: {
      const auto* poly = static_cast<const CFigPoly*>(figure);
      std::vector<DevicePoint> points;
      for (const CDPoint& v : poly->m_vertices) points.push_back(dev(v));
      // A closed polygon needs its first vertex again at the end to draw the closing side.
      if (!poly->IsOpen() && !points.empty()) points.push_back(points.front());
      if (points.size() >= 2) DrawPolylineRop(dc, static_cast<int>(points.size()), points.data(), rop, use);
      break;
    }
    case kFigOval:
    case kFigEArc: {
      const auto* e = static_cast<const CEllipticFigure*>(figure);
      const DevicePoint c = dev(e->m_centre);
      // For a full oval both ends stay on the centre, which gives the call no arc to cut out. An
      // elliptical arc replaces them with its own ends, swapped by direction as for circular arcs.
      DevicePoint s = c, t = c;
      if (figure->GetType() == kFigEArc) {
        const auto* arc = static_cast<const CFigEArc*>(figure);
        s = dev(arc->m_start);
        t = dev(arc->m_end);
        if (arc->m_direction) std::swap(s, t);
      }
      DrawEllipticArcRop(dc, c.x, c.y, s.x, s.y, t.x, t.y, length(e->m_a), length(e->m_b), -e->m_rotation, rop, use);
      break;
    }
    default: break;
  }
}

// Works only while control is held, and otherwise leaves *p alone. The point is moved by angle
// steps of the lineDegree setting about the base, and the mouse pointer can be made to follow it.
void VCKOperate::ConstrainAngle(unsigned flags, CDPoint base, CDPoint* p, bool moveCursor) const {
  if (!(flags & qui::MK_CONTROL)) return;
  SnapAngleStep(base, p, GeneralSetting().lineDegree);
  if (moveCursor) FollowWithCursor(*p);
}

// Moves the pointer onto p only if it is more than 5 pixels away on either axis: at 5 it stays, at
// 6 it jumps. Small corrections thus do not tug at the mouse. The view remembers the jump and
// leaves out the move event it causes.
void VCKOperate::FollowWithCursor(CDPoint p) const {
  if (!m_pView) return;
  qui::CPoint client;
  m_pView->WorldToClient(p, &client);
  qui::CPoint mouse;
  m_pView->WorldToClient(m_ptCursor, &mouse);
  if (std::abs(client.x - mouse.x) > 5 || std::abs(client.y - mouse.y) > 5) {
    m_pView->SetCursorToClientPoint(client);
  }
}

}  // namespace quillarc
