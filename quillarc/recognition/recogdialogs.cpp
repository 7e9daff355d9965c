/*
 * Dialogs that let the user check and correct recognised text: a single character, one string, or
 * the strings of a rectangle, with a shared font choice. The caller fills a dialog through its
 * setters, OnInitDialog copies the members to the controls, and where there is an OnOK it checks
 * the fields before storing them back and ending the dialog. Pictures are passed as borrowed
 * pointers, so they must outlive the dialog that shows them. The character picture is drawn
 * through file-level state that is set just for the duration of the drawing. Text is held as CP932
 * bytes and converted at the controls.
 */
#include "recognition/recogdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTextCharFormat>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qbase/cp932.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "recognition/textrecognition.h"
#include "shell/displaycolors.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// Null when the control is missing or is not a line edit, so callers test the result before using
// it.
QLineEdit* Edit(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)); }
QCheckBox* Check(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QCheckBox*>(dialog->GetDlgItem(id)); }
// The connection has no context object and lasts as long as the button, so whatever the action
// captures must live at least that long.
void OnClick(const qui::CWnd* dialog, unsigned id, std::function<void()> action) {
  if (auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(id)))
    QObject::connect(button, &QAbstractButton::clicked, std::move(action));
}
void Enable(const qui::CWnd* dialog, unsigned id, bool on) {
  if (QWidget* w = dialog->GetDlgItem(id)) w->setEnabled(on);
}
void SetLabel(const qui::CWnd* dialog, unsigned id, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(dialog->GetDlgItem(id))) label->setText(qui::ToQt(text));
}

// Two ints of up to 11 characters, the slash and the terminator need 24 bytes, so 32 cannot cut
// the text.
std::string Progress(int current, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", current, total);
  return text;
}

// The picture stretched into the frame less its 2-pixel border.
void PaintPicture(qui::CDC* dc, const qui::CRect& rect, const QImage& picture, int width, int height) {
  // The white fill comes first, so that a missing picture leaves a blank frame. A 202 by 202 frame
  // shows a 200 by 200 picture pixel for pixel.
  dc->FillSolidRect(rect, qui::RGB(255, 255, 255));
  if (picture.isNull() || width <= 0 || height <= 0) return;
  dc->StretchBlt(0, 0, rect.Width() - 2, rect.Height() - 2, picture, 0, 0, width, height, qui::SRCCOPY);
}

// The toolkit's own dialog, used until the program installs its font dialog (which hides or
// locks the size list as asked).
bool QtFontChooser(QWidget* parent, LogFont* font, FontSizeChoice size) {
  QFont initial(qui::MapFaceName(font->lfFaceName));
  // The sign of the height is dropped, as Qt takes positive pixel sizes: -24 and 24 both open at
  // 24. Zero leaves Qt's default size.
  if (font->lfHeight != 0) initial.setPixelSize(std::abs(font->lfHeight));
  initial.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font->lfWeight, 100, 900)));
  initial.setItalic(font->lfItalic != 0);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, parent, QString(), QFontDialog::ScalableFonts);
  if (!ok) return false;
  font->lfWeight = chosen.weight();
  font->lfItalic = chosen.italic() ? 1 : 0;
  // With the size hidden or disabled, the height stays as it came, whatever size the user picks
  // here.
  if (size == FontSizeChoice::kFree) {
    // The toolkit's dialog chooses in points; the height is in screen pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A QFont holds its size in pixels or in points and returns -1 for the other. 12 points at 96
    // dpi give 12 * 96 / 72 = 16, stored as -16; if neither yields a size, the old height is kept.
    const int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize()
                       : screen && chosen.pointSizeF() > 0
                           ? qRound(chosen.pointSizeF() * screen->logicalDotsPerInchY() / 72.0)
                           : 0;
    if (pixels > 0) font->lfHeight = -pixels;
  }
  const std::string face = qui::FromQt(chosen.family());
  std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
  // The zero fill and the length less one keep the name terminated however long the face name is.
  std::strncpy(font->lfFaceName, face.c_str(), sizeof font->lfFaceName - 1);
  return true;
}

// Never null: SetRecognitionFontChooser puts QtFontChooser back when it is given null, so
// ChooseRecognitionFont calls it without a test.
RecognitionFontChooser gChooser = &QtFontChooser;

// The run routine of the character picture: pixels x1 .. x2 - 1 of row y in the pen colour.
QImage* gPicture = nullptr;
// The run routine receives coordinates alone, so ShowCharUnitDialog hands it the picture and the
// colour through these two globals.
QRgb gPenColour = 0;
void DrawRun(int x1, int x2, int y) {
  if (!gPicture || y < 0 || y >= gPicture->height()) return;
  // Runs are clipped to the picture: x1 = -5 and x2 = 3 colour pixels 0, 1 and 2, and a run wholly
  // outside colours none.
  const int from = std::max(x1, 0), to = std::min(x2, gPicture->width());
  for (int x = from; x < to; ++x) gPicture->setPixel(x, y, gPenColour);
}
QRgb Colour(int entry) { return qui::ToQColor(DisplayColors().colors[entry]).rgb(); }

}  // namespace

// Gives the characters of the field's text (CP932, as read) with a byte marked unsure a
// background of their own, so that the user looks at them, and takes any earlier marks away;
// the marks go when the user edits the text, as they no longer stand where they were.
void MarkUnsure(QLineEdit* field, const std::string& text, const std::vector<bool>& unsure) {
  if (!field) return;
  if (std::find(unsure.begin(), unsure.end(), true) == unsure.end()) {
    // A field showing another text keeps no marks of the last one.
    QInputMethodEvent clear(QString(), {});
    // An event with no preedit and no commit text leaves the string alone; its empty attribute
    // list replaces the earlier formatting.
    QCoreApplication::sendEvent(field, &clear);
    return;
  }
  QTextCharFormat marked;
  marked.setBackground(QColor(kUnsureBackground));
  QList<QInputMethodEvent::Attribute> marks;
  // Bytes and field positions differ, so both are counted. For "A", a two-byte character and "B",
  // a flag on byte 1 or 2 marks position 1. With the cursor at the end, position 3, that mark
  // starts at -2.
  int at = 0;  // in the field's text
  for (std::size_t b = 0; b < text.size();) {
    // A lead byte at the very end has no partner and is taken as a single byte, which keeps the
    // step within the text.
    const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(text[b])) && b + 1 < text.size() ? 2 : 1;
    const int length = static_cast<int>(qui::ToQt(text.substr(b, n)).size());
    bool mark = false;
    // Either byte of a pair marks the whole character. Bytes past the end of the flags count as
    // sure.
    for (std::size_t k = b; k < b + n; ++k) mark = mark || (k < unsure.size() && unsure[k]);
    // The marks are placed from the cursor.
    if (mark) marks.append({QInputMethodEvent::TextFormat, at - field->cursorPosition(), length, marked});
    at += length;
    b += n;
  }
  QInputMethodEvent event(QString(), marks);
  QCoreApplication::sendEvent(field, &event);
  // textEdited reports the user's edits and not setText, so filling the field does not fire it.
  // The connection removes itself after the first edit.
  QObject::connect(field, &QLineEdit::textEdited, field, [field] {
    QInputMethodEvent clear(QString(), {});
    QCoreApplication::sendEvent(field, &clear);
  }, Qt::SingleShotConnection);
}

// The starting font of CDlgRecogString, and the filler in SetCharacters for strings that come
// without a font.
LogFont RecognitionFont() {
  LogFont f;
  f.lfHeight = 10;
  f.lfWeight = 400;
  f.lfCharSet = 128;
  f.lfQuality = 1;
  f.lfPitchAndFamily = 1;
  std::strncpy(f.lfFaceName, "ＭＳ ゴシック", sizeof f.lfFaceName - 1);
  return f;
}

void SetRecognitionFontChooser(RecognitionFontChooser chooser) { gChooser = chooser ? chooser : &QtFontChooser; }

bool ChooseRecognitionFont(QWidget* parent, LogFont* font, FontSizeChoice size) {
  // A chooser may have written part of the font before it reports a refusal, so the font is
  // restored from this copy.
  const LogFont before = *font;
  if (!gChooser(parent, font, size)) {
    *font = before;
    return false;
  }
  // These fields are overwritten whatever the chooser left in them; quality and pitch get the same
  // values as in RecognitionFont.
  font->lfOutPrecision = 0;
  font->lfClipPrecision = 0;
  font->lfQuality = 1;
  font->lfPitchAndFamily = 1;
  return true;
}

// ---- one character ----

double& PendingCharAngle() {
  // Carries the angle in and out: ShowCharUnitDialog fills the dialog from it and stores the
  // dialog's angle back, which after a cancel is the same value.
  static double angle = 0.0;
  return angle;
}

int& PendingCharConfidence() {
  // Goes in one direction: ShowCharUnitDialog shows it, and the dialog keeps its field disabled.
  static int confidence = 0;
  return confidence;
}

void CDlgCharUnit::SetCharUnitValues(double angle, int confidence, const QImage* picture, const std::string& text,
                                     int flags) {
  m_angle = angle;
  m_confidence = confidence;
  m_picture = picture;
  m_char = text;
  m_flags = flags;
}

bool CDlgCharUnit::OnInitDialog() {
  if (QLineEdit* field = Edit(this, kCtrlUnitChar)) {
    // The limit is set before the text, so that a longer string is cut to one UTF-16 unit.
    field->setMaxLength(1);
    field->setText(qui::ToQt(m_char));
  }
  qui::SetNumberField(this, kCtrlUnitAngle, m_angle);
  qui::SetNumberField(this, kCtrlUnitConfidence, m_confidence);
  // Bit 1 of the flags locks the character and bit 2 the angle, so flags of 3 lock both.
  Enable(this, kCtrlUnitChar, !(m_flags & 1));
  Enable(this, kCtrlUnitAngle, !(m_flags & 2));
  Enable(this, kCtrlUnitConfidence, false);
  // Ends with the button's own id, without passing through OnOK, so the fields are not read;
  // ShowCharUnitDialog turns this id into -1.
  OnClick(this, kCtrlUnitIgnore, [this] { EndDialog(static_cast<int>(kCtrlUnitIgnore)); });
  return true;
}

void CDlgCharUnit::OnOK() {
  double angle = m_angle;
  // The angle must read as a number; one beyond a full turn either way is refused too (with
  // the field's message), as no character is turned further than that.
  if (!qui::ReadNumberField(this, kCtrlUnitAngle, -360.0, 360.0, false, &angle)) return;
  const QLineEdit* field = Edit(this, kCtrlUnitChar);
  const std::string text = field ? qui::FromQt(field->text()) : std::string();
  // An empty character keeps the dialog open. The members are set below, after both checks, so a
  // refused OK changes neither.
  if (text.empty()) return;
  m_angle = angle;
  m_char = text;
  EndDialog(qui::IDOK);
}

void CDlgCharUnit::OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) {
  if (id == kCtrlBeforePicture && m_picture) PaintPicture(dc, rect, *m_picture, 200, 200);
}

// Returns 1 for OK, -1 for ignore and 0 for cancel or when the picture cannot be made. The text is
// written back on each answer, but differs from what went in only after OK.
int ShowCharUnitDialog(CharDrawer first, CharDrawer second, std::string* text, int flags) {
  QImage picture(200, 200, QImage::Format_RGB32);
  if (picture.isNull()) return 0;
  picture.fill(Qt::white);
  gPicture = &picture;
  gPenColour = Colour(0);
  if (first) first(200, 200, &DrawRun);
  // The second drawing goes over the first, so where they overlap the pixels take the second
  // colour.
  gPenColour = Colour(4);
  if (second) second(200, 200, &DrawRun);
  // Cleared before the dialog runs, so that DrawRun does nothing outside the two drawing calls and
  // keeps no pointer to this local picture.
  gPicture = nullptr;
  CDlgCharUnit dialog;
  dialog.SetCharUnitValues(PendingCharAngle(), PendingCharConfidence(), &picture, *text, flags);
  const int answer = dialog.DoModal(nullptr);
  *text = dialog.m_char;
  PendingCharAngle() = dialog.m_angle;
  return answer == static_cast<int>(kCtrlUnitIgnore) ? -1 : answer == qui::IDOK ? 1 : 0;
}

// ---- one recognised string ----

CDlgRecogString::CDlgRecogString()
    : qui::CDialog(kRecogStringDialog),
      m_font(RecognitionFont()),
      m_lockHeight(TextSizeLockHeight()),
      m_sizeLock(TextSizeLockSwitch()) {}

// The total comes first here and second in Progress: SetProgress(5, 2) shows "2/5".
void CDlgRecogString::SetProgress(int total, int current) { m_progress = Progress(current, total); }

void CDlgRecogString::SetText(const std::string& text, int height, std::vector<bool> unsure) {
  m_text = text;
  m_unsure = std::move(unsure);
  // A height of 0 means none is given and keeps the one from RecognitionFont.
  if (height != 0) m_font.lfHeight = height;
}

bool CDlgRecogString::OnInitDialog() {
  if (QLineEdit* field = Edit(this, kCtrlRecogText)) {
    field->setMaxLength(256);
    field->setText(qui::ToQt(m_text));
    // The marks follow the text because their positions are counted from the cursor, which setText
    // moves.
    MarkUnsure(field, m_text, m_unsure);
  }
  qui::SetNumberField(this, kCtrlRecogLockHeight, m_lockHeight);
  if (QCheckBox* check = Check(this, kCtrlRecogSizeLock)) {
    check->setChecked(m_sizeLock != 0);
    QObject::connect(check, &QCheckBox::clicked, [this, check] {
      m_sizeLock = check->isChecked() ? 1 : 0;
      Enable(this, kCtrlRecogLockHeight, m_sizeLock != 0);
      // The switch is stored at once, so it holds even if the dialog is cancelled, and the font
      // button below reads it. The height is stored on OK alone.
      TextSizeLockSwitch() = m_sizeLock;
    });
  }
  Enable(this, kCtrlRecogLockHeight, m_sizeLock != 0);
  SetLabel(this, kCtrlRecogProgress, m_progress);
  OnClick(this, kCtrlRecogAbort, [this] { EndDialog(static_cast<int>(kCtrlRecogAbort)); });
  // With the text size locked the size list is hidden; else the size chosen is the text's.
  OnClick(this, kCtrlRecogFont, [this] {
    ChooseRecognitionFont(GetWidget(), &m_font,
                          TextSizeLockSwitch() ? FontSizeChoice::kHidden : FontSizeChoice::kFree);
  });
  return true;
}

void CDlgRecogString::OnOK() {
  QLineEdit* field = Edit(this, kCtrlRecogText);
  if (!field || field->text().isEmpty()) {
    if (field) field->setFocus();
    return;
  }
  double height = m_lockHeight;
  // The height must be a number from 0 to 10000 even while the lock is off. The members are set
  // after this check, so a refusal leaves them alone.
  if (!qui::ReadNumberField(this, kCtrlRecogLockHeight, 0.0, 10000.0, false, &height)) return;
  m_text = qui::FromQt(field->text());
  m_lockHeight = height;
  if (QCheckBox* check = Check(this, kCtrlRecogSizeLock)) m_sizeLock = check->isChecked() ? 1 : 0;
  EndDialog(qui::IDOK);
  TextSizeLockHeight() = m_lockHeight;
}

// ---- the strings of a rectangle ----

void CDlgRecogImage::SetImages(int width, int height, const QImage* before, const QImage* strings) {
  m_width = width;
  m_height = height;
  // Kept as a pointer: RebuildStrings and OnDrawItem read it while the dialog is in use.
  m_before = before;
  // The picture with the strings already drawn; it is shown as given until ChangeSelected has
  // RebuildStrings draw it anew.
  if (strings) m_strings = *strings;
}

int CDlgRecogImage::SetCharacters(int count, const std::vector<qui::CPoint>& points, const std::vector<LogFont>& fonts,
                                  char** texts, const double* heights, std::vector<std::vector<bool>> unsure) {
  // Past this test the per-string arrays are all made count long, so one index serves them all.
  // Points and fonts may be shorter and are padded, but texts and heights must hold count entries;
  // a null text becomes an empty one.
  if (count <= 0) return 0;
  const std::size_t n = static_cast<std::size_t>(count);
  m_points.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(std::min(n, points.size())));
  m_points.resize(n);
  m_fonts.assign(fonts.begin(), fonts.begin() + static_cast<std::ptrdiff_t>(std::min(n, fonts.size())));
  m_fonts.resize(n, RecognitionFont());
  m_texts.clear();
  for (std::size_t i = 0; i < n; ++i) m_texts.emplace_back(texts[i] ? texts[i] : "");
  m_heights.assign(heights, heights + n);
  m_unsure = std::move(unsure);
  m_unsure.resize(n);
  m_learn.assign(n, ConvertTextSetting().learn);
  return 1;
}

// Returns 1 when every flag is set, 2 when none is and 0 for a mixture: flags 1, 0, 1 give 0. With
// no strings the first test holds and the answer is 1.
int CDlgRecogImage::LearnState() const {
  const auto set = std::count_if(m_learn.begin(), m_learn.end(), [](int f) { return f != 0; });
  if (set == static_cast<std::ptrdiff_t>(m_learn.size())) return 1;
  return set == 0 ? 2 : 0;
}

int CDlgRecogImage::Selected() const {
  const auto* list = qobject_cast<QComboBox*>(GetDlgItem(kCtrlRecogList));
  const int i = list ? list->currentIndex() : 0;
  // No list or no current item (-1) gives 0. So does an empty set of strings, which is why callers
  // still compare the index with the size.
  return std::clamp(i, 0, std::max(0, static_cast<int>(m_texts.size()) - 1));
}

void CDlgRecogImage::ShowLearnFlags(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= m_learn.size()) return;
  if (QCheckBox* c = Check(this, kCtrlLearnCurrent)) c->setChecked(m_learn[static_cast<std::size_t>(i)] != 0);
  // The all and none boxes are worked out from the flags each time, and a mixture leaves both off.
  // setChecked does not emit clicked, so the handlers are not run from here.
  const int state = LearnState();
  if (QCheckBox* c = Check(this, kCtrlLearnAll)) c->setChecked(state == 1);
  if (QCheckBox* c = Check(this, kCtrlLearnNone)) c->setChecked(state == 2);
}

void CDlgRecogImage::ShowEntry(int i) {
  ShowLearnFlags(i);
  SetLabel(this, kCtrlRecogProgress, Progress(i + 1, static_cast<int>(m_texts.size())));
  DrawAfter(i);
}

void CDlgRecogImage::RebuildStrings() {
  // Starts again from a deep copy of the clean picture, as an old string cannot be taken out of
  // m_strings once drawn, and the caller's picture must stay untouched.
  m_strings = m_before ? m_before->copy() : QImage(std::max(m_width, 1), std::max(m_height, 1), QImage::Format_RGB32);
  // The conversion replaces the image, so it has to come before the device context is made on it.
  if (m_strings.format() != QImage::Format_RGB32) m_strings = m_strings.convertToFormat(QImage::Format_RGB32);
  qui::CDC dc(&m_strings);
  QuiDevice device(&dc);
  device.SetBkMode(TRANSPARENT);
  device.SetTextColor(DisplayColors().colors[10]);
  for (std::size_t i = 0; i < m_texts.size(); ++i) {
    device.SelectFont(m_fonts[i]);
    device.TextOut(m_points[i].x, m_points[i].y, m_texts[i]);
  }
}

void CDlgRecogImage::DrawAfter(int i) {
  // The selected string is highlighted on m_after and not on m_strings, so moving to another entry
  // needs no rebuild.
  m_after = m_strings.isNull() ? QImage(std::max(m_width, 1), std::max(m_height, 1), QImage::Format_RGB32)
                               : m_strings.convertToFormat(QImage::Format_RGB32);
  if (i >= 0 && static_cast<std::size_t>(i) < m_texts.size()) {
    const std::size_t k = static_cast<std::size_t>(i);
    qui::CDC dc(&m_after);
    QuiDevice device(&dc);
    device.SetBkMode(TRANSPARENT);
    device.SetTextColor(DisplayColors().colors[4]);
    device.SelectFont(m_fonts[k]);
    device.TextOut(m_points[k].x, m_points[k].y, m_texts[k]);
  }
  if (QWidget* frame = GetDlgItem(kCtrlAfterPicture)) frame->update();
}

void CDlgRecogImage::ChangeSelected() {
  const int i = Selected();
  if (static_cast<std::size_t>(i) >= m_texts.size()) return;
  const std::size_t k = static_cast<std::size_t>(i);
  CDlgRecogCharChange change;
  change.m_text = m_texts[k];
  change.m_font = m_fonts[k];
  // The dialog works with the string's own height, not the one used for drawing. With 3.7 in
  // m_heights and 24 in the font, it gets 3, and the 24 is put back after OK.
  change.m_font.lfHeight = static_cast<std::int32_t>(m_heights[k]);
  change.m_unsure = m_unsure[k];
  if (change.DoModal(this) != qui::IDOK) return;
  // The flags belong to the bytes of the old text; an unchanged text keeps its marks for the next
  // time.
  if (change.m_text != m_texts[k]) m_unsure[k].clear();
  m_texts[k] = change.m_text;
  const std::int32_t height = m_fonts[k].lfHeight;
  m_fonts[k] = change.m_font;
  m_fonts[k].lfHeight = height;
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kCtrlRecogList))) {
    // Removing and inserting the item moves the current index, which would otherwise run ShowEntry
    // for a passing selection.
    const QSignalBlocker quiet(list);
    list->removeItem(i);
    list->insertItem(i, qui::ToQt(m_texts[k]));
    list->setCurrentIndex(i);
  }
  // This order matters: DrawAfter takes its copy from m_strings, so the strings must be redrawn
  // first.
  RebuildStrings();
  DrawAfter(i);
}

bool CDlgRecogImage::OnInitDialog() {
  if (auto* list = qobject_cast<QComboBox*>(GetDlgItem(kCtrlRecogList))) {
    const QSignalBlocker quiet(list);
    for (const std::string& text : m_texts) list->addItem(qui::ToQt(text));
    list->setCurrentIndex(0);
    QObject::connect(list, &QComboBox::currentIndexChanged, [this](int i) {
      if (i >= 0) ShowEntry(i);
    });
  }
  // Filling the list sent no signal, so the first entry is shown by hand.
  ShowEntry(0);
  if (!ConvertTextSetting().learn)
    for (unsigned id : {kCtrlLearnGroup, kCtrlLearnCurrent, kCtrlLearnAll, kCtrlLearnNone}) Enable(this, id, false);
  OnClick(this, kCtrlLearnCurrent, [this] {
    const int i = Selected();
    // The flag is flipped first and the boxes are then set from the flags, so the two cannot drift
    // apart.
    if (static_cast<std::size_t>(i) < m_learn.size()) m_learn[static_cast<std::size_t>(i)] ^= 1;
    ShowLearnFlags(i);
  });
  OnClick(this, kCtrlLearnAll, [this] {
    // Clicking this box when it is already ticked would untick it; ShowLearnFlags ticks it again,
    // since all flags are still set.
    std::fill(m_learn.begin(), m_learn.end(), 1);
    ShowLearnFlags(Selected());
  });
  OnClick(this, kCtrlLearnNone, [this] {
    std::fill(m_learn.begin(), m_learn.end(), 0);
    ShowLearnFlags(Selected());
  });
  OnClick(this, kCtrlRecogChange, [this] { ChangeSelected(); });
  return true;
}

void CDlgRecogImage::OnDrawItem(unsigned id, qui::CDC* dc, const qui::CRect& rect) {
  // Both pictures are stretched from the same source size, so in frames of equal size a string
  // appears at the same place in each.
  if (id == kCtrlBeforePicture && m_before) PaintPicture(dc, rect, *m_before, m_width, m_height);
  if (id == kCtrlAfterPicture) PaintPicture(dc, rect, m_after, m_width, m_height);
}

bool CDlgRecogCharChange::OnInitDialog() {
  if (QLineEdit* field = Edit(this, kCtrlChangeText)) {
    field->setText(qui::ToQt(m_text));
    MarkUnsure(field, m_text, m_unsure);
  }
  // The string keeps its own height: the size is shown but cannot be changed.
  OnClick(this, kCtrlRecogFont, [this] { ChooseRecognitionFont(GetWidget(), &m_font, FontSizeChoice::kDisabled); });
  return true;
}

void CDlgRecogCharChange::OnOK() {
  const QLineEdit* field = Edit(this, kCtrlChangeText);
  const std::string text = field ? qui::FromQt(field->text()) : std::string();
  // An empty string keeps the dialog open with m_text unchanged. The font button writes to m_font
  // directly, but ChangeSelected takes the font over only after OK.
  if (text.empty()) return;
  m_text = text;
  EndDialog(qui::IDOK);
}

}  // namespace quillarc
