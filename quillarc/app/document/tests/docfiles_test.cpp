#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/app.h"
#include "app/drawingfile.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "qbase/binio.h"
#include "qbase/files.h"
#include "qimaging/tiffpages.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/rastkit.h"
#include "rastkit/tiffwriter.h"
#include "shell/settings.h"
#include "shell/filereasons.h"
#include "tiffhold/qltiff.h"
#include "tiffhold/window_driver.h"
#include "undo_fixture.h"

namespace quillarc {
namespace {

namespace fs = std::filesystem;
using testing::PixelText;
using testing::UndoTest;

// Writes a page of the size at the resolution with a black block at (x, y).
void WritePage(const std::string& path, int width, int height, double dpi, int x = 0, int y = 0) {
  PageBitmap page;
  page.Reset(width, height, dpi, dpi);
  for (int row = y; row < y + 4 && row < height; ++row)
    for (int col = x; col < x + 8 && col < width; ++col)
      page.Row(row)[col / 8] |= static_cast<std::uint8_t>(0x80 >> (col % 8));
  ASSERT_TRUE(WriteTiffFile(path.c_str(), &page.info, page.bits.data(), dpi, dpi, 4, 0));
}

class DocFiles : public UndoTest {
 protected:
  void SetUp() override {
    UndoTest::SetUp();
    dir_ = home_.home().root() / "files";
    fs::create_directories(dir_);
    qui::SetMessageBoxAnswer([this](const std::string& text, const std::string&, unsigned) {
      messages.push_back(text);
      return answer;
    });
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::unique_ptr<CImgPDoc> Open(const std::string& path) {
    auto opened = std::make_unique<CImgPDoc>();
    if (!opened->OnOpenDocument(path.c_str())) return nullptr;
    return opened;
  }
  fs::path dir_;
  std::vector<std::string> messages;
  int answer = qui::IDYES;
};

TEST_F(DocFiles, OpenPromptAppendsTheFiltersExtension) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"/w/plan", 2, "/w/plan.tiff"}, {"/w/plan", 3, "/w/plan.rvx"}, {"/w/plan", 8, "/w/plan.g4"},
      {"/w/plan", 9, "/w/plan"},      {"/w/plan", 18, "/w/plan"},    {"/w/plan.tif", 3, "/w/plan.tif"}};
  for (const auto& [chosen, filter, opened] : cases) EXPECT_EQ(OpenTarget(chosen, filter), opened) << chosen << filter;
}

TEST_F(DocFiles, DrawingExtensionsAreTakenInAnyCase) {
  const std::pair<const char*, int> cases[] = {{"a.rvx", 4}, {"a.RVX", 4}, {"a.Rvx", 4}, {"a.rvz", 3},
                                               {"a.RVZ", 3}, {"a.rvd", 2}, {"a.RVD", 2}, {"a", 2},
                                               {"d.x/a", 2}, {"a.tif", 0}, {"a.rVd", 2}};
  for (const auto& [path, generation] : cases) EXPECT_EQ(DrawingFileGeneration(path), generation) << path;
}

// Save, close and open again: .rvx keeps everything, .rvz the figures of types 1 to 6,
// .rvd one page with every visible layer on it.
TEST_F(DocFiles, SavedDrawingsOpenAgain) {
  MakeLayers(3);
  MakeFigures(4);
  doc->Layer(1)->SetName("主曲線レイヤ");
  doc->Layer(2)->SetName("");
  doc->m_scaleDen = 250;
  auto* oval = new CFigOval;
  oval->m_centre = CDPoint(30, 20);
  oval->m_a = 5;
  oval->m_b = 3;
  doc->m_figures.AddFigure(oval);
  const std::string names[] = {"LAYER1", "主曲線レイヤ", "LAYER3"};
  // A name without extension is an old-generation drawing whose raster goes to "plan.rvr".
  for (const char* ext : {".rvx", ".rvz", ".rvd", ""}) {
    SCOPED_TRACE(ext);
    const std::string path = Path(std::string("plan") + ext);
    doc->SetModifiedFlag(1);
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(doc->IsModified(), 0);
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->m_currentLayer, 0);
    doc->UnlockFiles();
    auto back = Open(path);
    ASSERT_TRUE(back) << (messages.empty() ? "" : messages.back());
    EXPECT_EQ(back->m_scaleDen, 250);
    if (std::string(ext) == ".rvd" || std::string(ext).empty()) {
      ASSERT_EQ(back->LayerCount(), 1);
      EXPECT_EQ(back->m_figures.GetCount(), 4);
      // One page holding all visible layers.
      EXPECT_NE(PixelText(back->Layer(0)->m_image), PixelText(doc->Layer(0)->m_image));
      continue;
    }
    ASSERT_EQ(back->LayerCount(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(PixelText(back->Layer(i)->m_image), PixelText(doc->Layer(i)->m_image)) << i;
      EXPECT_EQ(back->Layer(i)->m_colour, doc->Layer(i)->m_colour);
      EXPECT_EQ(std::string(back->Layer(i)->m_name), names[i]);
    }
    EXPECT_EQ(back->m_mainContourLayer, 1);
    EXPECT_EQ(back->m_figures.GetCount(), std::string(ext) == ".rvx" ? 5 : 4);
  }
  const std::string rvr = Path("plan.rvr");
  EXPECT_EQ(qimaging::TiffPageCount(rvr), 3);
  EXPECT_TRUE(messages.empty());
}

// The .rvd header gives the size of the page its .rvr is written from (layer 0), whichever
// layer is current; without raster, the current layer's size.
TEST_F(DocFiles, OldGenerationHeaderTakesThePageSizeOfItsRaster) {
  MakeLayers(2);
  ASSERT_TRUE(doc->Layer(1)->Resize(128, 80, CDPoint(0, 0)));
  doc->m_currentLayer = 1;
  const std::string path = Path("sizes.rvd");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  const std::string bytes = qbase::ReadWholeFile(path).value_or(std::string());
  ASSERT_GE(bytes.size(), kRvdHeaderSize);
  qbase::ByteReader r(bytes.data(), bytes.size());
  r.Seek(4);
  EXPECT_EQ(r.U32() & kHasRaster, kHasRaster);
  r.Seek(280);
  EXPECT_EQ(r.F64(), 96.0);
  EXPECT_EQ(r.F64(), 64.0);
  EXPECT_TRUE(messages.empty());
}

// The survey grid travels in the newest generation always and in the older one only in
// survey mode; a plain TIFF reader sees one page per layer of either.
TEST_F(DocFiles, SavedDrawingsKeepTheGridWhereTheirGenerationHoldsIt) {
  MakeLayers(2);
  doc->m_gridOriginX = -12;
  doc->m_gridOriginY = 34;
  doc->m_gridPlaceX = 10.5;
  doc->m_gridPlaceY = 20.25;
  doc->m_gridAngle = 0.125;
  doc->m_gridFlipY = 1;
  doc->m_gridStepX = 50;
  doc->m_gridStepY = 25;
  doc->m_gridPlaced = 1;
  doc->m_backupList.push_back({1, 2, 3, 4});
  const CImgPDoc fresh;
  const struct {
    const char* name;
    int survey;
    std::uint32_t stamp;
    bool grid, backupFlag;
  } cases[] = {
      {"grid.rvx", 0, 20001005, true, true},
      {"survey.rvz", 1, 20001020, true, false},
      {"plain.rvz", 0, 19990901, false, false},
  };
  const int surveyBefore = GeneralSetting().surveyMode;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GeneralSetting().surveyMode = c.survey;
    const std::string path = Path(c.name);
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    doc->UnlockFiles();
    const std::string bytes = qbase::ReadWholeFile(path).value_or("");
    ASSERT_GE(bytes.size(), 364u);
    EXPECT_EQ(qbase::LoadU32(bytes.data() + 8), c.stamp);
    EXPECT_EQ((qbase::LoadU32(bytes.data() + 12) & kHasBackupRecords) != 0, c.backupFlag);
    // The layer names follow the header: 364 bytes with the grid, 316 without.
    EXPECT_EQ(qbase::LoadU16(bytes.data() + (c.grid ? 364 : 316)), std::string("LAYER1").size());

    std::string listing;
    if (std::FILE* tool = ::popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, tool)) listing += buffer;
      EXPECT_EQ(::pclose(tool), 0) << listing;
    }
    std::size_t pages = 0;
    for (std::size_t at = listing.find("TIFF Directory at offset"); at != std::string::npos;
         at = listing.find("TIFF Directory at offset", at + 1))
      ++pages;
    EXPECT_EQ(pages, 2u) << listing;

    GeneralSetting().surveyMode = 0;
    auto back = Open(path);
    ASSERT_TRUE(back) << (messages.empty() ? "" : messages.back());
    const CImgPDoc& want = c.grid ? *doc : fresh;
    EXPECT_EQ(back->m_gridOriginX, want.m_gridOriginX);
    EXPECT_EQ(back->m_gridOriginY, want.m_gridOriginY);
    EXPECT_EQ(back->m_gridPlaceX, want.m_gridPlaceX);
    EXPECT_EQ(back->m_gridPlaceY, want.m_gridPlaceY);
    EXPECT_EQ(back->m_gridAngle, want.m_gridAngle);
    EXPECT_EQ(back->m_gridFlipY, want.m_gridFlipY);
    EXPECT_EQ(back->m_gridStepX, want.m_gridStepX);
    EXPECT_EQ(back->m_gridStepY, want.m_gridStepY);
    EXPECT_EQ(back->m_gridPlaced, want.m_gridPlaced);
    ASSERT_EQ(back->LayerCount(), 2);
    EXPECT_EQ(PixelText(back->Layer(1)->m_image), PixelText(doc->Layer(1)->m_image));
  }
  GeneralSetting().surveyMode = surveyBefore;
  EXPECT_TRUE(messages.empty());
}

TEST_F(DocFiles, DamagedDrawingIsRefusedWithItsNameAndNothingKept) {
  MakeLayers(1);
  const std::string path = Path("bad.rvx");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  doc->UnlockFiles();
  std::string bytes = *qbase::ReadWholeFile(path);
  bytes[56] = 70;  // 70 layers
  ASSERT_TRUE(qbase::WriteFileSafely(path, bytes));
  auto back = std::make_unique<CImgPDoc>();
  EXPECT_FALSE(back->OnOpenDocument(path.c_str()));
  EXPECT_EQ(back->LayerCount(), 0);
  EXPECT_EQ(back->m_fileLock, -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "bad.rvx\n" + qui::LoadString(kMsgBadDrawingHeader));
  EXPECT_EQ(*qbase::ReadWholeFile(path), bytes);
  // A raster file the kit cannot read.
  messages.clear();
  ASSERT_TRUE(qbase::WriteFileSafely(Path("noise.tif"), "not an image"));
  EXPECT_FALSE(back->OnOpenDocument(Path("noise.tif").c_str()));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("noise.tif\n" + qui::LoadString(50015), 0), 0u) << messages[0];
}

// Another process holds the drawing: No opens nothing, Yes opens it read-only.
TEST_F(DocFiles, FileInUseOpensReadOnlyOnYes) {
  MakeLayers(1);
  const std::string path = Path("busy.rvx");
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  doc->UnlockFiles();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::flock(fd, LOCK_SH);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  answer = qui::IDNO;
  EXPECT_FALSE(Open(path));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "busy.rvx " + qui::LoadString(50210));
  answer = qui::IDYES;
  auto readOnly = Open(path);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly->m_readOnly, 1);
  EXPECT_EQ(readOnly->m_fileLock, -1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(DocFiles, MultiPageTiffOpensAsLayersOrThePageChosen) {
  const std::string path = Path("three.tif");
  WritePage(path, 64, 40, 200, 0, 0);
  WritePage(Path("p2.tif"), 80, 48, 200, 0, 0);
  WritePage(Path("p3.tif"), 72, 30, 200, 0, 0);
  ASSERT_TRUE(qimaging::AppendTiffPages(path, Path("p2.tif"), 1, 1));
  ASSERT_TRUE(qimaging::AppendTiffPages(path, Path("p3.tif"), 1, 1));
  answer = qui::IDYES;
  auto all = Open(path);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->LayerCount(), 3);
  for (int i = 0; i < 3; ++i) {
    double w = 0, h = 0;
    all->Layer(i)->GetImageSize(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(all->Layer(i)->m_colour, 2 * i);
    EXPECT_EQ(std::string(all->Layer(i)->m_name), "LAYER" + std::to_string(i + 1));
  }
  // Page 1 (64 x 40) sits centred: its block starts at (8, 4).
  gPoint inside{8, 4}, outside{7, 3};
  EXPECT_TRUE(rastPixelIsBlack(all->Layer(0)->m_image, &inside));
  EXPECT_FALSE(rastPixelIsBlack(all->Layer(0)->m_image, &outside));
  all->UnlockFiles();
  // No: the page selector offers the three pages, and page 2 (80 x 48) opens alone.
  answer = qui::IDNO;
  QString offered;
  std::unique_ptr<CImgPDoc> one;
  {
    tiffhold::testing::WindowDriver choose("frmPageSelectLoad", [&](QDialog* w) {
      offered = tiffhold::testing::PageLabel(w);
      tiffhold::testing::ShowPage(w, 2);
      tiffhold::testing::Click(w, "cmdOpen");
    });
    one = Open(path);
    EXPECT_TRUE(choose.Acted());
  }
  EXPECT_EQ(offered, "1/3");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->LayerCount(), 1);
  double w = 0, h = 0;
  one->Layer(0)->GetImageSize(&w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 48);
  one->UnlockFiles();
  // Cancelled in the selector: nothing opens and nothing more is said.
  messages.clear();
  {
    tiffhold::testing::WindowDriver cancel("frmPageSelectLoad",
                                           [](QDialog* w) { tiffhold::testing::Click(w, "cmdCan"); });
    EXPECT_FALSE(Open(path));
  }
  EXPECT_EQ(g_pageSelectCancelled, 1);
  EXPECT_EQ(messages.size(), 1u);  // the question whether to open every page
}

TEST_F(DocFiles, APageSavedOverAMultiPageTiffGoesWhereTheUserSays) {
  const std::string path = Path("three.tif");
  WritePage(path, 64, 40, 200);
  WritePage(Path("p2.tif"), 80, 48, 200);
  ASSERT_TRUE(qimaging::AppendTiffPages(path, Path("p2.tif"), 1, 1));
  ASSERT_TRUE(qimaging::AppendTiffPages(path, Path("p2.tif"), 1, 1));
  MakeLayers(1);
  const auto before = qbase::ReadWholeFile(path);
  // Cancelled in the page window: the file stays as it was.
  {
    tiffhold::testing::WindowDriver cancel("frmPageSelectSave",
                                           [](QDialog* w) { tiffhold::testing::Click(w, "cmdCan"); });
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    EXPECT_TRUE(cancel.Acted());
  }
  EXPECT_EQ(qbase::ReadWholeFile(path), before);
  // No page window to be had: the save says so and changes nothing.
  {
    qcom::RegisterFactory(tiffhold::kClassId, [] { return static_cast<qcom::IDispatch*>(nullptr); });
    std::vector<std::string> shown;
    qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
      shown.push_back(text);
      return qui::IDOK;
    });
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    qui::SetMessageBoxAnswer(nullptr);
    qcom::RegisterFactory(tiffhold::kClassId, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"TiffholdのCreateInstanceに失敗"});
  }
  EXPECT_EQ(qbase::ReadWholeFile(path), before);
  // Inserted before page 2: four pages, the document's 96 x 64 page second.
  {
    tiffhold::testing::WindowDriver insert("frmPageSelectSave", [](QDialog* w) {
      tiffhold::testing::ShowPage(w, 2);
      tiffhold::testing::Click(w, "cmdSave1");
    });
    EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
  }
  ASSERT_EQ(qimaging::TiffPageCount(path), 4);
  const std::string second = Path("second.tif");
  ASSERT_TRUE(qimaging::ExtractTiffPage(path, 2, second));
  CRasterLayer page;
  ASSERT_TRUE(page.Load(second));
  double w = 0, h = 0;
  page.GetImageSize(&w, &h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
}

TEST_F(DocFiles, PageSizeAndPaperComeFromTheRaster) {
  struct Case {
    int w, h;
    double dpi;
    int pageW, pageH, landscape, paper;
  };
  const Case cases[] = {
      {4000, 6000, 400, 381, 254, 0, 12}, {1680, 1188, 200, 213, 150, 1, 12}, {1654, 1165, 200, 210, 147, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const std::string path = Path("page.tif");
    WritePage(path, c.w, c.h, c.dpi);
    auto opened = Open(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->m_pageWidth, c.pageW);
    EXPECT_EQ(opened->m_pageHeight, c.pageH);
    EXPECT_EQ(opened->m_landscape, c.landscape);
    EXPECT_EQ(opened->m_paperCode, c.paper);
    EXPECT_EQ(opened->m_dpiX, c.dpi);
  }
}

TEST_F(DocFiles, RasterSavesBurnFiguresInAndKeepTheDrawing) {
  const std::pair<const char*, int> formats[] = {{".cg4", 6},  {".CG4", 6},  {".Cg4", 10},  {".g4", 5},
                                                 {".G3", 4},   {".B4", 33},  {".rnl", 3},   {".PCX", 20},
                                                 {".mmr", 34}, {".tif", 10}, {".tiff", 10}, {".xyz", 10}};
  for (const auto& [ext, format] : formats) EXPECT_EQ(RasterFormatForExtension(ext), format) << ext;

  MakeLayers(3);
  MakeFigures(2);
  doc->SetPathName(Path("keep.rvx"), false);
  doc->SetModifiedFlag(1);
  const std::string before = PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage);
  answer = qui::IDYES;  // keep the layers
  ASSERT_TRUE(doc->OnSaveDocument(Path("layers.tif").c_str()));
  EXPECT_EQ(qimaging::TiffPageCount(Path("layers.tif")), 3);
  EXPECT_EQ(doc->IsModified(), 2);
  EXPECT_EQ(doc->GetPathName(), Path("layers.tif"));
  EXPECT_EQ(doc->m_currentLayer, 0);
  EXPECT_EQ(PixelText(doc->Layer(0)->m_image, doc->Layer(0)->m_selImage), before);
  // The first page holds layer 0 with the figures drawn in.
  auto page = Open(Path("layers.tif"));
  ASSERT_TRUE(page);
  EXPECT_NE(PixelText(page->Layer(0)->m_image), PixelText(doc->Layer(0)->m_image));
  page->UnlockFiles();
  ASSERT_TRUE(doc->OnSaveDocument(Path("shot.bmp").c_str()));
  EXPECT_EQ(doc->GetPathName(), Path("layers.tif"));
  EXPECT_TRUE(qbase::IsFile(Path("shot.bmp")));
  // Save As a .bmp keeps the path as well.
  qui::SetFileChoiceAnswer([&](const qui::FilePrompt&) { return qui::FileChoice{Path("again.bmp"), 18}; });
  ASSERT_TRUE(doc->OnFileSaveAs());
  qui::SetFileChoiceAnswer(nullptr);
  EXPECT_EQ(doc->GetPathName(), Path("layers.tif"));
  EXPECT_TRUE(qbase::IsFile(Path("again.bmp")));
  // No temporary file stays in the folder.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("QUL", 0), std::string::npos) << e.path();
}

// A raster save writes the texts over the page, every target and layered or not, and
// then takes them out again: the page (ink under the text included) and the user's undo
// stay as they were. The raster picked when saving is written too.
TEST_F(DocFiles, RasterSavesBurnTheTextsInAndGiveThePageBack) {
  MakeLayers(2);
  ASSERT_TRUE(doc->Layer(0)->HasSelection());  // a window of layer 0 is picked
  // The user's last step, still to be undone: a text added across the scan's strokes, on
  // the second layer.
  ASSERT_TRUE(doc->m_undo.CreateRecord(UndoAddFigure, nullptr, 0));
  auto* text = new CFigText;
  text->m_text = "HB";
  text->m_position = CDPoint(1, 7);
  text->m_width = 8;
  text->m_height = 5;
  text->SetLayer(1);
  ASSERT_TRUE(doc->m_figures.AddFigure(text));
  doc->m_undo.FinishRecord(1);
  const CUndoRecord* record = doc->m_undo.GetRecord();
  std::vector<std::string> pages;
  for (int i = 0; i < 2; ++i) pages.push_back(PixelText(doc->Layer(i)->m_image, doc->Layer(i)->m_selImage));
  const auto pageOf = [&](const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    EXPECT_NE(in, nullptr) << path;
    if (!in) return std::string();
    rastImage image = rastImportImage(in, 0, nullptr, nullptr, nullptr, 0);
    std::fclose(in);
    const std::string bits = PixelText(image);
    rastFreeImage(image);
    return bits;
  };
  // The first page as it is written without the text, all layers on it (No) or layer 0
  // alone (Yes, the layers kept).
  std::map<int, std::string> bare;
  doc->m_figures.DropLast(1);
  for (const int keep : {qui::IDNO, qui::IDYES}) {
    answer = keep;
    const std::string path = Path("bare" + std::to_string(keep) + ".tif");
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    bare[keep] = pageOf(path);
    ASSERT_FALSE(bare[keep].empty());
  }
  ASSERT_TRUE(doc->m_figures.AddFigure(text));
  // The picked raster is ink of the page like the rest.
  ASSERT_EQ(bare[qui::IDNO].size(), pages[0].size());
  for (std::size_t i = 0; i < pages[0].size(); ++i)
    ASSERT_FALSE(pages[0][i] == '#' && bare[qui::IDNO][i] != '#') << "ink of layer 0 missing at " << i;

  const struct {
    const char* name;
    int answer;  // to the question whether to keep the layers
  } cases[] = {{"one.tif", qui::IDNO}, {"layers.tif", qui::IDYES}, {"page.g4", qui::IDNO}, {"page.pcx", qui::IDNO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    messages.clear();
    ASSERT_TRUE(doc->OnSaveDocument(Path(c.name).c_str()));
    // Only a TIFF asks whether to keep the layers.
    EXPECT_EQ(messages.size(), std::string(c.name).ends_with(".tif") ? 1u : 0u);
    const std::string written = pageOf(Path(c.name)), &page = bare[c.answer];
    ASSERT_EQ(written.size(), page.size());
    // Every bit of the bare page is there, and the text's ink besides.
    std::size_t added = 0, lost = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
      lost += page[i] == '#' && written[i] != '#';
      added += page[i] != '#' && written[i] == '#';
    }
    EXPECT_EQ(lost, 0u) << "page ink lost";
    EXPECT_GT(added, 20u) << "the text is not in the file";
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(PixelText(doc->Layer(i)->m_image, doc->Layer(i)->m_selImage), pages[static_cast<std::size_t>(i)])
          << "layer " << i;
    EXPECT_EQ(doc->m_figures.GetCount(), 1);
    EXPECT_EQ(doc->m_undo.GetRecord(), record);
    EXPECT_TRUE(doc->m_undo.CanUndo());
    EXPECT_FALSE(doc->m_undo.CanRedo());
  }
  ASSERT_TRUE(doc->m_undo.Undo());
  EXPECT_EQ(doc->m_figures.GetCount(), 0);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("QUL", 0), std::string::npos) << e.path();
}

// A failed save names the whole path and says why (the folder missing); the document stays as it was.
TEST_F(DocFiles, FailedSaveNamesTheFileAndTheReasonAndKeepsTheDocument) {
  MakeLayers(1);
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  // The superuser writes anywhere: the read-only folder refuses only other users.
  const bool lockedRefuses = ::access(locked.c_str(), W_OK) != 0;
  const struct {
    std::string path, reason;
  } cases[] = {
      {Path("missing/plan.rvx"), "フォルダ " + Path("missing") + " がありません。"},
      {Path("missing/deeper/scan.tif"), "フォルダ " + Path("missing") + " がありません。"},
      {Path("locked/plan.rvx"), FileErrorReason(EACCES)},
  };
  for (const auto& c : cases) {
    if (c.path.find("locked") != std::string::npos && !lockedRefuses) continue;
    messages.clear();
    doc->SetModifiedFlag(1);
    EXPECT_FALSE(doc->OnSaveDocument(c.path.c_str())) << c.path;
    EXPECT_EQ(doc->IsModified(), 1) << c.path;
    ASSERT_EQ(messages.size(), 1u) << c.path;
    EXPECT_EQ(messages[0], c.path + "\n" + qui::LoadString(kMsgCannotSaveFile) + "\n" + c.reason);
  }
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);

  // A raster file cut short (here by the file-size limit) says so as well, keeps the
  // document modified and leaves neither the target nor a temporary file behind.
  const std::string full = Path("full.tif");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    messages.clear();
    doc->SetModifiedFlag(1);
    if (doc->OnSaveDocument(full.c_str())) _exit(1);
    if (messages.size() != 1 || messages[0].rfind(full + "\n" + qui::LoadString(kMsgCannotSaveFile), 0) != 0) _exit(2);
    _exit(doc->IsModified() == 1 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(qbase::IsFile(full));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().rfind("QUL", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace quillarc
