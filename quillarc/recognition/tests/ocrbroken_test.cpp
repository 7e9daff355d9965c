// An engine library that is present but cannot be loaded: the user is told, nothing runs and
// the drawing keeps what it had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/figgroup.h"
#include "figures/rasterlayer.h"
#include "qbase/test_home.h"
#include "qui/msgbox.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrtext.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

TEST(OcrBrokenEngine, TheRoadSaysTheEngineIsMissingAndChangesNothing) {
  qbase::testing::ScopedHome home;
  InitProgramPaths();
  std::vector<std::string> shown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return qui::IDOK;
  });
  EXPECT_TRUE(OcrEngineInstalled()) << "the file is there, so the text commands take this road";

  // A pick of a few pixels on a small page.
  CRasterLayer layer;
  layer.m_image = rastAllocImage(100, 200);
  rastGC gc = rastAllocGC();
  for (double x = 20; x < 60; ++x) {
    const gPoint p{x, 50};
    rastPoint(layer.m_image, &p, gc);
  }
  rastFreeGC(gc);
  layer.m_selImage = rastCopyImage(layer.m_image);
  CFigGroup figures;
  EXPECT_EQ(RecognizeTextOcr(&layer, &figures), 0);
  EXPECT_EQ(figures.GetCount(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"OCRSYS.DLLがありません。"});
  EXPECT_FALSE(rastImageIsAllWhite(layer.m_selImage)) << "the pick stays";

  COcrEngine engine;
  EXPECT_EQ(engine.LoadImage("x", 1), 0);
  EXPECT_EQ(engine.Recognize(), 0);
  EXPECT_EQ(engine.GetResult(), 0);
  qui::SetMessageBoxAnswer(nullptr);
}

}  // namespace
}  // namespace quillarc
