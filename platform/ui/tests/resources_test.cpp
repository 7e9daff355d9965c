/*
 * Checks how ResourceSet reads its text formats and how DrawGlyph paints a parsed glyph. Each test
 * parses a short text and looks the entries up by id. Faulty lines are mixed in to show that they
 * are refused, in most tests also counted in Errors, while the valid entries beside them survive.
 */
#include "qbase/cp932_assert.h"
#include "qui/resources.h"

#include <gtest/gtest.h>

#include <QImage>

namespace qui {
namespace {

// Resource files are UTF-8; narrow literals here are CP932, so file texts are u8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(ResourcesTest, StringsKeepTrailingBlanksEscapesAndBecomeCp932) {
  ResourceSet set;
  // The backslash and n in the file become a line break, and the blank after "mm" stays. Only the
  // line without a tab is an error; the comment is not.
  set.ParseStrings(U8(u8"# comment\n59146\t単位 mm \n120\tline one\\nline two\nbad line\n"));
  EXPECT_CP932_EQ(set.String(59146), "単位 mm ");
  EXPECT_EQ(set.String(120), "line one\nline two");
  EXPECT_EQ(set.String(7), "");
  // String gives an empty text for an unknown id, so HasString is needed to tell it from an empty
  // entry.
  EXPECT_FALSE(set.HasString(7));
  ASSERT_EQ(set.Errors().size(), 1u);
}

TEST(ResourcesTest, MenusNestByTabsAndRejectOrphans) {
  ResourceSet set;
  // The number of tabs is the depth. The orphan has two, but the popup before it has none and
  // takes children with one, so the line is refused and that popup stays empty.
  set.ParseMenus(
      U8(u8"menu 100\n"
         "popup\tファイル(&F)\n"
         "\titem\t57600\t新規作成(&N)\\tCtrl+N\n"
         "\tseparator\n"
         "\tpopup\t単位\n"
         "\t\titem\t33030\tmm\n"
         "popup\t表示(&V)\n"
         "\t\titem\t1\torphan\n"
         "end\n"));
  const auto* menu = set.Menu(100);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->size(), 2u);
  const MenuItem& file = (*menu)[0];
  EXPECT_EQ(file.kind, MenuItem::kPopup);
  ASSERT_EQ(file.children.size(), 3u);
  EXPECT_EQ(file.children[0].id, 57600u);
  EXPECT_CP932_EQ(file.children[0].text, "新規作成(&N)\tCtrl+N");
  EXPECT_EQ(file.children[1].kind, MenuItem::kSeparator);
  EXPECT_EQ(file.children[2].children.at(0).id, 33030u);
  EXPECT_TRUE((*menu)[1].children.empty());
  EXPECT_EQ(set.Errors().size(), 1u);
}

TEST(ResourcesTest, DialogsAcceleratorsAndGlyphs) {
  ResourceSet set;
  // The second control has "x" where a number belongs; it is dropped with one error and the dialog
  // keeps the first. A caption of "-" means none.
  set.ParseDialogs(
      U8(u8"dialog\t382\t228\t144\t-\t9\tＭＳ Ｐゴシック\n"
         "control\t3279\tbutton\t-\t0\t0\t228\t144\townerdraw\n"
         "control\tx\tbutton\t-\t0\t0\t1\t1\n"
         "end\n"));
  const DialogTemplate* d = set.Dialog(382);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->cx, 228);
  EXPECT_TRUE(d->caption.empty());
  ASSERT_EQ(d->controls.size(), 1u);
  EXPECT_TRUE(d->controls[0].HasStyle("ownerdraw"));
  EXPECT_EQ(set.Errors().size(), 1u);

  set.ParseAccelerators("accel 100\nCtrl+N\t57600\nReturn\t33024\nend\n");
  ASSERT_NE(set.Accelerators(100), nullptr);
  EXPECT_EQ(set.Accelerators(100)->at(1).id, 33024u);
  // Read again (a new program start in one process), the table is replaced: a key bound
  // twice would be an ambiguous shortcut that no longer fires.
  set.ParseAccelerators("accel 100\nCtrl+N\t57600\nReturn\t33024\nend\n");
  EXPECT_EQ(set.Accelerators(100)->size(), 2u);

  // The colour is no stroke of its own but applies to those after it, so 33522 has two strokes, L
  // and D.
  set.ParseGlyphs("33522\t#0000ff; L 1 14 14 1; D 1 14\n33523\tL 1 2\n");
  ASSERT_NE(set.Glyph(33522), nullptr);
  EXPECT_EQ(set.Glyph(33522)->size(), 2u);
  EXPECT_EQ(set.Glyph(33522)->at(0).rgb, 0x0000FFu);
  EXPECT_EQ(set.Glyph(33523), nullptr);  // wrong arity: the whole glyph is refused

  // Two cells of 16 pixels side by side; the glyph goes into the second.
  QImage image(32, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  EXPECT_TRUE(DrawGlyph(&image, 16, 0, *set.Glyph(33522)));
  EXPECT_EQ(image.pixel(16 + 14, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(14, 1) & 0xFFFFFF, 0xFFFFFFu);  // the first cell is untouched
  // From x = 20 a 16 pixel glyph would end at 36, beyond the width of 32, so it is refused.
  EXPECT_FALSE(DrawGlyph(&image, 20, 0, *set.Glyph(33522)));
}

TEST(ResourcesTest, CursorsTakeAFormAndGlyphStrokesAndRefuseOthers) {
  ResourceSet set;
  set.ParseCursors(
      "3337\tcross\tG 33522; #c00000; D 3 3\n3338\tcircle\tD 1 1\n3339\tarrow\tG\n1032\tarrow\tL 0 0 4 4\n");
  ASSERT_NE(set.Cursor(3337), nullptr);
  EXPECT_EQ(set.Cursor(3337)->form, "cross");
  // G and D count as strokes, the colour between them does not.
  ASSERT_EQ(set.Cursor(3337)->strokes.size(), 2u);
  EXPECT_EQ(set.Cursor(3337)->strokes[0].op, 'G');
  EXPECT_EQ(set.Cursor(1032)->form, "arrow");
  EXPECT_EQ(set.Cursor(3338), nullptr);  // no such form
  EXPECT_EQ(set.Cursor(3339), nullptr);  // a glyph without its command id
  EXPECT_EQ(set.Errors().size(), 2u);
}

}  // namespace
}  // namespace qui
