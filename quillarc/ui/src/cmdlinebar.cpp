/*
 * Shows the running command's name and prompt beside an edit box, builds the option combos and
 * buttons that command asks for, and overlays messages and input errors. UpdateForCommand stores
 * the command, rebuilds the option controls through SetOptionControls, then sets the labels and
 * enabled states. SetMessage freezes that display and later replays the stored command through the
 * same path. A change to an option leaves as a queued command message to the frame. Combo
 * selections are kept in a table outside the bar, so they outlast the controls.
 */
#include "ui/cmdlinebar.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "qui/text.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

// An empty input box claims no editing key: Del, the clipboard keys, the arrows and the
// others the box would take for editing reach the frame's accelerators (the view's
// commands) instead. Typed characters still go into the box, and with text in it every
// key edits the text as usual.
class EmptyEditKeyPass : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut, and
    // a widget that accepts it takes the key for itself. Returning true keeps the event from the
    // line edit, so the accelerator lookup goes on.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || !edit->text().isEmpty()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+A counts as typed, since Shift is not masked. Ctrl+V and Alt+A do not, and neither
    // does a key without printable text, such as an arrow.
    const bool typed = !key->text().isEmpty() && key->text().front().isPrint() &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    return !typed;
  }
};

}  // namespace

bool CCmdLineBar::Create(qui::CFrameWnd* frame) {
  if (!qui::CDialogBar::Create(frame, kCmdLineBarId, qui::CBRS_ALIGN_ANY, kCmdLineBarId)) return false;
  SetWindowText("ｺﾏﾝﾄﾞﾗｲﾝ");
  frame_ = frame;
  // The edit box is the filter's parent and so deletes it.
  if (QLineEdit* edit = Edit()) edit->installEventFilter(new EmptyEditKeyPass(edit));
  return true;
}

QLineEdit* CCmdLineBar::Edit() const { return qobject_cast<QLineEdit*>(GetDlgItem(kCmdEditId)); }

std::string CCmdLineBar::ControlText(unsigned id) const {
  QWidget* control = GetDlgItem(id);
  if (auto* label = qobject_cast<QLabel*>(control)) return qui::FromQt(label->text());
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return qui::FromQt(edit->text());
  return {};
}

// A null command removes the option controls. A command with an empty name only hides them, and
// one without a short prompt shows them but disables the edit box and the coordinate combo.
void CCmdLineBar::UpdateForCommand(int focus, const CmdLineCommand* command, const std::vector<unsigned>& options) {
  QLineEdit* edit = Edit();
  if (!edit) return;
  // A message freezes the bar: the command's state is kept for when it is cleared.
  m_lastCommand = command ? std::optional<CmdLineCommand>(*command) : std::nullopt;
  m_lastOptions = options;
  if (m_showingMessage) return;
  auto setLabel = [this](unsigned id, const std::string& text) {
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(id))) label->setText(qui::ToQt(text));
  };
  // Must come before the labels are set: CoordPrompt reads the coordinate combo that this call may
  // create.
  SetOptionControls(command ? options : std::vector<unsigned>{});
  const bool named = command && !command->name.empty();
  for (const QPointer<QWidget>& control : m_aOptionCtrls)
    if (control) control->setVisible(named);
  const bool typed = named && !command->shortPrompt.empty();
  edit->setEnabled(typed);
  if (QWidget* combo = OptionControl(kCoordModeComboId)) combo->setEnabled(typed);
  if (named) {
    setLabel(kCoordPromptId, CoordPrompt());
    // Name LINE with short prompt x,y gives "LINE : x,y"; without a short prompt it gives "LINE
    // :".
    setLabel(kCmdLabelId, typed ? command->name + " : " + command->shortPrompt : command->name + " :");
  } else {
    setLabel(kCmdLabelId, "ｺﾏﾝﾄﾞﾗｲﾝ");
    setLabel(kCoordPromptId, "D>");
  }
  edit->clear();
  if (focus) edit->setFocus();
}

// Null ends the message and restores the stored command; other text starts a message or replaces
// the one shown.
void CCmdLineBar::SetMessage(const char* text) {
  if (!text) {
    if (!m_showingMessage) return;
    // Cleared before UpdateForCommand, which would otherwise return early and leave the message on
    // the label.
    m_showingMessage = false;
    // All controls are enabled first; UpdateForCommand then disables the coordinate combo again if
    // the command takes no typed input.
    for (const QPointer<QWidget>& control : m_aOptionCtrls)
      if (control) control->setEnabled(true);
    // Command and options are passed as copies, since UpdateForCommand assigns both members and
    // goes on reading its arguments.
    const std::optional<CmdLineCommand> command = m_lastCommand;
    UpdateForCommand(1, command ? &*command : nullptr, std::vector<unsigned>(m_lastOptions));
    // The status bar gets back what the message covered, unless something has replaced it.
    auto* main = dynamic_cast<qui::CMDIFrameWnd*>(frame_);
    if (main && main->StatusBar() && !m_statusMessage.empty() && main->StatusBar()->GetPaneText(0) == m_statusMessage)
      main->StatusBar()->SetPaneText(0, m_statusBeforeMessage);
    m_statusMessage.clear();
    return;
  }
  auto* main = dynamic_cast<qui::CMDIFrameWnd*>(frame_);
  // Only the first of several messages in a row saves the pane. A second one would otherwise save
  // the first one's text, which would then come back at the end.
  if (!m_showingMessage && main && main->StatusBar()) m_statusBeforeMessage = main->StatusBar()->GetPaneText(0);
  m_showingMessage = true;
  if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kCmdLabelId))) label->setText(qui::ToQt(text));
  if (QLineEdit* edit = Edit()) edit->setEnabled(false);
  for (const QPointer<QWidget>& control : m_aOptionCtrls)
    if (control) control->setEnabled(false);
  // Empty text still freezes the bar but leaves the status pane alone.
  if (*text && main && main->StatusBar()) {
    main->StatusBar()->SetPaneText(0, text);
    m_statusMessage = text;
  }
}

const char* CCmdLineBar::CoordPrompt() const {
  static const char* const kPrompts[] = {"A>", "D>", "S>"};
  return kPrompts[GetCoordMode()];
}

// Gives 0 when there is no coordinate combo or it shows no selection (-1), so the result is a
// valid index into CoordPrompt's three prompts.
int CCmdLineBar::GetCoordMode() const {
  const int mode = GetComboSel(kCoordModeComboId);
  return mode >= 0 && mode <= 2 ? mode : 0;
}

namespace {

// A frameless note under the edit box that goes away on a click or after 4 seconds.
class InputErrorPopup : public QWidget {
 public:
  InputErrorPopup() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    // Keeps the keyboard focus where it is, so typing can go on while the note shows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    for (QLabel*& line : lines) {
      line = new QLabel(this);
      layout->addWidget(line);
    }
    timer.setSingleShot(true);
    timer.setInterval(4000);
    QObject::connect(&timer, &QTimer::timeout, this, &QWidget::hide);
  }
  QLabel* lines[2] = {};
  QTimer timer;

 protected:
  void mousePressEvent(QMouseEvent*) override { hide(); }
};

}  // namespace

namespace {

// The entries of the option combos by id (102..106) and the width of each control in
// percent of the edit box's; the remembered selections carry over from command to command.
struct OptionKind {
  unsigned id;
  std::vector<const char*> entries;  // empty: a push button
  const char* caption;
  int widthPercent;
};
const std::vector<OptionKind>& OptionKinds() {
  static const std::vector<OptionKind> kinds = {
      {kCoordModeComboId, {"絶対座標", "相対座標", "測定座標"}, "", 50},
      {102, {"単一", "固定基準", "移動基準"}, "", 45},
      {103, {"開", "閉"}, "", 30},
      {104, {"自動閉ﾙｰﾌﾟ", "任意ﾄﾚｰｽ", "点ﾘｽﾄ", "ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ"}, "", 70},
      {105, {"自動ﾄﾚｰｽ", "任意ﾄﾚｰｽ"}, "", 60},
      {106,
       {"塗りつぶし", "シングル", "クロス", "ダブル", "細い砂", "粗い砂", "細いコンクリート", "粗いコンクリート",
        "地面", "木目", "円柱", "水", "イモメジ", "ウマメジ", "トリプル"},
       "",
       60},
      {107, {}, "終了", 40},
      {108, {}, "配置", 40},
  };
  return kinds;
}
// Returns a reference, so callers also store through it. The id must lie in 101..108: 106 uses
// slot 5, which starts at 1. The table is static and so shared by all bars.
int& RememberedSelection(unsigned id) {
  static int table[8] = {0, 0, 0, 0, 0, 1, 0, 0};  // 101..108; the hatch pattern starts at 1
  return table[id - 101];
}

}  // namespace

// Removing the controls also saves their selections for a later bar. The popup has no parent
// widget, so it must be deleted here; the pointer is null if it was never created.
CCmdLineBar::~CCmdLineBar() {
  SetOptionControls({});
  delete m_pErrorPopup.data();
}

// The same list as before keeps the existing controls and their state. Otherwise the old
// selections are saved, the controls deleted and new ones laid out from left to right. Ids not in
// OptionKinds are skipped.
void CCmdLineBar::SetOptionControls(const std::vector<unsigned>& ids) {
  if (ids == m_aOptionIds && m_aOptionCtrls.size() == ids.size()) return;
  for (std::size_t i = 0; i < m_aOptionCtrls.size(); ++i) {
    QWidget* control = m_aOptionCtrls[i];
    if (!control) continue;
    if (auto* combo = qobject_cast<QComboBox*>(control)) RememberedSelection(m_aOptionIds[i]) = combo->currentIndex();
    delete control;
  }
  m_aOptionIds.clear();
  m_aOptionCtrls.clear();
  QLineEdit* edit = Edit();
  if (!edit) return;
  QWidget* parent = edit->parentWidget();
  int x = edit->geometry().right() + 8;
  for (unsigned id : ids) {
    const auto kind =
        std::find_if(OptionKinds().begin(), OptionKinds().end(), [id](const OptionKind& k) { return k.id == id; });
    if (kind == OptionKinds().end()) continue;
    // A child added to a parent already on screen stays hidden until shown; UpdateForCommand does
    // that.
    QWidget* control = nullptr;
    if (kind->entries.empty()) {
      auto* button = new QPushButton(qui::ToQt(kind->caption), parent);
      QObject::connect(button, &QPushButton::clicked, [this, id] { OptionChanged(id); });
      control = button;
    } else {
      auto* combo = new QComboBox(parent);
      // Survey coordinates are offered only in survey mode.
      const std::size_t count =
          id == kCoordModeComboId && !GeneralSetting().surveyMode ? kind->entries.size() - 1 : kind->entries.size();
      for (std::size_t i = 0; i < count; ++i) combo->addItem(qui::ToQt(kind->entries[i]));
      // A remembered selection the combo does not offer shows none.
      combo->setCurrentIndex(RememberedSelection(id) < combo->count() ? RememberedSelection(id) : -1);
      // Connected only after filling and selecting, as both change the current index and would
      // report a choice the user never made.
      QObject::connect(combo, &QComboBox::currentIndexChanged, [this, id] { OptionChanged(id); });
      control = combo;
    }
    control->setObjectName(QString::number(id));
    // An edit box at x 100 and 200 wide has its right edge at 299, so the first control starts at
    // 307. At 45 percent it is 90 wide, and the next starts at 405.
    const int width = edit->width() * kind->widthPercent / 100;
    control->setGeometry(x, edit->geometry().top(), std::max(width, 24), edit->height());
    x += control->width() + 8;
    m_aOptionIds.push_back(id);
    m_aOptionCtrls.emplace_back(control);
  }
}

void CCmdLineBar::OptionChanged(unsigned id) {
  m_nLastOptionId = id;
  if (id == kCoordModeComboId)
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(kCoordPromptId))) label->setText(qui::ToQt(CoordPrompt()));
  // Queued: the command that handles it may replace the bar's controls.
  qui::CFrameWnd* frame = frame_;
  // The lambda holds copies rather than this, because the bar may be gone when it runs. The
  // QPointer turns null if the frame's widget is destroyed first.
  QPointer<QWidget> alive = frame ? frame->GetWidget() : nullptr;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [frame, alive] {
        if (alive) frame->OnCmdMsg(kOptionChangedCommandId, nullptr);
      },
      Qt::QueuedConnection);
}

// Gives -1 for an absent control, a push button or a combo with no selection.
int CCmdLineBar::GetComboSel(unsigned id) const {
  auto* combo = qobject_cast<QComboBox*>(OptionControl(id));
  return combo ? combo->currentIndex() : -1;
}

QWidget* CCmdLineBar::OptionControl(unsigned id) const {
  for (std::size_t i = 0; i < m_aOptionIds.size(); ++i)
    if (m_aOptionIds[i] == id) return m_aOptionCtrls[i];
  return nullptr;
}

// Status 0 and 1 bring up no note, yet the box is still cleared and focused. Each new error
// restarts the 4 seconds.
int CCmdLineBar::ShowInputError(int status) {
  QLineEdit* edit = Edit();
  if (!m_pErrorPopup) m_pErrorPopup = new InputErrorPopup;
  auto* popup = static_cast<InputErrorPopup*>(m_pErrorPopup.data());
  if (edit) popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
  if (status != 0 && status != 1) {
    static const char* const kLines[][2] = {{"数式エラー", ""},
                                            {"点入力フォーマットエラー", "点入力 x,y"},
                                            {"半径入力エラー", "1e-06≦Ｒ≦1e+15"},
                                            {"角度入力エラー", "-360≦Ａ≦360"}};
    // Status 2 maps to row 0 and 5 to row 3; 4, for example, picks the radius text. Other values
    // get the general text.
    const bool known = status >= 2 && status <= 5;
    popup->lines[0]->setText(qui::ToQt(known ? kLines[status - 2][0] : "入力エラー"));
    popup->lines[1]->setText(qui::ToQt(known ? kLines[status - 2][1] : ""));
    // The empty line is hidden before adjustSize, so the note shrinks to one line.
    popup->lines[1]->setVisible(!popup->lines[1]->text().isEmpty());
    popup->adjustSize();
    popup->show();
    popup->timer.start();
  }
  if (edit) {
    edit->clear();
    edit->setFocus();
  }
  return 1;
}

// Gives the text only while the note is on screen; line must be 0 or 1.
std::string CCmdLineBar::ErrorLine(int line) const {
  auto* popup = static_cast<InputErrorPopup*>(m_pErrorPopup.data());
  if (!popup || !popup->isVisible() || line < 0 || line > 1) return {};
  return qui::FromQt(popup->lines[line]->text());
}

}  // namespace quillarc
