// The document's commands on whole raster pages through its command routing and the real
// raster engine: quarter and half turns of every layer, inversion, doubling the raster
// selection and the small pick commands, each with its undo step (one undo gives the
// pages back pixel for pixel) or the lack of one.
#include <gtest/gtest.h>

#include <string>

#include "figures/rasterlayer.h"
#include "qui/cmdtarget.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

constexpr unsigned kRotateAngle = 33420, kRotate90 = 33421, kRotate270 = 33423, kRotate180 = 33424;
constexpr unsigned kInvert = 33735, kInvertWait = 33764, kScaleDouble = 33734;
constexpr unsigned kCancelPick = 33350, kSwapSelection = 33883, kReselectPrevious = 33884;

// A pixel text (as PixelText writes it) turned a quarter clockwise as the page is shown
// (row 0 at the top).
std::string TurnClockwise(const std::string& text) {
  const std::size_t x = text.find('x'), line = text.find('\n');
  const int w = std::stoi(text.substr(0, x)), h = std::stoi(text.substr(x + 1, line - x - 1));
  std::string out = std::to_string(h) + "x" + std::to_string(w) + "\n";
  for (int row = 0; row < w; ++row) {
    for (int col = 0; col < h; ++col)
      out += text[line + 1 + static_cast<std::size_t>(h - 1 - col) * static_cast<std::size_t>(w + 1) +
                  static_cast<std::size_t>(row)];
    out += '\n';
  }
  return out;
}

std::string Inverted(std::string text) {
  for (std::size_t i = text.find('\n') + 1; i < text.size(); ++i)
    if (text[i] != '\n') text[i] = text[i] == '#' ? '.' : '#';
  return text;
}

class ImageCommands : public testing::UndoTest {
 protected:
  void Send(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)) << id; }
  std::string Page(int layer = 0) const {
    return testing::PixelText(doc->Layer(layer)->m_image, doc->Layer(layer)->m_selImage);
  }
  // A fresh drawing of `layers` layers, nothing selected, no undo step.
  void Fresh(int layers) {
    doc.reset();
    reditResetEngine();
    doc = std::make_unique<CImgPDoc>();
    MakeLayers(layers);
    doc->ClearSelection(0);
    doc->m_undo.Clear();
  }
};

TEST_F(ImageCommands, TurnsOfAOneLayerDrawingAreOneUndoStep) {
  struct Case {
    unsigned id;
    int quarters;  // clockwise, as the page is shown
  };
  for (const Case& c : {Case{kRotate90, 3}, Case{kRotate180, 2}, Case{kRotate270, 1}}) {
    SCOPED_TRACE(c.id);
    Fresh(1);
    const testing::DocumentState before = State();
    std::string expected = Page();
    for (int i = 0; i < c.quarters; ++i) expected = TurnClockwise(expected);
    Send(c.id);
    EXPECT_EQ(testing::PixelDifference(Page(), expected), "");
    EXPECT_TRUE(doc->IsModified());
    ASSERT_NE(doc->m_undo.GetRecord(), nullptr);
    EXPECT_EQ(doc->m_undo.GetRecord()->GetKind(), UndoImageTurn);
    const testing::DocumentState after = State();
    ASSERT_TRUE(doc->CanUndo());
    doc->OnCmdMsg(57643, nullptr);
    ExpectState(before);
    doc->OnCmdMsg(57644, nullptr);
    ExpectState(after);
  }
}

TEST_F(ImageCommands, AQuarterTurnOfThreeLayersTurnsEachAndCannotBeUndone) {
  Fresh(3);
  std::string expected[3];
  for (int i = 0; i < 3; ++i) expected[i] = TurnClockwise(TurnClockwise(TurnClockwise(Page(i))));
  Send(kRotate90);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::PixelDifference(Page(i), expected[i]), "") << "layer " << i;
  EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);
  EXPECT_FALSE(doc->CanUndo());
}

TEST_F(ImageCommands, InvertFlipsEveryPixelOfTheCurrentLayerAsOneUndoStep) {
  for (unsigned id : {kInvert, kInvertWait}) {
    SCOPED_TRACE(id);
    Fresh(2);
    doc->SetCurrentLayer(1, 0);
    doc->m_undo.m_layer = doc->Layer(0);  // left behind by a layer change; the command takes the current one
    const testing::DocumentState before = State();
    const std::string other = Page(0);
    Send(id);
    EXPECT_EQ(testing::PixelDifference(Page(1), Inverted(before.pages[1])), "");
    EXPECT_EQ(Page(0), other);
    EXPECT_TRUE(doc->IsModified());
    doc->OnCmdMsg(57643, nullptr);
    ExpectState(before);
  }
}

TEST_F(ImageCommands, MenuStates) {
  Fresh(1);
  for (unsigned id : {kRotateAngle, kRotate90, kRotate180, kRotate270, kInvert, kInvertWait, kScaleDouble, kCancelPick,
                      kSwapSelection, kReselectPrevious}) {
    qui::CCmdUI ui(id);
    ASSERT_TRUE(doc->OnCmdMsg(id, &ui)) << id;
    EXPECT_TRUE(ui.enabled()) << id;
  }
  // Only the inversion with the wait cursor asks for a page with something on it.
  doc->Layer(0)->m_empty = 1;
  for (unsigned id : {kInvert, kInvertWait}) {
    qui::CCmdUI ui(id);
    ASSERT_TRUE(doc->OnCmdMsg(id, &ui));
    EXPECT_EQ(ui.enabled(), id == kInvert) << id;
  }
}

TEST_F(ImageCommands, TheFreeAngleTurnChangesNothing) {
  Fresh(1);
  const testing::DocumentState before = State();
  Send(kRotateAngle);
  ExpectState(before);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ImageCommands, DoublingScalesTheSelectionAboutItsFirstCornerWithoutAnUndoStep) {
  Fresh(1);
  rastClearImage(doc->Layer(0)->m_image);
  for (int y = 10; y < 16; ++y) rastSetRowRun(doc->Layer(0)->m_image, y, 20, 29, 1);
  ASSERT_TRUE(doc->Layer(0)->SelectWindow(CDPoint(15, 5), CDPoint(40, 20), 0));
  Send(kScaleDouble);
  gExtents box{};
  ASSERT_TRUE(doc->Layer(0)->m_selImage);
  rastGetImageBounds(doc->Layer(0)->m_selImage, &box);
  EXPECT_NEAR(box.xmin, 20, 1);
  EXPECT_NEAR(box.ymin, 10, 1);
  EXPECT_NEAR(box.xmax, 40, 1);
  EXPECT_NEAR(box.ymax, 22, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);
}

TEST_F(ImageCommands, CancelPickPutsThePickBackAndReselectPreviousPicksItAgain) {
  Fresh(1);
  const std::string page = testing::PixelText(doc->Layer(0)->m_image);
  ASSERT_TRUE(doc->Layer(0)->SelectWindow(CDPoint(10, 8), CDPoint(60, 40), 0));
  const std::string rest = testing::PixelText(doc->Layer(0)->m_image);
  const std::string picked = testing::SelectionText(*doc->Layer(0));
  ASSERT_NE(rest, page);
  Send(kCancelPick);
  EXPECT_EQ(testing::PixelDifference(testing::PixelText(doc->Layer(0)->m_image), page), "");
  Send(kReselectPrevious);
  EXPECT_EQ(testing::PixelDifference(testing::PixelText(doc->Layer(0)->m_image), rest), "");
  EXPECT_EQ(testing::SelectionText(*doc->Layer(0)), picked);
  EXPECT_EQ(doc->m_undo.GetRecord(), nullptr);

  // 33883 exchanges the selection image with the second work image.
  CRasterLayer* layer = doc->Layer(0);
  rastImage selection = layer->m_selImage, work = layer->m_work2;
  Send(kSwapSelection);
  EXPECT_EQ(layer->m_selImage, work);
  EXPECT_EQ(layer->m_work2, selection);
  EXPECT_EQ(layer->HasSelection(), work && !rastImageIsAllWhite(work) ? 1 : 0);
}

}  // namespace
}  // namespace quillarc
