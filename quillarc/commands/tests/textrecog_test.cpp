// Character recognition of a rectangle (33756): a title block drawn into the raster as a scan
// shows it, picked by three clicks through the menu command, read by the built-in recogniser
// with the shipped classifier, confirmed in the recognition image dialog and undone; and
// dimension values read through the outside engine when it is installed.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "figures/figtext.h"
#include "figures/rasterlayer.h"
#include "rendered_text.h"
#include "qbase/cp932.h"
#include "rastkit/rastkit.h"
#include "shell/displaycolors.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrtext.h"
#include "recognition/recogdialogs.h"
#include "recognition/textrecognition.h"
#include "recognition/texttraining.h"
#include "textrecog.h"

namespace quillarc::testing {
namespace {

constexpr unsigned kTextRecogCommand = 33756;
constexpr unsigned kUndoCommand = 57643;

class TextRecogCommand : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (!QFontDatabase::families().contains("IPAGothic"))
      GTEST_FAIL() << "font IPAGothic is missing: scripts/setup installs fonts-ipafont";
    const std::string classifier = std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr";
    ASSERT_EQ(OpenTextTrainingFile(TextTraining(), classifier), 1) << classifier;
    ASSERT_EQ(StartTextRecognition(TextTraining()), 1);
    // Every character the classifier names is taken; only the line dialog asks.
    ConvertTextSetting().checkConfidence = 1;
    ConvertTextSetting().confidenceThreshold = 0;
  }
  void TearDown() override {
    // Closed unsaved: the shipped file stays as it is.
    for (const TextTrainingRecord::File& f : TextTraining().files) {
      reditICRClose close{f.id};
      RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
    }
    TextTraining().files.clear();
    DialogTest::TearDown();
  }
  rastImage Page() { return doc_->Layer(0)->m_image; }
  // The text drawn black into the page as a scan shows it: its base line starts at the
  // pixel (x, y) and reads at the angle (degrees, anticlockwise); in a column, each character
  // an em under the one before.
  void Draw(const QString& text, int x, int y, double angle, int pixelSize = 36, const QString& family = "IPAGothic",
            bool column = false) {
    Paint([&](QPainter& p) {
      QFont font(family);
      font.setPixelSize(pixelSize);
      font.setStyleStrategy(QFont::NoAntialias);
      font.setLetterSpacing(QFont::PercentageSpacing, 112);
      p.setFont(font);
      p.setPen(Qt::black);
      p.translate(x, y);
      p.rotate(-angle);
      if (!column) p.drawText(0, 0, text);
      for (int k = 0; column && k < text.size(); ++k) p.drawText(0, k * pixelSize, text.mid(k, 1));
    });
  }
  // What the painter draws, black into the page.
  template <typename Painting>
  void Paint(Painting painting) {
    const int w = static_cast<int>(rastGetImageWidth(Page())), h = static_cast<int>(rastGetImageHeight(Page()));
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(255);
    {
      QPainter p(&image);
      painting(p);
    }
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (image.constScanLine(r)[c] < 128) rastSetRowRun(Page(), r, c, c, 1);
    doc_->Layer(0)->m_empty = 0;
  }
  // Black pixels of the page and its pick together (an undone reading comes back picked).
  long Ink() {
    long n = 0;
    const rastImage pick = doc_->Layer(0)->m_selImage;
    const int w = static_cast<int>(rastGetImageWidth(Page())), h = static_cast<int>(rastGetImageHeight(Page()));
    std::vector<std::uint32_t> words(static_cast<std::size_t>((w + 31) / 32)), picked(words.size());
    for (int y = 0; y < h; ++y) {
      rastGetRowWords(Page(), y, words.data());
      if (pick) rastGetRowWords(pick, y, picked.data());
      for (std::size_t k = 0; k < words.size(); ++k) n += __builtin_popcount(words[k] | (pick ? picked[k] : 0));
    }
    return n;
  }
  CDPoint Mm(double px, double py) const { return CDPoint(px / doc_->m_pixPerMmX, py / doc_->m_pixPerMmY); }
  // The texts read from the rectangle along the base line a-b up to c, confirmed in the image
  // dialog, in sorted order; then the reading is undone and the page left empty.
  std::vector<std::string> ReadAndClear(CDPoint a, CDPoint b, CDPoint c) {
    std::vector<std::string> read;
    if (!Command(kTextRecogCommand)) return {"(the command would not start)"};
    Click(a);
    Click(b);
    Answer(nullptr);
    Click(c);
    qui::PumpMessages();
    for (const CFigText* t : Texts()) read.push_back(t->m_text);
    std::sort(read.begin(), read.end());
    EXPECT_TRUE(frame_->SendCommand(kUndoCommand));
    doc_->Layer(0)->ClearSelection();
    rastClearImage(Page());
    return read;
  }
  std::vector<CFigText*> Texts() {
    std::vector<CFigText*> out;
    for (int i = 0; i < doc_->m_figures.GetCount(); ++i)
      if (doc_->m_figures.GetAt(i)->GetType() == kFigText)
        out.push_back(static_cast<CFigText*>(doc_->m_figures.GetAt(i)));
    return out;
  }
};

TEST_F(TextRecogCommand, ATitleBlockBecomesTextFiguresWhereItsLinesStandAndUndoTakesThemBack) {
  // Two lines of a title block inside its frame, the frame's rules not text.
  Draw("DWG NO 20871", 300, 400, 0);
  Draw("SCALE 1 50", 300, 470, 0);
  const gLine rules[] = {{260, 340, 900, 340}, {260, 500, 900, 500}, {260, 340, 260, 500}};
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  for (const gLine& l : rules) rastLine(Page(), &l, gc);
  rastFreeGC(gc);
  const long before = Ink();

  ASSERT_TRUE(Command(kTextRecogCommand));
  EXPECT_NE(CommandLabel().find("文字選択1点目"), std::string::npos);
  Click(Mm(280, 490));
  Click(Mm(880, 490));
  EXPECT_EQ(Step(), 2);
  Answer(nullptr);  // the recognition image dialog: OK
  Click(Mm(700, 355));
  qui::PumpMessages();
  EXPECT_EQ(Step(), 0);
  const std::vector<CFigText*> texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  const char* truth[] = {"DWG NO 20871", "SCALE 1 50"};
  const double baseline[] = {400, 470};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(truth[i]);
    const CFigText* t = texts[static_cast<std::size_t>(i)];
    EXPECT_LE(icrtest::EditDistance(t->m_text, truth[i]), 4u) << t->m_text;
    // Upright, starting at the line's first character and sitting on its base line (a
    // little below it, where the descenders end).
    EXPECT_NEAR(t->m_direction.x, 1, 1e-9);
    EXPECT_NEAR(t->m_direction.y, 0, 1e-9);
    EXPECT_NEAR(t->m_position.x, Mm(300, 0).x, 0.8);
    EXPECT_NEAR(t->m_position.y, Mm(0, baseline[i]).y + 0.6, 0.6);
    // Capitals 26 px high are written 5 mm high (a font's em holds its capitals and more).
    EXPECT_NEAR(t->m_height, 5.0, 0.6);
  }
  // The text's raster went with the reading; the frame stayed.
  EXPECT_LT(Ink(), before);
  ASSERT_TRUE(frame_->SendCommand(kUndoCommand));
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(Ink(), before);
}

// The recognition image dialog shows a read line as the view will draw its text: in the
// after picture the line stands against the scanned letters where, and as long as, the
// text stands against them in the view once confirmed. Zoomed in, as one reads a title
// block.
TEST_F(TextRecogCommand, TheAfterPictureShowsTheLineAsTheViewDrawsItsText) {
  Draw("20871", 300, 400, 0);
  view_->ZoomToWindow(Mm(280, 300), Mm(500, 450));
  doc_->UpdateAllViews(nullptr);
  qui::PumpMessages();
  // The box of the pixels of a picture that pass the test.
  auto box = [](const QImage& picture, auto ink) {
    QRect r;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (ink(picture.pixel(x, y))) r |= QRect(x, y, 1, 1);
    return r;
  };
  // Ink: neither paper nor, in the dialog's pictures, the black of the view's edge.
  auto nonPaper = [](const QImage& picture, bool blackEdge = false) {
    const QRgb paper = picture.pixel(picture.width() / 2, 1);
    return [=](QRgb p) { return p != paper && !(blackEdge && (p & 0xFFFFFF) == 0); };
  };
  const QImage scan = Pixels();
  const QRect viewLetters = box(scan, nonPaper(scan));
  ASSERT_TRUE(Command(kTextRecogCommand));
  Click(Mm(292, 412));
  Click(Mm(485, 412));
  QRect paneLetters, paneLine;
  Answer([&](QWidget* dialog) {
    const QImage before = Control(dialog, kCtrlBeforePicture)->grab().toImage();
    const QImage after = Control(dialog, kCtrlAfterPicture)->grab().toImage();
    paneLetters = box(before, nonPaper(before, true));
    // The line is drawn over the before picture: the pixels it changed.
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (after.pixel(x, y) != before.pixel(x, y)) paneLine |= QRect(x, y, 1, 1);
  });
  Click(Mm(400, 362));
  qui::PumpMessages();
  ASSERT_EQ(Texts().size(), 1u);
  doc_->UpdateAllViews(nullptr);
  qui::PumpMessages();
  const QImage drawn = Pixels();
  const QRect viewText = box(drawn, nonPaper(drawn));
  ASSERT_FALSE(viewLetters.isEmpty());
  ASSERT_FALSE(viewText.isEmpty());
  ASSERT_FALSE(paneLetters.isEmpty());
  ASSERT_FALSE(paneLine.isEmpty());
  // The pictures are the view's pixels stretched to the frames: the letters give the scale.
  const double sx = static_cast<double>(paneLetters.width()) / viewLetters.width();
  const double sy = static_cast<double>(paneLetters.height()) / viewLetters.height();
  EXPECT_NEAR((paneLine.left() - paneLetters.left()) / sx, viewText.left() - viewLetters.left(), 2);
  EXPECT_NEAR((paneLine.right() - paneLetters.right()) / sx, viewText.right() - viewLetters.right(), 2);
  EXPECT_NEAR((paneLine.top() - paneLetters.top()) / sy, viewText.top() - viewLetters.top(), 2);
  EXPECT_NEAR((paneLine.bottom() - paneLetters.bottom()) / sy, viewText.bottom() - viewLetters.bottom(), 2);
}

TEST_F(TextRecogCommand, DecimalPointsAndColonsStayInTheValuesTheyStandIn) {
  // A decimal point or a colon's dot is smaller than the least character size the pick takes
  // (8 pixels): standing between two characters it reaches the recogniser, so "1.2" is not
  // read as 12 and a scale "1:5" stays one text.
  // In the classifier's face and in one it was not made from.
  for (const QString family : {QString("IPAGothic"), QString("Noto Sans CJK JP")}) {
    SCOPED_TRACE(family.toStdString());
    if (!QFontDatabase::families().contains(family)) GTEST_FAIL() << "font " << family.toStdString() << " is missing";
    Draw("1.2", 300, 400, 0, 36, family);
    Draw("7.5", 600, 400, 0, 36, family);
    Draw("1:5", 900, 400, 0, 36, family);
    EXPECT_EQ(ReadAndClear(Mm(280, 420), Mm(1060, 420), Mm(700, 360)), (std::vector<std::string>{"1.2", "1:5", "7.5"}));
  }
}

TEST_F(TextRecogCommand, LargeKanjiAreReadWholeNotAsTheirPieces) {
  // A 5 mm kanji word: a Mincho face leaves the strokes of "削" and the parts of "検" apart, and
  // each piece alone looks like a letter ("研HIJ"); the word reads whole. In a face the rules
  // were tuned on and in one they were not.
  const std::pair<QString, QString> cases[] = {{"Ume P Mincho S3", QString::fromUtf16(u"研削")},
                                               {"Ume Mincho", QString::fromUtf16(u"検図")}};
  for (const auto& [family, word] : cases) {
    SCOPED_TRACE(family.toStdString());
    if (!QFontDatabase::families().contains(family)) GTEST_FAIL() << "font " << family.toStdString() << " is missing";
    const int em = static_cast<int>(std::lround(5 * doc_->m_pixPerMmX));
    Draw(word, 300, 400, 0, em, family);
    EXPECT_EQ(ReadAndClear(Mm(280, 400 + em / 2), Mm(300 + 4 * em, 400 + em / 2), Mm(300 + 4 * em, 400 - 2 * em)),
              std::vector<std::string>{qbase::FromUtf8(word.toStdString())});
  }
}

TEST_F(TextRecogCommand, ValuesOfAChainDimensionReadApartWithoutTheirLinesAndArrowheads) {
  // Three values 3.5 mm high on one dimension line 1 mm under them, extension lines between
  // them from half an em above the values to half an em below the line (shorter than the
  // largest character the pick takes), filled arrowheads 3 mm long at
  // each end of every span; picked in one rectangle. The lines and arrowheads are no text: the
  // values read apart, with no "|", "-" or kanji for a line or an arrowhead. In the face the
  // classifier was made from and in one it was not.
  const QString values[] = {"120", "40", "85"};
  for (const QString& family : {QString("DejaVu Sans"), QString("M PLUS 2")}) {
    SCOPED_TRACE(family.toStdString());
    if (!QFontDatabase::families().contains(family)) GTEST_FAIL() << "font " << family.toStdString() << " is missing";
    const double mm = doc_->m_pixPerMmX;
    const int em = static_cast<int>(std::lround(3.5 * mm));
    QFont font(family);
    font.setPixelSize(em);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setLetterSpacing(QFont::PercentageSpacing, 112);
    const int base = 400, line = base + static_cast<int>(std::lround(mm)), span = 6 * em;
    const int left = 300, right = left + 3 * span;
    Paint([&](QPainter& p) {
      p.setFont(font);
      p.setPen(QPen(Qt::black, 0.3 * mm, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(left, line), QPointF(right, line));
      for (int k = 0; k <= 3; ++k) {
        const double x = left + k * span;
        p.drawLine(QPointF(x, base - 3 * em / 2), QPointF(x, line + em / 2));
        // The arrowheads of the spans either side, their tips on the extension line.
        for (const int side : {-1, 1}) {
          if ((k == 0 && side < 0) || (k == 3 && side > 0)) continue;
          QPainterPath arrow;
          arrow.moveTo(x, line);
          arrow.lineTo(x + side * 3 * mm, line - 0.5 * mm);
          arrow.lineTo(x + side * 3 * mm, line + 0.5 * mm);
          arrow.closeSubpath();
          p.fillPath(arrow, Qt::black);
        }
      }
      for (int k = 0; k < 3; ++k) {
        const int width = QFontMetrics(font).horizontalAdvance(values[k]);
        p.drawText(left + k * span + (span - width) / 2, base, values[k]);
      }
    });
    EXPECT_EQ(ReadAndClear(Mm(left - em, line + 2 * em), Mm(right + em, line + 2 * em), Mm(right + em, base - 3 * em)),
              (std::vector<std::string>{"120", "40", "85"}));
  }
}

TEST_F(TextRecogCommand, StackedDeviationsReadAsTwoValuesBesideTheirValue) {
  // A value on its dimension line 1 mm under it, between extension lines, with its deviations
  // stacked beside it in a face 0.6 as high: the upper on a base line 0.55 em up, the lower on
  // the value's. Each deviation reads whole apart from the value, neither run into the other
  // nor into the value. In a face the rules were tuned on and in one they were not.
  struct Case {
    QString family, value, upper, lower;
  };
  const Case cases[] = {{"DejaVu Sans", "50", "+0.1", "-0.05"}, {"Mplus Code 60", "30", "+0.02", "-0.07"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family.toStdString());
    if (!QFontDatabase::families().contains(c.family))
      GTEST_FAIL() << "font " << c.family.toStdString() << " is missing";
    const double mm = doc_->m_pixPerMmX;
    const int em = static_cast<int>(std::lround(3.5 * mm));
    QFont font(c.family), small(c.family);
    font.setPixelSize(em);
    small.setPixelSize(static_cast<int>(std::lround(0.6 * em)));
    for (QFont* f : {&font, &small}) f->setStyleStrategy(QFont::NoAntialias);
    const int base = 400, line = base + static_cast<int>(std::lround(mm)), left = 300, right = left + 8 * em;
    Paint([&](QPainter& p) {
      p.setPen(QPen(Qt::black, 0.3 * mm, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(left, line), QPointF(right, line));
      for (const int x : {left, right}) p.drawLine(QPointF(x, base - 3 * em / 2), QPointF(x, line + em / 2));
      const int at = left + 2 * em;
      p.setFont(font);
      p.drawText(at, base, c.value);
      const int beside = at + QFontMetrics(font).horizontalAdvance(c.value + " ");
      p.setFont(small);
      p.drawText(beside, static_cast<int>(std::lround(base - 0.55 * em)), c.upper);
      p.drawText(beside, base, c.lower);
    });
    std::vector<std::string> want{c.upper.toStdString(), c.lower.toStdString(), c.value.toStdString()};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ReadAndClear(Mm(left - em, line + 2 * em), Mm(right + em, line + 2 * em), Mm(right + em, base - 3 * em)),
              want);
  }
}

TEST_F(TextRecogCommand, ARectangleAlongAnUpwardBaseLineReadsTurnedText) {
  Draw("20871", 500, 900, 90);
  ASSERT_TRUE(Command(kTextRecogCommand));
  Click(Mm(505, 920));
  Click(Mm(505, 640));
  Answer(nullptr);
  Click(Mm(450, 700));
  qui::PumpMessages();
  const std::vector<CFigText*> texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_LE(icrtest::EditDistance(texts[0]->m_text, "20871"), 1u) << texts[0]->m_text;
  EXPECT_NEAR(texts[0]->m_direction.x, 0, 1e-9);
  EXPECT_NEAR(texts[0]->m_direction.y, -1, 1e-9);
  EXPECT_NEAR(texts[0]->m_position.x, Mm(500, 0).x + 0.6, 0.6);
  EXPECT_NEAR(texts[0]->m_position.y, Mm(0, 900).y, 0.8);
}

TEST_F(TextRecogCommand, AVerticalColumnInAnotherFaceIsOneTextAtItsFirstCharacter) {
  // Title-block words set one under another, an em apart, in a face the classifier was not
  // made from, 3.5 mm high; the column beside it is a column and a half away, as in a title
  // block of narrow cells.
  const QString family = "Noto Sans CJK JP";
  if (!QFontDatabase::families().contains(family)) GTEST_FAIL() << "font Noto Sans CJK JP is missing";
  const int em = static_cast<int>(std::lround(3.5 * doc_->m_pixPerMmX));
  const QString words[] = {QString::fromUtf16(u"図面番号"), QString::fromUtf16(u"材質")};
  const int left = 300, top = 300;
  for (int w = 0; w < 2; ++w) Draw(words[w], left + w * 5 * em / 2, top + em, 0, em, family, true);
  // The first character's ink: its upper left is where the column's text starts, as the
  // outside engine places it too.
  QFont font(family);
  font.setPixelSize(em);
  const QRect ink = QFontMetrics(font).tightBoundingRect(words[0].left(1));
  const CDPoint corner = Mm(left + ink.left(), top + em + ink.top());

  ASSERT_TRUE(Command(kTextRecogCommand));
  const int bottom = top + 5 * em, right = left + 4 * em;
  Click(Mm(left - em / 2, bottom));
  Click(Mm(right, bottom));
  Answer(nullptr);
  Click(Mm(right, top - em / 2));
  qui::PumpMessages();
  std::vector<std::string> read;
  for (const CFigText* t : Texts()) read.push_back(t->m_text);
  ASSERT_EQ(read.size(), 2u);
  const std::string want = qbase::FromUtf8(words[0].toStdString());
  const auto column = std::find(read.begin(), read.end(), want);
  ASSERT_NE(column, read.end()) << qbase::ToUtf8(read[0]) << " " << qbase::ToUtf8(read[1]);
  EXPECT_NE(std::find(read.begin(), read.end(), qbase::FromUtf8(words[1].toStdString())), read.end());
  // The text stands at the column's first character: its base point within 1 mm of the
  // character's upper left (the base point sits a sixth of the text height beside it and an
  // eleventh behind; the second character would be 3.5 mm off).
  const CFigText* t = Texts()[static_cast<std::size_t>(column - read.begin())];
  EXPECT_NEAR(t->m_direction.x, 1, 1e-9);
  EXPECT_NEAR(t->m_position.x, corner.x, 1.0);
  EXPECT_NEAR(t->m_position.y, corner.y, 1.0);
}

// With the outside engine installed, as the program installs it, the command reads through it.
TEST_F(TextRecogCommand, WithTheOutsideEngineDimensionValuesInAnotherFaceReadWhole) {
  ASSERT_TRUE(OcrEngineInstalled()) << "libocrsys.so is built beside the tests";
  const QString family = "Roboto";
  if (!QFontDatabase::families().contains(family)) GTEST_FAIL() << "font Roboto is missing: scripts/setup installs it";
  // The road and the engine's settings as they were, whatever happens below.
  struct Restore {
    YndRecogParam saved = OcrEngine().Parameters();
    ~Restore() {
      OcrEngine().Parameters() = saved;
      OcrTextServices() = OcrTextHost{};
      SetOcrTextRoad(OcrTextRoad{});
    }
  } restore;
  SetOcrTextRoad({OcrEngineInstalled, [](double degrees) { OcrEngine().SetSkewAngle(degrees); }, RecognizeTextAreaOcr,
                  RecognizeTextOcr});
  OcrTextServices().runResultDialog = [](COcrEngine&) { return static_cast<int>(qui::IDOK); };
  OcrEngine().SetMode(2);
  OcrEngine().SetStyle(2);
  OcrEngine().SetAlphanumericPreset();
  // A tolerance, a diameter, a radius and an angle in a row, 3.5 mm high, in a face whose
  // signs the engine's models misread on their own; each value its own text.
  const QString values[] = {QString::fromUtf16(u"\u00b10.05"), QString::fromUtf16(u"\u03c625H7"), "R5",
                            QString::fromUtf16(u"45\u00b0")};
  const int em = static_cast<int>(std::lround(3.5 * doc_->m_pixPerMmX));
  const QString line = QStringList(std::begin(values), std::end(values)).join(QString(8, ' '));
  const int left = 300, base = 400;
  Draw(line, left, base, 0, em, family);
  QFont font(family);
  font.setPixelSize(em);
  font.setLetterSpacing(QFont::PercentageSpacing, 112);
  const int right = left + QFontMetrics(font).horizontalAdvance(line) + em;

  ASSERT_TRUE(Command(kTextRecogCommand));
  Click(Mm(left - em / 2, base + em / 2));
  Click(Mm(right, base + em / 2));
  Click(Mm(right, base - 3 * em / 2));
  qui::PumpMessages();
  std::vector<CFigText*> texts = Texts();
  std::sort(texts.begin(), texts.end(),
            [](const CFigText* a, const CFigText* b) { return a->m_position.x < b->m_position.x; });
  std::vector<std::string> read, want;
  for (const CFigText* t : texts) read.push_back(qbase::ToUtf8(t->m_text));
  for (const QString& v : values) want.push_back(v.toStdString());
  EXPECT_EQ(read, want);

  // The same row read again and the result turned down: nothing more, and the first reading
  // is still the one undo takes back.
  OcrTextServices().runResultDialog = [](COcrEngine&) { return static_cast<int>(qui::IDCANCEL); };
  ASSERT_TRUE(Command(kTextRecogCommand));
  Click(Mm(left - em / 2, base + em / 2));
  Click(Mm(right, base + em / 2));
  Click(Mm(right, base - 3 * em / 2));
  qui::PumpMessages();
  EXPECT_EQ(Texts().size(), texts.size());
  ASSERT_TRUE(frame_->QueryCommandUI(kUndoCommand).enabled());
  ASSERT_TRUE(frame_->SendCommand(kUndoCommand));
  EXPECT_TRUE(Texts().empty());
}

TEST_F(TextRecogCommand, TheRectangleIsSquaredOnItsBaseLineAndRightClicksStepBack) {
  Draw("A", 100, 100, 0);
  ASSERT_TRUE(Command(kTextRecogCommand));
  Click(Mm(100, 100));
  Click(Mm(300, 100));
  RightClick(Mm(300, 100));
  EXPECT_EQ(Step(), 1);
  RightClick(Mm(300, 100));
  EXPECT_EQ(Step(), 0);
  // A height point behind the base line gives a flat rectangle.
  const CDPoint p1 = At(Mm(100, 100)), p2 = At(Mm(300, 160));
  const CDPoint behind = COpTextRecog::ProjectToPerpendicular(p1, p2, At(Mm(200, 300)));
  EXPECT_EQ(behind.x, p2.x);
  EXPECT_EQ(behind.y, p2.y);
  const CDPoint up = COpTextRecog::ProjectToPerpendicular(CDPoint(0, 0), CDPoint(10, 0), CDPoint(3, -4));
  EXPECT_DOUBLE_EQ(up.x, 10);
  EXPECT_DOUBLE_EQ(up.y, -4);
}

TEST_F(TextRecogCommand, TheMenuItemNeedsARasterPage) {
  EXPECT_FALSE(Command(kTextRecogCommand));  // the new page is empty
  Draw("A", 100, 100, 0);
  EXPECT_TRUE(frame_->QueryCommandUI(kTextRecogCommand).enabled());
  doc_->m_selectionMode = 1;
  EXPECT_FALSE(frame_->QueryCommandUI(kTextRecogCommand).enabled());
}

}  // namespace
}  // namespace quillarc::testing
