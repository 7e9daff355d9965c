// The outside-OCR text road and its result dialog, over the real engine: a layer's pick of
// drawn text read into text figures, the dialog's edits acting on the engine's lines.
#include "recognition/ocrtext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "figures/figgroup.h"
#include "figures/figtext.h"
#include "figures/textlayout.h"
#include "figures/rasterlayer.h"
#include "ocrsys/textpage.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qbase/test_home.h"
#include "qui/cursor.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/text.h"
#include "qui/wnd.h"
#include "rastkit/rastfile.h"
#include "recognition/ocrdialog.h"
#include "recognition/recogdialogs.h"
#include "shell/displaycolors.h"
#include "shell/drawcontext.h"
#include "shell/paths.h"
#include "shell/pens.h"
#include "shell/quidevice.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "qlocr_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class OcrTextRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui"));
    if (const std::string missing = ocrsys::testing::MissingModels(); !missing.empty()) GTEST_FAIL() << missing;
    InitProgramPaths();
    OcrTextServices().runResultDialog = [](COcrEngine&) { return answer_; };
    ConvertTextSetting().deleteRaster = 1;  // the pick stays
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      shown_.push_back(text);
      return qui::IDOK;
    });
    savedParameters_ = OcrEngine().Parameters();
    OcrEngine().SetMode(2);
    OcrEngine().SetStyle(2);
  }
  void TearDown() override {
    OcrEngine().Parameters() = savedParameters_;
    OcrTextServices() = OcrTextHost{};
    qui::SetMessageBoxAnswer(nullptr);
    group_.SetCount(0);
  }
  // The layer's page and pick: the drawn lines.
  ocrsys::testing::TextPage Page(const std::vector<QString>& lines, ocrsys::testing::TextSpec spec = {}) {
    const std::string path = (home_.root() / "page.tif").string();
    if (spec.width == 0) spec.width = 1400;
    if (spec.height == 0) spec.height = 600;
    ocrsys::testing::TextPage truth = ocrsys::testing::WriteTextPage(path, lines, spec);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    int format = 0;
    // A test of several pages reads each into the same layer.
    if (layer_.m_image) rastFreeImage(layer_.m_image);
    if (layer_.m_selImage) rastFreeImage(layer_.m_selImage);
    layer_.m_image = rastImportImage(file, 0, nullptr, &format, nullptr, 0);
    std::fclose(file);
    layer_.m_selImage = rastCopyImage(layer_.m_image);
    layer_.m_colour = 5;
    return truth;
  }

  // Reads the pick with the dialog confirmed; the texts made, in order.
  std::vector<CFigText*> ReadTexts() {
    answer_ = qui::IDOK;
    std::vector<CFigText*> out;
    EXPECT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
    for (int i = 0; i < group_.GetCount(); ++i)
      if (auto* text = dynamic_cast<CFigText*>(group_.GetAt(i))) out.push_back(text);
    return out;
  }
  // Sets each speck's square of ink into the layer's page and pick.
  struct Speck {
    const char* what;
    int dx, dy, width, height;  // from a character's corner, in pixels
  };
  void Stain(const QPointF& corner, const Speck& s) {
    const int x = static_cast<int>(corner.x()) + s.dx, y = static_cast<int>(corner.y()) + s.dy;
    for (int row = y; row < y + s.height; ++row) rastSetRowRun(layer_.m_image, row, x, x + s.width - 1, 1);
    rastFreeImage(layer_.m_selImage);
    layer_.m_selImage = rastCopyImage(layer_.m_image);
  }

  static inline int answer_ = qui::IDOK;
  YndRecogParam savedParameters_{};
  qbase::testing::ScopedHome home_;
  std::vector<std::string> shown_;
  CRasterLayer layer_;
  CFigGroup group_;
};

TEST_F(OcrTextRoad, WindowsAroundThePick) {
  const gExtents bounds{100, 200, 300, 250};
  const OcrWindow pick = OcrSelectionWindow(bounds, 1000, 1000);
  EXPECT_DOUBLE_EQ(pick.left, 80);
  EXPECT_DOUBLE_EQ(pick.top, 195);
  EXPECT_DOUBLE_EQ(pick.right, 320);
  EXPECT_DOUBLE_EQ(pick.bottom, 255);
  const OcrWindow area = OcrAreaWindow(bounds, 1000, 1000);
  EXPECT_DOUBLE_EQ(area.top, 115);
  EXPECT_DOUBLE_EQ(area.bottom, 335);
  const OcrWindow edge = OcrSelectionWindow(bounds, 310, 240);
  EXPECT_DOUBLE_EQ(edge.right, 309);
  EXPECT_DOUBLE_EQ(edge.bottom, 239);
}

TEST_F(OcrTextRoad, ConfirmedLinesBecomeTextFiguresAndTeachTheDictionary) {
  const ocrsys::testing::TextPage truth = Page({"DWG NO 20871", "SCALE 1:50"});
  answer_ = qui::IDOK;
  ASSERT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
  ASSERT_EQ(group_.GetCount(), 2);
  const double ky = 300 / 25.4;
  const char* want[] = {"DWG NO 20871", "SCALE 1:50"};
  for (int i = 0; i < 2; ++i) {
    auto* text = dynamic_cast<CFigText*>(group_.GetAt(i));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, want[i]);
    EXPECT_EQ(text->GetColour(), 5);
    // Anchored at the first character's lower left, in millimetres.
    EXPECT_NEAR(text->m_position.x, truth.lines[i][0].corners[1].x() / ky, 0.2);
    EXPECT_NEAR(text->m_position.y, truth.lines[i][0].corners[1].y() / ky, 0.2);
    EXPECT_NEAR(text->m_direction.x, 1, 1e-12);
  }
  EXPECT_EQ(qbase::ReadWholeFile(UserDictionaryPath()).value_or(""),
            "OCRSYS-USERWORD 1\n" + qbase::ToUtf8("ＤＷＧ\nＮＯ\n２０８７１\nＳＣＡＬＥ\n１：５０\n"));
  EXPECT_TRUE(shown_.empty());
}

TEST_F(OcrTextRoad, SeparateValuesOfARowBecomeTextsAtTheirOwnPlaces) {
  // Three dimension values about 4 mm apart on one row.
  const QString gap(14, ' ');
  const ocrsys::testing::TextPage truth = Page({"120.5" + gap + "R25" + gap + "38.75"});
  answer_ = qui::IDOK;
  ASSERT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
  ASSERT_EQ(group_.GetCount(), 3);
  const double ky = 300 / 25.4;
  const char* want[] = {"120.5", "R25", "38.75"};
  const std::size_t first[] = {0, 5, 8};  // each value's first character in the truth
  for (int i = 0; i < 3; ++i) {
    auto* text = dynamic_cast<CFigText*>(group_.GetAt(i));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->m_text, want[i]);
    const QPointF corner = truth.lines[0][first[i]].corners[1];
    EXPECT_NEAR(text->m_position.x, corner.x() / ky, 0.2) << want[i];
    EXPECT_NEAR(text->m_position.y, corner.y() / ky, 0.2) << want[i];
  }
}

TEST_F(OcrTextRoad, SpecklesBesideAValueAreNotRead) {
  // Specks beside the value, the size a dirty scan leaves: before it, from its first
  // character's lower left; after it, from its last character's lower right.
  struct Case {
    Speck speck;
    bool after;
  } cases[] = {
      {{"a dot on the base line", -16, -4, 4, 4}, false},
      {{"a dot at mid height", -14, -22, 5, 4}, false},
      {{"a short stroke at mid height", -18, -17, 9, 3}, false},
      {{"a dot a third up after it", 4, -12, 4, 4}, true},     // read as a point
      {{"a dot at mid height after it", 4, -18, 4, 4}, true},  // read as a colon
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speck.what);
    const ocrsys::testing::TextPage truth = Page({"245.5"});
    const QPointF corner = truth.lines[0][0].corners[1];
    Stain(c.after ? truth.lines[0].back().corners[2] : corner, c.speck);
    const std::vector<CFigText*> texts = ReadTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->m_text, "245.5");
    const double ky = 300 / 25.4;
    EXPECT_NEAR(texts[0]->m_position.x, corner.x() / ky, 0.2);
    group_.SetCount(0);
    for (rastImage* image : {&layer_.m_image, &layer_.m_selImage}) {
      rastFreeImage(*image);
      *image = nullptr;
    }
  }
}

TEST_F(OcrTextRoad, SpeckledTitleWordsReadWhole) {
  // Title-block words in Japanese and English, three a row, on a page a dirty scan has
  // speckled; a speck in the open must neither read as a mark nor turn a word's language.
  const QString gap(12, ' ');
  const std::vector<QStringList> rows = {{QString::fromUtf16(u"図名"), QString::fromUtf16(u"材質")},
                                         {QString::fromUtf16(u"設計"), QString::fromUtf16(u"製図"), "DRAWN"},
                                         {"TITLE", "SCALE 1:2", QString::fromUtf16(u"承認")}};
  std::vector<QString> lines;
  for (const QStringList& row : rows) lines.push_back(row.join(gap));
  ocrsys::testing::TextSpec spec;
  spec.family = "IPAGothic";
  spec.dpi = 400;
  spec.pixelSize = 55;  // 3.5 mm
  spec.specks = 53;
  spec.seed = 2;
  Page(lines, spec);
  OcrEngine().SetMode(3);
  OcrEngine().SetJapanesePreset();
  std::vector<std::string> read;
  for (const CFigText* text : ReadTexts()) read.push_back(qbase::ToUtf8(text->m_text));
  std::vector<std::string> want;
  for (const QStringList& row : rows)
    for (const QString& word : row) want.push_back(word.toStdString());
  want[6] = QString::fromUtf16(u"SCALE　1：2").toStdString();  // the preset's full-width space and colon
  EXPECT_EQ(read, want);
}

TEST_F(OcrTextRoad, EachColumnOfVerticalTitleWordsBecomesATextAtItsPlace) {
  // Six title-block words, a column each, four characters apart; the rightmost is read first.
  const std::vector<QString> words = {QString::fromUtf16(u"図名"), QString::fromUtf16(u"尺度"),
                                      QString::fromUtf16(u"材質"), QString::fromUtf16(u"設計"),
                                      QString::fromUtf16(u"製図"), QString::fromUtf16(u"承認")};
  ocrsys::testing::TextSpec spec;
  spec.family = "IPAGothic";
  spec.vertical = true;
  spec.lineGap = 5;
  const ocrsys::testing::TextPage truth = Page(words, spec);
  OcrEngine().SetMode(1);
  OcrEngine().SetStyle(3);
  OcrEngine().SetJapanesePreset();
  const std::vector<CFigText*> texts = ReadTexts();
  ASSERT_EQ(texts.size(), words.size());
  const double ky = 300 / 25.4;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t column = words.size() - 1 - i;
    EXPECT_EQ(texts[i]->m_text, qbase::FromUtf8(words[column].toStdString()));
    // Starting at the first character's top, its block centred on the column.
    const QPointF corner = truth.lines[column][0].corners[0];
    const double middle = (corner.x() + truth.lines[column][0].corners[3].x()) / 2;
    EXPECT_NEAR(texts[i]->m_position.x + texts[i]->m_height / 2, middle / ky, 0.2) << i;
    EXPECT_NEAR(texts[i]->m_position.y, corner.y() / ky, 0.3) << i;
  }
}

TEST_F(OcrTextRoad, VerticalColumnsAreDrawnUprightOverTheColumnsTheyWereReadFrom) {
  // Two title-block cells, each a column of two characters an em apart (11 mm).
  const std::vector<QString> words = {QString::fromUtf16(u"承\u3000認"), QString::fromUtf16(u"検\u3000図")};
  ocrsys::testing::TextSpec spec;
  spec.family = "IPAGothic";
  spec.vertical = true;
  spec.lineGap = 5;
  spec.width = 700;
  const ocrsys::testing::TextPage truth = Page(words, spec);
  OcrEngine().SetMode(1);
  OcrEngine().SetStyle(3);
  OcrEngine().SetJapanesePreset();
  std::vector<CFigText*> texts = ReadTexts();
  ASSERT_EQ(texts.size(), words.size());

  // Drawn at the page's own scale into a white page, as the view draws it.
  const double ky = 300 / 25.4;
  ResetDrawingState();
  DisplayColors().Init(false);
  QImage drawn(truth.width, truth.height, QImage::Format_RGB32);
  drawn.fill(0xFFFFFFFFu);
  {
    qui::CDC dc(&drawn);
    QuiDevice device(&dc);
    CDrawContext context;
    context.m_dc = &device;
    context.m_scaleX = context.m_scaleY = ky;
    context.m_page = DeviceRect{0, 0, drawn.width(), drawn.height()};
    context.m_pass = 3;
    for (CFigText* text : texts) text->Draw(&context);
  }
  const auto inked = [&](int x, int y) { return qGray(drawn.pixel(x, y)) < 128; };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::vector<ocrsys::testing::TruthChar>& column = truth.lines[texts.size() - 1 - i];
    SCOPED_TRACE(column.front().text.toStdString());
    // The scanned column: its first character's top to its last one's bottom.
    const double top = column.front().corners[0].y(), bottom = column.back().corners[1].y();
    const double left = column.front().corners[0].x(), right = column.front().corners[3].x();
    EXPECT_NEAR(texts[i]->m_width, (bottom - top) / ky, 1.0) << "stored over the column's length";
    // The ink drawn within a column's breadth of the scanned column.
    int first = drawn.height(), last = -1;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = std::max(0, static_cast<int>(left - 20)); x < std::min(drawn.width(), static_cast<int>(right + 20));
           ++x)
        if (inked(x, y)) {
          first = std::min(first, y);
          last = std::max(last, y);
        }
    ASSERT_GE(last, 0) << "nothing drawn";
    EXPECT_NEAR(first / ky, top / ky, 1.0) << "drawn from the column's top";
    EXPECT_NEAR(last / ky, bottom / ky, 1.0) << "drawn to the column's bottom";
  }

  // Read again from what was drawn: characters on their side would not read as the words.
  rastImage page = rastCopyImage(layer_.m_image);
  rastClearImage(page);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (inked(x, y)) rastSetRowRun(page, y, x, x, 1);
  rastFreeImage(layer_.m_image);
  rastFreeImage(layer_.m_selImage);
  layer_.m_image = page;
  layer_.m_selImage = rastCopyImage(page);
  // The characters read, each on its own (the wider gaps of the drawn column may part them).
  const auto characters = [](const std::vector<CFigText*>& read) {
    std::vector<std::string> out;
    for (const CFigText* text : read)
      for (std::size_t k = 0; k + 1 < text->m_text.size(); k += 2) out.push_back(text->m_text.substr(k, 2));
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> first = characters(texts);
  ASSERT_EQ(first.size(), 4u);
  group_.SetCount(0);
  EXPECT_EQ(characters(ReadTexts()), first);
}

// A text as compared: compatibility forms folded (the presets' full-width letters, digits,
// colon and space) and spaces left out.
std::string Folded(const CFigText* text) {
  return QString::fromStdString(qbase::ToUtf8(text->m_text))
      .normalized(QString::NormalizationForm_KC)
      .remove(' ')
      .toStdString();
}

TEST_F(OcrTextRoad, JapaneseTitleWordsTwoCharactersApartStaySeparateAndValuesReadAsLetters) {
  // Two title-block words two full-width spaces apart in a face the engine's rules were not
  // made on, and a material whose grade Japanese models read as digits ("9400").
  ocrsys::testing::TextSpec spec;
  spec.family = "IPAPGothic";
  spec.pixelSize = 35;  // 3 mm
  Page({QString::fromUtf16(u"図面番号\u3000\u3000尺度 1:2"), QString::fromUtf16(u"設計\u3000材質 SS400")}, spec);
  OcrEngine().SetMode(3);
  OcrEngine().SetJapanesePreset();
  std::vector<std::string> read;
  for (const CFigText* text : ReadTexts()) read.push_back(Folded(text));
  EXPECT_EQ(read, (std::vector<std::string>{
                      QString::fromUtf16(u"図面番号").toStdString(), QString::fromUtf16(u"尺度1:2").toStdString(),
                      QString::fromUtf16(u"設計").toStdString(), QString::fromUtf16(u"材質SS400").toStdString()}));
}

TEST_F(OcrTextRoad, SpeckledVerticalColumnAt200DpiReadsWholeAtItsFirstCharacter) {
  ocrsys::testing::TextSpec spec;
  spec.family = "Noto Sans CJK JP";
  spec.vertical = true;
  spec.dpi = 200;
  spec.pixelSize = 28;  // 3.5 mm
  spec.specks = 27;
  spec.seed = 3;
  const QString word = QString::fromUtf16(u"図面番号");
  const ocrsys::testing::TextPage truth = Page({word}, spec);
  OcrEngine().SetMode(1);
  OcrEngine().SetStyle(3);
  OcrEngine().SetJapanesePreset();
  const std::vector<CFigText*> texts = ReadTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(Folded(texts[0]), word.toStdString());
  const double k = 200 / 25.4;
  const QPointF corner = truth.lines[0][0].corners[0];
  EXPECT_NEAR(texts[0]->m_position.x, corner.x() / k, 0.3);
  EXPECT_NEAR(texts[0]->m_position.y, corner.y() / k, 0.4);
}

TEST_F(OcrTextRoad, TwoRowsOfTitleBlockColumnsEachBecomeATextWhereItStands) {
  // A title block's two rows of cells: each drawn column holds a word and, 14 em (47 mm)
  // further down, the word of the cell under it. In Japanese, and in Japanese and English,
  // where the English model must not take the kanji columns but reads the upright Latin ones:
  // a scale's colon, its dots a character's pitch from the digits, stays (at 200 dpi too, where
  // its dots are barely smaller than a narrow digit), an upright "1" after a capital is no "l",
  // and in a serif face a read that misses a character of an upright value gives way to the
  // other model's. At 200 dpi: a Mincho colon that one model reads as a full stop, and a value
  // whose "SS" the English line read joins into one character (2.5 mm).
  struct Case {
    std::uint16_t mode;
    const char* family;
    int dpi;
    std::vector<std::pair<const char16_t*, const char16_t*>> cells;
    int size = 35;  // the text height in pixels at 300 dpi (35: 3 mm)
  } cases[] = {
      {1, "IPAGothic", 300, {{u"図名", u"品番"}, {u"尺度", u"重量"}, {u"材質", u"表面処理"}}},
      {3, "IPAGothic", 300, {{u"一般公差", u"改訂"}, {u"材質", u"SS400"}, {u"承認", u"A3"}}},
      {3, "IPAGothic", 300, {{u"尺度", u"1:2"}, {u"図名", u"2:1"}, {u"用紙", u"A1"}}},
      {3, "IPAexMincho", 300, {{u"材質", u"SS400"}, {u"図名", u"A3"}, {u"承認", u"1:2"}}},
      {3, "IPAMincho", 200, {{u"設計", u"1:10"}, {u"材質", u"2:1"}}},
      {3, "IPAexMincho", 200, {{u"尺度", u"1:2"}, {u"図名", u"A3"}}, 59},
      {3, "IPAGothic", 200, {{u"材質", u"SS400"}, {u"図名", u"A3"}}, 30},
      // Mincho at 200 dpi, its hairlines a pixel thick: the vertical model takes the "普" of
      // "普通公差" for another kanji on the ink as it stands.
      {3, "IPAMincho", 200, {{u"普通公差", u"改訂"}, {u"承認", u"担当"}}, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.mode) + " " + std::to_string(c.dpi));
    group_.SetCount(0);
    std::vector<QString> columns;
    for (const auto& [upper, lower] : c.cells)
      columns.push_back(QString::fromUtf16(upper) +
                        QString(14 - static_cast<int>(QString::fromUtf16(upper).size()), QChar(0x3000)) +
                        QString::fromUtf16(lower));
    ocrsys::testing::TextSpec spec;
    spec.family = c.family;
    spec.dpi = c.dpi;
    spec.pixelSize = c.size * c.dpi / 300;
    spec.vertical = true;
    spec.lineGap = 5;
    spec.height = 900;
    const ocrsys::testing::TextPage truth = Page(columns, spec);
    OcrEngine().SetMode(c.mode);
    OcrEngine().SetStyle(3);
    OcrEngine().SetJapanesePreset();
    const std::vector<CFigText*> texts = ReadTexts();
    // The upper row first, right to left, then the lower row.
    std::vector<std::pair<std::string, QPointF>> want;
    for (const bool lower : {false, true})
      for (std::size_t k = c.cells.size(); k-- > 0;) {
        const QString word = QString::fromUtf16(lower ? c.cells[k].second : c.cells[k].first);
        const std::size_t first = lower ? static_cast<std::size_t>(QString::fromUtf16(c.cells[k].first).size()) : 0;
        // The first character's top, in the middle of its column.
        const auto& corners = truth.lines[k][first].corners;
        want.push_back({word.toStdString(), QPointF((corners[0].x() + corners[3].x()) / 2, corners[0].y())});
      }
    ASSERT_EQ(texts.size(), want.size());
    const double k = c.dpi / 25.4;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(Folded(texts[i]), want[i].first) << i;
      // Starting at its first character's top, its block centred on the column.
      EXPECT_NEAR(texts[i]->m_position.x + texts[i]->m_height / 2, want[i].second.x() / k, 0.3) << i;
      EXPECT_NEAR(texts[i]->m_position.y, want[i].second.y() / k, 0.3) << i;
    }
  }
}

TEST_F(OcrTextRoad, TolerancesDiametersRadiiAndAnglesReadWhole) {
  // The models read "±" as "+" and "φ" as "p" on their own.
  const std::vector<QString> texts = {
      QString::fromUtf16(u"\u00b10.05"), QString::fromUtf16(u"\u03c625H7"),  "R5",
      QString::fromUtf16(u"45\u00b0"),   QString::fromUtf16(u"50\u00b10.1"), QString::fromUtf16(u"\u03c612")};
  std::vector<std::string> want;
  for (const QString& t : texts) want.push_back(t.toStdString());
  // Faces whose signs the models misread in other ways as well ("(p" and a dropped "φ"), the
  // smallest text (2.5 mm at 200 dpi) among them.
  const struct {
    const char* family;
    int pixelSize, dpi;
  } faces[] = {{"DejaVu Sans", 42, 300}, {"Liberation Sans", 42, 300}, {"Roboto", 20, 200}, {"Open Sans", 41, 300}};
  for (const auto& [family, pixelSize, dpi] : faces) {
    SCOPED_TRACE(family);
    if (!ocrsys::testing::HaveFont(family)) {
      GTEST_FAIL() << "font " << family << " is missing: scripts/setup installs it";
    }
    group_.SetCount(0);
    ocrsys::testing::TextSpec spec;
    spec.family = family;
    spec.dpi = dpi;
    spec.pixelSize = pixelSize;
    const QString gap(12, ' ');
    Page({texts[0] + gap + texts[1] + gap + texts[2] + gap + texts[3], texts[4] + gap + texts[5]}, spec);
    OcrEngine().SetAlphanumericPreset();
    std::vector<std::string> read;
    for (const CFigText* text : ReadTexts()) read.push_back(Folded(text));
    EXPECT_EQ(read, want);
  }
}

TEST_F(OcrTextRoad, CancelMakesNoFigures) {
  Page({"GEAR HOUSING"});
  answer_ = qui::IDCANCEL;
  EXPECT_EQ(RecognizeTextOcr(&layer_, &group_), 0);
  EXPECT_EQ(group_.GetCount(), 0);
  EXPECT_EQ(qbase::ReadWholeFile(UserDictionaryPath()).value_or(""), "OCRSYS-USERWORD 1\n");
}

TEST_F(OcrTextRoad, TheDialogEditsTheEnginesLines) {
  Page({"DWG NO 20871", "SCALE 1:50"});
  COcrEngine& engine = OcrEngine();
  OcrTextServices().runResultDialog = [](COcrEngine& e) {
    CDlgOcrResult dialog(e);
    if (!dialog.Create(nullptr)) return -1;
    auto* list = qobject_cast<QComboBox*>(dialog.GetDlgItem(kOcrLineList));
    auto* number = qobject_cast<QLabel*>(dialog.GetDlgItem(kOcrLineNumber));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(number->text(), "1/2");
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrAlphanumeric))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrHorizontal))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrShowAll))->isChecked());
    // Both lines are drawn in colour over the raster; with "変更文字" only the current one.
    auto ink = [&](int top, int bottom) {
      const QImage& after = dialog.AfterImage();
      int n = 0;
      for (int y = std::max(top, 0); y < std::min(bottom, after.height()); ++y)
        for (int x = 0; x < after.width(); ++x) {
          const QColor c = after.pixelColor(x, y);  // text is coloured, the raster black on white
          n += c.red() != c.green() || c.green() != c.blue();
        }
      return n;
    };
    const int half = dialog.AfterImage().height() / 2;
    const int allBelow = ink(half, dialog.AfterImage().height());
    EXPECT_GT(allBelow, 100);
    qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrShowChanged))->click();
    EXPECT_LT(ink(half, dialog.AfterImage().height()), allBelow / 2) << "the second line is no longer drawn";

    // Line 2 corrected.
    dialog.OnSelectLine(1);
    EXPECT_EQ(number->text(), "2/2");
    qobject_cast<QLineEdit*>(dialog.GetDlgItem(kOcrLineEdit))->setText("SCALE 1:25");
    qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrLineUpdate))->click();
    EXPECT_EQ(list->itemText(1), "SCALE 1:25");
    // The font button offers the size list only while the size is not fixed.
    static FontSizeChoice offered;
    CDlgOcrResult::SetFontChooser([](qui::LOGFONT*, FontSizeChoice choice) {
      offered = choice;
      return false;
    });
    auto* fontButton = qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrFont));
    fontButton->click();
    EXPECT_EQ(offered, FontSizeChoice::kFree);
    // Size lock: 0.79 is refused, 0.8 taken.
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kOcrSizeLock))->click();
    fontButton->click();
    EXPECT_EQ(offered, FontSizeChoice::kHidden);
    CDlgOcrResult::SetFontChooser(nullptr);
    auto* size = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kOcrSizeEdit));
    size->setText("0.79");
    qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrLineUpdate))->click();
    EXPECT_EQ(e.GetFixedCharSize(), 3.0);
    EXPECT_EQ(size->selectedText(), "0.79");
    size->setText("0.8");
    qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrLineUpdate))->click();
    EXPECT_EQ(e.GetFixedCharSize(), 0.8);
    // Learning: none.
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kOcrLearnNone))->click();
    EXPECT_EQ(e.GetLines().GetLearn(0), 0);
    dialog.DestroyWindow();
    return static_cast<int>(qui::IDOK);
  };
  ASSERT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
  ASSERT_EQ(group_.GetCount(), 2);
  auto* second = dynamic_cast<CFigText*>(group_.GetAt(1));
  EXPECT_EQ(second->m_text, "SCALE 1:25");
  EXPECT_DOUBLE_EQ(second->m_height, 0.8) << "the size lock sets every height";
  EXPECT_EQ(qbase::ReadWholeFile(UserDictionaryPath()).value_or(""), "OCRSYS-USERWORD 1\n") << "nothing learns";
  engine.SetCharSizeFixed(0);
  engine.SetFixedCharSize(3.0);
}

// Acts on the next modal window other than `besides` and the read's progress once it is up:
// timers also run while the engine reads, before the dialog opens.
void WhenModal(QWidget* besides, const std::function<void(QWidget*)>& act) {
  QTimer::singleShot(10, [besides, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != besides && !qobject_cast<QProgressDialog*>(modal))
      act(modal);
    else
      WhenModal(besides, act);
  });
}

// The dialog as the user meets it: modal, in the program's event loop, over a pick that
// has been taken out of the page. The mode buttons and 更新 read the window again.
TEST_F(OcrTextRoad, TheModeAndUpdateButtonsReadTheWindowAgainInTheChosenMode) {
  Page({"SCALE 1:50"});
  rastClearImage(layer_.m_image);  // the pick's ink lives in the pick alone
  OcrEngine().SetMode(3);          // Japanese and English: the Japanese preset's full-width symbols
  OcrTextServices().runResultDialog = nullptr;
  std::string first, again;
  int beforeInk = 0;
  bool normalCursor = false;
  WhenModal(nullptr, [&](QWidget* dialog) {
    auto control = [&](unsigned id) -> QWidget* {
      for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->property("qui.ctrlId").toUInt() == id) return w;
      return nullptr;
    };
    normalCursor = QGuiApplication::overrideCursor() == nullptr;
    const QImage before = qui::CWnd::FromWidget(control(kOcrBefore))->PixelBuffer()->copy();
    for (int y = 0; y < before.height(); ++y)
      for (int x = 0; x < before.width(); ++x) beforeInk += before.pixel(x, y) == qRgb(0, 0, 0);
    auto* list = qobject_cast<QComboBox*>(control(kOcrLineList));
    first = list->itemText(0).toStdString();
    qobject_cast<QAbstractButton*>(control(kOcrAlphanumeric))->click();
    qobject_cast<QAbstractButton*>(control(kOcrReread))->click();
    again = list->itemText(0).toStdString();
    EXPECT_EQ(qobject_cast<QLineEdit*>(control(kOcrLineEdit))->text().toStdString(), again);
    qobject_cast<QAbstractButton*>(control(1))->click();
  });
  std::vector<CFigText*> texts;
  {
    qui::CWaitCursor wait;  // as the command holds it
    texts = ReadTexts();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the caller's cursor comes back";
  }
  EXPECT_TRUE(normalCursor) << "the dialog is worked with the normal cursor";
  EXPECT_GT(beforeInk, 200) << "the picked text is shown before conversion";
  EXPECT_EQ(first, QString::fromUtf16(u"SCALE　1：50").toStdString());
  EXPECT_EQ(again, "SCALE 1:50");
  EXPECT_EQ(OcrEngine().GetMode(), 2);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(qbase::ToUtf8(texts[0]->m_text), again) << "the text read again is the one placed";
}

// Pixels of the field's picture in the unsure background.
int UnsurePixels(QWidget* field) {
  const QImage shot = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) n += shot.pixel(x, y) == kUnsureBackground;
  return n;
}

// A control of the dialog by its id.
QWidget* DialogControl(QWidget* dialog, unsigned id) {
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (w->property("qui.ctrlId").toUInt() == id) return w;
  return nullptr;
}

// A diameter sign the engine reads unsure (a serif face at 200 dpi): the result dialog's text
// field and the line change dialog's mark it as the built-in recognition's dialogs mark
// their unsure characters, and a line read sure has no mark.
TEST_F(OcrTextRoad, CharactersTheEngineReadUnsureAreMarkedInBothDialogs) {
  ocrsys::testing::TextSpec spec;
  spec.family = "Linux Libertine O";
  spec.dpi = 200;
  spec.pixelSize = 20;
  spec.margin = 20;
  spec.width = spec.height = 0;
  Page({"DWG NO 20871 R0.5 2-" + QString::fromUtf16(u"φ6.6"), QString::fromUtf16(u"設計 承認 尺度 1:2")}, spec);
  OcrEngine().SetMode(1);
  OcrTextServices().runResultDialog = nullptr;
  int sureLine = -1, unsureLine = -1, changeDialog = -1;
  WhenModal(nullptr, [&](QWidget* dialog) {
    auto* list = qobject_cast<QComboBox*>(DialogControl(dialog, kOcrLineList));
    ASSERT_EQ(list->count(), 2);
    QWidget* field = DialogControl(dialog, kOcrLineEdit);
    unsureLine = UnsurePixels(field);
    // The user picks line 2, then line 1 again.
    list->setCurrentIndex(1);
    emit list->activated(1);
    sureLine = UnsurePixels(field);
    list->setCurrentIndex(0);
    emit list->activated(0);
    WhenModal(dialog, [&](QWidget* change) {
      changeDialog = UnsurePixels(DialogControl(change, 3128));
      qobject_cast<QAbstractButton*>(DialogControl(change, 2))->click();
    });
    qobject_cast<QAbstractButton*>(DialogControl(dialog, kOcrLineChange))->click();
    qobject_cast<QAbstractButton*>(DialogControl(dialog, 1))->click();
  });
  answer_ = qui::IDOK;
  ASSERT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
  EXPECT_EQ(sureLine, 0) << "the Japanese line reads sure";
  EXPECT_GT(unsureLine, 20) << "the diameter sign read unsure is marked";
  EXPECT_GT(changeDialog, 20) << "and marked in the line change dialog";
}

// A 6 mm title-block row picked in the window and read in Japanese and in Japanese and
// English mode reads as Tesseract reads the program's own work image as a line, with the
// busy cursor showing while the engine reads.
TEST_F(OcrTextRoad, TitleBlockRowReadsAsTesseractReadsTheWorkImage) {
  const std::tuple<const char*, int, std::uint16_t> reads[] = {
      {"IPAGothic", 300, 1}, {"IPAMincho", 200, 1}, {"IPAGothic", 300, 3}};
  for (const auto& [face, dpi, mode] : reads) {
    SCOPED_TRACE(std::string(face) + " " + std::to_string(dpi) + " mode " + std::to_string(mode));
    ocrsys::testing::TextSpec spec;
    spec.family = face;
    spec.dpi = dpi;
    spec.pixelSize = static_cast<int>(std::lround(6 / 25.4 * dpi));
    Page({QString::fromUtf16(u"継電器 接点図")}, spec);
    OcrEngine().SetMode(mode);
    group_.SetCount(0);
    bool busy = false;
    QTimer::singleShot(0, [&] {
      const QCursor* cursor = QGuiApplication::overrideCursor();
      busy = cursor && cursor->shape() == Qt::WaitCursor;
    });
    std::string read;
    for (const CFigText* text : ReadTexts()) read += qbase::ToUtf8(text->m_text);
    EXPECT_TRUE(busy) << "the busy cursor shows while the engine reads";
    QProcess tesseract;
    tesseract.start("tesseract",
                    {QString::fromStdString(qbase::NativePath(qbase::TempFolder() + "OCRWORK.TIF").string()), "stdout",
                     "-l", "jpn", "--psm", "7"});
    ASSERT_TRUE(tesseract.waitForFinished(60000));
    const QString line = QString::fromUtf8(tesseract.readAllStandardOutput()).remove(QRegularExpression("\\s"));
    EXPECT_EQ(QString::fromStdString(read).remove(QRegularExpression("\\s")), line);
  }
}

// A vertical cell read wrong (ーー, in the engine's vertical face) and corrected to 月日 in the
// result dialog: its after pane shows both characters upright, one in each half of the
// column the boxes take, and nothing far outside it.
TEST_F(OcrTextRoad, TheAfterPaneShowsEveryCharacterOfACorrectedVerticalLine) {
  ocrsys::testing::TextSpec spec;
  spec.family = "IPAGothic";
  spec.vertical = true;
  spec.width = 400;
  spec.height = 400;
  const ocrsys::testing::TextPage truth = Page({QString::fromUtf16(u"月\u3000日")}, spec);
  ASSERT_EQ(truth.lines.size(), 1u);
  ASSERT_EQ(truth.lines[0].size(), 2u);
  COcrEngine& engine = OcrEngine();
  engine.SetMode(1);
  engine.SetStyle(3);
  ASSERT_EQ(engine.PrepareImage(&layer_, qui::CRect(20, 10, truth.width, truth.height)), 1);
  COcrLineList& lines = engine.GetLines();
  lines.Clear();
  lines.AddLine();
  std::vector<YndResultRecord> records;
  QRectF column;
  // The engine's boxes lie in its window; the line list moves them onto the page.
  for (const ocrsys::testing::TruthChar& c : truth.lines[0]) {
    const QRectF box = QRectF(c.corners[0], c.corners[2]).normalized().translated(-20, -10);
    column |= box;
    records.push_back(YndRecord(0x815B, static_cast<int>(box.left()), static_cast<int>(box.top()),
                                static_cast<int>(box.right()), static_cast<int>(box.bottom())));
  }
  for (const YndResultRecord& r : records) lines.AddChar(0, &r);
  ASSERT_EQ(lines.Finish(0, -20, -10), 1);
  qui::LOGFONT font;
  lines.GetLineText(0, &font);
  qbase::CopyCut(font.lfFaceName, sizeof font.lfFaceName, "@ＭＳ ゴシック");
  int length = 0;
  lines.SetLineText(0, "月日", &font, &length);

  CDlgOcrResult dialog(engine);
  ASSERT_TRUE(dialog.Create(nullptr));
  const QImage& after = dialog.AfterImage();
  // The column in the after image, which shows the window.
  const double middle = column.center().y(), slack = column.width() / 4;
  QRectF upper, lower;
  int outside = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QColor c = after.pixelColor(x, y);  // text is coloured, the raster black on white
      if (c.red() == c.green() && c.green() == c.blue()) continue;
      if (!column.adjusted(-slack, -slack, slack, slack).contains(x, y)) {
        ++outside;
        continue;
      }
      QRectF& half = y < middle ? upper : lower;
      half |= QRectF(x, y, 1, 1);
    }
  dialog.DestroyWindow();
  EXPECT_EQ(outside, 0) << "drawn away from the column";
  ASSERT_FALSE(upper.isEmpty()) << "the first character is not shown";
  ASSERT_FALSE(lower.isEmpty()) << "the second character is not shown";
  EXPECT_GT(upper.height(), 1.05 * upper.width()) << "the first character is not upright";
  EXPECT_GT(lower.height(), 1.05 * lower.width()) << "the second character is not upright";
}

// The colour pixels of the picture painted into an owner-drawn control (the raster is
// black on white, recognised text coloured).
int PaintedInk(CDlgOcrResult& dialog, QImage* painted = nullptr) {
  qui::CWnd* picture = qui::CWnd::FromWidget(dialog.GetDlgItem(kOcrAfter));
  picture->Invalidate();
  const QImage image = picture->PixelBuffer()->copy();
  if (painted) *painted = image;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() != c.green() || c.green() != c.blue();
    }
  return n;
}

TEST_F(OcrTextRoad, TheZoomEnlargesTheCurrentLineAndTheLineButtonChangesIt) {
  Page({"DWG NO 20871 SCALE 1:50", "A1"});
  CDlgOcrResult::SetFontChooser([](qui::LOGFONT* font, FontSizeChoice size) {
    EXPECT_EQ(size, FontSizeChoice::kDisabled) << "the line's size is not chosen here";
    qbase::CopyCut(font->lfFaceName, sizeof font->lfFaceName, "Serif");
    font->lfQuality = 4;
    return true;
  });
  OcrTextServices().runResultDialog = [](COcrEngine& e) {
    CDlgOcrResult dialog(e);
    if (!dialog.Create(nullptr)) return -1;
    dialog.OnSelectLine(1);
    qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrShowChanged))->click();
    const int plain = PaintedInk(dialog);
    EXPECT_GT(plain, 20);
    qobject_cast<QRadioButton*>(dialog.GetDlgItem(kOcrShowZoom))->click();
    EXPECT_EQ(dialog.Enlarged(), 1);
    QImage first, second;
    const int zoomed = PaintedInk(dialog, &first);
    EXPECT_GT(zoomed, plain * 2) << "the short current line is shown larger";
    PaintedInk(dialog, &second);
    EXPECT_EQ(first, second) << "a repaint shows the same part";

    // The hidden "......" button: the line's text and font in the change dialog.
    e.GetLines().SetLearn(1, 1);
    const QString read = qui::ToQt(e.GetLines().GetLineText(1, nullptr));
    QTimer::singleShot(0, [read] {
      QWidget* change = QApplication::activeModalWidget();
      ASSERT_NE(change, nullptr);
      auto* edit = change->findChild<QLineEdit*>();
      EXPECT_EQ(edit->text(), read);
      for (QPushButton* b : change->findChildren<QPushButton*>())
        if (b->property("qui.ctrlId").toUInt() == kOcrFont) b->click();
      edit->setText("A2");
      for (QPushButton* b : change->findChildren<QPushButton*>())
        if (b->property("qui.ctrlId").toUInt() == 1) b->click();
    });
    qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrLineChange))->click();
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kOcrLearnLine))->isChecked());
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.GetDlgItem(kOcrLineList))->itemText(1), "A2");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.GetDlgItem(kOcrLineEdit))->text(), "A2");
    qui::LOGFONT font;
    e.GetLines().GetLineText(1, &font);
    EXPECT_STREQ(font.lfFaceName, "Serif");
    EXPECT_EQ(font.lfQuality, 1) << "the font dialog's quality is reset";
    EXPECT_EQ(dialog.CurrentLine(), 1);
    // Cancel changes nothing.
    QTimer::singleShot(0, [] {
      QWidget* change = QApplication::activeModalWidget();
      ASSERT_NE(change, nullptr);
      change->findChild<QLineEdit*>()->setText("lost");
      for (QPushButton* b : change->findChildren<QPushButton*>())
        if (b->property("qui.ctrlId").toUInt() == 2) b->click();
    });
    qobject_cast<QPushButton*>(dialog.GetDlgItem(kOcrLineChange))->click();
    EXPECT_STREQ(e.GetLines().GetLineText(1, nullptr), "A2");
    dialog.DestroyWindow();
    return static_cast<int>(qui::IDOK);
  };
  ASSERT_EQ(RecognizeTextOcr(&layer_, &group_), 1);
  CDlgOcrResult::SetFontChooser(nullptr);
  ASSERT_EQ(group_.GetCount(), 2);
  EXPECT_EQ(dynamic_cast<CFigText*>(group_.GetAt(1))->m_text, "A2");
}

}  // namespace
}  // namespace quillarc
