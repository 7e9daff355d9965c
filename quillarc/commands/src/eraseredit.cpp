/*
 * Edits a raster image pixel by pixel through an enlarged square patch of 32 or 64 pixels, whose
 * place in the drawing is marked by a frame in the main view. PatchView passes the mouse on in
 * dialog pixels; Brush changes the image, ReadPatchBits copies the patch back into m_bits and
 * PaintPatch has it shown. The patch centre, in image pixels, is shared by scrolling, brushing and
 * the frame. Since the frame is drawn in exclusive-or, it must be drawn once before the centre or
 * size changes and once after.
 */
#include "eraseredit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/cmdmanager.h"
#include "app/document.h"
#include "app/view.h"
#include "qui/app.h"
#include "qui/frame.h"
#include "shell/feedback.h"
#include "shell/quidevice.h"

namespace quillarc {

namespace {

constexpr unsigned kCtrlFrame = 3141;
constexpr unsigned kCtrlHScroll = 3132;
constexpr unsigned kCtrlVScroll = 3134;
constexpr unsigned kCtrlPenLabel = 3138;
constexpr unsigned kCtrlPenWidth = 3136;
constexpr unsigned kCtrlSizeLabel = 3140;
constexpr unsigned kCtrlEraserSize = 3108;
constexpr unsigned kCtrl32 = 3142;
constexpr unsigned kCtrl64 = 3144;
constexpr unsigned kCtrlClose = 2;
// Dialog pixels per image pixel along each axis: a 32-pixel patch is shown 256 wide and a 64-pixel
// one 512.
constexpr int kZoom = 8;
constexpr int kOrigin = 10;  // the patch's top-left corner in the dialog

// The enlarged patch: paints the editor's bits and cursor, hands the mouse to the editor
// in dialog pixels.
class PatchView : public qui::CWnd {
 public:
  explicit PatchView(CDlgEraserEdit* editor) : editor_(editor) {}
  void OnPaint() override {
    QImage* image = PixelBuffer();
    if (!image) return;
    image->fill(Qt::white);
    // The loops below also stop at the buffer's edges, so a buffer smaller than the patch is not
    // written past its end.
    const int size = editor_->m_size;
    for (int row = 0; row < size; ++row)
      for (int column = 0; column < size; ++column)
        if (editor_->PatchPixelBlack(column, row))
          for (int y = row * kZoom; y < (row + 1) * kZoom && y < image->height(); ++y)
            for (int x = column * kZoom; x < (column + 1) * kZoom && x < image->width(); ++x)
              image->setPixel(x, y, qRgb(0, 0, 0));
    const qui::CRect& r = editor_->CursorRect();
    // 9999 marks that no cursor is shown; the rectangle then still holds its last place and must
    // not be drawn.
    if (editor_->m_cursorX != 9999) {
      qui::CDC dc(image);
      // This mode keeps the outline visible on both colours: a pen value of 126 gives 126 over
      // white and 129 over black.
      dc.SetROP2(qui::R2_NOTXORPEN);
      dc.SelectPen(qui::CPen{qui::PS_SOLID, 1, qui::RGB(126, 126, 126)});
      qui::CBrush hollow;
      hollow.null = true;
      dc.SelectBrush(hollow);
      dc.Rectangle(r.left - kOrigin, r.top - kOrigin, r.right - kOrigin, r.bottom - kOrigin);
    }
  }
  // The left button erases to white and the right one paints black; the flag passed is paint.
  void OnLButtonDown(unsigned, qui::CPoint p) override { editor_->PatchButtonDown(false, Dialog(p)); }
  void OnRButtonDown(unsigned, qui::CPoint p) override { editor_->PatchButtonDown(true, Dialog(p)); }
  void OnLButtonUp(unsigned, qui::CPoint) override { editor_->PatchButtonUp(); }
  void OnRButtonUp(unsigned, qui::CPoint) override { editor_->PatchButtonUp(); }
  void OnMouseMove(unsigned, qui::CPoint p) override { editor_->PatchMouseMove(Dialog(p)); }

 private:
  // The mouse arrives relative to the patch, while the editor counts from the dialog's corner:
  // (0,0) becomes (10,10).
  static qui::CPoint Dialog(qui::CPoint p) { return qui::CPoint(p.x + kOrigin, p.y + kOrigin); }
  CDlgEraserEdit* editor_;
};

// Takes the fields over when the editor loses activation.
class Deactivation : public QObject {
 public:
  explicit Deactivation(CDlgEraserEdit* editor) : editor_(editor) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowDeactivate) editor_->TakeOverFields();
    // False lets the event go on to the dialog; the filter just listens.
    return false;
  }

 private:
  CDlgEraserEdit* editor_;
};

// Null when the control is missing or is not a line edit, so callers test the result.
QLineEdit* Field(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)); }

}  // namespace

CDlgEraserEdit::CDlgEraserEdit() : qui::CDialog(kEraserDialog) {}

CDlgEraserEdit::~CDlgEraserEdit() {
  // The frame is drawn in exclusive-or: drawing it once more removes it.
  DrawPatchFrame();
  // The filter keeps a plain pointer to this editor and must not outlive it.
  delete m_filter.data();
  m_patchView.reset();
}

QScrollBar* CDlgEraserEdit::Bar(unsigned id) const { return qobject_cast<QScrollBar*>(GetDlgItem(id)); }

bool CDlgEraserEdit::OnInitDialog() {
  QWidget* widget = GetWidget();
  auto view = std::make_unique<PatchView>(this);
  auto* host = new qui::WndWidget<QWidget>(view.get(), widget);
  host->setGeometry(kOrigin, kOrigin, m_size * kZoom, m_size * kZoom);
  view->AttachWidget(host);
  view->EnablePixelBuffer();
  // Without tracking, Qt reports moves only while a button is held, and the cursor square would
  // not follow a free pointer.
  host->setMouseTracking(true);
  m_patchView = std::move(view);
  m_filter = new Deactivation(this);
  m_filter->setParent(widget);
  widget->installEventFilter(m_filter);
  qui::SetNumberField(this, kCtrlPenWidth, m_penWidth);
  qui::SetNumberField(this, kCtrlEraserSize, m_eraserSize);
  // textEdited comes from the user's typing and not from SetNumberField, so the flag means an
  // entry still to be read. PatchMouseMove reads it before the next brush stroke can use it.
  if (QLineEdit* pen = Field(this, kCtrlPenWidth))
    QObject::connect(pen, &QLineEdit::textEdited, [this] { m_penWidthChanged = 1; });
  for (unsigned id : {kCtrl32, kCtrl64})
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id)))
      QObject::connect(radio, &QRadioButton::clicked, [this, id] {
        // Reacts to clicked, which setChecked does not emit, so InitScrollRange can check the
        // button without being called again.
        m_sizeChoice = id == kCtrl64 ? 1 : 0;
        InitScrollRange();
      });
  for (unsigned id : {kCtrlHScroll, kCtrlVScroll}) {
    QScrollBar* bar = Bar(id);
    if (!bar) continue;
    const bool horizontal = id == kCtrlHScroll;
    QObject::connect(bar, &QScrollBar::actionTriggered, [this, bar, horizontal](int action) {
      // The target is worked out from the centre, in image pixels, and not from the bar's value. A
      // single step moves by one bar unit, a page by a whole patch.
      const double centre = horizontal ? m_centreX : m_centreY;
      const int step = horizontal ? m_hStep : m_vStep;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: ScrollTo(horizontal, centre + step); break;
        case QAbstractSlider::SliderSingleStepSub: ScrollTo(horizontal, centre - step); break;
        case QAbstractSlider::SliderPageStepAdd: ScrollTo(horizontal, centre + m_size); break;
        case QAbstractSlider::SliderPageStepSub: ScrollTo(horizontal, centre - m_size); break;
        case QAbstractSlider::SliderMove:
          // One bar unit stands for step image pixels: position 100 with a step of 2 is centre
          // 200.
          ScrollTo(horizontal, static_cast<double>(bar->sliderPosition()) * step);
          break;
        default: break;
      }
    });
  }
  return true;
}

// The first frame call removes the frame at the old centre and the last draws it at the new one; a
// change of centre between two unpaired calls would leave a stray frame. Only the bar that moved
// is updated.
void CDlgEraserEdit::ScrollTo(bool horizontal, double centre) {
  DrawPatchFrame();
  if (horizontal)
    SetPatchOrigin(centre, m_centreY);
  else
    SetPatchOrigin(m_centreX, centre);
  ReadPatchBits();
  PaintPatch();
  UpdateScrollPos(horizontal ? 1 : 2);
  DrawPatchFrame();
}

void CDlgEraserEdit::InitScrollRange() {
  // Removes the frame while m_half still has the old size; the call at the end draws it with the
  // new one.
  DrawPatchFrame();
  m_rightDrag = m_leftDrag = 0;
  m_size = m_sizeChoice == 1 ? 64 : 32;
  m_half = m_size / 2;
  const int a = m_imageWidth - m_size + 1;
  // The step keeps a / m_hStep below 32760. A width of 1000 with a 32-pixel patch gives a = 969,
  // step 1 and range 16 to 985; a width of 50000 gives a = 49969, step 2 and range 8 to 24992.
  m_hStep = a / 32760 + 1;
  m_hMin = m_half / m_hStep;
  m_hMax = a / m_hStep + m_hMin;
  const int b = m_imageHeight - m_size + 1;
  m_vStep = b / 32760 + 1;
  m_vMin = m_half / m_vStep;
  m_vMax = b / m_vStep + m_vMin;
  // For an image narrower than the patch the maximum falls below the minimum: width 20 gives 16
  // and 5. The larger of the two is used, which leaves the bar a single position.
  if (QScrollBar* bar = Bar(kCtrlHScroll)) bar->setRange(m_hMin, std::max(m_hMin, m_hMax));
  if (QScrollBar* bar = Bar(kCtrlVScroll)) bar->setRange(m_vMin, std::max(m_vMin, m_vMax));
  UpdateScrollPos(3);
  // Lay the window out for the patch size (pixels).
  if (QWidget* widget = GetWidget()) {
    // The 32-pixel patch gives size 256 and a client area of 290 by 370; the 64-pixel one gives
    // 512 and 546 by 626.
    const int size = m_size * kZoom;
    // Client-area sizes: the window manager adds the frame and the caption around them.
    widget->setFixedSize(size + 34, size + 114);
    auto place = [&](unsigned id, int x, int y, int w, int h) {
      if (QWidget* control = GetDlgItem(id)) control->setGeometry(x, y, w, h);
    };
    place(kCtrlFrame, 8, 8, size + 5, size + 5);
    place(kCtrlHScroll, 8, size + 12, size + 2, 13);
    place(kCtrlVScroll, size + 12, 8, 13, size + 2);
    place(kCtrlPenLabel, size - 156, size + 32, 100, 16);
    place(kCtrlPenWidth, size - 56, size + 30, 80, 16);
    place(kCtrlSizeLabel, size - 156, size + 54, 100, 16);
    place(kCtrlEraserSize, size - 56, size + 52, 80, 16);
    place(kCtrl32, 10, size + 32, 50, 16);
    place(kCtrl64, 10, size + 54, 50, 16);
    place(kCtrlClose, size - 61, size + 85, 85, 20);
    if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(m_sizeChoice == 1 ? kCtrl64 : kCtrl32)))
      radio->setChecked(true);
    if (m_patchView && m_patchView->GetWidget()) {
      m_patchView->GetWidget()->setGeometry(kOrigin, kOrigin, size, size);
      m_patchView->GetWidget()->raise();
    }
  }
  // The same centre is set again because its limits depend on m_half: going from 32 to 64 pixels
  // moves a centre at 20 to 32. The bars are updated a second time below for that reason.
  SetPatchOrigin(m_centreX, m_centreY);
  ReadPatchBits();
  PaintPatch();
  UpdateScrollPos(3);
  DrawPatchFrame();
}

// Takes the wanted centre and holds it within the limits the scroll range is built on. For a width
// of 1000 and a half of 16 that is 16 to 985, so a centre of 5 becomes 16.
void CDlgEraserEdit::SetPatchOrigin(double x, double y) {
  m_centreX = x < m_half ? m_half : std::min(x, static_cast<double>(m_imageWidth - m_half + 1));
  m_centreY = y < m_half ? m_half : std::min(y, static_cast<double>(m_imageHeight - m_half + 1));
}

// The pair handed out is the centre of the patch, as SetPatchOrigin stores it, and not its corner.
void CDlgEraserEdit::GetPatchOrigin(double* x, double* y) const {
  *x = m_centreX;
  *y = m_centreY;
}

void CDlgEraserEdit::ReadPatchBits() {
  const int bytes = m_size / 8;
  // One bit per pixel, the leftmost in the highest bit, with 1 for white: rows take 4 bytes at 32
  // pixels and 8 at 64. Starting from 0xFF means that only black pixels have to be written.
  m_bits.assign(static_cast<std::size_t>(bytes * m_size), 0xFF);
  const int left = static_cast<int>(m_centreX) - m_half, top = static_cast<int>(m_centreY) - m_half;
  for (int row = 0; row < m_size; ++row)
    for (int column = 0; column < m_size; ++column) {
      // Pixels beyond the image read as white.
      const gPoint p{static_cast<double>(left + column), static_cast<double>(top + row)};
      // Clears the pixel's bit: column 10 lies in byte 1 of its row under the mask 0x80 >> 2,
      // which is 0x20.
      if (m_image && p.x >= 0 && p.y >= 0 && rastPixelIsBlack(m_image, &p) == 1)
        m_bits[static_cast<std::size_t>(row * bytes + column / 8)] &=
            static_cast<unsigned char>(~(0x80 >> (column % 8)));
    }
}

bool CDlgEraserEdit::PatchPixelBlack(int column, int row) const {
  const int bytes = m_size / 8;
  const std::size_t at = static_cast<std::size_t>(row * bytes + column / 8);
  // Positions past the stored bits count as white, so painting before the first ReadPatchBits
  // shows an empty patch.
  return at < m_bits.size() && !(m_bits[at] & (0x80 >> (column % 8)));
}

void CDlgEraserEdit::PaintPatch() {
  // Forgetting the cursor cell makes the next DrawCursor treat the pointer as moved and put the
  // square back, even in the same cell.
  m_cursorX = m_cursorY = 9999;
  if (m_patchView) m_patchView->Invalidate();
}

void CDlgEraserEdit::DrawPatchFrameOn(CDC* dc) const {
  if (!m_pDoc || !m_pView || !dc) return;
  CBBox mm;
  // The rectangle runs one pixel outside the patch, so the frame does not cover it: for centre 16
  // and half 16 the patch is 0 to 31 and the frame -1 to 32.
  m_pDoc->PixelRectToMm(CBBox(m_centreX - m_half - 1, m_centreY - m_half - 1, m_centreX + m_half, m_centreY + m_half),
                        &mm);
  qui::CPoint a, b;
  m_pView->WorldToClient(CDPoint(mm.minx, mm.miny), &a);
  m_pView->WorldToClient(CDPoint(mm.maxx, mm.maxy), &b);
  DrawRectRop(dc, a.x, a.y, b.x, b.y, R2_NOTXORPEN, Pen{PS_SOLID, 0, 0x0000FF});
}

// Calling this twice with the same centre and size removes the frame again. Without a live view
// and its pixel buffer nothing is drawn.
void CDlgEraserEdit::DrawPatchFrame() {
  if (!m_pView || !m_pView->IsWindow() || !m_pView->PixelBuffer()) return;
  qui::CClientDC dc(m_pView);
  QuiDevice device(&dc);
  DrawPatchFrameOn(&device);
}

// Bit 1 updates the horizontal bar and bit 2 the vertical one, so 3 does both. Signals are
// blocked, so setting a position does not come back as a scroll.
void CDlgEraserEdit::UpdateScrollPos(int flags) {
  if (QScrollBar* bar = Bar(kCtrlHScroll); bar && (flags & 1)) {
    const QSignalBlocker block(bar);
    bar->setSliderPosition(static_cast<int>(m_centreX / m_hStep));
  }
  if (QScrollBar* bar = Bar(kCtrlVScroll); bar && (flags & 2)) {
    const QSignalBlocker block(bar);
    bar->setSliderPosition(static_cast<int>(m_centreY / m_vStep));
  }
}

// Returns 1 when the pointer has entered another cell or left the patch and 0 otherwise;
// PatchMouseMove relies on this to brush once per cell.
int CDlgEraserEdit::DrawCursor(qui::CPoint p) {
  const int cellX = (p.x - kOrigin) / kZoom, cellY = (p.y - kOrigin) / kZoom;
  // The pixel position is tested as well as the cell, because integer division rounds towards
  // zero: x = 5 would give (5 - 10) / 8 = 0, which looks like the first cell.
  const bool inside = p.x >= kOrigin && p.y >= kOrigin && cellX < m_size && cellY < m_size;
  if (!inside) {
    if (m_cursorX == 9999) return 0;
    m_cursorX = m_cursorY = 9999;
    if (m_patchView) m_patchView->Invalidate();
    return 1;
  }
  if (cellX == m_cursorX && cellY == m_cursorY) return 0;
  const int w = m_pDoc ? m_pDoc->m_eraserPenWidth : 1;
  const int limit = m_size * kZoom + kOrigin;
  // The square of the brush's cells, clipped to the patch on each side.
  auto low = [&](int cell) { return (cell - w / 2) * kZoom + kOrigin; };
  m_cursorRect = qui::CRect(std::max(low(cellX), kOrigin), std::max(low(cellY), kOrigin),
                            std::min(low(cellX) + w * kZoom, limit), std::min(low(cellY) + w * kZoom, limit));
  m_cursorX = cellX;
  m_cursorY = cellY;
  if (m_patchView) m_patchView->Invalidate();
  return 1;
}

void CDlgEraserEdit::Brush(bool paint, int cellX, int cellY) {
  if (!m_image || !m_gc || !m_pDoc) return;
  const int w = m_pDoc->m_eraserPenWidth;
  // Uses the same w / 2 offset as the cursor square, so the pixels changed lie under it. Centre
  // 100, half 16, cell 5 and width 3 give 88 to 90, around pixel 89.
  const int x0 = static_cast<int>(m_centreX) + cellX - m_half - w / 2;
  const int y0 = static_cast<int>(m_centreY) + cellY - m_half - w / 2;
  rastSetGCColor(m_gc, paint ? 1 : 0);
  for (int y = y0; y < y0 + w; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      if (x < 0 || y < 0) continue;
      const gPoint p{static_cast<double>(x), static_cast<double>(y)};
      // Pixels beyond the image are neither black nor white and stay untouched.
      const bool change = paint ? rastPixelIsWhite(m_image, &p) == 1 : rastPixelIsBlack(m_image, &p) == 1;
      // Only pixels that really change colour set the flag, so a stroke over pixels already of
      // that colour does not mark the document modified.
      if (change && rastPoint(m_image, &p, m_gc)) m_changed = 1;
    }
  if (m_changed) {
    ReadPatchBits();
    PaintPatch();
  }
}

void CDlgEraserEdit::PatchButtonDown(bool paint, qui::CPoint p) {
  // A press is ignored while the other button drags, so the two drag flags are not set together
  // and a stroke has one colour.
  if ((paint ? m_leftDrag : m_rightDrag) != 0) return;
  const int limit = m_size * kZoom + kOrigin - 1;
  if (!(p.x > kOrigin && p.x <= limit && p.y > kOrigin && p.y <= limit)) return;
  (paint ? m_rightDrag : m_leftDrag) = 1;
  Brush(paint, (p.x - kOrigin) / kZoom, (p.y - kOrigin) / kZoom);
  // Comes after Brush, whose repaint forgets the cursor cell.
  DrawCursor(p);
}

void CDlgEraserEdit::PatchMouseMove(qui::CPoint p) {
  // A typed pen width is taken over here, before DrawCursor and Brush use it. An entry that is not
  // accepted is replaced by the document's width.
  if (m_penWidthChanged) {
    m_penWidthChanged = 0;
    double width = 0;
    if (m_pDoc && qui::ReadNumberField(this, kCtrlPenWidth, 1, 8, true, &width))
      m_pDoc->m_eraserPenWidth = static_cast<int>(width);
    else if (m_pDoc)
      qui::SetNumberField(this, kCtrlPenWidth, m_pDoc->m_eraserPenWidth);
  }
  // Only a cell of the patch is brushed: outside it the cursor is gone and nothing the
  // user sees lies under the pointer.
  if (DrawCursor(p) && m_cursorX != 9999 && (m_leftDrag ^ m_rightDrag)) {
    Brush(m_rightDrag != 0, m_cursorX, m_cursorY);
    // Brush may have cleared the cursor through PaintPatch. Setting it again shows the square and
    // keeps further moves inside this cell from brushing again.
    DrawCursor(p);
  }
}

void CDlgEraserEdit::PatchButtonUp() {
  // Releasing either button ends the stroke. The document is marked modified and its views
  // repainted once per stroke here, not for each cell brushed.
  m_leftDrag = m_rightDrag = 0;
  if (!m_changed || !m_pDoc) return;
  m_changedSinceOpen = 1;
  m_changed = 0;
  m_pDoc->SetModifiedFlag();
  m_pDoc->UpdateAllViews(nullptr);
}

void CDlgEraserEdit::TakeOverFields() {
  // m_validating keeps a second call out while the fields are being read, for instance when the
  // dialog is deactivated meanwhile and the event filter calls in again.
  if (m_validating || !m_pDoc || !IsWindow()) return;
  m_validating = true;
  double pen = 0, size = 0;
  // Both fields have to be accepted before either is stored. If one fails, both go back to the
  // document's values and a drag in progress is ended.
  if (qui::ReadNumberField(this, kCtrlPenWidth, 1, 8, true, &pen) &&
      qui::ReadNumberField(this, kCtrlEraserSize, 2, 99, true, &size)) {
    m_pDoc->m_eraserPenWidth = static_cast<int>(pen);
    m_pDoc->m_eraserSize = static_cast<int>(size);
  } else {
    qui::SetNumberField(this, kCtrlPenWidth, m_pDoc->m_eraserPenWidth);
    qui::SetNumberField(this, kCtrlEraserSize, m_pDoc->m_eraserSize);
    m_leftDrag = m_rightDrag = 0;
  }
  m_validating = false;
}

// Takes the fields over and does nothing more, so confirming leaves the editor open.
void CDlgEraserEdit::OnOK() { TakeOverFields(); }

void CDlgEraserEdit::OnCancel() {
  TakeOverFields();
  // The command that ends the eraser runs once control is back in the loop: it deletes
  // this editor.
  const VCKOperate* main = m_pDoc ? m_pDoc->m_cmdManager.m_main : nullptr;
  // The id is worked out now, while the document can still be asked; the deferred call uses the
  // stored value.
  const unsigned id = main && main->GetID() == 33613 ? 33451 : kEndTransparentCommand;
  if (QWidget* widget = GetWidget()) widget->hide();
  // The lambda captures the frame and the id but not this editor, which may be gone by then. With
  // the frame's widget as context, Qt drops the call if that widget is destroyed first.
  if (qui::CMDIFrameWnd* frame = qui::AfxGetApp() ? qui::AfxGetApp()->GetMainWnd() : nullptr)
    QTimer::singleShot(0, frame->GetWidget(), [frame, id] { frame->SendCommand(id); });
}

}  // namespace quillarc
