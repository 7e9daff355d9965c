// The bar set headless: the predefined toolbars and popup groups, their glyphs and
// boxes, popup timing, the last used command, View toggles and the saved layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <set>

#include "qbase/cp932_assert.h"
#include "qbase/files.h"
#include "qbase/test_home.h"
#include "qui/app.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/text.h"
#include "qui/test_app.h"
#include "ui/framebars.h"
#include "ui/tbarcustomize.h"
#include "ui/toolbar_drag.h"

namespace quillarc {
namespace {

// A main frame that owns the bar set and records commands instead of carrying them out. Tests read
// used to see what a button sent, and fill disabled to choose which commands the command-UI pass
// turns off.
class BarFrame : public qui::CMDIFrameWnd {
 public:
  int OnCreate() override { return bars.Create(this, this, kBarNotifyMessage) ? 0 : -1; }
  qui::LRESULT OnMessage(unsigned message, qui::WPARAM wParam, qui::LPARAM lParam) override {
    // The message carries the bar's pointer in wParam, and the bar set attaches its boxes to the
    // combos of that bar. The base class still gets the message afterwards.
    if (message == kBarNotifyMessage) bars.AttachBarCombos(reinterpret_cast<CzvToolBar*>(wParam));
    return qui::CMDIFrameWnd::OnMessage(message, wParam, lParam);
  }
  void OnCommand(unsigned id) { used.push_back(id); }
  bool OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) override {
    // The disabled set counts only for a state query, when ui is given. A call without ui goes on
    // to the table, so a listed command would still be recorded if something ran it.
    if (ui && disabled.count(id)) {
      ui->Enable(false);
      return true;
    }
    // Both id ranges lead to the same recorder. An id in them counts as handled, which keeps its
    // button enabled in a command-UI pass; the table holds no frame pointer, so one static copy
    // serves each frame a test makes.
    static const qui::CommandEntry<BarFrame> kTable[] = {{33000, 34999, &BarFrame::OnCommand, nullptr},
                                                         {57600, 57699, &BarFrame::OnCommand, nullptr}};
    return qui::DispatchCommand<BarFrame>(this, kTable, id, ui);
  }
  CFrameBars bars;
  // Command ids in the order they ran, so back() is the latest one.
  std::vector<unsigned> used;
  std::set<unsigned> disabled;
};

// The popup delays' clock, advanced by the test.
class HandClock : public PopupClock {
 public:
  // There is one timer: a new Start replaces the pending one, and its delay counts from the
  // clock's present reading. Started at 300 with 600 ms, it is due at 900.
  void Start(unsigned ms, std::function<void()> fire) override {
    due_ = now_ + ms;
    fire_ = std::move(fire);
  }
  // Clearing fire_ is enough to cancel, because Advance looks at it before it looks at due_.
  void Stop() override { fire_ = nullptr; }
  // Fires what falls due on the way to now_ + ms, including timers started by a callback during
  // the same call.
  void Advance(unsigned ms) {
    unsigned until = now_ + ms;
    while (fire_ && due_ <= until) {
      // The clock stands at the due time while the callback runs, so a timer started there counts
      // from that moment. Advancing 1000 over a timer due at 600 that starts another of 400 ms
      // fires both.
      now_ = due_;
      // The callback is taken out of the member before it runs, since it may call Start and store
      // a new one. The explicit null is needed too: a moved-from std::function has no defined
      // content, and the loop ends only when fire_ is empty.
      auto fire = std::move(fire_);
      fire_ = nullptr;
      fire();
    }
    // With no timer left, or the next one due later, the clock still moves the whole way.
    now_ = until;
  }

 private:
  unsigned now_ = 0, due_ = 0;
  std::function<void()> fire_;
};

// Each test gets an application with one shown frame and its bar set. app_ owns the frame and
// frame_ only borrows it, so bar and widget pointers taken before a second MakeFrame must be
// fetched again. The popup delays run on clock_, so no test waits in real time.
class BarSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::testing::TestApplication();
    // The static runs the load once per process; later tests reuse its result, and a failed load
    // stops the set-up of each of them.
    static bool loaded = qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    ASSERT_TRUE(loaded);
    app_ = std::make_unique<qui::CWinApp>("Quillarch");
    // The profile belongs to app_, which outlives a frame. That lets a test save the layout, drop
    // the frame and have a second one read it back.
    app_->SetProfileFile(home_.Folder("data") + "QLMASTER.INI");
    MakeFrame();
  }
  // Delivers the leave event at once but does not move the cursor. A test that cares where the
  // pointer went must set QCursor before calling this.
  static void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
  }
  // The pointer rests on button index of the bar (-1: off its buttons).
  void Rest(CzvToolBar* bar, int index) {
    qui::CRect r = bar->GetButtonRect(index, false);
    // The rectangle is used only for a real button. For -1 the cursor goes to a fixed point away
    // from the buttons instead.
    QCursor::setPos(index >= 0 ? bar->GetWidget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2))
                               : QPoint(799, 799));
    // The bar and the manager are told directly, so the result does not hang on the platform
    // sending hover events. The last argument of OnToolBarPointer is false for resting; tests pass
    // true for a right press.
    bar->UpdateHotButton(index);
    frame_->bars.Manager()->OnToolBarPointer(bar, index, false);
  }
  // Builds and shows a frame and hands it to app_. Tests that imitate a restart call it again
  // after SetMainWnd(nullptr).
  void MakeFrame() {
    auto frame = std::make_unique<BarFrame>();
    // The raw pointer is taken first, because the unique_ptr is empty once it has been moved into
    // app_.
    frame_ = frame.get();
    ASSERT_TRUE(frame->LoadFrame(100));
    app_->SetMainWnd(std::move(frame));
    frame_->GetWidget()->resize(1200, 900);
    frame_->ShowWindow(qui::SW_SHOW);
    // Pending layout events are worked off here, so that tests can read bar geometry straight
    // away.
    qui::PumpMessages();
    // The manager belongs to the frame's own bar set, so the clock has to be set again for each
    // new frame.
    frame_->bars.Manager()->SetPopupClock(&clock_);
  }
  void TearDown() override {
    app_.reset();
    // No event loop runs between tests, so widgets waiting for deleteLater are deleted by sending
    // their events by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Gives null for an id without a bar, which tests use to see that a bar is gone or was never
  // made.
  CzvToolBar* Bar(int id) { return frame_->bars.Manager()->FindBar(id); }
  QRect Geometry(int id) { return Bar(id)->ToolBar()->geometry(); }
  // The command ids in button order; a separator shows up as 0.
  static std::vector<unsigned> Ids(const CzvToolBar* bar) {
    std::vector<unsigned> ids;
    for (int i = 0; i < bar->ButtonCount(); ++i) ids.push_back(bar->GetButtonId(i));
    return ids;
  }
  static QPoint At(CzvToolBar* bar, int index, int dx = 0) { return testing::ButtonPoint(bar, index, dx); }
  static void Mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    testing::SendMouse(widget, type, pos, buttons);
  }
  static void Drag(CzvToolBar* bar, int index, QPoint to, Qt::KeyboardModifiers keys = {}) {
    // The assertion returns from this helper alone: a missing button fails the test, but the test
    // body carries on.
    ASSERT_TRUE(testing::DragButton(bar, index, to, keys));
  }
  // Dragging needs the lock off, so the two settings are switched together in opposite directions.
  // The command-UI pass is run by hand, so enabled states can be read right after the switch.
  void Customizing(bool on) {
    frame_->bars.Manager()->SetCustomizing(on);
    frame_->bars.Manager()->SetDragLock(!on);
    frame_->UpdateCommandUI();
  }
  // Runs act on the customisation sheet once it shows, then presses its button (1 OK,
  // 2 Cancel); the sheet's result.
  int RunSheet(std::function<void(CPagTbarCustmize*)> act, unsigned button) {
    // The work is queued before Customize is called, because that call returns only when the sheet
    // has been answered; the timer fires in the sheet's own event loop. act is captured by value
    // and runs there.
    QTimer::singleShot(0, [act, button] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        // The sheet is recognised as the visible top-level window that contains a tree.
        auto* tree = window->isVisible() ? window->findChild<QTreeWidget*>() : nullptr;
        if (!tree) continue;
        window->move(1400, 0);  // beside the frame, not over its bars
        act(dynamic_cast<CPagTbarCustmize*>(qui::CWnd::FromWidget(tree->parentWidget())));
        // The button is found by its control id and not by its text. This comes after act returns,
        // so an assertion that ends act early still gets the sheet closed.
        for (QPushButton* b : window->findChildren<QPushButton*>())
          if (b->property("qui.ctrlId").toUInt() == button) b->click();
        // One sheet is answered per call; the click may have closed the window, so the loop does
        // not go on.
        return;
      }
    });
    return frame_->bars.Customize();
  }

  qbase::testing::ScopedHome home_;
  HandClock clock_;
  std::unique_ptr<qui::CWinApp> app_;
  BarFrame* frame_ = nullptr;
};

TEST_F(BarSetTest, PredefinedToolbarsHoldTheirButtonsGroupsAndBoxes) {
  struct Expected {
    int id;
    std::vector<unsigned> ids;
  };
  // Ids in button order, with 0 for a separator; a button too many, missing or out of place makes
  // the vectors differ.
  const Expected bars[] = {
      {140, {57600, 57601, 57603, 0, 33302, 33303, 0, 57607, 57609, 0, 57635, 33351,
             33388, 57637, 33389, 0, 57643, 57644, 0, 33384, 33385, 0, 33613, 33390}},
      {141, {33851, 33852, 33853, 33854, 33847, 33838, 33800, 33805}},
      {142, {33740, 33387, 33764, 33763, 33762, 33737, 33738}},
      {143, {33801, 33803, 33808}},
      {144, {33804, 33785, 33782, 33780, 33783, 33784}},
      {146, {33700, 33701}},
      {147, {33732, 33386, 33753, 33756}},
      {149, {33376, 57634, 33369}},
      {150, {33522, 33541, 33561, 33580, 33610, 33590, 33664}},
  };
  for (const auto& expected : bars) {
    CzvToolBar* bar = Bar(expected.id);
    ASSERT_NE(bar, nullptr) << expected.id;
    std::vector<unsigned> ids;
    for (int i = 0; i < bar->ButtonCount(); ++i) ids.push_back(bar->GetButtonId(i));
    EXPECT_EQ(ids, expected.ids) << expected.id;
  }
  // For these two bars the test checks the number of buttons and not their ids.
  EXPECT_EQ(Bar(145)->ButtonCount(), 18);
  EXPECT_EQ(Bar(148)->ButtonCount(), 11);
  // A group button names the popup bar it opens; a plain button, like index 4 of the same bar,
  // gives 0.
  EXPECT_EQ(Bar(150)->GetGroupId(1), 163);
  EXPECT_EQ(Bar(149)->GetGroupId(1), 168);
  EXPECT_EQ(Bar(150)->GetGroupId(4), 0);
  for (int group = 161; group <= 170; ++group) {
    // The assertion comes first, since the next line calls through the pointer.
    ASSERT_NE(Bar(group), nullptr) << group;
    EXPECT_TRUE(Bar(group)->IsPopup());
  }
  EXPECT_EQ(Bar(161)->ButtonCount(), 8);
  EXPECT_EQ(Bar(162)->GetButtonId(11), 33568u);
  // The boxes are combos of their widths, 22 pixels high, attached to the bar set.
  struct Box {
    int bar, index, width;
  };
  for (const Box b : {Box{143, 0, 100}, Box{143, 1, 140}, Box{144, 0, 100}}) {
    // qobject_cast gives null both for a button without a control and for a control that is no
    // combo, so the next check covers both.
    auto* combo = qobject_cast<QComboBox*>(Bar(b.bar)->GetButtonControl(b.index));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->width(), b.width);
    EXPECT_EQ(combo->height(), 22);
  }
  EXPECT_TRUE(frame_->bars.LineWidthBox().IsAttached());
  EXPECT_EQ(frame_->bars.LineWidthBox().GetCount(), 16);
  EXPECT_EQ(frame_->bars.LineWidthBox().Combo()->itemText(0), QStringLiteral("W01"));
  EXPECT_EQ(frame_->bars.LineTypeBox().GetCount(), 5);
  EXPECT_TRUE(frame_->bars.LayerBox().IsAttached());
  // The layer box is attached but stays disabled, since no drawing is open in this frame.
  EXPECT_FALSE(frame_->bars.LayerBox().Combo()->isEnabled());
  // Only toolbars can dock where their sides allow.
  EXPECT_FALSE(Bar(143)->ToolBar()->isAreaAllowed(Qt::LeftToolBarArea));
  EXPECT_TRUE(Bar(140)->ToolBar()->isAreaAllowed(Qt::LeftToolBarArea));
}

TEST_F(BarSetTest, GlyphsComeFromTheMasterTable) {
  CzvToolBarManager* manager = frame_->bars.Manager();
  // Command 0 is a separator, and its value 8 is a width in pixels and no glyph number.
  EXPECT_EQ(manager->GetImageIndex(0), 8);
  // An unknown command gives 0, which is also the true index of 57600 below. The result 0 alone
  // does not tell the two apart.
  EXPECT_EQ(manager->GetImageIndex(12345), 0);
  EXPECT_EQ(manager->GetImageIndex(57600), 0);
  EXPECT_EQ(manager->GetImageIndex(33522), 49);
  EXPECT_EQ(manager->GetImageIndex(33760), 160);
  // Walks the whole master order, so a command without a picture is named in the failure text.
  for (unsigned command : MasterCommandOrder()) {
    int k = manager->GetImageIndex(command);
    EXPECT_FALSE(manager->GlyphOf(k, false).isNull()) << command;
  }
  // A group button shows the group form of its glyph: the normal glyph plus the mark.
  CzvToolBar* draw = Bar(150);
  // The strip holds 16 pixel cells side by side, button i starting at x = 16 * i. The group button
  // 0 is at x = 0 and the plain button 4 further down at x = 64.
  QImage groupGlyph = draw->Strip().copy(0, 0, 16, 16);
  QImage normal = manager->GlyphOf(manager->GetImageIndex(33522), false);
  // The strip is compared with glyphs put through MapToSystemColors, as the raw master glyph may
  // differ in colour even where the shape is the same.
  EXPECT_NE(groupGlyph, MapToSystemColors(normal));
  EXPECT_EQ(groupGlyph, MapToSystemColors(manager->GlyphOf(manager->GetImageIndex(33522), true)));
  EXPECT_EQ(draw->Strip().copy(4 * 16, 0, 16, 16),
            MapToSystemColors(manager->GlyphOf(manager->GetImageIndex(33610), false)));
}

TEST_F(BarSetTest, FirstStartLayoutDocksBarsAfterEachOther) {
  QMainWindow* main = frame_->MainWindow();
  EXPECT_EQ(main->toolBarArea(frame_->bars.CmdLineBar().ToolBar()), Qt::TopToolBarArea);
  EXPECT_LT(frame_->bars.CmdLineBar().ToolBar()->geometry().top(), Geometry(140).top());
  // In each pair the second bar must share the row of the first (same top) and stand further
  // right.
  for (auto [after, bar] : {std::pair{140, 141}, {141, 142}, {143, 144}, {144, 145}, {146, 147}}) {
    EXPECT_EQ(Geometry(bar).top(), Geometry(after).top()) << bar;
    EXPECT_GT(Geometry(bar).left(), Geometry(after).left()) << bar;
  }
  // Bar 143 begins a lower row than 140, and by the pairs above 144 and 145 share that row.
  EXPECT_GT(Geometry(143).top(), Geometry(140).top());
  for (int id : {148, 149, 150}) EXPECT_EQ(main->toolBarArea(Bar(id)->ToolBar()), Qt::LeftToolBarArea) << id;
  EXPECT_GT(Geometry(149).top(), Geometry(148).top());
  // A lower top together with an equal left edge means that 149 stands below 148 in one column.
  EXPECT_EQ(Geometry(149).left(), Geometry(148).left());
}

TEST_F(BarSetTest, PopupGroupOpensAfterRestingAndClosesAfterLeaving) {
  CzvToolBar* draw = Bar(150);
  CzvToolBarManager* manager = frame_->bars.Manager();
  auto* circles = static_cast<CzvToolBarPopup*>(Bar(163));
  // Leaving the button before 600 ms opens nothing.
  Rest(draw, 1);
  clock_.Advance(300);
  // Leaving has to cancel the wait: 300 + 500 = 800 ms have passed since the first rest, so a
  // timer still running would have opened the popup at 600.
  Rest(draw, -1);
  clock_.Advance(500);
  EXPECT_FALSE(circles->IsShown());
  // Resting 600 ms opens it, not earlier.
  Rest(draw, 1);
  clock_.Advance(599);
  EXPECT_FALSE(circles->IsShown());
  clock_.Advance(1);
  ASSERT_TRUE(circles->IsShown());
  EXPECT_CP932_EQ(manager->PopupFrame()->Caption(), "円");
  // While the pointer is over a button of the popup, the caption changes from the group's name to
  // that button's.
  circles->OnPointerOver(6);
  EXPECT_CP932_EQ(manager->PopupFrame()->Caption(), "２点円・円入力");
  // Back on the anchor it stays; elsewhere it closes 400 ms later, even when the
  // pointer comes back to the anchor meanwhile.
  Rest(draw, 1);
  clock_.Advance(1000);
  EXPECT_TRUE(circles->IsShown());
  Rest(draw, 4);
  clock_.Advance(200);
  // Coming back does not stop the running close timer: 200 + 199 = 399 ms leave the popup open,
  // and one more closes it.
  Rest(draw, 1);
  clock_.Advance(199);
  EXPECT_TRUE(circles->IsShown());
  clock_.Advance(1);
  EXPECT_FALSE(circles->IsShown());
  // The pointer goes from the anchor into the popup and back: it stays open.
  Rest(draw, 1);
  clock_.Advance(600);
  ASSERT_TRUE(circles->IsShown());
  QWidget* popupWindow = manager->PopupFrame()->GetWidget();
  // The cursor is moved into the popup before the leave events go out, so the pointer is already
  // inside when the bar learns it has been left.
  QCursor::setPos(popupWindow->geometry().center());
  Leave(draw->GetButtonWidget(1));
  Leave(draw->ToolBar());
  clock_.Advance(1000);
  EXPECT_TRUE(circles->IsShown());
  // Here the cursor is on the anchor before the popup is left, so no close follows even after 1000
  // ms, unlike the stay on button 4 above.
  QCursor::setPos(At(draw, 1));
  Leave(popupWindow);
  Rest(draw, 1);
  clock_.Advance(1000);
  EXPECT_TRUE(circles->IsShown());
  // Leaving the popup for elsewhere closes it 400 ms later too.
  QCursor::setPos(popupWindow->geometry().center());
  Leave(draw->GetButtonWidget(1));
  Leave(draw->ToolBar());
  // The same leave event as before, but with the cursor away from both popup and bar; this time
  // the 400 ms start to count.
  QCursor::setPos(QPoint(799, 799));
  Leave(popupWindow);
  clock_.Advance(399);
  EXPECT_TRUE(circles->IsShown());
  clock_.Advance(1);
  EXPECT_FALSE(circles->IsShown());
  // Another group button of the same bar switches at once; a right press opens at once.
  draw->UpdateHotButton(0);
  // The clock is not advanced between this call and the check, so the popup must open within the
  // call.
  manager->OnToolBarPointer(draw, 0, true);
  EXPECT_TRUE(static_cast<CzvToolBarPopup*>(Bar(161))->IsShown());
  // Again without advancing the clock: one popup closes and the next opens within the call.
  Rest(draw, 2);
  EXPECT_FALSE(static_cast<CzvToolBarPopup*>(Bar(161))->IsShown());
  EXPECT_TRUE(static_cast<CzvToolBarPopup*>(Bar(162))->IsShown());
  // The popup of a bar docked at the left opens to the right of its button.
  QPoint anchor = draw->ToolBar()->mapToGlobal(QPoint(draw->GetButtonRect(2, true).right, 0));
  // CRect::right is the first column past the button, so equal values mean that the popup touches
  // it without a gap or overlap.
  EXPECT_EQ(popupWindow->geometry().left(), anchor.x());
}

TEST_F(BarSetTest, PopupOpensAwayFromTheSideItsBarDocksAt) {
  CzvToolBar* draw = Bar(150);
  QMainWindow* main = frame_->MainWindow();
  CzvToolBarManager* manager = frame_->bars.Manager();
  auto* circles = static_cast<CzvToolBarPopup*>(Bar(163));
  enum Place { kBottom, kRight, kFloatingAtTheRightEdge };
  for (Place place : {kBottom, kRight, kFloatingAtTheRightEdge}) {
    SCOPED_TRACE(place);
    // Closes the popup left open by the previous place, so the check that it is shown speaks for
    // this one.
    circles->ShowPopup(false, nullptr, -1, false);
    if (place == kFloatingAtTheRightEdge) {
      // A window flag turns the docked bar into a floating one without a real drag. The previous
      // round left it at the right side, hence the orientation set next, and Qt hides a widget
      // whose window flags change, hence the show().
      draw->ToolBar()->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
      draw->ToolBar()->setOrientation(Qt::Horizontal);
      draw->ToolBar()->adjustSize();
      draw->ToolBar()->show();
      qui::PumpMessages();
      // The group button 40 pixels before the main window's right edge.
      draw->ToolBar()->move(main->width() - 40 - draw->GetButtonRect(1, true).left, 100);
    } else {
      // addToolBar moves a bar that the window already holds, so the same bar serves for each
      // place.
      main->addToolBar(place == kBottom ? Qt::BottomToolBarArea : Qt::RightToolBarArea, draw->ToolBar());
    }
    qui::PumpMessages();
    // A right press opens the popup at once, which keeps the clock out of this test.
    manager->OnToolBarPointer(draw, 1, true);
    ASSERT_TRUE(circles->IsShown());
    const qui::CRect slot = draw->GetButtonRect(1, true);
    // The button's slot is turned into screen coordinates, since the popup is a window of its own
    // and its geometry is on the screen.
    const QRect anchor(draw->GetWidget()->mapToGlobal(QPoint(slot.left, slot.top)), QSize(slot.Width(), slot.Height()));
    const QRect popup = manager->PopupFrame()->GetWidget()->geometry();
    switch (place) {
      case kBottom:
        // QRect::bottom() is the last row inside: top 10 and height 20 give 29. Adding 1 gives the
        // first row below, so the popup ends exactly where the button begins.
        EXPECT_EQ(popup.bottom() + 1, anchor.top());
        EXPECT_EQ(popup.left(), anchor.left());
        break;
      case kRight:
        EXPECT_EQ(popup.right() + 1, anchor.left());
        EXPECT_EQ(popup.top(), anchor.top());
        break;
      case kFloatingAtTheRightEdge:
        // The right edges line up here: with 40 pixels left beside the button the popup extends to
        // the left, below the bar.
        EXPECT_EQ(popup.right() + 1, anchor.right() + 1);
        EXPECT_EQ(popup.top(), anchor.bottom() + 1);
        break;
    }
  }
}

TEST_F(BarSetTest, GroupButtonsFollowTheirCommandsStateAndADisabledOneStillOpensItsGroup) {
  CzvToolBar* draw = Bar(150);
  auto* circles = static_cast<CzvToolBarPopup*>(Bar(163));
  // The group's buttons take part in the frame's command-UI pass like any bar's.
  unsigned groupCommand = circles->GetButtonId(6);
  // One id is a button inside the group, the other the command that the group button itself shows
  // on the bar.
  frame_->disabled = {groupCommand, draw->GetButtonId(1)};
  frame_->UpdateCommandUI();
  EXPECT_FALSE(circles->GetButtonWidget(6)->isEnabled());
  // The bar keeps its own state beside the widget's; both must say disabled, or painting and input
  // would disagree.
  EXPECT_FALSE(circles->Button(6)->state & kStateEnabled);
  EXPECT_TRUE(circles->GetButtonWidget(5)->isEnabled());
  // Resting on the disabled group button (never hot) opens its group.
  ASSERT_FALSE(draw->GetButtonWidget(1)->isEnabled());
  Rest(draw, 1);
  // A disabled button never becomes hot, so the popup wait started by Rest must come from the
  // manager's pointer call.
  EXPECT_EQ(draw->HotIndex(), -1);
  clock_.Advance(600);
  EXPECT_TRUE(circles->IsShown());
  // A release on the disabled button keeps the popup; one on its caption line closes it.
  QWidget* disabled = circles->GetButtonWidget(6);
  // The popup acts on the release, so the event is sent to the widget without a press before it.
  Mouse(disabled, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::NoButton);
  EXPECT_TRUE(circles->IsShown());
  Mouse(frame_->bars.Manager()->PopupFrame()->CaptionLine(), QEvent::MouseButtonRelease, QPoint(3, 3), Qt::NoButton);
  EXPECT_FALSE(circles->IsShown());
}

TEST_F(BarSetTest, ChosenGroupCommandRunsAndBecomesTheGroupButtonsCommand) {
  CzvToolBar* draw = Bar(150);
  CzvToolBarManager* manager = frame_->bars.Manager();
  auto* circles = static_cast<CzvToolBarPopup*>(Bar(163));
  draw->UpdateHotButton(1);
  manager->OnToolBarPointer(draw, 1, true);
  ASSERT_TRUE(circles->IsShown());
  circles->OnButtonClicked(6);  // "２点円・円入力"
  EXPECT_FALSE(circles->IsShown());
  ASSERT_FALSE(frame_->used.empty());
  EXPECT_EQ(frame_->used.back(), 33546u);
  // The frame here only records commands, so the test itself tells the bar set which one was used;
  // that call makes the group button change.
  frame_->bars.OnCommandUsed(33546);
  EXPECT_EQ(draw->GetButtonId(1), 33546u);
  // The button takes over the command but keeps its group, so it goes on opening the same popup.
  EXPECT_EQ(draw->GetGroupId(1), 163);
  // Button 1's cell starts at x = 16. It must have been redrawn with the new command's glyph in
  // its group form.
  EXPECT_EQ(draw->Strip().copy(16, 0, 16, 16),
            MapToSystemColors(manager->GlyphOf(manager->GetImageIndex(33546), true)));
  // A command of no group changes nothing.
  frame_->bars.OnCommandUsed(33610);
  EXPECT_EQ(draw->GetButtonId(1), 33546u);
  // The group button now runs the chosen command.
  draw->OnButtonClicked(1);
  EXPECT_EQ(frame_->used.back(), 33546u);
}

TEST_F(BarSetTest, ViewCommandsFollowEachBarAndTheBarListMenuHasNoGroups) {
  EXPECT_TRUE(frame_->bars.IsViewCommandChecked(33836));
  // Toggling one bar must leave its neighbour alone, which the check of 33835 shows.
  frame_->bars.ToggleByViewCommand(33836, frame_);
  EXPECT_FALSE(frame_->bars.IsViewCommandChecked(33836));
  EXPECT_TRUE(frame_->bars.IsViewCommandChecked(33835));
  frame_->bars.ToggleByViewCommand(59393, frame_);
  EXPECT_FALSE(frame_->bars.IsStatusBarVisible());
  frame_->bars.ToggleByViewCommand(33842, frame_);
  EXPECT_FALSE(frame_->bars.IsCmdLineBarVisible());
  auto menu = frame_->bars.Manager()->BarListMenu();
  // Bars 140 to 150 make eleven entries; the popup groups 161 to 170 are left out.
  ASSERT_EQ(menu.size(), 11u);
  EXPECT_CP932_EQ(menu[9].first, "回転コピーツールバー");
  EXPECT_FALSE(menu[9].second);
  // The choice is 100 plus the index in the menu: index 9 is bar 149, hidden until now.
  frame_->bars.Manager()->OnBarListChoice(100 + 9);
  EXPECT_TRUE(frame_->bars.IsToolBarVisible(149));
  // Command 1000 + n toggles the n-th bar.
  EXPECT_TRUE(Bar(140)->OnCommand(1000 + 1));
  EXPECT_FALSE(frame_->bars.IsToolBarVisible(141));
  // Index 21 lies past the bars, so the command is reported as not handled.
  EXPECT_FALSE(Bar(140)->OnCommand(1000 + 21));
}

TEST_F(BarSetTest, ButtonsOfABarAreEditedAndHitTested) {
  CzvToolBarManager* manager = frame_->bars.Manager();
  // Each entry is a command and its flags; command 0 makes a separator.
  const CzvToolbarEntry entries[] = {{0, 0}, {57600, 0}, {57601, kButtonNoDrag}, {0, 0}};
  manager->AddToolBar(120, "Test", 4, entries, qui::CBRS_ALIGN_TOP, qui::CBRS_ALIGN_ANY, 0);
  CzvToolBar* bar = Bar(120);
  ASSERT_NE(bar, nullptr);
  // Separators at either end stay at creation.
  ASSERT_EQ(bar->ButtonCount(), 4);
  EXPECT_EQ(bar->Button(0)->style & kStyleSeparator, kStyleSeparator);
  // The image is the cell in the bar's own strip, here 1 for the second button. It is not the
  // master index, which is 0 for 57600.
  EXPECT_EQ(bar->Button(1)->image, 1);
  EXPECT_EQ(bar->Button(3)->image, 8);  // a separator is 8 wide
  // A fixed button stays when asked to keep fixed ones.
  EXPECT_TRUE(bar->DeleteButton(2, true, true, true));
  // The call reports true although nothing was deleted, so a caller has to look at the count to
  // know.
  EXPECT_EQ(bar->ButtonCount(), 4);
  // Deleting any button drops a separator left at either end.
  EXPECT_TRUE(bar->DeleteButton(1, false, true, true));
  // Four buttons less the deleted one and the separators at both ends leave one.
  ASSERT_EQ(bar->ButtonCount(), 1);
  EXPECT_EQ(bar->GetButtonId(0), 57601u);
  EXPECT_FALSE(bar->DeleteButton(5, false, true, true));
  // An index past the end is cut back to the end, and the place actually used is returned: 99
  // becomes 1.
  EXPECT_EQ(bar->InsertButton(99, {0, 33522, kStateEnabled, 0, GroupButtonData(161)}, true, true), 1);
  EXPECT_EQ(bar->GetGroupId(1), 161);
  // The group lives in the button's data, so clearing the data makes it a plain button.
  bar->SetButtonData(1, 0);
  EXPECT_EQ(bar->GetGroupId(1), 0);
  // An index out of range gives 0, the same value as a separator, and does not fail.
  EXPECT_EQ(bar->GetButtonId(7), 0u);
  // Hot buttons: never a separator or a disabled button.
  bar->UpdateHotButton(0);
  EXPECT_EQ(bar->HotIndex(), 0);
  bar->OnUpdateCmdUI(frame_);  // the frame handles 57600-57699: enabled
  EXPECT_EQ(bar->HotIndex(), 0);
  // The separator takes index 0 and pushes the button that was hot to index 1, so asking for 0
  // again must give no hot button.
  bar->InsertButton(0, {0, 0, kStateEnabled, kStyleSeparator, 0}, true, true);
  bar->UpdateHotButton(0);
  EXPECT_EQ(bar->HotIndex(), -1);
  qui::PumpMessages();
  // The new bar is shown and its events worked off before its rectangles are used for the hit
  // test.
  bar->ToolBar()->show();
  qui::PumpMessages();
  qui::CRect r = bar->GetButtonRect(1, false);
  EXPECT_EQ(bar->HitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2), 1);
  // Only the sign matters for a miss; the test does not fix the exact value.
  EXPECT_LT(bar->HitTest(-5, -5), 0);
}

TEST_F(BarSetTest, LayoutRequestsWrapButtonsIntoRowsAndACommitMarksTheWraps) {
  CzvToolBar* bar = Bar(147);  // four plain buttons
  ASSERT_EQ(bar->ButtonCount(), 4);
  const qui::CSize button = frame_->bars.Manager()->ButtonSize();
  // Collects the buttons marked as the last of their row. The last row has no mark, so four rows
  // of one button give 0, 1 and 2.
  auto wraps = [&] {
    std::vector<int> at;
    for (int i = 0; i < bar->ButtonCount(); ++i)
      if (bar->Button(i)->state & kStateWrap) at.push_back(i);
    return at;
  };
  auto size = [](qui::CSize s) { return std::pair(s.cx, s.cy); };
  // A docked request without a length is the fixed layout's.
  EXPECT_EQ(size(bar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK)), size(bar->CalcFixedLayout(false, true)));
  struct Case {
    const char* what;
    int length;
    unsigned mode;
    int columns, rows;
    std::vector<int> wraps;
  } cases[] = {
      {"a row long enough for all", 4 * button.cx + 4, LM_HORZ | LM_COMMIT, 4, 1, {}},
      {"two a row", 2 * button.cx + 4, LM_HORZ | LM_COMMIT, 2, 2, {1}},
      {"without a commit the marks stay", button.cx + 4, LM_HORZ, 1, 4, {1}},
      {"one a row", button.cx + 4, LM_HORZ | LM_COMMIT, 1, 4, {0, 1, 2}},
      {"two rows high: the narrowest rows that fit", 2 * button.cy + 6, LM_LENGTHY | LM_COMMIT, 2, 2, {1}},
  };
  // The order of the cases matters, because wrap marks stay on the bar from one to the next: the
  // third expects the mark left by the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size is the buttons plus 4 pixels across and 6 down. With LM_LENGTHY the given length is
    // a height, so 2 * cy + 6 asks for two rows and the answer is two columns wide.
    EXPECT_EQ(size(bar->CalcDynamicLayout(c.length, c.mode)),
              std::pair(c.columns * button.cx + 4, c.rows * button.cy + 6));
    EXPECT_EQ(wraps(), c.wraps);
  }
  // An emptied bar keeps the height of one row.
  while (bar->ButtonCount() > 0) bar->DeleteButton(0, false, true, true);
  EXPECT_EQ(bar->CalcDynamicLayout(0, LM_HORZ).cy, button.cy + 6);
}

TEST_F(BarSetTest, SavedLayoutIsRestoredAndFloatingBarsWaitToBeShown) {
  QMainWindow* main = frame_->MainWindow();
  main->addToolBar(Qt::BottomToolBarArea, Bar(146)->ToolBar());
  Bar(142)->ToolBar()->hide();
  frame_->bars.Manager()->SaveState();
  // Destroys the first frame, and the next line its widgets waiting for deletion, so that the
  // second frame starts from the saved layout alone.
  app_->SetMainWnd(nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MakeFrame();
  // The old window is gone, so the pointer has to be fetched again before it is used.
  main = frame_->MainWindow();
  EXPECT_EQ(main->toolBarArea(Bar(146)->ToolBar()), Qt::BottomToolBarArea);
  EXPECT_FALSE(frame_->bars.IsToolBarVisible(142));
  // A bar that was not touched must come back visible, which shows that hiding 142 was remembered
  // for that bar alone.
  EXPECT_TRUE(frame_->bars.IsToolBarVisible(141));
}

TEST_F(BarSetTest, CommandLineBarShowsTheRunningCommandOrNone) {
  CCmdLineBar& bar = frame_->bars.CmdLineBar();
  QLineEdit* edit = bar.Edit();
  ASSERT_NE(edit, nullptr);
  struct Case {
    std::optional<CmdLineCommand> command;
    const char* label;
    const char* prompt;
    bool typed;
  } cases[] = {
      {std::nullopt, "ｺﾏﾝﾄﾞﾗｲﾝ", "D>", false},
      {CmdLineCommand{"", "始点"}, "ｺﾏﾝﾄﾞﾗｲﾝ", "D>", false},  // no name: no command
      {CmdLineCommand{"移動", ""}, "移動 :", "A>", false},
      {CmdLineCommand{"線", "始点"}, "線 : 始点", "A>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The edit starts in the opposite state with some text in it, so in each case the update
    // itself has to set the state and clear the text.
    edit->setEnabled(!c.typed);
    edit->setText("12,3");
    // A missing optional is passed as null. The edit opens for typing only when there are both a
    // name and a prompt; a name without a prompt still changes the label and the "A>" mark.
    bar.UpdateForCommand(0, c.command ? &*c.command : nullptr);
    EXPECT_CP932_EQ(bar.ControlText(kCmdLabelId), c.label);
    EXPECT_EQ(bar.ControlText(kCoordPromptId), c.prompt);
    EXPECT_EQ(edit->isEnabled(), c.typed);
    EXPECT_TRUE(edit->text().isEmpty());
  }
}

TEST_F(BarSetTest, DraggingWithinABarMovesTheButtonOrSetsASeparator) {
  CzvToolBar* bar = Bar(147);  // 33732, 33386, 33753, 33756
  // The distance between the starts of two neighbouring buttons, including any gap, so the long
  // drags do not depend on the button size.
  const int step = bar->GetButtonRect(2, true).left - bar->GetButtonRect(1, true).left;
  struct Case {
    const char* what;
    unsigned command;
    int dx;
    std::vector<unsigned> ids;
    unsigned selected;
  } cases[] = {
      {"2 pixels change nothing", 33386, 2, {33732, 33386, 33753, 33756}, 33386},
      {"slightly right: a separator before it", 33386, 6, {33732, 0, 33386, 33753, 33756}, 33386},
      {"slightly left again: the separator goes", 33386, -6, {33732, 33386, 33753, 33756}, 33386},
      {"past the next button's start: after it", 33732, step + 4, {33386, 33732, 33753, 33756}, 33732},
      {"over the first button: before it", 33753, -2 * step - 4, {33753, 33386, 33732, 33756}, 33753},
  };
  Customizing(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned> ids = Ids(bar);
    // Earlier cases have moved the buttons, so the index is looked up by command each time.
    int index = static_cast<int>(std::find(ids.begin(), ids.end(), c.command) - ids.begin());
    // dx counts from the button's centre: 33753 at index 2 with -2 * step - 4 ends 4 pixels left
    // of the centre of button 0 and lands before it.
    Drag(bar, index, At(bar, index, c.dx));
    EXPECT_EQ(Ids(bar), c.ids);
    EXPECT_EQ(frame_->bars.Manager()->SelectedBar(), bar);
    // The selection must go with the button, whatever index it has after the drop.
    EXPECT_EQ(bar->GetButtonId(frame_->bars.Manager()->SelectedIndex()), c.selected);
  }
}

TEST_F(BarSetTest, DropsOnOtherBarsCopyOrMoveNeverTwiceAndOffEveryBarRemove) {
  CzvToolBar* measure = Bar(146);  // 33700, 33701
  CzvToolBar* convert = Bar(147);  // 33732, 33386, 33753, 33756
  CzvToolBar* rotate = Bar(149);   // groups 167, 168, 169
  // Measured while the bar still has buttons, for the comparison once it has been emptied.
  const qui::CSize oneRow = measure->CalcFixedLayout(false, true);
  Customizing(true);
  // With Ctrl a copy lands where the pointer is; without, the button moves.
  Drag(measure, 0, At(convert, 1), Qt::ControlModifier);
  EXPECT_EQ(Ids(measure), (std::vector<unsigned>{33700, 33701}));
  EXPECT_EQ(Ids(convert), (std::vector<unsigned>{33732, 33700, 33386, 33753, 33756}));
  EXPECT_EQ(frame_->bars.Manager()->SelectedBar(), convert);
  EXPECT_EQ(frame_->bars.Manager()->SelectedIndex(), 1);
  Drag(measure, 0, At(convert, 3));
  // A refused drop also leaves the button where it was: 33700 stays on the measuring bar, and the
  // next drag still finds 33701 at index 1.
  EXPECT_EQ(Ids(convert).size(), 5u);  // it holds the command already
  Drag(measure, 1, At(convert, 4));
  EXPECT_EQ(Ids(measure), (std::vector<unsigned>{33700}));
  EXPECT_EQ(Ids(convert), (std::vector<unsigned>{33732, 33700, 33386, 33753, 33701, 33756}));
  // A group button is the same button whatever command it shows.
  Drag(Bar(150), 0, At(rotate, 1), Qt::ControlModifier);
  ASSERT_EQ(rotate->ButtonCount(), 4);
  EXPECT_EQ(rotate->GetGroupId(1), 161);
  // The copy now shows another command than its source. The second drop must still be refused,
  // since group 161 is on the bar already.
  rotate->SetButtonCommand(1, 33525);
  Drag(Bar(150), 0, At(rotate, 3), Qt::ControlModifier);
  EXPECT_EQ(rotate->ButtonCount(), 4);
  // Off every bar the button goes; the emptied bar stays one row high.
  Drag(measure, 0, QPoint(5000, 5000));
  EXPECT_EQ(measure->ButtonCount(), 0);
  EXPECT_EQ(measure->CalcFixedLayout(false, true).cy, oneRow.cy);
  // The widget's minimum height has to follow the calculated one, so the empty bar remains a place
  // to drop on.
  EXPECT_EQ(measure->ToolBar()->minimumHeight(), oneRow.cy);
  ASSERT_NE(Bar(146), nullptr);  // a predefined bar is never removed
  // Customising over: a click runs the command again.
  Customizing(false);
  // The record is cleared so that the comparison below shows exactly one command from the click.
  frame_->used.clear();
  static_cast<QToolButton*>(convert->GetButtonWidget(1))->click();
  EXPECT_EQ(frame_->used, (std::vector<unsigned>{33700}));
}

TEST_F(BarSetTest, BoxesFollowTheirCombosToOtherBarsAndLetGoOfRemovedOnes) {
  Customizing(true);
  Drag(Bar(143), 0, At(Bar(147), 0));     // the line-width box
  Drag(Bar(144), 0, QPoint(5000, 5000));  // the layer box, off every bar
  Customizing(false);
  // The combos given up by the drags are deleted now, so the checks below run with the old widgets
  // gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qui::PumpMessages();
  // The box must point at the combo on its new bar and still have its 16 entries.
  EXPECT_EQ(frame_->bars.LineWidthBox().Combo(), Bar(147)->GetButtonControl(0));
  EXPECT_EQ(frame_->bars.LineWidthBox().GetCount(), 16);
  EXPECT_FALSE(frame_->bars.LayerBox().IsAttached());
  const std::vector<std::string> layers{"LAYER1"};
  frame_->bars.FillLayerCombo(&layers);  // nothing to fill, nothing touched
  frame_->bars.SetLayerSel(0);
}

TEST_F(BarSetTest, ControlsResizeByTheirRightEdge) {
  CzvToolBar* lines = Bar(143);
  QWidget* combo = lines->GetButtonControl(0);
  ASSERT_NE(combo, nullptr);
  Customizing(true);
  EXPECT_FALSE(combo->isEnabled());
  // The first pull gives 100 + 30 = 130. The second would give 130 - 200 = -70 and is held at the
  // smallest width, 36.
  for (auto [dx, width] : {std::pair{30, 130}, {-200, 36}}) {
    // The press lies 2 pixels inside the right edge, which is why DragButton, starting at the
    // centre, cannot be used. The width is read again in each round because the last one changed
    // it.
    const QPoint start(combo->width() - 2, combo->height() / 2), end = start + QPoint(dx, 0);
    Mouse(combo, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // State 2 is a resize; the check right after the press shows that it was not taken as a move
    // of the button.
    EXPECT_EQ(frame_->bars.Manager()->DragState(), 2);
    Mouse(combo, QEvent::MouseMove, end, Qt::LeftButton);
    Mouse(combo, QEvent::MouseButtonRelease, end, Qt::NoButton);
    EXPECT_EQ(combo->width(), width);
    // For a control, as for a separator, the button's image field holds the width, and it must
    // agree with the widget.
    EXPECT_EQ(lines->Button(0)->image, width);
  }
  Customizing(false);
  EXPECT_TRUE(combo->isEnabled());
  // The layer box, disabled without a drawing, stays so.
  EXPECT_FALSE(frame_->bars.LayerBox().Combo()->isEnabled());
}

TEST_F(BarSetTest, UserToolbarsAreNamedMadeByADropOffTheBarsAndGoWhenEmptied) {
  // User toolbars take their ids from 1000 on. The ranges are set on the class and not on one
  // manager.
  CzvToolBarManager::SetIdRanges(1000, 1010, 160, 199, 0, 0);
  std::vector<std::string> messages;
  // Message boxes are answered by this function, which stores their text. It refers to the local
  // messages vector, so it must be taken out again before the test ends.
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages.push_back(text);
    return qui::IDOK;
  });
  // The name dialog proposes "MixToolbar1000"; the test answers with name.
  auto answer = [](std::string name, std::string* proposed) {
    // Queued before the drag, because the drop opens the name dialog and does not return until it
    // is answered. proposed must stay alive until then.
    QTimer::singleShot(0, [name, proposed] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
          auto* edit = dialog->findChild<QLineEdit*>();
          *proposed = qui::FromQt(edit->text());
          edit->setText(qui::ToQt(name));
          for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->property("qui.ctrlId").toUInt() == 1) b->click();
        }
    });
  };
  Customizing(true);
  std::string proposed;
  answer("Mine", &proposed);
  // With Ctrl the drop is a copy, so bar 146 keeps both its buttons while the new bar gets 33701.
  Drag(Bar(146), 1, QPoint(3000, 3000), Qt::ControlModifier);
  EXPECT_EQ(proposed, "MixToolbar1000");
  CzvToolBar* mine = Bar(1000);
  ASSERT_NE(mine, nullptr);
  // It floats where the button was dropped.
  EXPECT_TRUE(mine->ToolBar()->isFloating());
  EXPECT_TRUE(mine->ToolBar()->isVisible());
  EXPECT_EQ(mine->ToolBar()->pos(), QPoint(3000, 3000));
  EXPECT_EQ(mine->GetTitle(), "Mine");
  EXPECT_EQ(Ids(mine), (std::vector<unsigned>{33701}));
  EXPECT_EQ(Ids(Bar(146)), (std::vector<unsigned>{33700, 33701}));
  // A second bar of the same name is refused.
  answer("Mine", &proposed);
  Drag(Bar(146), 0, QPoint(5000, 5000), Qt::ControlModifier);
  // Id 1000 is taken, so the next number is proposed; after the refusal no bar 1001 exists.
  EXPECT_EQ(proposed, "MixToolbar1001");
  EXPECT_EQ(Bar(1001), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_CP932_EQ(messages[0], "ツールバーの名前が重複しています");
  // Its last button dragged away, the user toolbar goes.
  Drag(mine, 0, QPoint(5000, 5000));
  // Unlike a predefined bar, an emptied user toolbar is removed, so mine must not be used after
  // this drag.
  EXPECT_EQ(Bar(1000), nullptr);
  Customizing(false);
  qui::SetMessageBoxAnswer(nullptr);
}

TEST_F(BarSetTest, CustomisingSheetCopiesFromThePaletteAndCancelPutsEveryBarBack) {
  CzvToolBar* convert = Bar(147);
  // A copy taken before the sheet opens, to compare with after both Cancel and the reset button.
  const std::vector<unsigned> before = Ids(convert);
  int roots = 0, drawChildren = 0;
  std::string description;
  const int result = RunSheet(
      [&](CPagTbarCustmize* page) {
        // An assertion that fails in here ends only this function; RunSheet still presses the
        // button, so the test does not hang in the open sheet.
        ASSERT_NE(page, nullptr);
        auto* tree = qobject_cast<QTreeWidget*>(page->GetDlgItem(kCtrlCategoryTree));
        ASSERT_NE(tree, nullptr);
        roots = tree->topLevelItemCount();
        drawChildren = tree->topLevelItem(10)->childCount();
        // The measuring category's palette: its two buttons, copied by a drop.
        tree->setCurrentItem(tree->topLevelItem(6));
        // The palette is asked for after the category has been chosen, since it shows that
        // category's buttons.
        CzvToolBar* palette = page->Palette();
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(Ids(palette), (std::vector<unsigned>{33700, 33701}));
        Drag(palette, 0, At(convert, 0));
        // The bar got this command from the drop before, so the second one adds nothing.
        Drag(palette, 0, At(convert, 2));  // there already
        description = qui::FromQt(qobject_cast<QLabel*>(page->GetDlgItem(kCtrlButtonDescription))->text());
        // The drags were made without Ctrl, yet the palette keeps its buttons: it is copied from
        // and never emptied.
        EXPECT_EQ(Ids(palette), (std::vector<unsigned>{33700, 33701}));
        // The copy stands first, so index 1 is 33732, which goes off the bars.
        Drag(convert, 1, QPoint(5000, 5000));
        EXPECT_EQ(Ids(convert), (std::vector<unsigned>{33700, 33386, 33753, 33756}));
      },
      2);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(roots, 12);        // eleven bars and the popup groups
  EXPECT_EQ(drawChildren, 6);  // the drawing bar's six groups
  EXPECT_CP932_EQ(description, "２点間距離計測\n２点間距離計測");
  EXPECT_EQ(Ids(convert), before);
  EXPECT_FALSE(frame_->bars.Manager()->Customizing());
  // OK keeps the arrangement; the reset button brings the predefined one back.
  RunSheet(
      [&](CPagTbarCustmize* page) {
        Drag(convert, 0, QPoint(5000, 5000));
        EXPECT_EQ(convert->ButtonCount(), 3);
        static_cast<QPushButton*>(page->GetDlgItem(kCtrlResetBars))->click();
        EXPECT_EQ(Ids(convert), before);
        // One more change after the reset makes the kept result differ from the predefined order,
        // so the check after OK cannot pass by the reset alone.
        Drag(convert, 0, QPoint(5000, 5000));
      },
      1);
  EXPECT_EQ(Ids(convert), (std::vector<unsigned>{33386, 33753, 33756}));
  EXPECT_FALSE(frame_->bars.Manager()->Customizing());
}

TEST_F(BarSetTest, CancellingTheCustomisationKeepsFloatingToolbarsShown) {
  // The measuring bar floats in the saved layout; the next start shows it once the
  // window is up.
  QToolBar* measure = Bar(146)->ToolBar();
  measure->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  // Changing the window flags has hidden the bar, and it must be visible when the layout is saved.
  measure->show();
  frame_->bars.Manager()->SaveState();
  app_->SetMainWnd(nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MakeFrame();
  // Floating bars are not shown while the frame is being made; this call shows them.
  frame_->bars.ShowFloatingBars();
  measure = Bar(146)->ToolBar();
  ASSERT_TRUE(measure->isFloating());
  ASSERT_TRUE(measure->isVisible());
  // Nothing is changed in the sheet, so what is tested is Cancel putting the bars back.
  EXPECT_EQ(RunSheet([](CPagTbarCustmize*) {}, 2), 2);
  // Pending show and hide events are worked off first, so the checks see the state that lasts.
  qui::PumpMessages();
  EXPECT_TRUE(measure->isFloating());
  EXPECT_TRUE(measure->isVisible());
}

}  // namespace
}  // namespace quillarc
