/*
 * Sets up the main frame's command line bar, status bar and toolbars, and answers the View menu
 * commands that show, hide and check them. The static tables describe the predefined bars, popup
 * groups and glyph order. Create passes them to the toolbar manager, and Customize offers the same
 * tables in the customisation sheet. The line width, line type and layer boxes are hooked up
 * separately, when AttachBarCombos is given a toolbar that holds their combos. Create must come
 * before the other calls that work on the bars, since it makes the windows and registers the
 * toolbars.
 */
#include "ui/framebars.h"

#include <QComboBox>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <iterator>

#include "qui/resources.h"
#include "ui/tbarcustomize.h"
#include "shell/linetables.h"

namespace quillarc {
namespace {

// The predefined bars, their popup groups and the glyph order of their commands.
const unsigned kMasterOrder[] = {
    57600, 57601, 57603, 33302, 33303, 57607, 57609, 57635, 33351, 33388, 57637, 33389, 33754, 57643, 57644,
    33384, 33385, 33613, 33390, 33851, 33852, 33853, 33854, 33847, 33838, 33801, 33803, 33808, 33804, 33785,
    33782, 33780, 33783, 33784, 33700, 33701, 33732, 33386, 33753, 33756, 33740, 33387, 33764, 33763, 33762,
    33737, 33738, 33800, 33805, 33522, 33521, 33523, 33524, 33526, 33525, 33527, 33529, 33560, 33561, 33562,
    33563, 33564, 33565, 33571, 33566, 33567, 33569, 33570, 33568, 33540, 33541, 33542, 33543, 33544, 33545,
    33546, 33547, 33548, 33549, 33550, 33590, 33591, 33592, 33593, 33594, 33595, 33596, 33601, 33597, 33598,
    33600, 33664, 33662, 33663, 33668, 33666, 33667, 33665, 33669, 33670, 33580, 33581, 33528, 33611, 33612,
    33610, 33490, 33487, 33486, 33488, 33454, 33455, 33456, 33462, 33463, 33481, 33483, 33457, 33453, 33458,
    33460, 33491, 33376, 33377, 33378, 33379, 33380, 33382, 33381, 33383, 57634, 33359, 33358, 33355, 33354,
    33356, 33357, 33353, 33352, 33369, 33368, 33366, 33365, 33367, 33363, 33364, 33743, 33744, 33745, 33746,
    33748, 33749, 33747, 33755, 33761, 33751, 33750, 33752, 33758, 33759, 33760,
};
// The tables from here to kGroup170 pair a command id with that button's data. kBars and kGroups
// take their lengths with std::size, so an entry can be added without touching a count.
const CzvToolbarEntry kBar140[] = {{57600, 0}, {57601, 0}, {57603, 0}, {0, 0}, {33302, 0}, {33303, 0},
                                   {0, 0},     {57607, 0}, {57609, 0}, {0, 0}, {57635, 0}, {33351, 0},
                                   {33388, 0}, {57637, 0}, {33389, 0}, {0, 0}, {57643, 0}, {57644, 0},
                                   {0, 0},     {33384, 0}, {33385, 0}, {0, 0}, {33613, 0}, {33390, 0}};
const CzvToolbarEntry kBar141[] = {{33851, 0}, {33852, 0}, {33853, 0}, {33854, 0},
                                   {33847, 0}, {33838, 0}, {33800, 0}, {33805, 0}};
const CzvToolbarEntry kBar142[] = {{33740, 0}, {33387, 0}, {33764, 0}, {33763, 0}, {33762, 0}, {33737, 0}, {33738, 0}};
const CzvToolbarEntry kBar143[] = {{33801, 0x160101}, {33803, 0x160301}, {33808, 0}};
const CzvToolbarEntry kBar144[] = {{33804, 0x160301}, {33785, 0}, {33782, 0}, {33780, 0}, {33783, 0}, {33784, 0}};
const CzvToolbarEntry kBar145[] = {{33490, 0}, {33487, 0}, {33486, 0}, {33488, 0}, {0, 0},     {33454, 0},
                                   {33455, 0}, {33456, 0}, {33462, 0}, {33463, 0}, {33481, 0}, {33483, 0},
                                   {33457, 0}, {33453, 0}, {33458, 0}, {33460, 0}, {0, 0},     {33491, 0}};
const CzvToolbarEntry kBar146[] = {{33700, 0}, {33701, 0}};
const CzvToolbarEntry kBar147[] = {{33732, 0}, {33386, 0}, {33753, 0}, {33756, 0}};
// GroupButtonData takes the id of a row in kGroups. In this bar and the next two, the command
// beside it is also the first entry of that group: 33744 opens kGroup170.
const CzvToolbarEntry kBar148[] = {{33744, GroupButtonData(170)},
                                   {33750, 0},
                                   {33752, 0},
                                   {33755, 0},
                                   {0, 0},
                                   {33761, 0},
                                   {33751, 0},
                                   {0, 0},
                                   {33758, 0},
                                   {33759, 0},
                                   {33760, 0}};
const CzvToolbarEntry kBar149[] = {
    {33376, GroupButtonData(167)}, {57634, GroupButtonData(168)}, {33369, GroupButtonData(169)}};
const CzvToolbarEntry kBar150[] = {{33522, GroupButtonData(161)},
                                   {33541, GroupButtonData(163)},
                                   {33561, GroupButtonData(162)},
                                   {33580, GroupButtonData(164)},
                                   {33610, 0},
                                   {33590, GroupButtonData(165)},
                                   {33664, GroupButtonData(166)}};
const CzvToolbarEntry kGroup161[] = {{33522, 0}, {33521, 0}, {33523, 0}, {33524, 0},
                                     {33526, 0}, {33525, 0}, {33527, 0}, {33529, 0}};
const CzvToolbarEntry kGroup163[] = {{33541, 0}, {33542, 0}, {33540, 0}, {33543, 0}, {33544, 0}, {33545, 0},
                                     {33546, 0}, {33547, 0}, {33548, 0}, {33549, 0}, {33550, 0}};
const CzvToolbarEntry kGroup162[] = {{33561, 0}, {33562, 0}, {33560, 0}, {33563, 0}, {33564, 0}, {33565, 0},
                                     {33571, 0}, {33566, 0}, {33567, 0}, {33569, 0}, {33570, 0}, {33568, 0}};
const CzvToolbarEntry kGroup164[] = {{33580, 0}, {33581, 0}, {33528, 0}, {33611, 0}, {33612, 0}};
const CzvToolbarEntry kGroup165[] = {{33590, 0}, {33591, 0}, {33592, 0}, {33593, 0}, {33594, 0}, {33595, 0},
                                     {33596, 0}, {33601, 0}, {33597, 0}, {33598, 0}, {33600, 0}};
const CzvToolbarEntry kGroup166[] = {{33664, 0}, {33662, 0}, {33663, 0}, {33668, 0}, {33666, 0},
                                     {33667, 0}, {33665, 0}, {33669, 0}, {33670, 0}};
const CzvToolbarEntry kGroup167[] = {{33376, 0}, {33377, 0}, {33378, 0}, {33379, 0},
                                     {33380, 0}, {33381, 0}, {33382, 0}, {33383, 0}};
const CzvToolbarEntry kGroup168[] = {{57634, 0}, {33359, 0}, {33358, 0}, {33354, 0}, {33355, 0},
                                     {33356, 0}, {33357, 0}, {33352, 0}, {33353, 0}};
const CzvToolbarEntry kGroup169[] = {{33369, 0}, {33368, 0}, {33365, 0}, {33366, 0},
                                     {33367, 0}, {33363, 0}, {33364, 0}};
const CzvToolbarEntry kGroup170[] = {{33744, 0}, {33745, 0}, {33746, 0}, {33747, 0}, {33748, 0}, {33749, 0}};
// What Create needs to add one toolbar. left picks the left edge instead of the top as the
// starting side, topBottomOnly limits docking to the top and bottom edges, and after holds the id
// of another bar or 0.
struct BarDescription {
  int id;
  const char* title;
  bool left;
  bool topBottomOnly;
  int after;
  unsigned viewCommand;
  const CzvToolbarEntry* entries;
  int count;
};
// A bar named in after stands in an earlier row, so it has already been added when Create reaches
// the one that refers to it. The chains are 140-141-142, 143-144-145, 146-147 and 148-149-150. A
// new bar also needs a row in kViewCommands, because BarOfViewCommand looks only there.
const BarDescription kBars[] = {
    {140, "編集ツールバー", false, false, 0, 59392, kBar140, std::size(kBar140)},
    {141, "表示ツールバー", false, false, 140, 33833, kBar141, std::size(kBar141)},
    {142, "イメージ編集ツールバー", false, false, 141, 33830, kBar142, std::size(kBar142)},
    {143, "線種ツールバー", false, true, 0, 33835, kBar143, std::size(kBar143)},
    {144, "レイヤツールバー", false, true, 143, 33843, kBar144, std::size(kBar144)},
    {145, "選択ツールバー", false, false, 144, 33831, kBar145, std::size(kBar145)},
    {146, "計測ツールバー", false, false, 0, 33839, kBar146, std::size(kBar146)},
    {147, "変換ツールバー", false, false, 146, 33840, kBar147, std::size(kBar147)},
    {148, "変形ツールバー", true, false, 0, 33832, kBar148, std::size(kBar148)},
    {149, "回転コピーツールバー", true, false, 148, 33836, kBar149, std::size(kBar149)},
    {150, "描画ツールバー", true, false, 149, 33834, kBar150, std::size(kBar150)},
};
// One popup group. Its id is the number that GroupButtonData receives in the bar tables.
struct GroupDescription {
  int id;
  const char* title;
  const CzvToolbarEntry* entries;
  int count;
};
// Row order is free as far as the ids go (163 stands before 162), but it sets the order of the
// group categories in Customize.
const GroupDescription kGroups[] = {
    {161, "直線", kGroup161, std::size(kGroup161)}, {163, "円", kGroup163, std::size(kGroup163)},
    {162, "円弧", kGroup162, std::size(kGroup162)}, {164, "楕円", kGroup164, std::size(kGroup164)},
    {165, "寸法", kGroup165, std::size(kGroup165)}, {166, "ガイドライン", kGroup166, std::size(kGroup166)},
    {167, "回転", kGroup167, std::size(kGroup167)}, {168, "コピー", kGroup168, std::size(kGroup168)},
    {169, "移動", kGroup169, std::size(kGroup169)}, {170, "端点移動", kGroup170, std::size(kGroup170)},
};

// This table and the two bitmap lists go to Init without a count, so each one ends with a {0, 0}
// row that must stay last.
const ComboWidth kComboWidths[] = {{33801, 100}, {33803, 140}, {33804, 100}, {-1, 46}, {0, 0}};
// Each row is a glyph count and a bitmap id. The counts 49, 57 and 55 add up to the 161 commands
// of kMasterOrder and must agree with the strips in LoadGlyphBitmap.
const BitmapListEntry kNormalBitmaps[] = {{49, 592}, {57, 593}, {55, 594}, {0, 0}};
// The first strip is the same as in the normal list, since the commands of the popup groups start
// only at glyph 49. The other two are the variants drawn with the group mark.
const BitmapListEntry kGroupBitmaps[] = {{49, 592}, {57, 1071}, {55, 1072}, {0, 0}};
const unsigned kIndicators[] = {0, kPaneSelectMode, kPaneConvertMode, kPaneUnit, kPaneScale};
constexpr qui::CSize kButtonSize{24, 23};
constexpr qui::CSize kImageSize{16, 16};
constexpr int kGlyph = 16;

// The View menu's bar commands: command -> bar (0 the status bar, 308 the command line).
struct ViewCommand {
  // Bar 0 is a real value here, the status bar, which is why a failed lookup gives -1 instead.
  unsigned command;
  int bar;
};
// The toolbars' show/hide pairs are IsToolBarVisible and ToggleToolBar with the bar id
// below: IsEditBarVisible/ToggleEditBar 140, IsDisplayBarVisible/ToggleDisplayBar 141,
// IsImageEditBarVisible/ToggleImageEditBar 142, IsLineTypeBarVisible/ToggleLineTypeBar 143,
// IsLayerBarVisible/ToggleLayerBar 144, IsSelectBarVisible/ToggleSelectBar 145,
// IsMeasureBarVisible/ToggleMeasureBar 146, IsConvertBarVisible/ToggleConvertBar 147,
// IsTransformBarVisible/ToggleTransformBar 148, IsRotateCopyBarVisible/ToggleRotateCopyBar 149,
// IsDrawBarVisible/ToggleDrawBar 150.
const ViewCommand kViewCommands[] = {{59393, 0},   {59392, 140}, {33842, 308}, {33833, 141}, {33830, 142},
                                     {33835, 143}, {33843, 144}, {33831, 145}, {33839, 146}, {33840, 147},
                                     {33832, 148}, {33836, 149}, {33834, 150}};

// The master table sorted by command id, with each command's glyph position.
const std::vector<MasterCommand>& SortedMaster() {
  // Built once on first use and kept for the life of the program, so the pointer Create passes to
  // Init stays valid.
  static const std::vector<MasterCommand> table = [] {
    std::vector<MasterCommand> t;
    // The glyph position is recorded before sorting, as the sort destroys that order. Command
    // 33302 sorts to the front yet keeps glyph 3, while 57600 keeps glyph 0 near the end.
    for (size_t i = 0; i < std::size(kMasterOrder); ++i) t.push_back({kMasterOrder[i], static_cast<int>(i)});
    std::sort(t.begin(), t.end(), [](const MasterCommand& a, const MasterCommand& b) { return a.id < b.id; });
    return t;
  }();
  return table;
}

}  // namespace

// The same ids in glyph order, not sorted by id as in SortedMaster.
const std::vector<unsigned>& MasterCommandOrder() {
  static const std::vector<unsigned> order(std::begin(kMasterOrder), std::end(kMasterOrder));
  return order;
}

// Draws one strip of 16 by 16 glyphs for a bitmap id from the lists above; an unknown id gives a
// null image. Create passes this function to the manager as its bitmap source.
QImage LoadGlyphBitmap(unsigned bitmapId) {
  struct Strip {
    unsigned id;
    int first, count;
    bool groupMark;
  };
  // first is an index into kMasterOrder. Strip 593 starts at 49 with command 33522 and is 57 * 16
  // = 912 pixels wide. The last strip ends at 106 + 55 = 161, exactly the table's length, so
  // inserting a command means adjusting these numbers as well.
  static const Strip kStrips[] = {
      {592, 0, 49, false}, {593, 49, 57, false}, {594, 106, 55, false}, {1071, 49, 57, true}, {1072, 106, 55, true}};
  for (const auto& strip : kStrips) {
    if (strip.id != bitmapId) continue;
    // The strip's background is the button face colour, which the bars show through.
    QImage image(strip.count * kGlyph, kGlyph, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    for (int i = 0; i < strip.count; ++i) {
      unsigned command = kMasterOrder[strip.first + i];
      // A command without strokes leaves its cell blank, so the glyphs after it keep their
      // positions.
      if (const auto* strokes = qui::Resources().Glyph(command)) qui::DrawGlyph(&image, i * kGlyph, 0, *strokes);
      if (strip.groupMark) {
        // A small black triangle in the lower right corner marks a group button.
        QPainter painter(&image);
        // Row d starts at x 15 - d and is d + 1 wide: one pixel at (15, 12), growing to four
        // pixels from x 12 to 15 in row 15.
        for (int d = 0; d < 4; ++d) painter.fillRect(i * kGlyph + 15 - d, 12 + d, d + 1, 1, Qt::black);
      }
    }
    return image;
  }
  return {};
}

CFrameBars::CFrameBars() : manager_(std::make_unique<CzvToolBarManager>()) {}

// Destroys the manager while the other members still exist, whatever order they are declared in.
CFrameBars::~CFrameBars() { manager_.reset(); }

// Gives false as soon as the command line bar or the status bar cannot be made, and then no
// toolbar is added.
bool CFrameBars::Create(qui::CMDIFrameWnd* frame, qui::CMDIFrameWnd* host, unsigned hostMessage) {
  if (!cmdLineBar_.Create(frame)) return false;
  if (!statusBar_.Create(frame, kStatusBarId) || !statusBar_.SetIndicators(kIndicators, std::size(kIndicators)))
    return false;
  // The group ids 161 to 170 lie inside the 160..199 given here; a new group must stay inside it
  // too.
  CzvToolBarManager::SetIdRanges(0, 0, 160, 199, 0, 0);
  // Comes after the status bar is created, because the font is derived from that bar's own.
  CreateBarFont(18);
  const auto& master = SortedMaster();
  manager_->Init(frame, host, static_cast<int>(master.size()), master.data(), kComboWidths, hostMessage, kNormalBitmaps,
                 kGroupBitmaps, kButtonSize, kImageSize, LoadGlyphBitmap);
  for (const auto& bar : kBars) {
    unsigned style = bar.left ? qui::CBRS_ALIGN_LEFT : qui::CBRS_ALIGN_TOP;
    // Only bars 143 and 144 are limited to top and bottom. They are the ones holding the commands
    // that kComboWidths gives a width.
    unsigned sides = bar.topBottomOnly ? (qui::CBRS_ALIGN_TOP | qui::CBRS_ALIGN_BOTTOM) : qui::CBRS_ALIGN_ANY;
    manager_->AddToolBar(bar.id, bar.title, bar.count, bar.entries, style, sides, bar.after);
  }
  for (const auto& group : kGroups) manager_->AddPopupGroup(group.id, group.title, group.count, group.entries);
  // Runs last, when every bar and group has been registered.
  manager_->SetupBars(false);
  return true;
}

// isHidden tells whether the toolbar itself was hidden. Unlike isVisible, it does not turn a bar
// off merely because the frame is not on screen. An unknown id counts as not visible.
bool CFrameBars::IsToolBarVisible(int id) const {
  CzvToolBar* bar = manager_->FindBar(id);
  return bar && bar->ToolBar() && !bar->ToolBar()->isHidden();
}

// An id without a bar is ignored.
void CFrameBars::ToggleToolBar(int id, qui::CFrameWnd* frame) {
  if (CzvToolBar* bar = manager_->FindBar(id)) frame->ShowControlBar(bar, !IsToolBarVisible(id));
}

// IsWindow is tested first because the widget is dereferenced straight after; before Create the
// answer is false.
bool CFrameBars::IsStatusBarVisible() const { return statusBar_.IsWindow() && !statusBar_.GetWidget()->isHidden(); }

void CFrameBars::ToggleStatusBar(qui::CFrameWnd* frame) {
  if (statusBar_.IsWindow()) frame->ShowControlBar(&statusBar_, !IsStatusBarVisible());
}

bool CFrameBars::IsCmdLineBarVisible() const { return cmdLineBar_.IsWindow() && !cmdLineBar_.GetWidget()->isHidden(); }

void CFrameBars::ToggleCmdLineBar(qui::CFrameWnd* frame) {
  if (cmdLineBar_.IsWindow()) frame->ShowControlBar(&cmdLineBar_, !IsCmdLineBarVisible());
}

// Gives the toolbar id, 0 for the status bar, 308 for the command line or -1 for a command that is
// not in the table.
int CFrameBars::BarOfViewCommand(unsigned commandId) {
  for (const auto& v : kViewCommands)
    if (v.command == commandId) return v.bar;
  return -1;
}

bool CFrameBars::IsViewCommandChecked(unsigned commandId) const {
  int bar = BarOfViewCommand(commandId);
  if (bar == 0) return IsStatusBarVisible();
  // Tested before the toolbar case: this id is positive as well and would otherwise be looked up
  // among the manager's bars.
  if (bar == static_cast<int>(kCmdLineBarId)) return IsCmdLineBarVisible();
  return bar > 0 && IsToolBarVisible(bar);
}

// Splits the cases just as IsViewCommandChecked does, so the check mark and the toggle act on the
// same bar. With -1 nothing happens.
void CFrameBars::ToggleByViewCommand(unsigned commandId, qui::CFrameWnd* frame) {
  int bar = BarOfViewCommand(commandId);
  if (bar == 0)
    ToggleStatusBar(frame);
  else if (bar == static_cast<int>(kCmdLineBarId))
    ToggleCmdLineBar(frame);
  else if (bar > 0)
    ToggleToolBar(bar, frame);
}

void CFrameBars::SetLineWidthSel(int n) { lineWidthBox_.SetCurSel(n); }
void CFrameBars::SetLineTypeSel(int n) { lineTypeBox_.SetCurSel(n); }
void CFrameBars::SetLayerSel(int n) { layerBox_.SetCurSel(n); }
void CFrameBars::FillLayerCombo(const std::vector<std::string>* layerNames, const std::vector<int>* colours) {
  layerBox_.Fill(layerNames, colours);
}

// May be called for one toolbar after another. Each box attaches to the first matching combo found
// and is then left alone, so combos spread over several bars are picked up one by one.
void CFrameBars::AttachBarCombos(CzvToolBar* toolbar) {
  if (!toolbar) return;
  auto comboOf = [&](unsigned id) { return qobject_cast<QComboBox*>(toolbar->GetDlgItem(id)); };
  if (!lineWidthBox_.IsAttached()) {
    if (QComboBox* combo = comboOf(kLineWidthBoxId)) {
      lineWidthBox_.Attach(combo, barFont_);
      // Taken before the box is filled and kept, so that the line type box can be given the same
      // height.
      if (boxHeight_ == 0) boxHeight_ = combo->height();
      lineWidthBox_.Fill();
    }
  }
  if (!lineTypeBox_.IsAttached()) {
    if (QComboBox* combo = comboOf(kLineTypeBoxId)) {
      lineTypeBox_.Attach(combo, barFont_);
      // Uses the combo's own height when no line width box has been attached yet.
      lineTypeBox_.Fill(boxHeight_ > 0 ? boxHeight_ : combo->height());
    }
  }
  if (!layerBox_.IsAttached()) {
    if (QComboBox* combo = comboOf(kLayerBoxId)) {
      layerBox_.Attach(combo, barFont_);
      // An installed callback takes over the filling; without one the box is filled with no layer
      // names.
      if (layerBoxUpdate_)
        layerBoxUpdate_();
      else
        layerBox_.Fill(nullptr);
    }
  }
}

void CFrameBars::OnCommandUsed(unsigned commandId) { manager_->OnCommandUsed(commandId); }

void CFrameBars::ShowFloatingBars() { manager_->ShowFloatingBars(); }

// Starts from the status bar's font, or from the default font if that bar has no window.
void CFrameBars::CreateBarFont(int size) {
  QFont font = statusBar_.IsWindow() ? statusBar_.GetWidget()->font() : QFont();
  // Create passes 18, which gives 18 * 8 / 12 = 12 pixels. Multiplying first matters in integer
  // arithmetic: 8 / 12 alone would be 0.
  font.setPixelSize(size * 8 / 12);
  barFont_ = font;
}

namespace {

// The customisation sheet lets the frame's toolbars take the mouse while it is open: it
// blocks no other window.
class CToolbarCustomizeSheet : public qui::CPropertySheet {
 public:
  CToolbarCustomizeSheet() : qui::CPropertySheet("ﾕｰｻﾞｰ設定") {}
  bool OnInitDialog() override {
    // Set while the dialog is being initialised, because Qt ignores a change of modality on a
    // window that is already showing.
    GetWidget()->setWindowModality(Qt::WindowModal);
    return true;
  }
};

}  // namespace

// Fills the page from the same static tables Create uses, so the sheet lists the predefined
// contents even after the user has changed a bar. Returns the result of the modal sheet.
int CFrameBars::Customize() {
  CPagTbarCustmize page;
  // The page only borrows the manager, which stays owned by this object.
  page.m_pManager = manager_.get();
  for (const BarDescription& bar : kBars) {
    // The last field is 0 for a toolbar category, while the groups below put their own id there.
    // The reset list carries the bar's id and covers the toolbars only.
    page.m_categories.push_back({bar.title, bar.count, bar.entries, 0});
    page.m_resetList.push_back({bar.title, bar.count, bar.entries, bar.id});
  }
  for (const GroupDescription& group : kGroups)
    page.m_categories.push_back({group.title, group.count, group.entries, group.id});
  // The last category has no entries of its own, hence the zero count and null pointer.
  page.m_categories.push_back({"ﾎﾟｯﾌﾟｱｯﾌﾟｸﾞﾙｰﾌﾟ", 0, nullptr, 0});
  CToolbarCustomizeSheet sheet;
  // The sheet gets a pointer to the local page. The page is declared first and so outlives the
  // sheet.
  sheet.AddPage(&page);
  return sheet.DoModal(nullptr);
}

}  // namespace quillarc
