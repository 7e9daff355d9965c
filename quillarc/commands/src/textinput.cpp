/*
 * Takes three points, clicked or typed, as a rotated box and adds the text typed in a modal dialog
 * as a figure fitted to it. m_nStep drives this: 0 and 1 place the base line, 2 the height, and 3
 * lasts while the dialog runs inside OnPoint. Dialog changes come back through OnRefreshPreview,
 * which copies the text and font that OnDrawFeedback draws at the size PreviewHeight finds. Commit
 * fits the text again in mm, since the preview works in device pixels.
 */
#include "textinput.h"

#include <cmath>
#include <numbers>

#include "app/document.h"
#include "app/undo.h"
#include "app/view.h"
#include "dimdialogs.h"
#include "endpoints.h"
#include "figures/fonttable.h"
#include "figures/rasterlayer.h"
#include "figures/textlayout.h"
#include "geometry/geometry.h"
#include "lines.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {

// v is the base line turned a quarter, at the same length, so t is the height as a fraction of the
// base. With s (0,0), e (10,0) and p (3,-4), v is (0,-10), t is 40/100 and the result (10,-4); p
// (3,4) gives -0.4, raised to 0, and so e.
CDPoint SquareHeightPoint(CDPoint s, CDPoint e, CDPoint p) {
  const CDPoint v(e.y - s.y, s.x - e.x);
  const double len2 = v.x * v.x + v.y * v.y;
  if (len2 == 0) return e;
  const double t = std::max(0.0, (v.x * (p.x - e.x) + v.y * (p.y - e.y)) / len2);
  return e + v * t;
}

namespace {

const char* const kShort[] = {"開始位置を指定", "終了位置を指定", "高さを指定"};
const char* const kLong[] = {"開始位置を指定してください。", "終了位置を指定してください。", "高さを指定してください。"};

// A client device of the view with its prepared context, to measure texts with.
struct ViewDevice {
  // Members are built in the order of their declaration: dc has to stay declared before device,
  // which takes its address.
  explicit ViewDevice(CImgPView* view) : dc(view), device(&dc) { view->PrepareClientContext(&dc, &device, &context); }
  qui::CClientDC dc;
  QuiDevice device;
  CDrawContext context;
};

}  // namespace

COpTextInput::~COpTextInput() = default;

int COpTextInput::Start(CImgPDoc* doc, unsigned id) {
  if (doc) doc->EndSizeFilter();
  return VCKOperate::Start(doc, id);
}

std::string COpTextInput::GetShortPrompt() const { return kShort[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0]; }
std::string COpTextInput::GetPrompt() const { return kLong[m_nStep >= 0 && m_nStep <= 2 ? m_nStep : 0]; }

// Falls back to the document's first view. The result is null without a document or views, or when
// that view is of another class, so callers test it.
CImgPView* COpTextInput::View() const {
  if (m_pView) return m_pView;
  if (!m_pDoc || m_pDoc->Views().empty()) return nullptr;
  return dynamic_cast<CImgPView*>(m_pDoc->Views().front());
}

void COpTextInput::CompleteBox() {
  m_ptBox[4] = m_ptBox[0];
  m_ptBox[3] = m_ptBox[0] + m_ptBox[2] - m_ptBox[1];
}

// A return of 0 refuses the point and keeps the step. The third accepted point runs the whole
// dialog in here, so the call returns only after the text is committed or dropped.
int COpTextInput::OnPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  if (!m_pDoc) return 0;
  CDPoint p = snap;
  switch (m_nStep) {
    case 0:
      m_ptBox[0] = m_ptBox[1] = p;
      SetBasePoint(p);
      m_nStep = 1;
      return 1;
    case 1:
      ConstrainAngle(flags, m_ptBox[0], &p, false);
      m_ptBox[1] = p;
      if (PointsIdentical(p, m_ptBox[0])) return 0;
      m_ptBox[2] = m_ptBox[1];
      SetBasePoint(p);
      m_nStep = 2;
      return 1;
    case 2: break;
    default: return 0;
  }
  if (PointsIdentical(p, m_ptBox[0]) || PointsIdentical(p, m_ptBox[1])) return 0;
  // A box of no height, from a point on the far side of the base line, is refused.
  const CDPoint height = SquareHeightPoint(m_ptBox[0], m_ptBox[1], p);
  if (PointsIdentical(height, m_ptBox[1])) return 0;
  SetBasePoint(p);
  m_ptBox[2] = height;
  CompleteBox();
  CImgPView* view = View();
  if (view) {
    view->Context().WorldToDeviceLength(PointDistance(m_ptBox[1], m_ptBox[0]), &m_nBoxWidth);
    view->Context().WorldToDeviceLength(PointDistance(m_ptBox[2], m_ptBox[1]), &m_nBoxHeight);
  }
  // World y grows downwards, so dy is negated to count anticlockwise. lfEscapement is in tenths of
  // a degree: a base running straight up is pi/2, or 900; straight down comes out as -pi/2 and is
  // lifted to 3 pi/2, or 2700.
  double a = std::atan2(-(m_ptBox[1].y - m_ptBox[0].y), m_ptBox[1].x - m_ptBox[0].x);
  if (a < 0) a += 2 * std::numbers::pi;
  TextInputFont().lfEscapement = static_cast<int>(a * 1800 / std::numbers::pi);
  TextInputFont().lfHeight = -m_nBoxHeight;
  m_text.m_text.clear();
  // Set before the preview is shown: OnDrawFeedback draws the text only in step 3.
  m_nStep = 3;
  auto dialog = std::make_unique<CDlgTextInputReplace>();
  dialog->m_onChange = [this] { OnRefreshPreview(); };
  // A borrowed pointer: the local unique_ptr owns the dialog, so m_pDialog is cleared before this
  // function returns.
  m_pDialog = dialog.get();
  OnRefreshPreview();
  ShowFeedback();
  UpdatePrompts(0);
  m_bBusy = 0;
  const int result = dialog->DoModal(nullptr);
  HideFeedback();
  m_nStep = 0;
  CBBox box;
  GetPointsBounds(4, m_ptBox, &box);
  if (result == kTextInput || result == kTextReplace) {
    m_text.m_text = dialog->m_text;
    Commit(result == kTextReplace, &box);
  }
  m_pDialog = nullptr;
  m_pDoc->UpdateAllViews(nullptr);
  return 1;
}

// Runs on a dialog change and once from OnPoint before the preview first shows. The fixed size in
// mm becomes a negative pixel height, the sign PreviewHeight returns.
void COpTextInput::OnRefreshPreview() {
  if (!m_pDialog) return;
  m_text.m_text = m_pDialog->m_text;
  if (m_pDialog->m_fixed) {
    if (CImgPView* view = View()) {
      int pixels = 0;
      view->Context().WorldToDeviceLength(m_pDialog->m_fixedSize, &pixels);
      m_fixedPreviewHeight = -pixels;
    }
  }
  m_lfPreview = TextInputFont();
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr);
}

// The lines share the box height in whole pixels: 40 pixels and 3 lines give -13. With more lines
// than pixels the share is 0 and only the box is drawn. A fixed size is returned as it stands,
// even where the text runs out of the box.
int COpTextInput::PreviewHeight(CDrawContext* context) {
  const int lines = m_text.CountLines();
  if (lines == 0) return 0;
  if (m_pDialog && m_pDialog->m_fixed) return m_fixedPreviewHeight;
  int h = lines == 1 ? -m_nBoxHeight : -(m_nBoxHeight / lines);
  if (h == 0) return 0;
  // The text is measured at the shared height, then scaled by the ratio of the widths: 20 high and
  // 150 wide in a box of 100 gives 13.3, so -13.
  LogFont font = m_lfPreview;
  font.lfHeight = h;
  const int index = TextFontTable().FindOrAdd(FontEntryOf(font));
  int width = 0, height = 0;
  MeasureTextBlock(context->m_dc, m_text.m_text, index, std::abs(h), &width, &height);
  // The widest line fits the box.
  if (width > m_nBoxWidth && width > 0)
    h = -static_cast<int>(std::abs(h) * static_cast<double>(m_nBoxWidth) / width + 0.5);
  return h;
}

void COpTextInput::Commit(bool replace, CBBox* box) {
  if (m_text.m_text.empty() || !m_pDoc) return;
  std::unique_ptr<CFigText> fig = CloneAs(m_text);
  fig->m_text = EncodeLineBreaks(m_text.m_text);
  InitFigureAttr(fig.get());
  LogFont font = TextInputFont();
  fig->m_position = m_ptBox[0];
  fig->m_direction = UnitVector(m_ptBox[0], m_ptBox[1]);
  // The size the preview showed, in mm of the box: its height shared by the lines and
  // shrunk so the widest line fits its width, or the fixed size.
  const double boxWidth = PointDistance(m_ptBox[1], m_ptBox[0]);
  const double boxHeight = PointDistance(m_ptBox[2], m_ptBox[1]);
  const int lines = std::max(1, fig->CountLines());
  double height = TextSizeFixed() ? FixedTextSize() : boxHeight / lines;
  if (CImgPView* view = View()) {
    ViewDevice measure(view);
    int h = 0;
    measure.context.WorldToDeviceLength(height, &h);
    h = std::max(h, 1);
    font.lfHeight = -h;
    fig->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
    int width = 0, measured = 0;
    MeasureTextBlock(&measure.device, fig->m_text, fig->m_fontIndex, h, &width, &measured);
    // height / h is the mm per pixel of the measurement. With height 5, h 20 and width 240 the
    // text is 60 mm wide; in a box of 40 mm the height shrinks to 5 * 40 / 60, about 3.33, and the
    // width becomes 40.
    double widthMm = width * height / h;
    if (!TextSizeFixed() && widthMm > boxWidth && widthMm > 0) {
      height *= boxWidth / widthMm;
      widthMm = boxWidth;
    }
    fig->m_width = widthMm;
  } else {
    fig->m_fontIndex = TextFontTable().FindOrAdd(FontEntryOf(font));
  }
  fig->m_height = height;
  m_pDoc->SetModifiedFlag(1);
  CUndoManager& undo = m_pDoc->m_undo;
  CRasterLayer* layer = replace ? m_pDoc->Layer(m_pDoc->m_currentLayer) : nullptr;
  UndoPolygonBlock polygon;
  if (layer) {
    polygon.count = 5;
    for (int i = 0; i < 5; ++i) m_pDoc->MmToPixel(m_ptBox[i], &polygon.points[i]);
    layer->SelectPolygon(5, polygon.points, 0, 0);
  }
  // A replace over a spot with no raster to pick becomes a plain add. The record is opened before
  // the erase and the add, so when it is refused neither happens.
  const bool erase = layer && layer->HasSelection();
  if (!(erase ? undo.CreateRecord(UndoTextReplace, &polygon, 0) : undo.CreateRecord(UndoAddFigure, nullptr, 1))) return;
  if (erase) layer->EraseSelection();
  CBBox extent;
  fig->GetExtent(&extent);
  const int added = m_pDoc->m_figures.AddFigure(fig.get());
  // Above 0 the list owns the figure; otherwise the unique_ptr still does and deletes it.
  if (added > 0) fig.release();
  undo.FinishRecord(added > 0 ? 1 : 0);
  if (added > 0) box->Union(extent);
}

int COpTextInput::OnDragPoint(unsigned flags, qui::CPoint, CDPoint, CDPoint snap) {
  CDPoint p = snap;
  if (m_nStep == 1) {
    ConstrainAngle(flags, m_ptBox[0], &p, true);
    m_ptBox[1] = p;
    return 1;
  }
  if (m_nStep == 2) {
    m_ptBox[2] = SquareHeightPoint(m_ptBox[0], m_ptBox[1], p);
    FollowWithCursor(m_ptBox[2]);
    return 1;
  }
  return 0;
}

int COpTextInput::OnBack(unsigned, qui::CPoint) {
  if (m_nStep == 0) return 0;
  if (m_nStep == 2) {
    m_nStep = 1;
    PutCursorOn(*this, m_ptBox[1]);
  } else {
    m_nStep = 0;
  }
  return 1;
}

int COpTextInput::OnEnterInput() {
  if (m_nStep == 0 || m_nStep == 1) {
    CDPoint p;
    const int status = GetCmdLinePoint(&p);
    if (status != kInputRead) {
      ShowInputError(status);
      return 0;
    }
    const int taken = OnPoint(0, qui::CPoint(0, 0), p, p);
    UpdatePrompts(1);
    return taken;
  }
  if (m_nStep != 2) return 0;
  double h = 0;
  const int status = GetCmdLineValue(&h, 1);
  if (status != kInputRead) {
    ShowInputError(status);
    return 0;
  }
  if (h == 0) return 1;
  // The typed height is laid off from the base's end along the same quarter turn as in
  // SquareHeightPoint: base (0,0) to (10,0) and height 4 give (10,-4). A negative value lands on
  // the other side, where OnPoint refuses it.
  const CDPoint v(m_ptBox[1].y - m_ptBox[0].y, m_ptBox[0].x - m_ptBox[1].x);
  const CDPoint p = m_ptBox[1] + v * (h / std::hypot(v.x, v.y));
  const int taken = OnPoint(0, qui::CPoint(0, 0), p, p);
  UpdatePrompts(1);
  return taken;
}

int COpTextInput::OnDrawFeedback(CDrawContext* context) {
  if (m_nStep == 0 || !OnRasterDisplay(context)) return 1;
  CDC* dc = context->m_dc;
  if (m_nStep == 1) {
    DrawXorLine(dc, m_ptBox[0], m_ptBox[1]);
    return 1;
  }
  // Dragging moves only corner 2, so corners 3 and 4 are worked out again before drawing.
  CompleteBox();
  for (int i = 0; i < 4; ++i) DrawXorLine(dc, m_ptBox[i], m_ptBox[i + 1]);
  if (m_nStep != 3) return 1;
  const int h = PreviewHeight(context);
  if (h == 0) return 1;
  LogFont font = m_lfPreview;
  font.lfHeight = h;
  const int index = TextFontTable().FindOrAdd(FontEntryOf(font));
  const CDPoint direction = UnitVector(m_ptBox[0], m_ptBox[1]);
  DevicePoint at;
  context->WorldToDevice(m_ptBox[0].x, m_ptBox[0].y, &at);
  const CDisplayColors& colors = DisplayColors();
  // Text is drawn opaque, not combined with the paper: in the temporary figures' colour,
  // which is the paper's own, the preview would not show, so it takes the paper's inverse.
  ColorRef ink = colors.colors[colors.temporaryFigureIndex];
  if (ink == colors.background) ink = Rgb(255, 255, 255) ^ colors.background;
  const ColorRef text = dc->SetTextColor(ink);
  const ColorRef back = dc->SetBkColor(colors.background);
  DrawTextBlock(dc, m_text.m_text, at.x, at.y, direction, index, std::abs(h));
  dc->SetBkColor(back);
  dc->SetTextColor(text);
  return 1;
}

}  // namespace quillarc
