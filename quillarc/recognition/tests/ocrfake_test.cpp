// The wrapper's side of the entry contracts, against a stand-in engine that records calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qbase/dynlib.h"
#include "recognition/ocrengine.h"

namespace quillarc {
namespace {

class OcrWrapperFake : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine_.LoadOcrEngine(), 1);
    fake_ = qbase::DynamicLibrary::Load(kOcrEngineFile);
    ASSERT_TRUE(fake_);
    turns_ = fake_->Function<std::vector<double>* (*)()>("FakeTurns")();
    next_ = fake_->Function<void (*)(void*)>("FakeNextResult");
  }
  // A block of `size` bytes of records; the codes given, the rest zero.
  void* Block(std::uint32_t size, const std::vector<std::uint16_t>& codes) {
    void* block = std::calloc(1, sizeof(YndResultHeader) + std::max<std::size_t>(size, codes.size() * 40) + 40);
    std::memcpy(block, &size, 4);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      YndResultRecord& r = YndRecords(block)[i];
      r.code = codes[i];
      r.left = static_cast<std::int32_t>(10 * i);
      r.right = r.left + 8;
      r.bottom = 12;
    }
    return block;
  }
  COcrEngine engine_;
  std::optional<qbase::DynamicLibrary> fake_;
  std::vector<double>* turns_ = nullptr;
  void (*next_)(void*) = nullptr;
};

TEST_F(OcrWrapperFake, TurnsAreSentInStepsOfAtMost45Degrees) {
  struct Case {
    double angle, skew;
    std::vector<double> steps;
  } cases[] = {{0.4, 0, {}},  {100, 0, {-45, -45, -10}}, {200, 0, {45, 45, 45, 25}}, {-30.7, 0, {30}}, {0, 0, {0.0}},
               {0, 12, {-12}}};
  for (const Case& c : cases) {
    turns_->clear();
    engine_.SetSkewAngle(c.skew);
    EXPECT_EQ(engine_.SkewImage(c.angle), 1) << c.angle;
    EXPECT_EQ(*turns_, c.steps) << c.angle;
  }
}

TEST_F(OcrWrapperFake, ResultBlocksBecomeLines) {
  COcrLineList& lines = engine_.GetLines();
  // 41 bytes hold one record; the second one is never read.
  next_(Block(41, {0x41, 0x42}));
  ASSERT_EQ(engine_.GetResult(), 1);
  ASSERT_EQ(lines.GetLineCount(), 1);
  EXPECT_STREQ(lines.GetLineText(0, nullptr), "A");

  // Breaks (0x0D0A and tab) open lines, empty ones go, 0 ends the walk.
  next_(Block(9 * 40, {0x41, 0x0D0A, 0x0D0A, 0x8341, 9, 0x31, 0, 0x32}));
  ASSERT_EQ(engine_.GetResult(), 1);
  ASSERT_EQ(lines.GetLineCount(), 3);
  EXPECT_STREQ(lines.GetLineText(1, nullptr), "\x83\x41");
  EXPECT_STREQ(lines.GetLineText(2, nullptr), "1");

  // No block: the old lines are finished again over their records and stay.
  engine_.SetSkewAngle(0);
  EXPECT_EQ(engine_.GetResult(), 0);
  EXPECT_EQ(lines.GetLineCount(), 3);
  EXPECT_STREQ(lines.GetLineText(0, nullptr), "A");
}

}  // namespace
}  // namespace quillarc
