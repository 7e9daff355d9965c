/*
 * Builds dialogs out of resource templates as Qt widgets and runs them modally or modeless. Make
 * converts the template's sizes to pixels, creates a child widget for each control, tags it with
 * its id in the "qui.ctrlId" property and wires the push buttons with ids 1 and 2 to OnOK and
 * OnCancel. A key filter on the window leads Enter and Esc to the same two handlers. OnInitDialog
 * runs last, when the controls exist and the window is attached. Helpers for number fields, Enter
 * in a single control and a progress window follow the same widgets.
 */
#include "qui/dialog.h"
#include "qui/dialogkeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "qui/msgbox.h"
#include "qui/text.h"

namespace qui {
namespace {

// An owner-drawn control: its picture comes from the dialog's OnDrawItem.
class OwnerDrawControl : public CWnd {
 public:
  // The owner is kept as a plain pointer, so the dialog must outlive this control; the id set here
  // is what OnPaint hands back to tell the dialog which control to draw.
  OwnerDrawControl(CDialog* owner, unsigned id) : owner_(owner) { SetDlgCtrlID(id); }
  void OnPaint() override {
    CDC dc(PixelBuffer());
    owner_->OnDrawItem(GetDlgCtrlID(), &dc, GetClientRect());
  }
  void OnShowWindow(bool show) override {
    if (show) Invalidate();
  }

 private:
  CDialog* owner_;
};

}  // namespace

// The integer division rounds down: 9 points give 9 * 96 / 72 = 12 pixels, 8 points give 10. The
// lower bound of 1 covers a template with size 0.
QFont DialogFont(const DialogTemplate& t) {
  QFont font(MapFaceName(t.fontFace));
  // Template font sizes are points at the system's 96 dots per inch.
  font.setPixelSize(std::max(1, t.fontSize * 96 / 72));
  return font;
}

// A horizontal unit is a quarter of the average letter width, a vertical one an eighth of the font
// height. With baseX 6 and baseY 16, 50 by 14 units become 50 * 6 / 4 = 75 by 14 * 16 / 8 = 28
// pixels. Multiplying before dividing keeps the fraction until the last step.
CSize DialogUnitsToPixels(const DialogTemplate& t, int cx, int cy) {
  QFontMetrics metrics(DialogFont(t));
  int baseX = std::max(
      1, metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
  int baseY = std::max(1, metrics.height());
  return {cx * baseX / 4, cy * baseY / 8};
}

// The owner may be null; an "ownerdraw" control is then built by its kind like the others.
bool BuildDialogControls(QWidget* parent, const DialogTemplate& t, CDialog* owner) {
  QFont font = DialogFont(t);
  // Child widgets inherit this font, so their text matches the metrics from which their sizes are
  // computed.
  parent->setFont(font);
  for (const auto& c : t.controls) {
    CSize pos = DialogUnitsToPixels(t, c.x, c.y), size = DialogUnitsToPixels(t, c.cx, c.cy);
    QWidget* widget = nullptr;
    QString text = ToQt(c.text);
    if (c.HasStyle("ownerdraw") && owner) {
      // Two objects make up the control: the host widget, a child of the parent, and the CWnd that
      // paints it, which the dialog keeps in ownerDrawn_.
      auto control = std::make_unique<OwnerDrawControl>(owner, c.id);
      auto* host = new WndWidget<QWidget>(control.get(), parent);
      host->setGeometry(pos.cx, pos.cy, size.cx, size.cy);
      control->AttachWidget(host);
      control->EnablePixelBuffer();
      widget = host;
      owner->ownerDrawn_.push_back(std::move(control));
    } else if (c.kind == "button") {
      widget = new QPushButton(text, parent);
    } else if (c.kind == "label") {
      auto* label = new QLabel(text, parent);
      if (c.HasStyle("multiline")) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      }
      widget = label;
    } else if (c.kind == "edit" && c.HasStyle("multiline")) {
      widget = new QPlainTextEdit(text, parent);
    } else if (c.kind == "edit") {
      widget = new QLineEdit(text, parent);
    } else if (c.kind == "listview") {
      widget = new QTableWidget(parent);
    } else if (c.kind == "tree") {
      auto* tree = new QTreeWidget(parent);
      tree->setHeaderHidden(true);
      widget = tree;
    } else if (c.kind == "combo") {
      auto* combo = new QComboBox(parent);
      combo->setEditable(!c.HasStyle("dropdownlist"));
      widget = combo;
    } else if (c.kind == "listbox") {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(c.HasStyle("extendedsel") ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
      widget = list;
    } else if (c.kind == "progress") {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      widget = bar;
    } else if (c.kind == "scrollbar") {
      widget = new QScrollBar(c.HasStyle("vertical") ? Qt::Vertical : Qt::Horizontal, parent);
    } else if (c.kind == "check") {
      widget = new QCheckBox(text, parent);
    } else if (c.kind == "radio") {
      widget = new QRadioButton(text, parent);
    } else if (c.kind == "group") {
      widget = new QGroupBox(text, parent);
    } else {
      // An unknown kind still gets a widget, so the code below can use the pointer without a null
      // check.
      widget = new QLabel(text, parent);
    }
    // DialogKeys::Button and Make find buttons by this property; without it neither clicks nor
    // keys would reach OnOK and OnCancel.
    widget->setProperty("qui.ctrlId", c.id);
    if (c.HasStyle("hidden")) widget->hide();
    if (c.HasStyle("readonly"))
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setReadOnly(true);
    if (!(c.HasStyle("ownerdraw") && owner)) widget->setGeometry(pos.cx, pos.cy, size.cx, size.cy);
  }
  return true;
}

namespace {

// The keys of a dialog that no control took: Enter presses the button that has the focus,
// else it is OK (also when the OK button is hidden; nothing in a dialog without one); Esc
// is Cancel. Both run the dialog's own handlers, so that a dialog that checks its fields or
// tells its caller on Cancel does so whichever way it is ended.
class DialogKeys : public QObject {
 public:
  // The parent must be the dialog's own widget: it owns the filter, and eventFilter compares the
  // watched object with it.
  DialogKeys(CDialog* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A dialog shown as a panel inside another window leaves its keys to that window.
    if (event->type() != QEvent::KeyPress || watched != parent() || !static_cast<QWidget*>(watched)->isWindow())
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries the keypad modifier, so that one must pass. Combinations
    // with Ctrl, Alt or Meta are left to others.
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
    if (key->key() == Qt::Key_Escape) {
      // A dialog without a button 2 can still be cancelled, as Refused is false when there is no
      // button. With a disabled one the key is swallowed, so QDialog's own Esc handling does not
      // close the window.
      if (!Refused(2)) dialog_->OnCancel();
      return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // A focused push button takes Enter even when it is disabled; the key then does nothing and
    // does not fall through to OK.
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused && focused->window() == dialog_->GetWidget()) {
      if (focused->isEnabled()) focused->click();
    } else if (Has(1) && !Refused(1)) {
      dialog_->OnOK();
    }
    // Enter is consumed even if nothing ran, which keeps QDialog from pressing a default button.
    return true;
  }

 private:
  const QPushButton* Button(unsigned id) const {
    for (const QPushButton* button : dialog_->GetWidget()->findChildren<QPushButton*>())
      if (button->property("qui.ctrlId").toUInt() == id) return button;
    return nullptr;
  }
  bool Has(unsigned id) const { return Button(id) != nullptr; }
  // A disabled button of that id refuses its key.
  bool Refused(unsigned id) const {
    const QPushButton* button = Button(id);
    return button && !button->isEnabled();
  }
  CDialog* dialog_;
};

}  // namespace

namespace {

// The filter is a child of its control and goes away with it. It looks at no modifiers, so
// Ctrl+Enter counts as Enter too.
class EnterKeyFilter : public QObject {
 public:
  EnterKeyFilter(QObject* control, std::function<void()> action) : QObject(control), action_(std::move(action)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// The control itself never sees the key. Of two actions set on one control only the later runs,
// because Qt asks the last installed filter first and that one stops the event.
void OnEnterKey(QWidget* control, std::function<void()> action) {
  if (control) control->installEventFilter(new EnterKeyFilter(control, std::move(action)));
}

// The controls point back to this dialog, so they go first, while its members are still there.
CDialog::~CDialog() { ownerDrawn_.clear(); }

// Closing the window counts as Cancel, so an override of OnCancel sees this way out as well.
void CDialog::OnClose() { OnCancel(); }

bool CDialog::Make(CWnd* parent) {
  const DialogTemplate* t = Resources().Dialog(templateId_);
  if (!t) return false;
  auto* widget = new WndWidget<QDialog>(this, parent ? parent->GetWidget() : nullptr);
  if (t->caption.empty())
    widget->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  else
    widget->setWindowTitle(ToQt(t->caption));
  CSize size = DialogUnitsToPixels(*t, t->cx, t->cy);
  widget->setFixedSize(size.cx, size.cy);
  BuildDialogControls(widget, *t, this);
  for (QPushButton* button : widget->findChildren<QPushButton*>()) {
    unsigned id = button->property("qui.ctrlId").toUInt();
    // The lambdas hold a plain this, so the dialog object must stay alive as long as its buttons
    // can be clicked.
    if (id == 1) QObject::connect(button, &QPushButton::clicked, [this] { OnOK(); });
    if (id == 2) QObject::connect(button, &QPushButton::clicked, [this] { OnCancel(); });
    // Enter is the dialog's (below), never whichever button the toolkit made the default.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  widget->installEventFilter(new DialogKeys(this, widget));
  if (!AttachWidget(widget)) return false;
  // The result of OnInitDialog is the result of Make: an override that returns false makes DoModal
  // return -1 without showing the dialog.
  return OnInitDialog();
}

bool CDialog::Create(CWnd* parent) { return Make(parent); }

// A window already made by Create is used as it is. The window is destroyed before the return, so
// handlers must copy field values out before they end the dialog, and a second call builds it
// anew.
int CDialog::DoModal(CWnd* parent) {
  if (!IsWindow() && !Make(parent)) return -1;
  auto* dialog = static_cast<QDialog*>(GetWidget());
  int result = ExecModal(dialog);
  DestroyWindow();
  return result;
}

void CDialog::EndDialog(int result) {
  // A modal dialog only ends its loop here and DoModal destroys the window afterwards. A modeless
  // one has no loop, so it is destroyed at once and the result is dropped.
  if (auto* dialog = static_cast<QDialog*>(GetWidget())) {
    if (dialog->isModal())
      dialog->done(result);
    else
      DestroyWindow();
  }
}

void CDialog::CenterWindow() {
  QWidget* widget = GetWidget();
  if (!widget) return;
  QRect area = widget->parentWidget() ? widget->parentWidget()->geometry()
                                      : QGuiApplication::primaryScreen()->availableGeometry();
  // Half the dialog's size is taken off the centre: around (500, 400) a 300 by 200 dialog starts
  // at (350, 300).
  widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
}

namespace {

// Null both for a missing control and for one that is not a single-line edit.
QLineEdit* NumberEdit(const CWnd* dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog->GetDlgItem(id)); }

}  // namespace

void SetNumberField(const CWnd* dialog, unsigned id, double value) {
  char text[64];
  // Fifteen significant digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.15g", value);
  if (QLineEdit* edit = NumberEdit(dialog, id)) edit->setText(QString::fromLatin1(text));
}

// Writes *out only when it returns true. Otherwise the user has already seen a message with the
// allowed range, and the caller just stops.
bool ReadNumberField(const CWnd* dialog, unsigned id, double lo, double hi, bool integer, double* out) {
  QLineEdit* edit = NumberEdit(dialog, id);
  // A missing field reads as empty text and is refused like an empty entry.
  const std::string text = edit ? edit->text().trimmed().toStdString() : std::string();
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The parse must use up the whole text: for "12a" it stops at the "a", so the entry is refused
  // instead of being read as 12.
  const bool number = !text.empty() && end && *end == '\0' && (!integer || v == static_cast<long long>(v));
  if (number && v >= lo && v <= hi) {
    *out = v;
    return true;
  }
  char message[160];
  if (integer)
    std::snprintf(message, sizeof message, "%.0f から %.0f までの整数を入力してください。", lo, hi);
  else
    std::snprintf(message, sizeof message, "%g から %g までの数値を入力してください。", lo, hi);
  MessageBox(message, std::string(), MB_OK | MB_ICONEXCLAMATION);
  if (edit) {
    // Done after the message box has closed, so the next typing replaces the refused entry.
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

// With closing and resetting switched off, reaching the maximum does not hide the window; the
// caller ends it. The event pass at the end lets it paint before the caller starts work that
// blocks the event loop.
void ShowWorkProgress(QProgressDialog& dialog) {
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  dialog.setValue(0);
  dialog.show();
  QCoreApplication::processEvents();
}

}  // namespace qui
