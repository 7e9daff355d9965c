// The window keeps the user's work true, in a real window on an X server of its own: a
// recognised title-block text replaces the scanned letters it was read from, is drawn
// over their length and goes into a page saved as a raster; a whole-page vectorisation
// stays undoable after the switch to vector selection; a drawing of figures alone reopens
// in vector selection.
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "figures/figtext.h"
#include "figures/test_figures.h"
#include "figures/rasterlayer.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrtext.h"
#include "recognition/textrecognition.h"
#include "raster/redit.h"
#include "rastkit/rastkit.h"
#include "recognition/texttraining.h"
#include "session_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kTextRecogCommand = 33756;
constexpr unsigned kVectorSelection = 33486;
constexpr unsigned kLineCommand = 33521;
constexpr unsigned kRedoCommandId = 57644;

class WorkSession : public Session {
 protected:
  const char* ArtefactFolder() const override { return "app_worksession"; }
  void TearDown() override {
    // The shipped classifier is closed unsaved.
    for (const TextTrainingRecord::File& f : TextTraining().files) {
      reditICRClose close{f.id};
      RasterEdit(REDIT_TEXT_ICR_CLOSE, &close);
    }
    TextTraining().files.clear();
    MainFrameServices().startTextRecognition = nullptr;
    SetOcrTextRoad({});
    OcrEngine().Parameters() = savedOcrParameters_;
    Session::TearDown();
  }
  void RecogniseTitleBlock();
  // 文字認識変換 over the box of three corners in page pixels, its dialog confirmed with
  // OK (the image dialog or the outside engine's result dialog).
  void ReadTextIn(CImgPDoc* doc, QPoint a, QPoint b, QPoint c) {
    WhenShown<QDialog>([](QDialog* dialog) {
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->property("qui.ctrlId").toUInt() == qui::IDOK) {
          button->click();
          return true;
        }
      return false;
    });
    ASSERT_TRUE(Command(kTextRecogCommand));
    Wait(200);
    for (const QPoint& p : {a, b, c}) ClickAt(Mm(doc, p.x(), p.y()));
    WaitFor([&] { return !Texts(doc).empty(); }, 20000);
  }
  // Black pixels inside a box of pixels of the first page of a raster file.
  static long InkInFile(const std::string& path, const QRect& box) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return -1;
    rastImage image = rastImportImage(in, 0, nullptr, nullptr, nullptr, 0);
    std::fclose(in);
    if (!image) return -1;
    const int w = static_cast<int>(rastGetImageWidth(image));
    std::vector<std::uint32_t> words(static_cast<std::size_t>((w + 31) / 32));
    long n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      if (!rastGetRowWords(image, y, words.data())) continue;
      for (int x = std::max(box.left(), 0); x <= std::min(box.right(), w - 1); ++x)
        n += (words[static_cast<std::size_t>(x / 32)] >> ((x % 32 / 8) * 8 + 7 - x % 8)) & 1u;
    }
    rastFreeImage(image);
    return n;
  }
  // The program reads with the shipped classifier (its settings as it started with them);
  // every character it names is taken, so only the recognition image dialog asks.
  void UseShippedClassifier() {
    MainFrameServices().startTextRecognition = [] {
      OpenTextTrainingFile(TextTraining(), std::string(QUILLARCH_SOURCE_DIR) + "/resources/default.icr");
      StartTextRecognition(TextTraining());
      ConvertTextSetting().checkConfidence = 1;
      ConvertTextSetting().confidenceThreshold = 0;
    };
  }
  // The text drawn black into the page as a scan shows it, its base line starting at the
  // pixel (x, y); the box of its ink in pixels.
  static QRect DrawScannedText(CImgPDoc* doc, const QString& text, int x, int y) {
    rastImage page = doc->Layer(0)->m_image;
    const int w = static_cast<int>(rastGetImageWidth(page)), h = static_cast<int>(rastGetImageHeight(page));
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(255);
    {
      QPainter p(&image);
      QFont font("IPAGothic");
      font.setPixelSize(36);
      font.setStyleStrategy(QFont::NoAntialias);
      font.setLetterSpacing(QFont::PercentageSpacing, 112);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(x, y, text);
    }
    QRect ink;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (image.constScanLine(r)[c] < 128) {
          rastSetRowRun(page, r, c, c, 1);
          ink |= QRect(c, r, 1, 1);
        }
    doc->Layer(0)->m_empty = 0;
    return ink;
  }
  // Black pixels of the page and its pick inside a box of pixels.
  static long InkIn(CImgPDoc* doc, const QRect& box) {
    const CRasterLayer* layer = doc->Layer(0);
    const int w = static_cast<int>(rastGetImageWidth(layer->m_image));
    std::vector<std::uint32_t> words(static_cast<std::size_t>((w + 31) / 32)), picked(words.size());
    long n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      std::fill(picked.begin(), picked.end(), 0);
      rastGetRowWords(layer->m_image, y, words.data());
      if (layer->m_selImage) rastGetRowWords(layer->m_selImage, y, picked.data());
      for (int x = std::max(box.left(), 0); x <= std::min(box.right(), w - 1); ++x) {
        const std::size_t k = static_cast<std::size_t>(x / 32);
        // Rows are most significant bit first in each byte of the word.
        const int bit = (x % 32 / 8) * 8 + 7 - x % 8;
        n += (((words[k] | picked[k]) >> bit) & 1u) ? 1 : 0;
      }
    }
    return n;
  }
  CDPoint Mm(CImgPDoc* doc, double px, double py) const { return {px / doc->m_pixPerMmX, py / doc->m_pixPerMmY}; }
  // The box of a page box of pixels in the view's client area.
  QRect OnScreen(CImgPDoc* doc, const QRect& pixels) {
    qui::CPoint a, b;
    View()->WorldToClient(Mm(doc, pixels.left(), pixels.top()), &a);
    View()->WorldToClient(Mm(doc, pixels.right() + 1, pixels.bottom() + 1), &b);
    return QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1));
  }
  // The box of the pixels of the view's buffer inside `within` that differ from white.
  QRect DrawnIn(const QRect& within) {
    const QImage* buffer = View()->PixelBuffer();
    QRect drawn;
    if (!buffer) return drawn;
    const QRect area = within.intersected(buffer->rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if ((buffer->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) drawn |= QRect(x, y, 1, 1);
    return drawn;
  }
  YndRecogParam savedOcrParameters_ = OcrEngine().Parameters();
  static std::vector<CFigText*> Texts(CImgPDoc* doc) {
    std::vector<CFigText*> out;
    for (int i = 0; i < doc->m_figures.GetCount(); ++i)
      if (doc->m_figures.GetAt(i)->GetType() == kFigText)
        out.push_back(static_cast<CFigText*>(doc->m_figures.GetAt(i)));
    return out;
  }
};

// 文字認識変換 with 削除 ticked (the default) over a title-block line inside its frame, the
// box also catching a frame line beside the letters and a rule just under them: the letters
// read become one text, their raster is gone (a later vectorisation finds nothing to make of
// them) while the frame lines stay whole, and the text is drawn in the view over the
// letters' length and height.
void WorkSession::RecogniseTitleBlock() {
  if (!QFontDatabase::families().contains("IPAGothic"))
    GTEST_FAIL() << "font IPAGothic is missing: scripts/setup installs fonts-ipafont";
  ASSERT_EQ(ConvertTextSetting().deleteRaster, 1);
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  const QRect letters = DrawScannedText(doc, "DWG NO 20871", 300, 400);
  // The title block's frame; a rule 5 px under the base line and a frame line 15 px
  // before the first letter run through the picked box.
  const gLine rules[] = {
      {260, 340, 900, 340}, {260, 500, 900, 500}, {260, 340, 260, 500}, {260, 406, 900, 406}, {285, 340, 285, 500}};
  const QRect caught[] = {QRect(260, 405, 641, 3), QRect(284, 340, 3, 161)};
  rastGC gc = rastAllocGC();
  rastSetGCLineWidth(gc, 3);
  for (const gLine& l : rules) rastLine(doc->Layer(0)->m_image, &l, gc);
  rastFreeGC(gc);
  doc->UpdateAllViews(nullptr);
  Wait(200);
  const QRect scanned = OnScreen(doc, letters);
  ASSERT_GT(InkIn(doc, letters), 0);
  std::vector<long> frame;
  for (const QRect& r : caught) frame.push_back(InkIn(doc, r));
  ReadTextIn(doc, {280, 440}, {880, 440}, {880, 355});
  Photograph("1-recognised.png");
  ASSERT_EQ(Texts(doc).size(), 1u);
  EXPECT_EQ(InkIn(doc, letters.adjusted(-2, -2, 2, 2)), 0) << "scanned letters left under the text";
  for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(InkIn(doc, caught[i]), frame[i]) << "frame line " << i;
  // The frame's other lines stay.
  EXPECT_GT(InkIn(doc, QRect(255, 335, 650, 10)), 0);

  // Undo brings the letters back; redo takes them again and leaves the frame whole.
  Pick(kUndoCommandId, kEditMenu);
  EXPECT_TRUE(Texts(doc).empty());
  EXPECT_GT(InkIn(doc, letters), 0) << "undo left the letters out";
  Pick(kRedoCommandId, kEditMenu);
  ASSERT_EQ(Texts(doc).size(), 1u);
  EXPECT_EQ(InkIn(doc, letters.adjusted(-2, -2, 2, 2)), 0) << "redo left the letters";
  for (std::size_t i = 0; i < frame.size(); ++i)
    EXPECT_EQ(InkIn(doc, caught[i]), frame[i]) << "frame line " << i << " after redo";

  // The view draws the text where the letters stood, over their length and height.
  doc->UpdateAllViews(nullptr);
  Wait(300);
  const QRect drawn =
      DrawnIn(scanned.adjusted(-scanned.height(), -scanned.height(), scanned.height(), scanned.height()));
  ASSERT_FALSE(drawn.isEmpty()) << "the text is not drawn";
  const int slack = std::max(4, scanned.height() / 4);
  EXPECT_NEAR(drawn.left(), scanned.left(), slack);
  EXPECT_NEAR(drawn.right(), scanned.right(), slack);
  EXPECT_NEAR(drawn.top(), scanned.top(), slack);
  EXPECT_NEAR(drawn.bottom(), scanned.bottom(), slack);

  // Vectorising the page afterwards makes nothing inside the text's box.
  const std::vector<CFigText*> texts = Texts(doc);
  Pick(kVectorizeAll, kEditMenu);
  CBBox box;
  ASSERT_TRUE(texts[0]->GetExtent(&box));
  for (int i = 0; i < doc->m_figures.GetCount(); ++i) {
    const CFigure* figure = doc->m_figures.GetAt(i);
    CBBox extent;
    if (figure->GetType() == kFigText || !figure->GetExtent(&extent)) continue;
    EXPECT_FALSE(extent.minx >= box.minx - 0.5 && extent.maxx <= box.maxx + 0.5 && extent.miny >= box.miny - 0.5 &&
                 extent.maxy <= box.maxy + 0.5)
        << "a figure made of letters left behind, type " << figure->GetType();
  }
  doc->SetModifiedFlag(0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(WorkSession, RecognisedTextReplacesItsLettersWithTheBuiltInReader) {
  UseShippedClassifier();
  RecogniseTitleBlock();
}

// As the program reads where the outside engine is installed beside it.
TEST_F(WorkSession, RecognisedTextReplacesItsLettersWithTheOutsideEngine) {
  ASSERT_TRUE(OcrEngineInstalled()) << "libocrsys.so is built beside the tests";
  SetOcrTextRoad({OcrEngineInstalled, [](double degrees) { OcrEngine().SetSkewAngle(degrees); }, RecognizeTextAreaOcr,
                  RecognizeTextOcr});
  OcrEngine().SetMode(2);
  OcrEngine().SetStyle(2);
  RecogniseTitleBlock();
}

// A word read with 文字認識変換 (its letters erased, the default), then saved as a raster:
// through 名前を付けて保存 as .tif and through Yes at the question when the drawing closes,
// each file holds the text's ink where the letters stood; the drawing stays as it was and
// its undo still takes the text back.
TEST_F(WorkSession, RasterSavesHoldTheRecognisedText) {
  UseShippedClassifier();
  if (!QFontDatabase::families().contains("IPAGothic"))
    GTEST_FAIL() << "font IPAGothic is missing: scripts/setup installs fonts-ipafont";
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  const QRect letters = DrawScannedText(doc, "DRG No 7730", 300, 400);
  const long scanned = InkIn(doc, letters);
  ASSERT_GT(scanned, 0);
  ReadTextIn(doc, {280, 440}, {760, 440}, {760, 355});
  ASSERT_EQ(Texts(doc).size(), 1u);
  ASSERT_EQ(InkIn(doc, letters.adjusted(-2, -2, 2, 2)), 0);
  const std::string page = testing::PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage);
  const QRect around = letters.adjusted(-6, -6, 6, 6);

  const std::string saved = (dir_ / "read.tif").string();
  SaveAs(saved, 1);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_GT(InkInFile(saved, around), scanned / 3) << "the text is not in the saved page";
  EXPECT_EQ(testing::PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage), page);
  ASSERT_EQ(Texts(doc).size(), 1u);
  EXPECT_EQ(doc->IsModified(), 2);
  Pick(kUndoCommandId, kEditMenu);
  EXPECT_TRUE(Texts(doc).empty());
  EXPECT_GT(InkIn(doc, letters), 0) << "undo left the letters out";
  Pick(kRedoCommandId, kEditMenu);
  ASSERT_EQ(Texts(doc).size(), 1u);

  // Closed with Yes to saving the changes; the file gone, Save As takes another name.
  fs::remove(saved);
  const std::string closing = (dir_ / "closing.tif").string();
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{closing, 1};
  });
  std::vector<std::string> asked;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    asked.push_back(text);
    // Yes to the changes; No to keeping the vector data in a drawing file.
    return asked.size() == 1 ? qui::IDYES : qui::IDNO;
  });
  Pick(qui::ID_FILE_CLOSE);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Active(), nullptr);
  EXPECT_GT(InkInFile(closing, around), scanned / 3) << "the text is not in the page saved on closing";
}

// The ink boxes, in mm, of the two halves of a column (its upper and its lower character),
// from a picture's pixels by a test of ink and the pixel to mm factors.
struct ColumnInk {
  QRectF upper, lower;
};
ColumnInk InkOfColumn(const QRect& pixels, double mmPerPixelX, double mmPerPixelY, double middleY,
                      const std::function<bool(int, int)>& inked) {
  ColumnInk ink;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      if (!inked(x, y)) continue;
      const QRectF cell(x * mmPerPixelX, y * mmPerPixelY, mmPerPixelX, mmPerPixelY);
      QRectF& half = cell.center().y() < middleY ? ink.upper : ink.lower;
      half = half.isNull() ? cell : half.united(cell);
    }
  return ink;
}

// A vertical title-block cell read wrong (ーー in a vertical face over a column 12.2 mm
// long) and corrected to 月日 with 文字編集, as the window draws it and as a raster save
// burns it in: each character upright (both are higher than wide; on their side they would
// be wider), centred on the column, the first at its top and the last at its bottom, each
// within 1 mm.
TEST_F(WorkSession, CorrectedVerticalTextIsDrawnAndSavedUprightOverItsColumn) {
  if (!QFontDatabase::families().contains("IPAGothic"))
    GTEST_FAIL() << "font IPAGothic is missing: scripts/setup installs fonts-ipafont";
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  const CDPoint top{40, 30};
  const double h = 5, length = 12.2;
  CFigText* text = testing::VerticalText("ーー", top, h, length);
  doc->m_figures.AddFigure(text);
  doc->SetModifiedFlag(1);
  text->OrAttr(kAttrSelected);
  WhenShown<QDialog>([](QDialog* dialog) {
    auto* field = dialog->findChild<QLineEdit*>();
    if (!field) return false;
    field->setText(QString::fromUtf16(u"月日"));
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->property("qui.ctrlId").toUInt() == qui::IDOK) button->click();
    return true;
  });
  ASSERT_TRUE(Command(kTextEditCommand));
  Wait(200);
  ASSERT_EQ(text->m_text, "月日");
  text->AndAttr(~kAttrSelected);
  const QRectF around(top.x - 4, top.y - 4, h + 8, length + 8);
  const auto expectColumn = [&](const char* where, const ColumnInk& ink) {
    SCOPED_TRACE(where);
    ASSERT_FALSE(ink.upper.isNull() || ink.lower.isNull()) << "a character is missing";
    EXPECT_NEAR(ink.upper.top(), top.y, 1.0) << "from the column's top";
    EXPECT_NEAR(ink.lower.bottom(), top.y + length, 1.0) << "to the column's bottom";
    EXPECT_NEAR(ink.upper.center().x(), top.x + h / 2, 1.0) << "on the column's middle";
    EXPECT_NEAR(ink.lower.center().x(), top.x + h / 2, 1.0) << "on the column's middle";
    EXPECT_GT(ink.upper.height(), 1.05 * ink.upper.width()) << "the upper character is not upright";
    EXPECT_GT(ink.lower.height(), 1.05 * ink.lower.width()) << "the lower character is not upright";
  };

  // The view, showing the cell's part of the page, its buffer's pixels mapped back to it.
  View()->ZoomToWindow({top.x - 20, top.y - 10}, {top.x + 20, top.y + 25});
  doc->UpdateAllViews(nullptr);
  Wait(300);
  Photograph("vertical-text.png");
  qui::CPoint a, b;
  View()->WorldToClient({0, 0}, &a);
  View()->WorldToClient({100, 100}, &b);
  const double perMmX = (b.x - a.x) / 100.0, perMmY = (b.y - a.y) / 100.0;
  ASSERT_GT(perMmX, 4.0);
  const QImage* buffer = View()->PixelBuffer();
  ASSERT_NE(buffer, nullptr);
  const QRect client(
      QPoint(static_cast<int>(a.x + around.left() * perMmX), static_cast<int>(a.y + around.top() * perMmY)),
      QPoint(static_cast<int>(a.x + around.right() * perMmX), static_cast<int>(a.y + around.bottom() * perMmY)));
  ASSERT_TRUE(buffer->rect().contains(client));
  const ColumnInk drawn =
      InkOfColumn(client.translated(-a.x, -a.y), 1 / perMmX, 1 / perMmY, top.y + length / 2,
                  [&](int x, int y) { return (buffer->pixel(x + a.x, y + a.y) & 0xFFFFFF) != 0xFFFFFF; });
  expectColumn("the view", drawn);

  // The page saved as a raster.
  const std::string saved = (dir_ / "vertical.tif").string();
  SaveAs(saved, 1);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  std::FILE* in = std::fopen(saved.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  rastImage image = rastImportImage(in, 0, nullptr, nullptr, nullptr, 0);
  std::fclose(in);
  ASSERT_NE(image, nullptr);
  const int w = static_cast<int>(rastGetImageWidth(image));
  std::vector<std::uint32_t> words(static_cast<std::size_t>((w + 31) / 32));
  int row = -1;
  const auto inked = [&](int x, int y) {
    if (y != row && !rastGetRowWords(image, row = y, words.data())) std::fill(words.begin(), words.end(), 0u);
    return x >= 0 && x < w && ((words[static_cast<std::size_t>(x / 32)] >> ((x % 32 / 8) * 8 + 7 - x % 8)) & 1u);
  };
  const QRect pixels(
      QPoint(static_cast<int>(around.left() * doc->m_pixPerMmX), static_cast<int>(around.top() * doc->m_pixPerMmY)),
      QPoint(static_cast<int>(around.right() * doc->m_pixPerMmX),
             static_cast<int>(around.bottom() * doc->m_pixPerMmY)));
  expectColumn("the saved raster",
               InkOfColumn(pixels, 1 / doc->m_pixPerMmX, 1 / doc->m_pixPerMmY, top.y + length / 2, inked));
  rastFreeImage(image);
  doc->SetModifiedFlag(0);
}

// 全ラスタのベクタ化, then a switch to vector selection (ベクタ選択 to pick vectors, or a
// drawing command, which starts in vector selection): アンドゥ stays and brings the raster back.
TEST_F(WorkSession, VectorSelectionAfterVectorisingAllKeepsTheUndo) {
  const std::string page = testing::RenderShapesPage(dir_);
  ASSERT_FALSE(page.empty()) << testing::kShapesPageNeeds;
  Start();
  app_->StartIdleUpdates();
  Frame()->ShowWindow(qui::SW_SHOWMAXIMIZED);
  Wait(300);
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) -> std::optional<qui::FileChoice> {
    return qui::FileChoice{page, 1};
  });
  struct Switch {
    const char* name;
    unsigned command;
  };
  for (const Switch& to : {Switch{"vector selection", kVectorSelection}, Switch{"a line command", kLineCommand}}) {
    SCOPED_TRACE(to.name);
    Pick(qui::ID_FILE_OPEN);
    CImgPDoc* doc = Active();
    ASSERT_NE(doc, nullptr);
    const std::string raster = testing::PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage);
    Pick(kVectorizeAll, kEditMenu);
    ASSERT_GE(doc->m_figures.GetCount(), 5);
    ASSERT_NE(testing::PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage), raster);
    // A speck the run did not convert, left picked as a scan's noise is.
    CRasterLayer* layer = doc->Layer(0);
    ASSERT_NE(layer->m_selImage, nullptr);
    for (int y = 40; y < 42; ++y) rastSetRowRun(layer->m_selImage, y, 40, 41, 1);
    layer->UpdateSelectionFlag();
    app_->OnIdle(0);
    ASSERT_TRUE(Item(kUndoCommandId, kEditMenu)->isEnabled());
    ASSERT_TRUE(Command(to.command));
    Wait(200);
    app_->OnIdle(0);
    ASSERT_EQ(doc->m_selectionMode, 1);
    ASSERT_TRUE(Item(kUndoCommandId, kEditMenu)->isEnabled()) << "the vectorisation became final";
    Pick(kUndoCommandId, kEditMenu);
    EXPECT_EQ(doc->m_figures.GetCount(), 0);
    EXPECT_EQ(testing::PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage), raster);
    doc->SetModifiedFlag(0);
    Pick(qui::ID_FILE_CLOSE);
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A drawing of lines alone, saved in vector selection, reopens in vector selection: the
// first click picks the line.
TEST_F(WorkSession, AVectorOnlyDrawingReopensInVectorSelection) {
  CImgPDoc* doc = NewDrawing();
  ASSERT_NE(doc, nullptr);
  TypeLine("40,150", "160,150");
  ASSERT_EQ(doc->m_figures.GetCount(), 1);
  ASSERT_TRUE(Command(kVectorSelection));
  Wait(200);
  const std::string drawing = (dir_ / "lines.rvx").string();
  SaveAs(drawing, 3);
  ASSERT_TRUE(fs::exists(drawing));
  doc = CloseAndReopenRecent();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_selectionMode, 1);
  const CDPoint a = Typed(doc, 40, 150), b = Typed(doc, 160, 150);
  Xdo(MoveTo({(a.x + b.x) / 2 + 10, a.y + 10}));
  ClickAt({(a.x + b.x) / 2, a.y});
  EXPECT_EQ(doc->m_selection.m_total, 1) << "the first click picked nothing";
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

}  // namespace
}  // namespace quillarc

int main(int argc, char** argv) { return qui::testing::RunTestsOnXvfb(argc, argv); }
