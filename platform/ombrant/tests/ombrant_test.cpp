// The conversion interface on its own: calls outside a drawing and arguments out of range
// are refused with a reason, texts get the drawing's line-break code, and the written file
// is read back by the drawing-file decoder.
#include "ombrant/ombrant.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ombrel/drawdecoder.h"

namespace {

namespace dd = ombrel::drawdecoder;
namespace fs = std::filesystem;

const double kOrigin[2] = {0.0, 0.0}, kPoint[2] = {10.0, 5.0};
const double kNan[2] = {std::nan(""), 0.0};
// Reading direction along x, 2 mm per byte, height 4 and upright slant; the second test reads
// width and height back.
const double kStyle[9] = {1, 0, 2, 4, 0.5, 0.5, 1.5707963267948966, 0, 0};

// The process id in the name keeps test runs going on at the same time out of each other's folder.
fs::path Folder() {
  const fs::path dir = fs::path(testing::TempDir()) / ("ombrant." + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// vector.
std::vector<unsigned char> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Ombrant, CallsOutsideADrawingAndBadArgumentsAreRefusedWithAReason) {
  // Begin followed by end guarantees that no drawing is open, whatever ran earlier in the process.
  OmbBegin();
  OmbEnd();
  EXPECT_EQ(OmbLine(kOrigin, kPoint, 1, 1, 1), 0);
  EXPECT_NE(std::string(OmbGetLastError()).find("no drawing"), std::string::npos) << OmbGetLastError();
  EXPECT_EQ(OmbEnd(), 0);

  ASSERT_EQ(OmbBegin(), 1);
  // These calls run with a drawing open, so each refusal comes from the argument named in its row
  // and not from a missing drawing.
  const struct {
    const char* name;
    std::function<int()> call;
  } refused[] = {
      {"scale 0", [] { return OmbSetScale(0.0); }},
      {"month 13", [] { return OmbSetCreateDate(2024, 13, 1); }},
      {"layer index 255", [] { return OmbAddLayer(255, "x", 1); }},
      {"current layer -1", [] { return OmbEndLayers(-1); }},
      {"a point not a number", [] { return OmbLine(kNan, kPoint, 1, 1, 1); }},
      {"colour 256", [] { return OmbLine(kOrigin, kPoint, 1, 256, 1); }},
      {"layer 256", [] { return OmbCircle(kOrigin, 1.0, 1, 1, 256); }},
      {"negative radius", [] { return OmbArc(kOrigin, -1.0, kPoint, kPoint, 1, 1, 1); }},
      {"negative semi-axis", [] { return OmbEllipse(kOrigin, 2.0, -1.0, 0.0, 1, 1, 1); }},
      {"style not a number",
       [] {
         // Only the third value, the width, is NaN, so the check has to look beyond the direction.
         double style[9] = {1, 0, std::nan(""), 4, 0, 0, 0, 0, 0};
         return OmbText(kOrigin, "A", style, 1, 1);
       }},
      {"a picture not embedded", [] { return OmbAttachImage(kOrigin, "x.tif", 1.0, 0, 0); }},
      {"a picture that is no file", [] { return OmbAttachImage(kOrigin, "/nonexistent/x.tif", 1.0, 1, 0); }},
      {"write flags", [] { return OmbWriteDrawing("x.piw", 1); }},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_STRNE(OmbGetLastError(), "") << c.name;
  }
  // The refusals above must leave the drawing usable: a valid line still goes in.
  EXPECT_EQ(OmbLine(kOrigin, kPoint, 1, 1, 1), 1);
  EXPECT_STREQ(OmbGetLastError(), "") << "a success clears the reason";
  OmbEnd();
}

TEST(Ombrant, TextsTakeTheLineBreakCodeAndTheFileIsWrittenWhole) {
  const fs::path dir = Folder();
  ASSERT_EQ(OmbBegin(), 1);
  // A byte and 20 double-byte characters: the name keeps 39 bytes, not half a character.
  std::string name = "a";
  for (int i = 0; i < 20; ++i) name += "\x82\xA0";
  // Index 3 is layer number 4, which the text calls below pass as their layer.
  EXPECT_EQ(OmbAddLayer(3, name.c_str(), 1), 1);
  EXPECT_EQ(OmbEndLayers(3), 1);
  // CR LF, LF and 0xF0 0xC5 break lines; the trail byte 0x5C of a pair stays.
  EXPECT_EQ(OmbText(kPoint, "A\r\nB\nC\xF0\xC5\x83\x5C", kStyle, 2, 4), 1);
  EXPECT_EQ(OmbText(kPoint, "", kStyle, 2, 4), 1) << "an empty text adds nothing";
  const fs::path target = dir / "plan.piw";
  // The folder "none" does not exist, so this write must fail and name its path. The same drawing
  // is then written to a good path.
  EXPECT_EQ(OmbWriteDrawing((dir / "none" / "plan.piw").c_str(), 0), 0);
  EXPECT_NE(std::string(OmbGetLastError()).find("none/plan.piw"), std::string::npos) << OmbGetLastError();
  ASSERT_EQ(OmbWriteDrawing(target.c_str(), 0), 1) << OmbGetLastError();
  EXPECT_EQ(OmbEnd(), 1);

  const std::vector<unsigned char> bytes = Bytes(target);
  const dd::DecodedFile f = dd::Decode(bytes);
  const dd::HeadInfo head = dd::DecodeHead(bytes, f);
  // Current index 3 is stored as layer number 3 + 1.
  EXPECT_EQ(head.defaultLayer, 4u);
  EXPECT_EQ(head.layerNames.at(3), name.substr(0, 39));
  const std::vector<dd::Record> recs = dd::MixRecords(bytes, f.entStart, f.entEnd);
  // One record only: the empty text succeeded without leaving an entity.
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].color, 2u);
  EXPECT_EQ(recs[0].layer, 4u);
  dd::Reader r(bytes, recs[0].blockAt, recs[0].blockEnd);
  // The insertion point precedes the font in the record, so it is read and dropped to bring the
  // reader to the font.
  r.Pt();
  const dd::Font76 font = dd::ReadFont76(r);
  // The style gives 2 per byte and the font holds the width of a full-width character: 2 * 2 = 4.
  EXPECT_EQ(font.width, 4.0);
  EXPECT_EQ(font.height, 4.0);
  // The three kinds of break all come back as the same code, and the pair 0x83 0x5C is unchanged
  // at the end.
  EXPECT_EQ(dd::ReadText(r),
            "A\x1Cn"
            "B\x1Cn"
            "C\x1Cn\x83\x5C");
  fs::remove_all(dir);
}

}  // namespace
