// Edits whose undo record cannot start for want of memory: the edit answers 27, the raster
// stays as it was, and the engine goes on working (the same edit then succeeds and undoes).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_selection.h"
#include "rastkit/kitalloc.h"
#include "redit_fixture.h"

namespace {

// The outline stand-in: the pick's pixels in its even rows.
int EvenRows(rastImage, rastImage pick, rastImage out) {
  rastClearImage(out);
  std::vector<std::string> rows = Pixels(pick);
  for (std::size_t y = 0; y < rows.size(); y += 2) Draw(out, {rows[y]}, 0, static_cast<int>(y));
  return 1;
}

struct Step {
  std::int32_t code;
  void* record = nullptr;
};

class UndoStartTest : public ReditTest {
 protected:
  void SetUp() override {
    ReditTest::SetUp();
    ReditServices services = FakeServices();
    services.edgeExtract = EvenRows;
    override_ = std::make_unique<ReditServicesOverride>(services);
    ASSERT_EQ(layer.Create(120, 80), 0);
    Draw(layer.image(), std::vector<std::string>(3, "######"), 20, 20);             // a blob
    Draw(layer.image(), std::vector<std::string>(3, std::string(46, '#')), 5, 50);  // a stroke
    Draw(layer.image(), {"#"}, 3, 3);                                               // speckles
    Draw(layer.image(), {"##", "##"}, 100, 10);
    raster = rastCopyImage(layer.image());
  }
  void TearDown() override {
    override_.reset();
    rastFreeImage(raster);
    for (rastImage image : kept_) rastFreeImage(image);
    ReditTest::TearDown();
  }
  // A new engine holding the raster, brought to the edit by `steps`.
  void Start(const std::vector<Step>& steps) {
    reditSlots = layer.slots();
    layer.slots() = {};
    reditResetEngine();
    ASSERT_EQ(layer.Create(120, 80), 0);
    rastOrImage(layer.image(), raster, 0);
    Run(steps);
  }
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) ASSERT_EQ(layer.Send(s.code, s.record), 0) << "step " << s.code;
  }
  // An image freed with the test.
  rastImage Keep(rastImage image) { return kept_.emplace_back(image); }
  std::unique_ptr<ReditServicesOverride> override_;
  rastImage raster = nullptr;
  std::vector<rastImage> kept_;
};

}  // namespace

TEST_F(UndoStartTest, NoMemoryForTheUndoRecordAnswers27AndKeepsTheRaster) {
  reditWindow blob{Window(15, 15, 30, 30)}, whole{Window(0, 0, 119, 79)};
  reditEdge edge{1, nullptr};
  reditCut cut{};
  std::strcpy(REDIT_CUT_FN(&cut), "PasteBuffer");
  REDIT_CUT_WINDOW(&cut) = Window(15, 15, 30, 30);
  REDIT_CUT_FMT(&cut) = 10;
  reditPaste paste{};
  std::strcpy(REDIT_PASTE_FN(&paste), "PasteBuffer");
  REDIT_PASTE_INSERT(&paste) = {70, 40};
  reditSpeckle speckle{3, 3, 1};
  reditLine line{};
  line.source = {5, 51, 55, 51};
  struct Case {
    const char* name;
    std::vector<Step> steps;  // up to the edit
    Step edit;
  } cases[] = {
      {"edge", {{REDIT_PICK_SELECT}, {REDIT_ADD}, {REDIT_WINDOW, &blob}}, {REDIT_EDGE, &edge}},
      {"paste",
       {{REDIT_PICK_SELECT}, {REDIT_ADD}, {REDIT_WINDOW, &blob}, {REDIT_CUT, &cut}, {REDIT_CANCEL}},
       {REDIT_PASTE, &paste}},
      {"speckle end", {{REDIT_SPECKLE, &speckle}, {REDIT_WINDOW, &whole}}, {REDIT_SPECK_END}},
      {"entity erase", {{REDIT_PICK_SHOW_ENT}, {REDIT_ADD}, {REDIT_LINE, &line}}, {REDIT_ERASE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the edit makes of the raster with memory enough, and what undo brings back.
    Start(c.steps);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layer.Send(c.edit.code, c.edit.record), 0);
    rastImage edited = Keep(rastCopyImage(layer.image()));
    ASSERT_FALSE(SamePixels(edited, raster));
    ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
    rastImage undone = Keep(rastCopyImage(layer.image()));

    // Each allocation of the edit fails in turn until one makes it answer 27: in these edits
    // the first such is the one that starts the undo record (earlier ones go unnoticed or end
    // the engine).
    std::int32_t status = 0;
    for (long n = 0; status != 27; ++n) {
      Start(c.steps);
      ASSERT_FALSE(HasFatalFailure());
      KitFailAllocationNumber(n);
      status = layer.Send(c.edit.code, c.edit.record);
      const long unreached = KitFailAllocationNumber(-1);
      ASSERT_TRUE(status == 27 || unreached < 0)
          << "no single failed allocation makes the edit answer 27 (" << n << " tried)";
    }
    EXPECT_TRUE(SamePixels(layer.image(), raster));

    // The same engine then makes the edit and undoes it as before.
    Run(c.steps);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layer.Send(c.edit.code, c.edit.record), 0);
    EXPECT_TRUE(SamePixels(layer.image(), edited));
    ASSERT_EQ(layer.Send(REDIT_UNDO), 0);
    EXPECT_TRUE(SamePixels(layer.image(), undone));
  }
}
