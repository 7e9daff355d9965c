/*
 * Lets the user check, correct and re-read the lines an OCR engine has recognised, with the
 * scanned region shown beside a picture of the lines drawn as text. The handlers of the main
 * dialog write into the engine's own line list and settings, then DrawAfter renders the list into
 * m_after, stores the fonts it settled on back into the lines, and asks for a repaint that
 * OnDrawItem serves. m_current is the line the handlers act on, and m_font is the font that goes
 * with the next text update. The smaller dialog edits copies of one line's text and font, which
 * the main dialog takes over only after OK.
 */
#include "recognition/ocrdialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qbase/cp932.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "recognition/recogdialogs.h"
#include "shell/displaycolors.h"
#include "shell/paths.h"
#include "shell/units.h"

namespace quillarc {
namespace {

constexpr int kTemplate = 347;

// The chooser used until SetFontChooser installs another. It takes the face, weight and slant from
// Qt's answer and leaves lfHeight alone, whatever size the user picked, so the size choice it is
// handed has no effect. The family name is cut to fit the fixed face field. Cancel returns false
// with the font untouched.
bool ChooseWithQt(qui::LOGFONT* font, FontSizeChoice) {
  bool ok = false;
  const QFont chosen =
      QFontDialog::getFont(&ok, qui::FontFromLogFont(*font), nullptr, QString(), QFontDialog::ScalableFonts);
  if (!ok) return false;
  qbase::CopyCut(font->lfFaceName, sizeof font->lfFaceName, qui::FromQt(chosen.family()));
  font->lfWeight = chosen.bold() ? 700 : 400;
  font->lfItalic = chosen.italic() ? 1 : 0;
  return true;
}

// One chooser for the whole process, shared by both dialogs, so replacing it through
// SetFontChooser changes the font button in each.
CDlgOcrResult::FontChooser& Chooser() {
  static CDlgOcrResult::FontChooser chooser = ChooseWithQt;
  return chooser;
}

// Judges a face by its first byte alone: '@' is the Windows mark of a vertical face, and a lead
// byte means a name that begins with a double-byte Japanese character. A name that begins with a
// plain letter gives false.
bool LeadOrVertical(const char* face) {
  const unsigned char c = static_cast<unsigned char>(face[0]);
  return c == '@' || qbase::IsLeadByte(c);
}

void SetFace(qui::LOGFONT& font, const char* face) { qbase::CopyCut(font.lfFaceName, sizeof font.lfFaceName, face); }

// The one-bit window reduced to w x h with every ink pixel kept (a picture pixel is black
// when any pixel it covers is), so that thin strokes do not drop out; enlarged plainly.
QImage FitKeepingInk(const QImage& mono, int w, int h) {
  if (w >= mono.width() && h >= mono.height())
    return mono.convertToFormat(QImage::Format_RGB32).scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QImage out(w, h, QImage::Format_RGB32);
  out.fill(Qt::white);
  const QImage ink = mono.convertToFormat(QImage::Format_Mono);
  // The colour table may hold black at either index, so the darker of its two entries is taken as
  // ink. Without two entries index 0 counts as ink.
  const int black = ink.colorCount() > 1 && qGray(ink.color(1)) < qGray(ink.color(0)) ? 1 : 0;
  for (int y = 0; y < ink.height(); ++y) {
    // Several source rows fall on one picture row: with 100 rows reduced to 40, rows 0, 1 and 2
    // all give row 0 and row 99 gives row 39. Pixels are only ever set to black here, so a later
    // white pixel cannot wipe out ink already placed.
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(std::min(h - 1, y * h / ink.height())));
    for (int x = 0; x < ink.width(); ++x)
      if (ink.pixelIndex(x, y) == black) row[std::min(w - 1, x * w / ink.width())] = qRgb(0, 0, 0);
  }
  return out;
}

// A vertical line as its text figure is drawn: each character upright, centred on the
// column of the line's boxes and spread from its first box's top to its last one's bottom.
// A face that writes vertically cannot be had here, and the line turned along the column
// would lie on its side.
void DrawUprightColumn(qui::CDC& dc, qui::LOGFONT font, const OcrLine& line, qui::CPoint origin, int u) {
  // The font is this function's own copy, so clearing the turn here leaves the line's stored
  // escapement as it was. The line must have at least one character box, which DrawAfter checks
  // before calling.
  font.lfEscapement = font.lfOrientation = 0;
  const qui::LOGFONT previous = dc.SelectLogFont(font);
  double left = line.chars.front().corners[0].x, right = left;
  for (const OcrChar& c : line.chars)
    for (const CDPoint& p : c.corners) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
    }
  const double top = line.chars.front().corners[0].y + origin.y;
  const double length = line.chars.back().corners[1].y + origin.y - top;
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < line.text.size();) {
    // CP932 text is split into whole characters, two bytes after a lead byte and one otherwise. A
    // lead byte that ends the text is taken alone, so that substr and the step stay within the
    // string.
    const std::size_t n =
        qbase::IsLeadByte(static_cast<unsigned char>(line.text[i])) && i + 1 < line.text.size() ? 2 : 1;
    chars.push_back(line.text.substr(i, n));
    i += n;
  }
  const std::size_t count = chars.size();
  // The pitch makes the last character end at the last box's bottom: a column 100 long with u = 20
  // and five characters gives 80 / 4 = 20, so the bottoms lie 20, 40, 60, 80 and 100 below the
  // top. A single character is centred instead, with a lead of (100 - 20) / 2 = 40. A column
  // shorter than u gives 0 rather than a negative step.
  const double pitch = count > 1 ? std::max(0.0, length - u) / (count - 1.0) : 0.0;
  const double lead = count == 1 ? std::max(0.0, (length - u) / 2) : 0.0;
  const double centre = (left + right) / 2 + origin.x;
  for (std::size_t k = 0; k < count; ++k) {
    // TextOut takes the bottom of the text here, because DrawAfter set bottom alignment on this
    // context; hence u is added to the character's top.
    const int bottom = static_cast<int>(std::lround(top + lead + pitch * static_cast<double>(k))) + u;
    dc.TextOut(static_cast<int>(std::lround(centre - dc.GetTextExtent(chars[k]).cx / 2.0)), bottom, chars[k]);
  }
  dc.SelectLogFont(previous);
}

}  // namespace

// Width over height of the default paper in pixels, used as a factor on font heights. A paper
// height of zero gives 1.0, which leaves heights unscaled and avoids the division.
double OcrPaperRatio() {
  const PaperSettings& paper = DefaultPaperSettings();
  const double dpi = GetDefaultResolution();
  const double h = ConvertToPixel(kUnitMm, paper.height, dpi);
  return h > 0 ? ConvertToPixel(kUnitMm, paper.width, dpi) / h : 1.0;
}

// Adds 3 pixels to the box height, scales by the paper ratio and rounds to the nearest whole
// pixel. With a ratio of 1.0 a box 40 high gives 43; with 0.7 it gives 30.1 + 0.5, cut to 30.
int OcrLineFontHeight(double h) { return static_cast<int>((h + 3) * OcrPaperRatio() + 0.5); }

// The dialog keeps a reference to the engine and a pointer to its line list, not copies. The
// engine must therefore outlive the dialog, and edits reach its lines at once.
CDlgOcrResult::CDlgOcrResult(COcrEngine& engine)
    : qui::CDialog(kTemplate), m_engine(engine), m_lines(&engine.GetLines()) {}

// A null chooser brings the Qt one back, so Chooser() always holds something that can be called.
void CDlgOcrResult::SetFontChooser(FontChooser chooser) { Chooser() = chooser ? chooser : ChooseWithQt; }

// A control that is missing or is not a button reads as unchecked.
bool CDlgOcrResult::Checked(unsigned id) const {
  auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  return button && button->isChecked();
}

void CDlgOcrResult::Check(unsigned id, bool on) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(on);
}

std::string CDlgOcrResult::EditText() const {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOcrLineEdit));
  return edit ? qui::FromQt(edit->text()) : std::string();
}

bool CDlgOcrResult::OnInitDialog() {
  // The template's radio buttons share one parent: each choice is a group of its own.
  for (auto ids : {std::vector<unsigned>{kOcrJapanese, kOcrAlphanumeric, kOcrJapaneseEnglish},
                   std::vector<unsigned>{kOcrHorizontal, kOcrVertical},
                   std::vector<unsigned>{kOcrShowAll, kOcrShowChanged, kOcrShowZoom}}) {
    auto* group = new QButtonGroup(GetWidget());
    for (unsigned id : ids)
      if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(id))) {
        // Auto-exclusive radio buttons under one parent would switch each other off across all
        // three choices. The button group keeps exclusion within its own choice instead.
        radio->setAutoExclusive(false);
        group->addButton(radio);
      }
  }
  auto click = [this](unsigned id, auto handler) {
    // Qt emits clicked for the user's clicks but not for setChecked, so the handlers can tick
    // other boxes through Check without setting off one another.
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(button, &QAbstractButton::clicked, button, [this, handler] { (this->*handler)(); });
  };
  click(kOcrLearnLine, &CDlgOcrResult::OnLearnLine);
  click(kOcrLearnAll, &CDlgOcrResult::OnLearnAll);
  click(kOcrLearnNone, &CDlgOcrResult::OnLearnNone);
  click(kOcrFont, &CDlgOcrResult::OnFont);
  click(kOcrLineUpdate, &CDlgOcrResult::OnUpdateText);
  click(kOcrSizeLock, &CDlgOcrResult::OnSizeLock);
  click(kOcrReread, &CDlgOcrResult::OnReread);
  click(kOcrLineChange, &CDlgOcrResult::OnLineChange);
  for (unsigned id : {kOcrShowAll, kOcrShowChanged, kOcrShowZoom}) click(id, &CDlgOcrResult::OnShow);
  for (unsigned id : {kOcrJapanese, kOcrAlphanumeric, kOcrJapaneseEnglish})
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id)))
      QObject::connect(button, &QAbstractButton::clicked, button, [this, id] { OnMode(id); });
  // activated fires only when the user picks an entry. The clear, addItem and setCurrentIndex
  // calls in FillList therefore do not come back into OnSelectLine.
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kOcrLineList)))
    QObject::connect(list, &QComboBox::activated, list, [this](int index) { OnSelectLine(index); });

  // 1. The after image starts as the preview's size.
  Check(kOcrShowAll, true);
  const qui::CSize size = m_engine.GetPreviewSize();
  // At least one pixel each way, because OnDrawItem divides by the width and the height of this
  // image.
  m_after = QImage(std::max(size.cx, 1), std::max(size.cy, 1), QImage::Format_RGB32);
  m_after.fill(Qt::white);
  // 2. The lines and their learning.
  FillList();
  // Starts from whether there are lines at all, so an empty list does not show "learn all" as
  // ticked.
  bool all = m_lines->GetLineCount() > 0;
  for (int i = 0; i < m_lines->GetLineCount(); ++i) all = all && m_lines->GetLearn(i);
  Check(kOcrLearnAll, all);
  Check(kOcrLearnLine, m_lines->GetLearn(0));
  // 3. Every line's font height from its first character, the size lock left aside.
  for (int i = 0; i < m_lines->GetLineCount(); ++i) {
    double w = 0, h = 0;
    if (m_lines->GetCharExtent(i, 0, &w, &h)) m_lines->GetLine(i)->font.lfHeight = -OcrLineFontHeight(h);
  }
  // 4. Line 0 current.
  m_current = 0;
  ShowLineNumber();
  DrawAfter(0);
  // Read after DrawAfter, which may have replaced the line's face, height and escapement. Taken
  // earlier, m_font would carry the older values into the next text update.
  m_lines->GetLineText(0, &m_font);
  ShowLineText(0);
  // 5. The size lock.
  Check(kOcrSizeLock, m_engine.IsCharSizeFixed() == 1);
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOcrSizeEdit))) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", m_engine.GetFixedCharSize());
    edit->setText(QString::fromLatin1(text));
    edit->setEnabled(m_engine.IsCharSizeFixed() == 1);
  }
  // 6. Direction and language.
  Check(kOcrHorizontal, m_engine.GetStyle() == 2);
  Check(kOcrVertical, m_engine.GetStyle() == 3);
  if (m_engine.GetMode() == 1) Check(kOcrJapanese, true);
  if (m_engine.GetMode() == 2) Check(kOcrAlphanumeric, true);
  // Mode 3 covers two of the radio buttons, and the engine's character kind decides which one is
  // shown.
  if (m_engine.GetMode() == 3) Check(m_engine.GetCharKind() == 2 ? kOcrAlphanumeric : kOcrJapaneseEnglish, true);
  return true;
}

void CDlgOcrResult::FillList() {
  auto* list = qobject_cast<QComboBox*>(GetDlgItem(kOcrLineList));
  if (!list) return;
  list->clear();
  for (int i = 0; i < m_lines->GetLineCount(); ++i) {
    const char* text = m_lines->GetLineText(i, nullptr);
    list->addItem(qui::ToQt(text ? text : ""));
  }
  // Rebuilding the list loses its selection, so it is set again from m_current. The bound keeps it
  // on the last line when there are now fewer, and an empty list gives -1, Qt's value for no
  // selection.
  list->setCurrentIndex(std::min(m_current, m_lines->GetLineCount() - 1));
}

void CDlgOcrResult::ShowLineNumber() {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", m_current + 1, m_lines->GetLineCount());
  if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kOcrLineNumber))) label->setText(QString::fromLatin1(text));
}

// Redraws everything from a fresh copy of the preview, so nothing of an earlier drawing remains;
// without a preview it draws on white at the last size. Line k gets its own colour and supplies
// the zoom values. Returns false when a line without characters stops the loop, since there is no
// first box to place it by.
bool CDlgOcrResult::DrawAfter(int k) {
  const QImage& preview = m_engine.GetPreviewBitmap();
  m_after =
      preview.isNull() ? QImage(m_after.size(), QImage::Format_RGB32) : preview.convertToFormat(QImage::Format_RGB32);
  if (preview.isNull()) m_after.fill(Qt::white);
  // Cleared first and set again only after a complete pass, so a drawing that stopped early is
  // shown whole and never zoomed from old values.
  m_enlarge = 0;
  const int mode = m_engine.GetMode(), style = m_engine.GetStyle();
  const qui::CPoint origin = m_engine.GetOrigin();
  const double dpi = GetDefaultResolution();
  const int pitchCut = static_cast<int>(ConvertToPixel(kUnitMm, 1.5, dpi));
  qui::CDC dc(&m_after);
  dc.SetBkMode(qui::TRANSPARENT);
  dc.SetTextAlign(8);  // bottom
  bool ok = true;
  int zoomBottom = 0;
  for (int i = 0; i < m_lines->GetLineCount(); ++i) {
    OcrLine* line = m_lines->GetLine(i);
    if (line->count == 0) {
      ok = false;
      break;
    }
    // 1. The face: Japanese faces (or a vertical one) in Japanese modes, a Latin face else.
    qui::LOGFONT font = line->font;
    // The face rules work on a copy of the line's font and follow the engine's present mode, so a
    // change of mode shows in the next drawing. Outside mode 2 a face that LeadOrVertical rejects
    // is replaced by a Japanese one.
    if (mode == 2) {
      if (font.lfFaceName[0] == '@') SetFace(font, "ＭＳ ゴシック");
      if (LeadOrVertical(font.lfFaceName)) font.lfCharSet = 0;
    } else {
      if (!LeadOrVertical(font.lfFaceName)) SetFace(font, "ＭＳ ゴシック");
      font.lfCharSet = 128;
    }
    const OcrChar& first = line->chars.front();
    const bool verticalFace = font.lfFaceName[0] == '@';
    // 2. Escapement.
    if (mode == 1)
      font.lfEscapement = style == 3 && verticalFace ? 2700 : 0;
    else
      font.lfEscapement = static_cast<int>(first.angle * 10);
    // 3. Height, size lock honoured.
    double w = 0, h = 0;
    // If the extent is refused, h stays 0 and the height comes from the 3 added pixels alone.
    m_lines->GetCharExtent(i, 0, &w, &h);
    // A fixed size is turned from millimetres into pixels and then goes through the same formula
    // as a measured box, so equal pixel heights give equal fonts with the lock on or off.
    const double u =
        m_engine.IsCharSizeFixed()
            ? static_cast<int>((ConvertToPixel(kUnitMm, m_engine.GetFixedCharSize(), dpi) + 3) * OcrPaperRatio() + 0.5)
            : OcrLineFontHeight(h);
    font.lfHeight = -static_cast<int>(u);
    // The settled face, escapement and height go back into the line, also for lines that are not
    // drawn below. This is why the loop visits every line even when only line k is shown.
    line->font = font;
    dc.SelectLogFont(font);
    // 4. The anchor: the first character's corner 1 in the after image.
    int x = static_cast<int>(first.corners[1].x) + origin.x;
    const int y = static_cast<int>(first.corners[1].y) + origin.y;
    // 5., 6. Colour and text.
    const CDisplayColors& colours = DisplayColors();
    dc.SetTextColor(colours.colors[i == k ? 4 : 10]);
    const int pitch = static_cast<int>(u) - pitchCut;
    if (Checked(kOcrShowAll) || i == k) {
      // DrawUprightColumn ignores the 2700 escapement (270 degrees) set above, but the line's
      // stored font keeps it.
      if (mode == 1 && style == 3 && verticalFace) {
        DrawUprightColumn(dc, font, *line, origin, static_cast<int>(u));
      } else if (mode == 1 && style == 3) {
        // At full width each character takes exactly two bytes, so steps of two never split one.
        // The characters go down from the first box's bottom, each lower by the font height less
        // 1.5 mm in pixels.
        const std::string full = qbase::ToFullWidth(line->text);
        int yy = y;
        for (std::size_t b = 0; b + 1 < full.size(); b += 2, yy += pitch) dc.TextOut(x, yy, full.substr(b, 2));
      } else {
        dc.TextOut(x, y, line->text);
      }
    }
    // 7. What the zoom needs of line k.
    if (i == k) {
      m_zoomLeft = x;
      m_zoomTop = static_cast<int>(first.corners[0].y) + origin.y;
      m_zoomHeight = m_zoomWidth = u;
      // y is the bottom of the first character, so y - u is its top at the drawn font height,
      // which may differ from the top of its box. Zoomed vertical lines start here.
      zoomBottom = std::max(0, y - static_cast<int>(u));
    }
  }
  if (ok && Checked(kOcrShowZoom) && k < m_lines->GetLineCount()) {
    m_enlarge = 1;
    const std::string& text = m_lines->GetLine(k)->text;
    // Counts character cells. Text made full width has two bytes per character, so half its size
    // is the count: three characters at u = 30 make a zoom width of 90. With character kind 1
    // outside mode 1, a byte counts as one cell.
    const std::size_t n = mode == 1 || m_engine.GetCharKind() != 1 ? qbase::ToFullWidth(text).size() / 2 : text.size();
    if (mode == 1 && style == 3) {
      m_zoomHeight *= static_cast<double>(n);
      m_zoomTop = zoomBottom;
    } else {
      m_zoomWidth *= static_cast<double>(n);
    }
  }
  if (qui::CWnd* after = qui::CWnd::FromWidget(GetDlgItem(kOcrAfter))) after->Invalidate();
  return ok;
}

// Paints the two pictures from what is already stored and alters nothing, so it may run at any
// time. The edge of 2 pixels at the right and bottom is kept free of the picture.
void CDlgOcrResult::OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) {
  const qui::CRect area(rect.left, rect.top, rect.right - 2, rect.bottom - 2);
  if (id == kOcrBefore) {
    const QImage& preview = m_engine.GetPreviewBitmap();
    if (!preview.isNull() && area.Width() > 0 && area.Height() > 0)
      dc->BitBlt(area.left, area.top, area.Width(), area.Height(), FitKeepingInk(preview, area.Width(), area.Height()),
                 0, 0, 0xCC0020);
    return;
  }
  if (id != kOcrAfter) return;
  const int W = m_after.width(), H = m_after.height();
  if (!m_enlarge) {
    dc->StretchBlt(area.left, area.top, area.Width(), area.Height(), m_after, 0, 0, W, H, 0xCC0020);
    return;
  }
  dc->FillSolidRect(rect, qui::RGB(255, 255, 255));
  // The part shown is centred on the current line from the origin the drawing kept, so
  // that every repaint shows the same part.
  double partWidth = 0, partHeight = 0;
  int left = m_zoomLeft, top = m_zoomTop;
  if (m_engine.GetMode() == 1 && m_engine.GetStyle() == 3) {
    const double factor = static_cast<double>(W) / H;
    const double margin = std::max(0.0, (H - m_zoomHeight) / 2);
    partHeight = H - top - margin;
    partWidth = partHeight * factor;
    left = std::max(0, left - static_cast<int>(partWidth / 2));
  } else {
    const double factor = static_cast<double>(H) / W;
    const double margin = std::max(0.0, (W - m_zoomWidth) / 2 - m_zoomHeight);
    partWidth = W - left - margin;
    partHeight = partWidth * factor;
    top = std::max(0, top - static_cast<int>(partHeight / 2));
  }
  const int pw = static_cast<int>(partWidth), ph = static_cast<int>(partHeight);
  // A line that starts too near or beyond the image's edge leaves no part to show, and the white
  // fill stays.
  if (pw < 1 || ph < 1) return;
  // Only the part's overlap with the bitmap is copied; beyond it the picture stays white.
  const int right = std::min(left + pw, W), bottom = std::min(top + ph, H);
  if (right <= left || bottom <= top) return;
  // The scale comes from the whole part and not from the overlap, so a part cut off at the image's
  // edge is not stretched to fill the control.
  const double sx = static_cast<double>(area.Width()) / pw, sy = static_cast<double>(area.Height()) / ph;
  dc->StretchBlt(area.left, area.top, static_cast<int>(std::lround((right - left) * sx)),
                 static_cast<int>(std::lround((bottom - top) * sy)), m_after, left, top, right - left, bottom - top,
                 0xCC0020);
}

void CDlgOcrResult::OnSelectLine(int index) {
  if (index < 0 || index >= m_lines->GetLineCount()) return;
  m_current = index;
  ShowLineNumber();
  Check(kOcrLearnLine, m_lines->GetLearn(index));
  DrawAfter(index);
  ShowLineText(index);
}

void CDlgOcrResult::ShowLineText(int index) {
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOcrLineEdit))) {
    const char* text = m_lines->GetLineText(index, nullptr);
    edit->setText(qui::ToQt(text ? text : ""));
    // The marks go on after the text is set, as they refer to the text now in the field.
    if (const OcrLine* line = m_lines->GetLine(index); line && text) MarkUnsure(edit, text, line->unsure);
  }
}

void CDlgOcrResult::OnLearnLine() {
  const bool on = Checked(kOcrLearnLine);
  m_lines->SetLearn(m_current, on ? 1 : 0);
  // Ticking one line contradicts "learn none" and unticking it contradicts "learn all", so only
  // that box is cleared. Neither is ticked from here, even if the lines now all agree.
  Check(on ? kOcrLearnNone : kOcrLearnAll, false);
}

void CDlgOcrResult::OnLearnAll() {
  m_lines->SetAllLearn(1);
  Check(kOcrLearnLine, true);
  Check(kOcrLearnAll, true);
  Check(kOcrLearnNone, false);
}

void CDlgOcrResult::OnLearnNone() {
  m_lines->SetAllLearn(0);
  Check(kOcrLearnLine, false);
  Check(kOcrLearnAll, false);
  Check(kOcrLearnNone, true);
}

void CDlgOcrResult::OnFont() {
  m_lines->GetLineText(m_current, &m_font);
  qui::LOGFONT chosen = m_font;
  // With the size fixed the size list is hidden; a free size is left to the line's
  // characters anyway, since every drawing sets the height from them.
  const FontSizeChoice size = m_engine.IsCharSizeFixed() == 1 ? FontSizeChoice::kHidden : FontSizeChoice::kFree;
  if (!Chooser()(&chosen, size)) return;  // Cancel keeps the font
  m_font = chosen;
  if (OcrLine* line = m_lines->GetLine(m_current)) line->font = m_font;
  // Goes through the text update so that text typed but not yet applied is stored together with
  // the new font, and the picture is redrawn.
  OnUpdateText();
}

void CDlgOcrResult::OnUpdateText() {
  const std::string text = EditText();
  int length = 0;
  // The text is stored and the list refreshed before the size is looked at, so a refused size does
  // not lose the correction; it only skips the redraw.
  m_lines->SetLineText(m_current, text.c_str(), &m_font, &length);
  FillList();
  if (m_engine.IsCharSizeFixed()) {
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOcrSizeEdit));
    const std::string number = edit ? edit->text().trimmed().toStdString() : std::string();
    char* end = nullptr;
    const double size = std::strtod(number.c_str(), &end);
    // strtod leaves end at the first character it could not use, so "3.5" passes while "3.5mm" is
    // refused, as are an empty field and sizes below 0.8.
    if (number.empty() || !end || *end || size < 0.8) {
      qui::MessageBox("入力した文字サイズが不正です。", std::string(), qui::MB_OK);
      if (edit) {
        edit->setFocus();
        edit->selectAll();
      }
      return;
    }
    // Must come before DrawAfter, which takes the fixed size from the engine.
    m_engine.SetFixedCharSize(size);
  }
  DrawAfter(m_current);
}

void CDlgOcrResult::OnSizeLock() {
  const bool on = Checked(kOcrSizeLock);
  if (QWidget* edit = GetDlgItem(kOcrSizeEdit)) edit->setEnabled(on);
  // Only the switch changes here; the picture follows at the next drawing, and a typed size is
  // read by OnUpdateText.
  m_engine.SetCharSizeFixed(on ? 1 : 0);
}

void CDlgOcrResult::OnMode(unsigned id) {
  Check(id, true);
  m_engine.SetMode(id == kOcrJapanese ? 1 : id == kOcrAlphanumeric ? 2 : 3);
}

void CDlgOcrResult::OnReread() {
  {
    qui::CWaitCursor wait;
    // The busy cursor reaches the screen before the engine holds the thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_engine.Rerecognize(Checked(kOcrJapanese), Checked(kOcrAlphanumeric), Checked(kOcrJapaneseEnglish),
                         Checked(kOcrHorizontal), Checked(kOcrVertical));
  }
  if (qui::CWnd* before = qui::CWnd::FromWidget(GetDlgItem(kOcrBefore))) before->Invalidate();
  // The new reading may have fewer lines, so the old index cannot be kept.
  m_current = 0;
  FillList();
  ShowLineNumber();
  ShowLineText(0);
  m_lines->GetLineText(0, &m_font);
  OnUpdateText();
}

// Serves all three display choices, since DrawAfter reads the radio buttons itself.
void CDlgOcrResult::OnShow() { DrawAfter(m_current); }

void CDlgOcrResult::OnLineChange() {
  if (m_current < 0 || m_current >= m_lines->GetLineCount()) return;
  Check(kOcrLearnLine, m_lines->GetLearn(m_current));
  // The dialog works on its own text, font and doubtful marks, so leaving it without OK changes
  // nothing in the line.
  CDlgOcrLineChange change;
  const char* text = m_lines->GetLineText(m_current, &change.m_font);
  change.m_text = text ? text : "";
  if (const OcrLine* line = m_lines->GetLine(m_current)) change.m_unsure = line->unsure;
  if (change.DoModal(this) != qui::IDOK) return;
  // The font chosen stays the one being edited, so that a later text update keeps it.
  m_font = change.m_font;
  int length = 0;
  m_lines->SetLineText(m_current, change.m_text.c_str(), &m_font, &length);
  FillList();
  // Selecting the line again renews the number, the learn box, the picture and the edit field from
  // the stored text.
  OnSelectLine(m_current);
}

// ---- one line's text and font (350) ----

namespace {
constexpr unsigned kLineChangeText = 3128;
}  // namespace

bool CDlgOcrLineChange::OnInitDialog() {
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kLineChangeText))) {
    edit->setText(qui::ToQt(m_text));
    MarkUnsure(edit, m_text, m_unsure);
  }
  if (auto* font = qobject_cast<QAbstractButton*>(GetDlgItem(kOcrFont)))
    QObject::connect(font, &QAbstractButton::clicked, font, [this] { OnFont(); });
  return true;
}

void CDlgOcrLineChange::OnFont() {
  qui::LOGFONT chosen = m_font;
  if (Chooser()(&chosen, FontSizeChoice::kDisabled)) m_font = chosen;  // Cancel keeps the font
  // These fields are set outside the condition, so they take the same values after Cancel as after
  // a choice.
  m_font.lfOutPrecision = 0;
  m_font.lfClipPrecision = 0;
  m_font.lfQuality = 1;
  m_font.lfPitchAndFamily = 1;
}

void CDlgOcrLineChange::OnOK() {
  // The text is taken over only on OK, and before EndDialog, since the caller reads m_text as soon
  // as DoModal returns.
  if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kLineChangeText))) m_text = qui::FromQt(edit->text());
  EndDialog(qui::IDOK);
}

}  // namespace quillarc
