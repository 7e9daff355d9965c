/*
 * Runs the dialogs for typed texts: each loads its controls from its members when it opens and
 * stores them back when it is accepted. The members hold CP932 text, which is converted on the way
 * into the controls and out again. The input dialog opens the multi-line one itself, while
 * InstallTextEditDialog registers callbacks that open the text edit and multi-line dialogs for
 * other code. The input font, the fixed size and the last selection outlive a single dialog, so a
 * choice made in one use is the starting point of the next.
 */
#include "textdialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "app/view.h"
#include "dimdialogs.h"
#include "figures/textlayout.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/settings.h"

namespace quillarc {

// The font is built on the first call and then shared by reference, so an assignment through the
// result changes it for later callers too.
LogFont& TextInputFont() {
  static LogFont font = [] {
    LogFont f;
    f.lfWeight = 400;
    f.lfCharSet = 128;
    std::strncpy(f.lfFaceName, "ＭＳ ゴシック", sizeof f.lfFaceName - 1);
    return f;
  }();
  return font;
}

namespace {

// A missing control, or one of another class, gives null.
QLineEdit* Edit(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)); }
QCheckBox* Check(const qui::CWnd* dialog, unsigned id) { return qobject_cast<QCheckBox*>(dialog->GetDlgItem(id)); }
// The connection has no context object and lasts as long as the button, so the action may capture
// only what stays alive until then, such as the dialog.
void OnClick(const qui::CWnd* dialog, unsigned id, std::function<void()> action) {
  if (auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(id)))
    QObject::connect(button, &QPushButton::clicked, std::move(action));
}

// Texts with CR LF line breaks shown in Qt's controls, which break lines with LF alone.
QString ToControl(const std::string& cp932) {
  return qui::ToQt(cp932).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
// Expects text with bare LF breaks, as the controls give it; a CR LF already present would come
// out as CR CR LF. The parameter is a copy because replace edits it in place.
std::string FromControl(QString text) {
  return qui::FromQt(text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

// The font's face, weight, slant and lines chosen in the font dialog; false on Cancel.
bool ChooseFont(QWidget* parent, LogFont* font) {
  QFont initial(qui::ToQt(font->lfFaceName));
  // Weights outside the range are pulled to its ends: 0 is shown as 100 and 1000 as 900.
  initial.setWeight(static_cast<QFont::Weight>(std::clamp(font->lfWeight / 1, 100, 900)));
  initial.setItalic(font->lfItalic != 0);
  initial.setUnderline(font->lfUnderline != 0);
  initial.setStrikeOut(font->lfStrikeOut != 0);
  QFont chosen = initial;
  // Nothing is written to *font before this point, so Cancel leaves it whole. On acceptance its
  // height and escapement still stay as they were.
  if (!RunFontDialog(parent, &chosen)) return false;
  font->lfWeight = chosen.weight();
  font->lfItalic = chosen.italic() ? 1 : 0;
  font->lfUnderline = chosen.underline() ? 1 : 0;
  font->lfStrikeOut = chosen.strikeOut() ? 1 : 0;
  const std::string face = qui::FromQt(chosen.family());
  // Clearing the whole array removes the tail of a longer old name, and copying one byte less than
  // its size leaves a zero at the end.
  std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
  std::strncpy(font->lfFaceName, face.c_str(), sizeof font->lfFaceName - 1);
  return true;
}

// The edit field's last selection, kept from one use of the dialog to the next.
int g_selStart = 0, g_selEnd = 0;

// A button's control id and the text it puts in at the caret.
struct InsertButton {
  unsigned id;
  const char* code;
};
// Buttons are found by id, so the order of the entries does not matter. The buttons 3586 and 3587
// are listed here but disabled when the dialog opens.
const InsertButton kInsertButtons[] = {
    {3576, "\xF0\xC3"}, {3577, "\xF0\xC4"}, {3578, "\xF0\xC6"}, {3579, "\xF0\xC7"}, {3580, "\xF0\xCA"},
    {3582, "\xF0\xCB"}, {3584, "\xF0\xCD"}, {3581, "\xF0\xC8"}, {3583, "\xF0\xC9"}, {3586, "\xF0\xC1"},
    {3587, "\xF0\xC2"}, {3588, "φ"},        {3589, "±"},        {3590, "×"},        {3591, "°"},
    {3592, "′"},        {3593, "″"},
};

}  // namespace

// ---- text input and replace ----

CDlgTextInputReplace::CDlgTextInputReplace()
    : CDlgRestorePos(kTextInputDialog), m_fixed(TextSizeFixed()), m_fixedSize(FixedTextSize()) {}

bool CDlgTextInputReplace::OnInitDialog() {
  if (QLineEdit* field = Edit(this, kCtrlTextField)) {
    // Qt's default limit of 32767 characters would cut a longer text, so the limit is raised
    // before the text is set.
    field->setMaxLength(32767 * 32);
    field->setText(ToControl(m_text));
    // Connected after setText, so the first fill does not count as a change.
    QObject::connect(field, &QLineEdit::textChanged, [this](const QString& text) {
      m_text = FromControl(text);
      Changed();
    });
  }
  ConnectFixedSize(this, m_fixed, m_fixedSize);
  // Connected after ConnectFixedSize has run, so nothing set by that call reaches Changed.
  if (QCheckBox* check = Check(this, kCtrlFixedSize))
    QObject::connect(check, &QCheckBox::clicked, [this] { Changed(); });
  if (QLineEdit* size = Edit(this, kCtrlSize)) QObject::connect(size, &QLineEdit::textChanged, [this] { Changed(); });
  // The control ids of the two buttons double as the dialog's results, which tell the caller which
  // one was pressed.
  OnClick(this, static_cast<unsigned>(kTextInput), [this] { End(kTextInput); });
  OnClick(this, static_cast<unsigned>(kTextReplace), [this] { End(kTextReplace); });
  if (auto* replace = qobject_cast<QPushButton*>(GetDlgItem(static_cast<unsigned>(kTextReplace))))
    replace->setDefault(true);
  OnClick(this, kCtrlEditText, [this] {
    Store();
    CDlgTextEditEx edit;
    edit.m_text = m_text;
    if (edit.DoModal(this) != qui::IDOK) return;
    m_text = edit.m_text;
    // A text that differs reaches Changed through textChanged already; the call below also covers
    // one that came back the same.
    if (QLineEdit* field = Edit(this, kCtrlTextField)) field->setText(ToControl(m_text));
    Changed();
  });
  OnClick(this, kCtrlFont, [this] {
    // The size is the box's: the font dialog offers no sizes meanwhile.
    const int fixed = TextSizeFixed();
    // The shared switch is only borrowed and must be put back after Cancel as well as after a
    // choice. Changed runs before that, so a preview callback that reads the switch meanwhile sees
    // 1.
    TextSizeFixed() = 1;
    LogFont font = TextInputFont();
    if (ChooseFont(GetWidget(), &font)) {
      TextInputFont() = font;
      Changed();
    }
    TextSizeFixed() = fixed;
  });
  CDlgRestorePos::OnInitDialog();
  if (QLineEdit* field = Edit(this, kCtrlTextField)) field->setFocus();
  return true;
}

// Both members are written only after the size has been read, so a refused size leaves the pair as
// it was.
bool CDlgTextInputReplace::Store() {
  double size = 0;
  if (!ReadDialogNumber(this, kCtrlSize, 0, 10000, false, &size)) return false;
  m_fixedSize = size;
  m_fixed = Check(this, kCtrlFixedSize)->isChecked() ? 1 : 0;
  return true;
}

// Unlike Store, this shows no message, since it runs on every keystroke. Typing 20000 stores 2,
// 20, 200 and 2000; the last digit exceeds the limit, so 2000 stays. The callback is told in
// either case.
void CDlgTextInputReplace::Changed() {
  // A size being typed may not read yet: the last good one stays.
  double size = 0;
  if (QLineEdit* field = Edit(this, kCtrlSize)) {
    bool ok = false;
    size = field->text().toDouble(&ok);
    if (ok && size >= 0 && size <= 10000) m_fixedSize = size;
  }
  m_fixed = Check(this, kCtrlFixedSize)->isChecked() ? 1 : 0;
  // Calling an empty std::function throws, so a dialog without a preview needs this test.
  if (m_onChange) m_onChange();
}

// The shared size is written only here, after the check, so a cancelled dialog does not change it.
void CDlgTextInputReplace::End(int result) {
  if (!Store()) return;
  FixedTextSize() = m_fixedSize;
  EndDialog(result);
}

// ---- text edit ----

CDlgTextEdit::CDlgTextEdit()
    : CDlgRestorePos(kTextEditDialog), m_fixed(TextSizeFixed()), m_fixedSize(FixedTextSize()) {}

bool CDlgTextEdit::OnInitDialog() {
  ConnectFixedSize(this, m_fixed, m_fixedSize);
  if (QLineEdit* field = Edit(this, kCtrlTextField)) {
    field->setMaxLength(128);
    field->setText(qui::ToQt(m_text));
    // An empty string stands for several selected texts. OnOK reads the enabled state to tell the
    // two cases apart.
    field->setEnabled(!m_text.empty());
  }
  m_changed = 0;
  if (QCheckBox* check = Check(this, kCtrlFixedSize))
    QObject::connect(check, &QCheckBox::clicked, [this] { m_changed = 1; });
  // textEdited fires for the user's typing alone, not for setText, so filling the field from code
  // does not set m_changed.
  if (QLineEdit* size = Edit(this, kCtrlSize))
    QObject::connect(size, &QLineEdit::textEdited, [this](const QString& text) {
      m_changed = 1;
      bool ok = false;
      const double value = text.toDouble(&ok);
      // A size in range goes to the shared setting while it is being typed, ahead of OK.
      if (ok && value >= 0 && value <= 10000) FixedTextSize() = value;
    });
  OnClick(this, kCtrlFont, [this] {
    LogFont font = m_font;
    if (!ChooseFont(GetWidget(), &font)) return;
    font.lfEscapement = m_font.lfEscapement;
    font.lfOutPrecision = 0;
    font.lfClipPrecision = 0;
    font.lfQuality = 1;
    font.lfPitchAndFamily = 1;
    m_font = font;
    // A new font is a change too: without it, OK would ignore the font chosen for
    // several texts.
    m_changed = 1;
  });
  return CDlgRestorePos::OnInitDialog();
}

// All checks come before the first member is written, so each early return leaves the dialog open
// with its values unchanged. A single text may not be emptied; for several texts, OK does nothing
// until the size, the switch or the font has been touched.
void CDlgTextEdit::OnOK() {
  QLineEdit* field = Edit(this, kCtrlTextField);
  const bool textEnabled = field && field->isEnabled();
  if (textEnabled && field->text().isEmpty()) {
    field->setFocus();
    return;
  }
  if (!textEnabled && !m_changed) return;
  double size = 0;
  if (!ReadDialogNumber(this, kCtrlSize, 0, 10000, false, &size)) return;
  if (textEnabled) m_text = qui::FromQt(field->text());
  m_fixed = Check(this, kCtrlFixedSize)->isChecked() ? 1 : 0;
  m_fixedSize = size;
  FixedTextSize() = size;
  CDlgRestorePos::OnOK();
}

void InstallTextEditDialog() {
  // The callback copies the results back only on OK. The fixed size and its switch are not taken
  // from values: the dialog's constructor reads them from the shared settings.
  SetTextEditDialog([](TextEditValues* values) {
    CDlgTextEdit dialog;
    dialog.m_font = values->font;
    dialog.m_text = values->text;
    if (dialog.DoModal(nullptr) != qui::IDOK) return false;
    values->font = dialog.m_font;
    values->text = dialog.m_text;
    values->fixedSizeOn = dialog.m_fixed;
    values->fixedSize = dialog.m_fixedSize;
    return true;
  });
  SetTextEditExDialog([](std::string* text) {
    CDlgTextEditEx dialog;
    dialog.m_text = *text;
    if (dialog.DoModal(nullptr) != qui::IDOK) return false;
    *text = dialog.m_text;
    return true;
  });
}

// ---- text edit with character attributes ----

namespace {

QPlainTextEdit* MultiEdit(const qui::CWnd* dialog) {
  return qobject_cast<QPlainTextEdit*>(dialog->GetDlgItem(kCtrlMultiEdit));
}
QListWidget* StackList(const qui::CWnd* dialog) {
  return qobject_cast<QListWidget*>(dialog->GetDlgItem(kCtrlStackList));
}

}  // namespace

// Swaps in the multi-line control first, because the stack list and the insert buttons act on it
// through MultiEdit.
bool CDlgTextEditEx::OnInitDialog() {
  // The template's edit control becomes a multi-line one in its place.
  if (QWidget* single = GetDlgItem(kCtrlMultiEdit)) {
    auto* multi = new QPlainTextEdit(single->parentWidget());
    multi->setGeometry(single->geometry());
    // The new control takes over the id, by which MultiEdit looks it up.
    multi->setProperty("qui.ctrlId", kCtrlMultiEdit);
    // The old control goes only after its parent and geometry have been read.
    delete single;
    multi->setPlainText(ToControl(DecodeLineBreaks(m_text)));
    const int length = static_cast<int>(multi->toPlainText().size());
    QTextCursor cursor = multi->textCursor();
    // The saved selection may come from a longer text and is cut to this one: with 5 characters, a
    // saved 8 to 12 becomes a caret at 5. Clamping the end from start upwards keeps the two in
    // order.
    const int start = g_selStart < 0 ? length : std::min(g_selStart, length);
    const int end = g_selStart < 0 ? length : std::clamp(g_selEnd, start, length);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    multi->setTextCursor(cursor);
    // Connected last, so filling the control cannot overwrite the saved positions before they are
    // used.
    QObject::connect(multi, &QPlainTextEdit::selectionChanged, [multi] {
      const QTextCursor c = multi->textCursor();
      g_selStart = c.selectionStart();
      g_selEnd = c.selectionEnd();
    });
    multi->setFocus();
  }
  FillTextStack(StackList(this), [this](int row) { TakeStackItem(row); });
  for (unsigned id : {3586u, 3587u})
    if (QWidget* unused = GetDlgItem(id)) unused->setEnabled(false);
  // The pointer to the code is copied into the action; it points at a string literal, which lives
  // as long as the program.
  for (const InsertButton& b : kInsertButtons) OnClick(this, b.id, [this, code = b.code] { Insert(code); });
  // Empties the list on screen only. The stored stack is rewritten in OnOK, so Cancel keeps it.
  OnClick(this, kCtrlClearStack, [this] {
    if (QListWidget* list = StackList(this)) list->clear();
    if (QPlainTextEdit* edit = MultiEdit(this)) edit->setFocus();
  });
  return true;
}

void CDlgTextEditEx::Insert(const std::string& code) {
  QPlainTextEdit* edit = MultiEdit(this);
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  cursor.insertText(qui::ToQt(code));
  // textCursor() returns a copy, so the caret moves past the inserted code only once that copy is
  // set back.
  edit->setTextCursor(cursor);
  edit->setFocus();
}

void CDlgTextEditEx::TakeStackItem(int row) {
  QListWidget* list = StackList(this);
  QPlainTextEdit* edit = MultiEdit(this);
  if (!list || !edit || row < 0 || row >= list->count()) return;
  const std::string item = TextStackItem(list, row);
  // An empty entry is ignored and so cannot wipe the text being edited.
  if (item.empty()) return;
  edit->setPlainText(ToControl(DecodeLineBreaks(item)));
  edit->moveCursor(QTextCursor::End);
  edit->setFocus();
}

void CDlgTextEditEx::OnOK() {
  if (QPlainTextEdit* edit = MultiEdit(this)) m_text = FromControl(edit->toPlainText());
  if (QListWidget* list = StackList(this)) {
    // List entries hold their line breaks encoded, so the text is encoded before it is compared. A
    // text already listed keeps its place, and a new one goes to the end: A, B with text C becomes
    // A, B, C.
    const std::string encoded = EncodeLineBreaks(m_text);
    std::vector<std::string> items = TextStackItems(list);
    if (std::find(items.begin(), items.end(), encoded) == items.end()) items.push_back(encoded);
    WriteTextStack(items);
  }
  qui::CDialog::OnOK();
}

}  // namespace quillarc
