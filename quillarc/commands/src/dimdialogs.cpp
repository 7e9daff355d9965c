/*
 * Runs the dialogs for dimension texts, numbered texts and dimension values, and the font dialog
 * the first two open. Each dialog copies its members into the controls at the start and reads them
 * back on OK, where a rejected number keeps it open. The dimension text dialog opens the value
 * dialog on its current text and takes the result back. The fixed text size and its on/off state
 * are shared by the whole program: the check box writes the state at once, OK writes the size. The
 * value dialog also maintains a stored list of earlier texts.
 */
#include "dimdialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "figures/textlayout.h"
#include "qui/dialogkeys.h"
#include "qui/text.h"
#include "shapedialogs.h"
#include "shell/units.h"

namespace quillarc {

namespace {

// Does nothing when the control is missing or is not a push button, so callers need no check of
// their own. The action usually captures the dialog, which must therefore outlive the button's
// clicks.
void OnClick(const qui::CWnd* dialog, unsigned id, std::function<void()> action) {
  if (auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(id)))
    QObject::connect(button, &QPushButton::clicked, std::move(action));
}

// The record's bytes every font the text dialogs hand on carries.
void SetOutputBytes(FontRecord* font) {
  font->outPrecision = 0;
  font->clipPrecision = 0;
  font->quality = 1;
  font->pitchAndFamily = 1;
}

}  // namespace

// ---- the font dialog ----

bool RunFontDialog(QWidget* parent, QFont* font) {
  // Qt's own dialog is forced because the code below searches its child widgets, which a native
  // dialog would not offer. The search goes by type and position, so it depends on how Qt builds
  // that dialog.
  QFontDialog dialog(*font, parent);
  dialog.setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
  // No effects part; with the text size fixed no size choice either (its edit is the
  // third, its list the third list, its label the one whose buddy the edit is).
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
    if (!group->findChildren<QCheckBox*>().isEmpty()) group->hide();
  if (TextSizeFixed()) {
    const auto edits = dialog.findChildren<QLineEdit*>();
    const auto lists = dialog.findChildren<QListView*>();
    if (edits.size() >= 3) {
      edits[2]->hide();
      for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->buddy() == edits[2]) label->hide();
    }
    if (lists.size() >= 3) lists[2]->hide();
  }
  if (dialog.exec() != QDialog::Accepted) return false;
  *font = dialog.selectedFont();
  return true;
}

// Carries the record into a QFont and, after OK, back again; on cancel the record is not touched.
// Fields without a counterpart in the QFont, such as the escapement, keep their values.
bool EditFontRecord(qui::CWnd* parent, FontRecord* font) {
  QFont chosen(qui::ToQt(font->faceName));
  // The height may be negative, and Qt accepts only pixel sizes above zero, so the magnitude is
  // used and 0 becomes 1.
  chosen.setPixelSize(std::max(1, std::abs(font->height)));
  // A weight of 0 or less counts as 400, the normal weight; others are limited to 100 to 900.
  chosen.setWeight(static_cast<QFont::Weight>(std::clamp(font->weight > 0 ? font->weight : 400, 100, 900)));
  chosen.setItalic(font->italic != 0);
  chosen.setUnderline(font->underline != 0);
  chosen.setStrikeOut(font->strikeOut != 0);
  if (!RunFontDialog(parent ? parent->GetWidget() : nullptr, &chosen)) return false;
  const std::string face = qui::FromQt(chosen.family());
  // Clearing the whole array first and copying at most its size less one byte guarantees a
  // terminating zero, also for a name that is too long.
  std::memset(font->faceName, 0, sizeof font->faceName);
  std::memcpy(font->faceName, face.data(), std::min(face.size(), sizeof font->faceName - 1));
  // Qt reports a pixel size of -1 for a font set in points; the point size is then rounded, so
  // 10.5 gives 11.
  const int size = chosen.pixelSize() > 0 ? chosen.pixelSize() : static_cast<int>(chosen.pointSizeF() + 0.5);
  // The sign of the old height survives: -12 with a chosen size of 16 becomes -16. With the text
  // size fixed the height stays as it was.
  if (!TextSizeFixed() && size > 0) font->height = font->height < 0 ? -size : size;
  font->weight = chosen.weight();
  font->italic = chosen.italic() ? 1 : 0;
  font->underline = chosen.underline() ? 1 : 0;
  font->strikeOut = chosen.strikeOut() ? 1 : 0;
  return true;
}

namespace {

QLineEdit* Edit(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)); }
QCheckBox* Check(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QCheckBox*>(dialog->GetDlgItem(id)); }
QRadioButton* Radio(const qui::CWnd* dialog, unsigned id) {
  return qobject_cast<QRadioButton*>(dialog->GetDlgItem(id));
}

std::string Text(const qui::CWnd* dialog, unsigned id) {
  QLineEdit* edit = Edit(dialog, id);
  return edit ? qui::FromQt(edit->text()) : std::string();
}
void SetText(const qui::CWnd* dialog, unsigned id, const std::string& cp932, int maxLength) {
  if (QLineEdit* edit = Edit(dialog, id)) {
    edit->setMaxLength(maxLength);
    edit->setText(qui::ToQt(cp932));
  }
}
void Enable(const qui::CWnd* dialog, unsigned id, bool on) {
  if (QWidget* w = dialog->GetDlgItem(id)) w->setEnabled(on);
}

}  // namespace

void ConnectFixedSize(const qui::CWnd* dialog, int fixed, double size) {
  // Six decimals at most (a text's height may carry sixteen digits), shown from its start:
  // a long value would open scrolled to its last digits.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", size);
  std::string shown = text;
  // Trailing zeros go, then a point left bare: 2.500000 becomes 2.5, and 3.000000 becomes 3.
  // without its zeros and then 3. The test for a point protects the zeros of a whole number.
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  if (QLineEdit* field = qobject_cast<QLineEdit*>(dialog->GetDlgItem(kCtrlSize))) {
    field->setText(QString::fromLatin1(shown.c_str()));
    field->setCursorPosition(0);
  }
  Enable(dialog, kCtrlSize, fixed != 0);
  if (QCheckBox* check = Check(dialog, kCtrlFixedSize)) {
    check->setChecked(fixed != 0);
    // Connected after setChecked, so filling the dialog does not trigger it. The shared state
    // changes on the click and not on OK, because a font dialog opened from here reads it to
    // decide whether to offer sizes.
    QObject::connect(check, &QCheckBox::toggled, [dialog](bool on) {
      Enable(dialog, kCtrlSize, on);
      TextSizeFixed() = on ? 1 : 0;
    });
  }
}

// ---- dimension text ----

CDlgDimText::CDlgDimText()
    : qui::CDialog(kDimTextDialog), m_font(DimensionFont()), m_fixed(TextSizeFixed()), m_fixedSize(FixedTextSize()) {}

bool CDlgDimText::OnInitDialog() {
  SetWindowText(m_caption);
  SetText(this, kCtrlText, m_text, 256);
  SetDialogLabel(this, kCtrlUnit1, m_showUnit ? GetDisplayUnitName() : "");
  ConnectFixedSize(this, m_fixed, m_fixedSize);
  OnClick(this, kCtrlFontButton, [this] { OnFont(); });
  OnClick(this, kCtrlDimValue, [this] { OnEditValue(); });
  return true;
}

void CDlgDimText::OnFont() {
  const FontRecord before = m_font;
  if (!EditFontRecord(this, &m_font)) m_font = before;
  SetOutputBytes(&m_font);
}

void CDlgDimText::OnEditValue() {
  // The fields are taken first, so that what the user typed is what gets edited.
  double size = 0;
  // A rejected size stops here, before the value dialog opens and before a member changes.
  if (!ReadDialogNumber(this, kCtrlSize, 0, 10000, false, &size)) return;
  m_fixedSize = size;
  m_text = Text(this, kCtrlText);
  CDlgDimValue value;
  value.m_text = m_text;
  // Any result other than 1 keeps the text just taken from the field.
  if (value.DoModal(this) != 1) return;
  m_text = value.m_text;
  SetText(this, kCtrlText, m_text, 256);
}

// The number is checked before anything is stored. The on/off state needs no writing here, since
// the check box handler has already done it; the font stays in m_font for the caller.
void CDlgDimText::OnOK() {
  double size = 0;
  if (!ReadDialogNumber(this, kCtrlSize, 0, 10000, false, &size)) return;
  m_text = Text(this, kCtrlText);
  m_fixed = Check(this, kCtrlFixedSize)->isChecked() ? 1 : 0;
  m_fixedSize = size;
  FixedTextSize() = size;
  qui::CDialog::OnOK();
}

// ---- numbered text ----

CDlgTextInputSeq::CDlgTextInputSeq()
    : qui::CDialog(kSeqTextDialog), m_font(DimensionFont()), m_fixed(TextSizeFixed()), m_fixedSize(FixedTextSize()) {}

bool CDlgTextInputSeq::OnInitDialog() {
  if (!m_caption.empty()) SetWindowText(m_caption);
  QWidget* window = GetWidget();
  // Two groups of radio buttons in one window.
  auto* modes = new QButtonGroup(window);
  // Without the groups Qt would treat radio buttons under one parent as a single set, and choosing
  // a type would clear the mode.
  modes->addButton(Radio(this, kCtrlModeNormal));
  modes->addButton(Radio(this, kCtrlModeSequence));
  auto* types = new QButtonGroup(window);
  types->addButton(Radio(this, kCtrlTypeNumber));
  types->addButton(Radio(this, kCtrlTypeLetter));
  Radio(this, m_mode ? kCtrlModeSequence : kCtrlModeNormal)->setChecked(true);
  Radio(this, m_type ? kCtrlTypeLetter : kCtrlTypeNumber)->setChecked(true);
  SetText(this, kCtrlText, m_text, 256);
  SetDialogNumber(this, kCtrlStartNumber, m_startNumber);
  SetDialogNumber(this, kCtrlNumberStep, m_numberStep);
  SetDialogNumber(this, kCtrlDigits, m_digits);
  SetText(this, kCtrlStartLetter, m_startLetter, 8);
  SetDialogNumber(this, kCtrlLetterStep, m_letterStep);
  Check(this, kCtrlAffixes)->setChecked(m_affixes != 0);
  SetText(this, kCtrlPrefix, m_prefix, 8);
  SetText(this, kCtrlSuffix, m_suffix, 8);
  ConnectFixedSize(this, m_fixed, m_fixedSize);
  ApplyRules();
  // A mode or type click takes the fields first; bad fields put the choice back.
  for (unsigned id : {kCtrlModeNormal, kCtrlModeSequence, kCtrlTypeNumber, kCtrlTypeLetter}) {
    // The clicked signal comes from the user and not from setChecked, so putting the buttons back
    // does not run this again. ReadFields fails before it changes a member, which means that mode
    // and type still hold the previous choice.
    QObject::connect(Radio(this, id), &QRadioButton::clicked, [this, id] {
      const int mode = m_mode, type = m_type;
      if (!ReadFields()) {
        if (id != kCtrlModeNormal) {
          Radio(this, mode ? kCtrlModeSequence : kCtrlModeNormal)->setChecked(true);
          Radio(this, type ? kCtrlTypeLetter : kCtrlTypeNumber)->setChecked(true);
        }
        return;
      }
      ApplyRules();
    });
  }
  QObject::connect(Check(this, kCtrlAffixes), &QCheckBox::toggled, [this](bool on) {
    m_affixes = on ? 1 : 0;
    ApplyRules();
  });
  OnClick(this, kCtrlFontButton, [this] { OnFont(); });
  // The application object outlives the dialog, so the connection is cut here before a new one is
  // made, and again in the destructor. Otherwise a second initialisation would check each field
  // twice.
  QObject::disconnect(m_focusWatch);
  m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, window,
                                  [this](QWidget* old, QWidget* now) { CheckLeftField(old, now); });
  return true;
}

CDlgTextInputSeq::~CDlgTextInputSeq() { QObject::disconnect(m_focusWatch); }

void CDlgTextInputSeq::OnFont() {
  const FontRecord before = m_font;
  if (!EditFontRecord(this, &m_font)) {
    m_font = before;
    return;
  }
  m_font.escapement = before.escapement;
  SetOutputBytes(&m_font);
}

// Reads the fields as soon as the focus leaves a number field or the start letter, so a bad entry
// is noticed there and not only on OK. Moving to control 2 or to the dialog window itself skips
// the check. The m_checking flag blocks re-entry, as ReadFields can itself cause focus changes.
void CDlgTextInputSeq::CheckLeftField(QWidget* left, QWidget* now) {
  if (m_checking || !left || !now || now == GetWidget() || now == GetDlgItem(2)) return;
  bool checked = false;
  for (unsigned id : {kCtrlSize, kCtrlDigits, kCtrlStartNumber, kCtrlStartLetter, kCtrlNumberStep, kCtrlLetterStep})
    checked = checked || left == GetDlgItem(id);
  // Only a move to another control of this dialog: not into a message box or another window.
  if (!checked || now->window() != GetWidget()) return;
  m_checking = true;
  ReadFields();
  m_checking = false;
}

// Derives every enabled state from the buttons as they stand, not from the members, so it can be
// called after any change. In sequence mode with letters, for example, the letter fields are on
// while the number fields and the plain text are off; prefix and suffix also need their check box.
void CDlgTextInputSeq::ApplyRules() {
  const bool sequence = Radio(this, kCtrlModeSequence)->isChecked();
  const bool letters = Radio(this, kCtrlTypeLetter)->isChecked();
  Enable(this, 3255, !sequence);
  Enable(this, kCtrlText, !sequence);
  for (unsigned id : {3274u, kCtrlTypeNumber, kCtrlTypeLetter, kCtrlAffixes, 3466u, 3276u}) Enable(this, id, sequence);
  const bool affixes = sequence && Check(this, kCtrlAffixes)->isChecked();
  Enable(this, kCtrlPrefix, affixes);
  Enable(this, kCtrlSuffix, affixes);
  for (unsigned id : {3477u, 3361u, 3462u, 3463u, kCtrlStartNumber, kCtrlDigits, kCtrlNumberStep})
    Enable(this, id, sequence && !letters);
  for (unsigned id : {3476u, 3464u, 3465u, kCtrlStartLetter, kCtrlLetterStep}) Enable(this, id, sequence && letters);
}

// All five numbers are read into locals first, whatever the mode, so that a failure leaves every
// member as it was. Only then are the members filled, with mode and type taken from the buttons.
bool CDlgTextInputSeq::ReadFields() {
  double size = 0, start = 0, step = 0, digits = 0, letterStep = 0;
  if (!ReadDialogNumber(this, kCtrlSize, 0, 10000, false, &size) ||
      !ReadDialogNumber(this, kCtrlStartNumber, 0, 99999, true, &start) ||
      !ReadDialogNumber(this, kCtrlNumberStep, 0, 99999, true, &step) ||
      !ReadDialogNumber(this, kCtrlDigits, 0, 125, true, &digits) ||
      !ReadDialogNumber(this, kCtrlLetterStep, 0, 99999, true, &letterStep))
    return false;
  m_fixedSize = size;
  m_startNumber = static_cast<unsigned>(start);
  m_numberStep = static_cast<unsigned>(step);
  m_digits = static_cast<unsigned>(digits);
  m_letterStep = static_cast<unsigned>(letterStep);
  m_mode = Radio(this, kCtrlModeSequence)->isChecked() ? 1 : 0;
  m_type = Radio(this, kCtrlTypeLetter)->isChecked() ? 1 : 0;
  m_text = Text(this, kCtrlText);
  m_startLetter = Text(this, kCtrlStartLetter);
  m_affixes = Check(this, kCtrlAffixes)->isChecked() ? 1 : 0;
  m_prefix = Text(this, kCtrlPrefix);
  m_suffix = Text(this, kCtrlSuffix);
  m_fixed = Check(this, kCtrlFixedSize)->isChecked() ? 1 : 0;
  return true;
}

void CDlgTextInputSeq::OnOK() {
  if (!ReadFields()) return;
  if (m_type == 1) {
    // A letter sequence needs a letter to start from; an empty field gets the focus and the dialog
    // stays open.
    if (m_startLetter.empty()) {
      Edit(this, kCtrlStartLetter)->setFocus();
      return;
    }
    // Steps above 26 are reduced to the remainder: 27 becomes 1 and 52 becomes 0, while 26 itself
    // stays.
    if (m_letterStep > 26) m_letterStep %= 26;
  }
  FixedTextSize() = m_fixedSize;
  qui::CDialog::OnOK();
}

// ---- dimension value ----

// ---- dimension value ----

namespace {

// The characters the symbol and attribute buttons insert (CP932).
struct Insertion {
  unsigned id;
  const char* text;
};
// Entries 3576 to 3579 insert the same codes as the four constants below, which ToleranceText
// writes; the two places have to change together.
const Insertion kInsertions[] = {
    {3594, "Ｒ"},       {3588, "φ"},        {3595, "Ｃ"},       {3596, "□"},        {3591, "°"},
    {3593, "″"},        {3592, "′"},        {3589, "±"},        {3590, "×"},        {3597, "（"},
    {3598, "）"},       {3576, "\xF0\xC3"}, {3577, "\xF0\xC4"}, {3578, "\xF0\xC6"}, {3579, "\xF0\xC7"},
    {3580, "\xF0\xCA"}, {3581, "\xF0\xC8"}, {3582, "\xF0\xCB"}, {3583, "\xF0\xC9"}, {3584, "\xF0\xCD"},
    {3585, "\xF0\xC5"}, {3586, "\xF0\xC1"}, {3587, "\xF0\xC2"},
};
constexpr char kSuperscript[] = "\xF0\xC3", kSubscript[] = "\xF0\xC4", kOverwrite[] = "\xF0\xC6",
               kNormal[] = "\xF0\xC7";

// The caret and selection the value edit had last, for every dialog of the run.
int gCaretStart = 0;
int gCaretEnd = 0;

// A deviation's sign: plus, minus, or a full-width blank for zero.
std::string Sign(double v) {
  if (std::fabs(v) < 1e-6) return "　";
  return v < 0 ? "－" : "＋";
}

// Writes the magnitude only, since Sign supplies the sign; %g drops trailing zeros, so 0.050 gives
// 0.05.
std::string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", std::fabs(v));
  return text;
}

// A numeral with an upper and a lower deviation, as the dimension texts write it.
std::string ToleranceText(const std::string& base, const std::string& upper, const std::string& lower) {
  // An empty field is told apart from a zero by the strings, not by these values, as atof gives 0
  // for both.
  const double u = std::atof(upper.c_str()), l = std::atof(lower.c_str());
  std::string t;
  if (!upper.empty() && lower.empty()) {
    t = kSuperscript + Sign(u) + Number(u) + kNormal;
  } else if (!upper.empty()) {
    // For a base of 25, 0.1 and 0.1 give 25＋0.1, and 0.1 and -0.1 give 25±0.1. With 0.2 and -0.1
    // the upper value is written as superscript and the lower one as subscript after the overwrite
    // code, and the normal code ends the pair.
    if (u == l)
      t = Sign(u) + Number(u);
    else if (u == -l)
      t = "±" + Number(u);
    else
      t = kSuperscript + Sign(u) + Number(u) + kOverwrite + kSubscript + Sign(l) + Number(l) + kNormal;
  } else if (!lower.empty()) {
    t = std::string(kSuperscript) + kOverwrite + kSubscript + Sign(l) + Number(l) + kNormal;
  }
  return base + t;
}

}  // namespace

void FillTextStack(QListWidget* list, std::function<void(int row)> take) {
  if (!list) return;
  std::vector<std::string> items;
  ReadTextStack(&items);
  for (const std::string& item : items) {
    QString shown = qui::ToQt(DecodeLineBreaks(item));
    // The pair is replaced before the single newline, so a CR LF break becomes one blank and
    // leaves no stray CR.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* row = new QListWidgetItem(shown);
    // The row keeps the stored bytes beside the shown text, because the blanks put in for line
    // breaks could not be turned back.
    row->setData(Qt::UserRole, QByteArray::fromStdString(item));
    list->addItem(row);
  }
  QObject::connect(list, &QListWidget::itemDoubleClicked,
                   [list, take](QListWidgetItem* item) { take(list->row(item)); });
  // Enter takes the current item, as a double click does.
  qui::OnEnterKey(list, [list, take] { take(list->currentRow()); });
}

// Returns the text in its stored form, and an empty string for a null list or a row out of range,
// such as the -1 Qt gives when there is no current row.
std::string TextStackItem(const QListWidget* list, int row) {
  if (!list || row < 0 || row >= list->count()) return {};
  return list->item(row)->data(Qt::UserRole).toByteArray().toStdString();
}

std::vector<std::string> TextStackItems(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; list && i < list->count(); ++i) items.push_back(TextStackItem(list, i));
  return items;
}

bool CDlgDimValue::OnInitDialog() {
  SetText(this, kCtrlDimValueText, m_text, 256);
  for (const Insertion& insertion : kInsertions) {
    const std::string text = insertion.text;
    OnClick(this, insertion.id, [this, text] { InsertAtCaret(text); });
  }
  for (unsigned hidden : {3586u, 3587u})
    if (QWidget* w = GetDlgItem(hidden)) w->setEnabled(false);
  OnClick(this, kCtrlToleranceInsert, [this] { OnTolerance(); });
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlStackList))) {
    FillTextStack(list, [this](int row) { OnTakeStackItem(row); });
    // Empties only the list on the screen; the stored texts change when OnOK writes the list back,
    // so cancelling keeps them.
    OnClick(this, kCtrlClearStack, [this, list] {
      list->clear();
      if (QLineEdit* edit = Edit(this, kCtrlDimValueText)) edit->setFocus();
    });
  }
  return true;
}

// Replaces the selection, or inserts at the caret when there is none. With 25 in the field and the
// caret at 2, inserting ±0.1 gives 25±0.1 and leaves the caret at 2 + 4 = 6. It is set explicitly
// because setText moves it to the end, which would be wrong for an insertion in the middle.
void CDlgDimValue::InsertAtCaret(const std::string& text) {
  QLineEdit* edit = Edit(this, kCtrlDimValueText);
  if (!edit) return;
  if (edit->hasSelectedText()) {
    gCaretStart = edit->selectionStart();
    gCaretEnd = gCaretStart + static_cast<int>(edit->selectedText().size());
  } else {
    gCaretStart = gCaretEnd = edit->cursorPosition();
  }
  const QString value = edit->text();
  const int start = std::clamp(gCaretStart, 0, static_cast<int>(value.size()));
  const int end = std::clamp(gCaretEnd, start, static_cast<int>(value.size()));
  const QString inserted = qui::ToQt(text);
  edit->setText(value.left(start) + inserted + value.mid(end));
  edit->setFocus();
  edit->setCursorPosition(start + static_cast<int>(inserted.size()));
}

void CDlgDimValue::OnTolerance() {
  const std::string base = Text(this, kCtrlToleranceBase), upper = Text(this, kCtrlToleranceUpper),
                    lower = Text(this, kCtrlToleranceLower);
  // A base alone is enough to insert; only three empty fields do nothing.
  if (base.empty() && upper.empty() && lower.empty()) return;
  const std::string text = ToleranceText(base, upper, lower);
  if (!text.empty()) InsertAtCaret(text);
}

void CDlgDimValue::OnTakeStackItem(int row) {
  auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlStackList));
  QLineEdit* edit = Edit(this, kCtrlDimValueText);
  const std::string item = TextStackItem(list, row);
  // The empty test has to come first: it covers a missing list and a bad row, so list->item(row)
  // is valid after it. A current row that is not selected is ignored. The item replaces the whole
  // text, unlike the symbol buttons.
  if (item.empty() || !edit || !list->item(row)->isSelected()) return;
  edit->setText(qui::ToQt(item));
  edit->setFocus();
}

void CDlgDimValue::OnOK() {
  m_text = Text(this, kCtrlDimValueText);
  if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(kCtrlStackList))) {
    // Kept unless a stored text begins with it (letters compared without case).
    std::vector<std::string> items = TextStackItems(list);
    const QString typed = qui::ToQt(m_text);
    // Typing 20 adds nothing while 200 is stored, but typing 200 is added beside a stored 20. An
    // empty text begins every item, so it is not added to a list that already has entries.
    if (std::none_of(items.begin(), items.end(),
                     [&](const std::string& item) { return qui::ToQt(item).startsWith(typed, Qt::CaseInsensitive); }))
      items.push_back(EncodeLineBreaks(m_text));
    WriteTextStack(items);
  }
  qui::CDialog::OnOK();
}

}  // namespace quillarc
