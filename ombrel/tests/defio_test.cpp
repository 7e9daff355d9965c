// The drawing defaults in the native file: block sizes and lengths, where each part of the
// record lands, the scale text bounded to its field, and the skip over an old block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ombrel/defaults.h"
#include "ombrel/file.h"

namespace ombrel {
namespace {

int U16(const std::vector<unsigned char>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
long U32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (long(b[at + 3]) << 24);
}
double F64(const std::vector<unsigned char>& b, std::size_t at) {
  double v;
  std::memcpy(&v, &b[at], 8);
  return v;
}

TEST(DefaultsRecord, WritesThreeBlocks) {
  struct Case {
    const char* what;
    const char* scale;  // null: twelve characters without a terminator
    int n;
  } cases[] = {{"default 1/1", "1/1", 3}, {"empty scale text", "", 0}, {"a field without its NUL", nullptr, 11}};
  for (const Case& c : cases) {
    CMxDef def;
    if (c.scale)
      std::strcpy(def.m_dim.scaleText, c.scale);
    else
      std::memset(def.m_dim.scaleText, 'x', sizeof def.m_dim.scaleText);
    def.m_text.clip = 7, def.m_symTx.font = 9, def.m_symTx.clip = 8, def.m_dimTx.clip = 6;
    def.m_fillSingle.v[2] = -2.5, def.m_fillCross.v[0] = 11.0;
    CKMemFile file;
    file.Write("AB", 2);  // blocks are written at the file's position
    ASSERT_EQ(def.ckWrite(&file), 1) << c.what;
    const std::vector<unsigned char>& b = file.Bytes();
    const std::size_t len1 = 592 + c.n;
    ASSERT_EQ(b.size(), 2 + 6 + len1 + 6 + 149 + 6 + 24) << c.what;
    EXPECT_EQ(U16(b, 2), 5);
    EXPECT_EQ(U32(b, 4), static_cast<long>(len1)) << c.what;
    const std::size_t p = 8;  // payload of block 1
    EXPECT_EQ(U16(b, p), 0x000D);
    EXPECT_EQ(b[p + 2], 1);                                         // colour
    EXPECT_EQ(F64(b, p + 5 + 1), 5.0);                              // text height
    EXPECT_EQ(U16(b, p + 173), c.n) << c.what;                      // scale text length
    if (c.n == 3) {
      EXPECT_EQ(std::memcmp(&b[p + 175], "1/1", 3), 0);
    }
    EXPECT_EQ(F64(b, p + 175 + c.n + 1), 5.0) << c.what;            // last double of the dimension defaults
    // Fill patterns: single's first two, cross's first four, single's last two, cross's last four.
    const std::size_t fills = p + 175 + c.n + 9 + 45 + 24 + 64 + 2;
    EXPECT_EQ(F64(b, fills + 16 + 32), -2.5) << c.what;
    EXPECT_EQ(F64(b, fills + 16), 11.0) << c.what;
    EXPECT_EQ(b[p + len1 - 1], 3) << c.what;                        // the point mark ends the block
    const std::size_t q = p + len1;
    EXPECT_EQ(U16(b, q), 10);
    EXPECT_EQ(U32(b, q + 2), 149);
    EXPECT_EQ((std::vector<unsigned char>(b.begin() + q + 6, b.begin() + q + 10)), (std::vector<unsigned char>{7, 8, 6, 9}));
    EXPECT_EQ(b[q + 6 + 148], 1) << c.what;                         // the image byte closes block 2
    EXPECT_EQ(U16(b, q + 155), 18);
    EXPECT_EQ(U32(b, q + 157), 24);
    EXPECT_EQ(F64(b, q + 161 + 8), 15.0);
  }
}

TEST(DefaultsRecord, SettingDimensionDefaultsKeepsTheTerminator) {
  CMxDef def;
  tagNvDefDIM dim;
  std::memset(dim.scaleText, 'y', sizeof dim.scaleText);
  def.ckSetDefDim(dim);
  EXPECT_EQ(std::strlen(def.ckGetDefDim()->scaleText), 11u);
}

TEST(DefaultsRecord, SkipsAnOldBlock) {
  struct Case {
    int a, b;
    std::size_t size;
    int ok;
    std::int64_t at;
  } cases[] = {
      {0, 0, 400, 1, 269},
      {3, 4, 400, 1, 276},
      {0, 0, 163, 0, 163},  // the first count is missing
      {0, 7, 165, 0, 165},  // the second count is missing
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(c.size, 0xEE);
    auto put = [&](std::size_t at, int v) {
      if (at + 1 < bytes.size()) bytes[at] = static_cast<unsigned char>(v), bytes[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    put(163, c.a);
    put(165 + c.a, c.b);
    CKMemFile file(bytes);
    EXPECT_EQ(CMxDef::ckSeekOldV(&file), c.ok) << c.a << " " << c.b << " " << c.size;
    EXPECT_EQ(file.GetPosition(), c.at) << c.a << " " << c.b << " " << c.size;
  }
}

}  // namespace
}  // namespace ombrel
