// An engine library that is present but cannot be loaded: the user is told, nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qui/msgbox.h"
#include "recognition/ocrengine.h"

namespace quillarc {
namespace {

TEST(OcrBrokenEngine, LoadingSaysTheEngineIsMissing) {
  std::vector<std::string> shown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    shown.push_back(text);
    return qui::IDOK;
  });
  COcrEngine engine;
  EXPECT_TRUE(OcrEngineInstalled());
  EXPECT_EQ(engine.LoadOcrEngine(), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"OCRSYS.DLLがありません。"});
  EXPECT_EQ(engine.LoadImage("x", 1), 0);
  EXPECT_EQ(engine.Recognize(), 0);
  EXPECT_EQ(engine.GetResult(), 0);
  qui::SetMessageBoxAnswer(nullptr);
}

}  // namespace
}  // namespace quillarc
