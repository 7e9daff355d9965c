// The vector output as the user reaches it: File > Output > Single with its save dialog
// and options panel, the layer settings, the continuous output over a list of files, and
// the link product's registration and hand-over. DXF files written are read back by ezdxf.
#include <QAbstractButton>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appcommands.h"
#include "dialog_fixture.h"
#include "dlgcnv.h"
#include "exchange/cnvsettings.h"
#include "exchange/ezdxf_dump.h"
#include "figures/figtext.h"
#include "figures/linefigs.h"
#include "figures/test_figures.h"
#include "ombrel/drawdecoder.h"
#include "qbase/files.h"
#include "qbase/profile.h"
#include "qbase/registry.h"
#include "qbase/search_path.h"
#include "qbase/tempfiles.h"
#include "qui/fileprompt.h"
#include "qui/text.h"
#include "rastkit/bitrows.h"
#include "rastkit/rasterfile.h"
#include "rastkit/rastkit.h"
#include "shell/settings.h"

namespace quillarc::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kSingle = 33306, kMulti = 33307;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A bilevel TIFF of 600 x 400 pixels at 200 dpi holding a rectangle of 4-pixel lines.
void WriteRectangleScan(const fs::path& path) {
  rastkit::BitRows page;
  ASSERT_TRUE(rastkit::MakeBitRows(600, 400, page));
  page.xdpi = page.ydpi = 200;
  for (std::int32_t y = 100; y < 300; ++y) {
    if (y < 104 || y >= 296) {
      rastkit::FillBlack(page.Row(y), 100, 500);
    } else {
      rastkit::FillBlack(page.Row(y), 100, 104);
      rastkit::FillBlack(page.Row(y), 496, 500);
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(rastkit::WriteRasterPage(file, page, rastkit::RAST_FORMAT_TIFF), 0);
  std::fclose(file);
}

class VectorOutput : public DialogTest {
 protected:
  void SetUp() override {
    // The start makes its first drawing afresh (no empty drawing besides the user's).
    DocumentCreationState() = DocumentCreation{};
    DialogTest::SetUp();
    CurrentCnvParams() = CnvParams();
    CurrentCnvParams().POLYCUTNUM = 2;
    dir_ = fs::path(home_.home().root()) / "out";
    fs::create_directories(dir_);
    std::snprintf(WorkDirectory(), 260, "%s/", dir_.c_str());
    SetVectorConverterProgram(MEVRAND_PROGRAM);
  }
  void TearDown() override {
    SetVectorConverterProgram("");
    qui::SetFilesPromptAnswer(nullptr);
    qui::SetFolderPromptAnswer(nullptr);
    DialogTest::TearDown();
  }
  void AddLine(CImgPDoc* doc, CDPoint a, CDPoint b) {
    auto* line = new CFigLine();
    line->m_start = a;
    line->m_end = b;
    doc->m_figures.AddFigure(line);
  }
  void AddText(const std::string& text) {
    auto* figure = new CFigText();
    figure->m_text = text;
    figure->m_height = 3;
    figure->m_width = 2.0 * static_cast<double>(text.size());  // a width, as the text command gives one
    figure->m_position = CDPoint(20, 20);
    doc_->m_figures.AddFigure(figure);
  }
  // No document made for the work is left open.
  void ExpectOnlyTheUsersDrawing() {
    qui::PumpMessages();
    for (qui::CDocument* d : app_->Templates().front()->Documents())
      EXPECT_EQ(d, doc_) << d->GetTitle() << " " << static_cast<CImgPDoc*>(d)->m_outputCaller << " "
                         << d->GetPathName();
  }
  // File > Output > Single with the kind and name chosen (and the panel set by panel).
  bool OutputSingle(int kind, const std::string& name, std::function<void(QWidget*)> panel = nullptr) {
    return Run(kSingle, [&](QWidget* d) {
      ChooseKind(d, kind);
      if (panel) panel(d);
      Confirm(d, (dir_ / name).string());
      if (d->isVisible()) Dialog(d)->reject();
    });
  }

  fs::path dir_;
};

TEST_F(VectorOutput, MenuStatesFollowTheDrawingsContent) {
  EXPECT_FALSE(Enabled(kSingle));  // an empty drawing
  EXPECT_TRUE(Enabled(kMulti));
  EXPECT_FALSE(Enabled(kLinkRegisterCommand));
  EXPECT_FALSE(Enabled(kLinkHandOverCommand));
  AddLine(doc_, {10, 10}, {100, 10});
  EXPECT_TRUE(Enabled(kSingle));
  EXPECT_TRUE(Enabled(kLinkRegisterCommand));
  EXPECT_TRUE(Enabled(kLinkHandOverCommand));
}

TEST_F(VectorOutput, SingleOutputWritesTheFiguresAsDxfOfTheChosenRelease) {
  AddLine(doc_, {10, 10}, {100, 10});
  AddLine(doc_, {100, 10}, {100, 80});
  struct Case {
    int kind;
    const char* name;
    const char* written;
    const char* version;
  } cases[] = {{1, "plan", "plan.dxf", "AC1014"}, {3, "old.dxf", "old.dxf", "AC1009"}, {1, "a.b", "a.b.dxf", "AC1014"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(OutputSingle(c.kind, c.name, [](QWidget* d) { Check(d, 3482)->setChecked(true); })) << c.name;
    ASSERT_TRUE(fs::exists(dir_ / c.written)) << c.name;
    EXPECT_NE(Slurp(dir_ / c.written).find(c.version), std::string::npos) << c.name;
    const EzdxfDump dump = ReadWithEzdxf((dir_ / c.written).string());
    EXPECT_EQ(dump.errors, 0) << c.name;
    ASSERT_EQ(dump.entities.size(), 2u) << c.name;
    EXPECT_EQ(dump.entities[0].at(0), "LINE");
  }
  // R12J takes no layer names.
  EXPECT_EQ(CurrentCnvParams().OUTTYPE, 0);
  EXPECT_EQ(CurrentCnvParams().ENABLELAYER, 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // Nothing of the work is left: no temporary beside the targets, no hidden document.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().extension(), ".dxf") << entry.path();
  ExpectOnlyTheUsersDrawing();
  EXPECT_EQ(doc_->m_figures.GetCount(), 2);
}

TEST_F(VectorOutput, R12jChoiceDropsLayerNamesAndFailuresAreReported) {
  AddLine(doc_, {10, 10}, {100, 10});
  ASSERT_TRUE(OutputSingle(3, "r12.dxf", [](QWidget* d) { Check(d, 3482)->setChecked(true); }));
  EXPECT_EQ(CurrentCnvParams().OUTTYPE, 2);
  EXPECT_EQ(CurrentCnvParams().ENABLELAYER, 0);
  // Without a DWG converter program DWG cannot be written: the user is told, nothing is left.
  {
    const qbase::testing::ScopedSearchPath noDwgConverter(home_.home().Folder("bin"));
    messages_.clear();
    ASSERT_TRUE(OutputSingle(2, "plan"));
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind((dir_ / "plan.dwg").string() + "\nファイルを保存することができません", 0), 0u)
      << messages_[0];
  EXPECT_FALSE(fs::exists(dir_ / "plan.dwg"));
  // Without the converter a DXF target is the writer's file itself.
  SetVectorConverterProgram((dir_ / "no-converter").string());
  messages_.clear();
  ASSERT_TRUE(OutputSingle(1, "direct"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(ReadWithEzdxf((dir_ / "direct.dxf").string()).entities.size(), 1u);
}

// A text longer than the chosen release holds is cut by the converter, which still writes the
// file: the output stands and the user is told what changed, in R14 and in R12J.
TEST_F(VectorOutput, ConverterChangesAreSaidAndTheOutputStands) {
  AddLine(doc_, {10, 10}, {100, 10});
  AddText(std::string(400, 'A'));
  for (const auto& [kind, name] : {std::pair{1, "long14.dxf"}, std::pair{3, "long12.dxf"}}) {
    SCOPED_TRACE(name);
    messages_.clear();
    ASSERT_TRUE(OutputSingle(kind, name));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind((dir_ / name).string() + "\n図面を次のとおり変えて保存しました", 0), 0u)
        << messages_[0];
    EXPECT_NE(messages_[0].find("256"), std::string::npos) << messages_[0];
    const EzdxfDump dump = ReadWithEzdxf((dir_ / name).string());
    EXPECT_EQ(dump.errors, 0);
    EXPECT_EQ(dump.entities.size(), 2u);
  }
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().extension(), ".dxf") << entry.path();
}

// Figures of no size a drawing holds, output in R14 and in R12J: what DXF carries comes
// back as given (a text of blanks, a line of no length); what the converter leaves out (a
// text without characters, a circle or arc of radius 0, an arc of no sweep, a polyline of
// one vertex) or mends (a text of height 0) is said in the message, and the file stands.
// Without the converter the file is the writer's, the text without characters in it.
TEST_F(VectorOutput, FiguresOfNoSizeAreWrittenAsGivenOrSaid) {
  doc_->m_figures.AddFigure(quillarc::testing::Text("", {20, 20}, 3, 0));
  doc_->m_figures.AddFigure(quillarc::testing::Text("   ", {20, 30}, 3, 9));
  doc_->m_figures.AddFigure(quillarc::testing::Text("H0", {20, 40}, 0, 6));
  AddLine(doc_, {50, 50}, {50, 50});
  doc_->m_figures.AddFigure(Circle({60, 60}, 0));
  doc_->m_figures.AddFigure(Arc({70, 70}, 0, {70, 70}, {70, 70}));
  doc_->m_figures.AddFigure(Arc({80, 80}, 5, {85, 80}, {85, 80}));
  doc_->m_figures.AddFigure(Poly({{90, 90}}, true));
  AddLine(doc_, {10, 10}, {100, 10});
  auto kinds = [](const EzdxfDump& dump) {
    std::vector<std::string> found;
    for (const auto& e : dump.entities) found.push_back(e.at(0));
    return found;
  };
  for (const auto& [kind, name] : {std::pair{1, "none14.dxf"}, std::pair{3, "none12.dxf"}}) {
    SCOPED_TRACE(name);
    messages_.clear();
    ASSERT_TRUE(OutputSingle(kind, name));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind((dir_ / name).string() + "\n図面を次のとおり変えて保存しました", 0), 0u)
        << messages_[0];
    EXPECT_NE(messages_[0].find("\nrepairs 1: "), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("\ndeletions 5: CIRCLE 1, ARC 2, POLYLINE 1, TEXT 1"), std::string::npos)
        << messages_[0];
    const EzdxfDump dump = ReadWithEzdxf((dir_ / name).string());
    EXPECT_EQ(dump.errors, 0);
    EXPECT_EQ(kinds(dump), (std::vector<std::string>{"TEXT", "TEXT", "LINE", "LINE"}));
  }
  SetVectorConverterProgram((dir_ / "no-converter").string());
  messages_.clear();
  ASSERT_TRUE(OutputSingle(1, "direct"));
  EXPECT_TRUE(messages_.empty());
  const EzdxfDump direct = ReadWithEzdxf((dir_ / "direct.dxf").string());
  EXPECT_EQ(kinds(direct),
            (std::vector<std::string>{"TEXT", "TEXT", "TEXT", "LINE", "CIRCLE", "ARC", "ARC", "POLYLINE", "LINE"}));
}

// An output into a full disk and into a read-only place: the message names the file and
// the reason, and no temporary file is left there (none while the message is up either).
TEST_F(VectorOutput, FailedOutputsNameTheFileAndTheReasonAndLeaveNoTemporary) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system is mounted only by root";
  const fs::path full = dir_ / "full", locked = dir_ / "locked";
  std::vector<fs::path> mounts;
  for (const auto& [folder, options] : {std::pair{full, "size=64k"}, std::pair{locked, "size=1m"}}) {
    fs::create_directories(folder);
    ASSERT_EQ(std::system(("mount -t tmpfs -o " + std::string(options) + " tmpfs '" + folder.string() + "'").c_str()),
              0);
    mounts.push_back(folder);
  }
  struct Unmount {
    std::vector<fs::path>& mounts;
    ~Unmount() {
      for (const fs::path& m : mounts) std::system(("umount -l '" + m.string() + "'").c_str());
    }
  } unmount{mounts};
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 15 && filler; ++i) filler << block;
  }
  ASSERT_EQ(std::system(("mount -o remount,ro '" + locked.string() + "'").c_str()), 0);
  // Enough figures that the DXF does not fit into the page left free.
  for (int i = 0; i < 400; ++i) AddLine(doc_, {10.0 + i * 0.1, 10}, {100, 10.0 + i * 0.1});
  std::vector<std::string> leftWhileShown;
  qui::SetMessageBoxAnswer([&](const std::string& text, const std::string&, unsigned) {
    messages_.push_back(text);
    for (const fs::path& m : mounts)
      for (const auto& e : fs::directory_iterator(m))
        if (e.path().filename() != "filler") leftWhileShown.push_back(e.path().string());
    return qui::IDOK;
  });
  const struct {
    fs::path target;
    const char* reason;
  } cases[] = {{full / "plan.dxf", "ディスクの空き容量が不足しています。"},
               {locked / "plan.dxf", "読み取り専用の場所には書き込めません。"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    messages_.clear();
    leftWhileShown.clear();
    ASSERT_TRUE(OutputSingle(1, fs::relative(c.target, dir_).string()));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], c.target.string() + "\nファイルを保存することができません\n" + c.reason);
    EXPECT_TRUE(leftWhileShown.empty()) << leftWhileShown.front();
    EXPECT_FALSE(fs::exists(c.target));
  }
  for (const fs::path& m : mounts)
    for (const auto& e : fs::directory_iterator(m)) EXPECT_EQ(e.path().filename(), "filler") << e.path();
  ExpectOnlyTheUsersDrawing();
}

// The R14 and R12J DWG choices are the DWG converter program's output for that version.
TEST_F(VectorOutput, DwgChoicesGoThroughTheDwgConverter) {
  const qbase::testing::ScopedSearchPath bin(home_.home().Folder("bin"));
  bin.AddScript("dxf2dwg", qbase::testing::kDxf2dwgStandin);
  AddLine(doc_, {10, 10}, {100, 10});
  for (auto [kind, version] : {std::pair{2, "DWG r14"}, std::pair{4, "DWG r12"}}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(OutputSingle(kind, "plan" + std::to_string(kind)));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string written = Slurp(dir_ / ("plan" + std::to_string(kind) + ".dwg"));
    EXPECT_EQ(written.substr(0, written.find('\n')), version);
    EXPECT_NE(written.find("LINE"), std::string::npos);
  }
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().extension(), ".dwg") << entry.path();
}

// The raster written beside a DXF is a file the user did not name: over an existing one (here
// the drawing's own scan) it goes only on a Yes to the save's question, and then with the
// page's pixel size, which is also the size in pixels of the DXF's image.
TEST_F(VectorOutput, TheRasterBesideADxfReplacesAFileOnlyOnTheUsersYes) {
  const fs::path scan = dir_ / "scan.tif";
  WriteRectangleScan(scan);
  const std::string scanned = Slurp(scan);
  ASSERT_TRUE(app_->OpenDrawing(scan.string()));
  CImgPDoc* drawing = GetActiveDrawing();
  ASSERT_NE(drawing, doc_);
  AddLine(drawing, {10, 10}, {60, 10});
  CurrentCnvParams().VECTONLY = 0;
  CurrentCnvParams().OUTRASTIMAGE = 1;
  const auto files = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  };
  answer_ = qui::IDNO;
  ASSERT_TRUE(OutputSingle(1, "scan"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], scan.string() + " は既に存在します。\n上書きしますか?");
  EXPECT_EQ(Slurp(scan), scanned);
  EXPECT_EQ(files(), std::set<std::string>{"scan.tif"});

  answer_ = qui::IDYES;
  messages_.clear();
  ASSERT_TRUE(OutputSingle(1, "scan"));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(files(), (std::set<std::string>{"scan.dxf", "scan.tif"}));
  std::FILE* in = std::fopen(scan.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  rastImage written = rastImportImage(in, 0, nullptr, nullptr, nullptr, 0);
  std::fclose(in);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(rastGetImageWidth(written), 600u);
  EXPECT_EQ(rastGetImageHeight(written), 400u);
  rastFreeImage(written);
  const EzdxfDump dump = ReadWithEzdxf((dir_ / "scan.dxf").string());
  EXPECT_EQ(dump.errors, 0);
  int images = 0;
  for (const auto& e : dump.entities) {
    if (e.at(0) != "IMAGE") continue;
    ++images;
    EXPECT_DOUBLE_EQ(std::stod(e.at(10)), 600.0);
    EXPECT_DOUBLE_EQ(std::stod(e.at(11)), 400.0);
  }
  EXPECT_EQ(images, 1);
}

// Without a DWG converter (none on the search path, or no converter program at all) a DWG
// output is refused before anything is written: the message gives the reason, and neither
// the raster beside it nor a temporary is left.
TEST_F(VectorOutput, ADwgWithoutConverterSaysWhyAndLeavesNothing) {
  const qbase::testing::ScopedSearchPath noDwgConverter(home_.home().Folder("bin"));
  AddLine(doc_, {10, 10}, {100, 10});
  CurrentCnvParams().VECTONLY = 0;
  CurrentCnvParams().OUTRASTIMAGE = 1;
  for (const std::string& converter : {std::string(MEVRAND_PROGRAM), (dir_ / "no-converter").string()}) {
    SCOPED_TRACE(converter);
    SetVectorConverterProgram(converter);
    messages_.clear();
    ASSERT_TRUE(OutputSingle(2, "plan"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              (dir_ / "plan.dwg").string() +
                  "\nファイルを保存することができません\nDWG files need a DWG converter program; none is set up");
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

// Output names that are no plain file: a FIFO for a DXF (the converter program would wait on
// it for a reader), for the text output and for the raster written beside a DXF, and a link
// leading nowhere for a DWG, are refused with a message naming the file and what it is;
// nothing is written, the FIFOs stay and nothing appears where the link points.
TEST_F(VectorOutput, NamesThatAreNoPlainFilesAreRefusedBeforeAnythingIsWritten) {
  const qbase::testing::ScopedSearchPath bin(home_.home().Folder("bin"));
  bin.AddScript("dxf2dwg", qbase::testing::kDxf2dwgStandin);
  AddLine(doc_, {10, 10}, {100, 10});
  AddText("NOTE");
  const fs::path outside = dir_.parent_path() / "outside";
  fs::create_directories(outside);
  for (const char* fifo : {"pipe.dxf", "notes.txt", "scan.tif"}) ASSERT_EQ(mkfifo((dir_ / fifo).c_str(), 0600), 0);
  fs::create_symlink(outside / "gone.dwg", dir_ / "gone.dwg");
  // A reader on each FIFO, so that a write into one cannot hang the test.
  std::vector<int> readers;
  for (const char* fifo : {"pipe.dxf", "notes.txt", "scan.tif"})
    readers.push_back(::open((dir_ / fifo).c_str(), O_RDONLY | O_NONBLOCK));
  const struct {
    int kind;
    const char* name;
    const char* refused;
    bool raster;
    const char* what;
  } cases[] = {{1, "pipe.dxf", "pipe.dxf", false, "名前付きパイプ（FIFO）です"},
               {6, "notes", "notes.txt", false, "名前付きパイプ（FIFO）です"},
               {2, "gone", "gone.dwg", false, "リンク先がありません"},
               {1, "scan", "scan.tif", true, "名前付きパイプ（FIFO）です"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentCnvParams().OUTRASTIMAGE = c.raster ? 1 : 0;
    CurrentCnvParams().VECTONLY = c.raster ? 0 : 1;
    messages_.clear();
    ASSERT_TRUE(OutputSingle(c.kind, c.name));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind((dir_ / c.refused).string() + "\nファイルを保存することができません\n", 0), 0u)
        << messages_[0];
    EXPECT_NE(messages_[0].find(c.what), std::string::npos) << messages_[0];
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"pipe.dxf", "notes.txt", "scan.tif", "gone.dwg"}));
    EXPECT_TRUE(fs::is_empty(outside));
  }
  for (const char* fifo : {"pipe.dxf", "notes.txt", "scan.tif"}) EXPECT_TRUE(fs::is_fifo(dir_ / fifo)) << fifo;
  for (const int fd : readers) {
    char byte = 0;
    EXPECT_LE(::read(fd, &byte, 1), 0) << "written into a FIFO";
    ::close(fd);
  }
  ExpectOnlyTheUsersDrawing();
}

// The figures of a drawing file of the CAD format, as the decoder reads them: type and
// the block's first point.
std::vector<std::pair<unsigned, ombrel::tagDVT2D>> PiwEntities(const fs::path& path) {
  const std::string text = Slurp(path);
  const std::vector<unsigned char> bytes(text.begin(), text.end());
  const ombrel::drawdecoder::DecodedFile f = ombrel::drawdecoder::Decode(bytes);
  std::vector<std::pair<unsigned, ombrel::tagDVT2D>> out;
  for (const auto& r : ombrel::drawdecoder::MixRecords(bytes, f.entStart, f.entEnd)) {
    ombrel::drawdecoder::Reader block(bytes, r.blockAt, r.blockEnd);
    out.emplace_back(r.type, r.type == 55 ? ombrel::tagDVT2D{} : block.Pt());
  }
  return out;
}

TEST_F(VectorOutput, TheCadFormatHoldsTheFiguresAtTheDrawingScale) {
  AddLine(doc_, {10, 10}, {100, 10});
  doc_->m_scaleNum = 1, doc_->m_scaleDen = 10;
  CDPoint page;
  doc_->GetLayerSizeMm(&page);
  ASSERT_TRUE(OutputSingle(5, "plan"));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  const auto entities = PiwEntities(dir_ / "plan.piw");
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].first, 1u);
  EXPECT_NEAR(entities[0].second.x, 100.0, 1e-9);
  EXPECT_NEAR(entities[0].second.y, (page.y - 10.0) * 10.0, 1e-9);
  // No temporary, picture or drawing of the work is left beside the target.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_EQ(entry.path().filename(), "plan.piw");
  ExpectOnlyTheUsersDrawing();
}

// Figures the CAD format has no counterpart for (a text without characters, fills, a
// polyline of one vertex) are left out of the drawing and said, counted by kind, in the
// message the DXF output gives for the converter's changes; the file stands with the rest.
TEST_F(VectorOutput, TheCadFormatSaysWhatItLeavesOut) {
  doc_->m_figures.AddFigure(quillarc::testing::Text("", {20, 20}, 3, 0));
  doc_->m_figures.AddFigure(quillarc::testing::Fill(1, {{{30, 30}, {40, 30}, {40, 40}, {30, 30}}}));
  doc_->m_figures.AddFigure(quillarc::testing::Fill(2, {{{50, 30}, {60, 30}, {60, 40}, {50, 30}}}));
  doc_->m_figures.AddFigure(Poly({{90, 90}}, true));
  AddLine(doc_, {10, 10}, {100, 10});
  ASSERT_TRUE(OutputSingle(5, "plan"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], (dir_ / "plan.piw").string() +
                              "\n図面を次のとおり変えて保存しました\n空の文字 1 個、塗りつぶし 2 個、頂点が1個以下の"
                              "折れ線 1 個を出力できないため省きました");
  const auto entities = PiwEntities(dir_ / "plan.piw");
  ASSERT_EQ(entities.size(), 1u);
  EXPECT_EQ(entities[0].first, 1u);
  ExpectOnlyTheUsersDrawing();
}

TEST_F(VectorOutput, TextOutputWritesEachLineOfEachText) {
  AddLine(doc_, {10, 10}, {100, 10});
  ASSERT_TRUE(OutputSingle(6, "notes"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "テキストデータが存在しません。");
  EXPECT_FALSE(fs::exists(dir_ / "notes.txt"));
  messages_.clear();
  AddText(
      "AB\xF0\xC5"
      "CD\r\n");
  AddText("\x83\x5C\x83\x74\x83\x67");  // a trail byte 0x5C is no separator
  ASSERT_TRUE(OutputSingle(6, "notes"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Slurp(dir_ / "notes.txt"), "AB\nCD\n\x83\x5C\x83\x74\x83\x67\n");
}

// The lines and texts of a DXF file as ezdxf lays them out (tools/exchange/dxftextboxes.py),
// one word list each.
std::vector<std::vector<std::string>> EzdxfTextBoxes(const fs::path& path) {
  const std::string command = std::string(QUILLARCH_PYTHON) + " " + QUILLARCH_SOURCE_DIR +
                              "/tools/exchange/dxftextboxes.py '" + path.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::vector<std::string>> out;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream words(buffer);
    out.emplace_back();
    for (std::string w; words >> w;) out.back().push_back(w);
  }
  if (pipe) pclose(pipe);
  return out;
}

// A vertical title-block cell (月日, a column 12.2 mm long, a line along its left edge) in
// DXF of both releases, as ezdxf reads and lays it out: one upright TEXT a character
// (rotation 0, the text's height), each centred on the column, the first one's glyphs from
// the column's top and the last one's to its bottom, within 1 mm.
TEST_F(VectorOutput, VerticalTextIsWrittenAsUprightCharactersDownItsColumn) {
  const CDPoint top{40, 30};
  const double h = 5, length = 12.2;
  doc_->m_figures.AddFigure(VerticalText("月日", top, h, length));
  AddLine(doc_, top, {top.x, top.y + length});
  for (const auto& [kind, name] : {std::pair{1, "vertical14.dxf"}, std::pair{3, "vertical12.dxf"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(OutputSingle(kind, name));
    ASSERT_EQ(ReadWithEzdxf((dir_ / name).string()).errors, 0);
    double edge = 0, columnTop = 0, columnBottom = 0;
    std::vector<std::vector<double>> texts;
    std::vector<std::string> chars;
    for (const std::vector<std::string>& w : EzdxfTextBoxes(dir_ / name)) {
      if (w.at(0) == "LINE") {
        edge = std::stod(w.at(1));
        columnTop = std::max(std::stod(w.at(2)), std::stod(w.at(4)));
        columnBottom = std::min(std::stod(w.at(2)), std::stod(w.at(4)));
      } else if (w.at(0) == "TEXT") {
        texts.emplace_back();
        for (std::size_t i = 1; i + 1 < w.size(); ++i) texts.back().push_back(std::stod(w[i]));
        chars.push_back(w.back());
      }
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(chars, (std::vector<std::string>{"8c8e", "93fa"}));  // 月, 日 in code page 932
    ASSERT_GT(columnTop, columnBottom);
    for (const std::vector<double>& t : texts) {
      // insert x, y, align x, y, height, rotation, halign, valign, box min x, y, max x, y, descender
      EXPECT_DOUBLE_EQ(t[4], h);
      EXPECT_DOUBLE_EQ(t[5], 0.0) << "not upright";
      EXPECT_NEAR((t[8] + t[10]) / 2, edge + h / 2, 1.0) << "off the column's middle";
      // The glyphs' box: ideographs do not descend below the baseline.
      EXPECT_GT(t[9] + t[12], columnBottom - 1.0);
      EXPECT_LT(t[11], columnTop + 1.0);
    }
    EXPECT_NEAR(texts.front()[11], columnTop, 1.0) << "from the column's top";
    EXPECT_NEAR(texts.back()[9] + texts.back()[12], columnBottom, 1.0) << "to the column's bottom";
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(VectorOutput, PanelRefusesABadVertexCountAndAsksBeforeReplacing) {
  AddLine(doc_, {10, 10}, {100, 10});
  std::ofstream(dir_ / "plan.dwg") << "old";
  answer_ = qui::IDNO;
  ASSERT_TRUE(Run(kSingle, [&](QWidget* d) {
    EXPECT_EQ(qui::FromQt(d->windowTitle()), "単一ファイル出力");
    Check(d, 3498)->setChecked(true);
    emit Check(d, 3498)->clicked(true);
    EXPECT_TRUE(Control(d, 3499)->isEnabled());
    Type(d, 3499, "1");
    emit qobject_cast<QLineEdit*>(Control(d, 3499))->editingFinished();
    EXPECT_EQ(Text(d, 3499), "2");  // back to the last valid count
    ASSERT_EQ(messages_.size(), 1u);
    messages_.clear();
    // Pointing at a file checks the panel too: a bad count is refused there, the edit
    // returns to the last valid count when left, and the unit takes effect at once.
    Type(d, 3499, "1");
    emit Dialog(d)->currentChanged(qui::ToQt((dir_ / "plan.dwg").string()));
    EXPECT_EQ(messages_.size(), 1u);
    emit qobject_cast<QLineEdit*>(Control(d, 3499))->editingFinished();
    EXPECT_EQ(Text(d, 3499), "2");
    qobject_cast<QAbstractButton*>(Control(d, 3151))->click();
    emit Dialog(d)->currentChanged(qui::ToQt((dir_ / "plan.dwg").string()));
    EXPECT_EQ(CurrentCnvParams().CNVUNIT, 1);
    messages_.clear();
    ChooseKind(d, 4);
    EXPECT_FALSE(Control(d, 3484)->isEnabled());  // no image reference in R12J
    ChooseKind(d, 6);
    EXPECT_FALSE(Control(d, 3485)->isEnabled());
    ChooseKind(d, 2);
    Confirm(d, (dir_ / "plan").string());
    EXPECT_TRUE(d->isVisible());  // "No" keeps the dialog
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], (dir_ / "plan.dwg").string() + " は既に存在します。\n上書きしますか?");
    Dialog(d)->reject();
  }));
  EXPECT_EQ(Slurp(dir_ / "plan.dwg"), "old");
}

TEST_F(VectorOutput, LayerSettingsKeepTheWidthsIncreasing) {
  ConversionResolution() = 200;
  CnvParams& p = CurrentCnvParams();
  for (int n = 0; n < kWidthClassCount; ++n) p.LAYERWIDTH[n] = 2.0 * (n + 1);
  p.CNVUNIT = 1;
  const CnvParams before = p;
  auto run = [&](std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [&] {
      QWidget* d = QApplication::activeModalWidget();
      ASSERT_NE(d, nullptr);
      act(d);
      if (d->isVisible()) Click(d, 2);
    });
    RunLayerSettings(nullptr);
  };
  run([&](QWidget* d) {
    EXPECT_EQ(qobject_cast<QLabel*>(Control(d, 3161))->text().toStdString(), "mm");  // held at mm
    EXPECT_EQ(Text(d, 3153), "0.254");
    Type(d, 3154, "0.5");
    Type(d, 3155, "0.3");
    Click(d, 1);
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("0.5 から"), std::string::npos) << messages_[0];
    Click(d, 2);
  });
  EXPECT_EQ(std::memcmp(p.LAYERWIDTH, before.LAYERWIDTH, sizeof p.LAYERWIDTH), 0);
  run([&](QWidget* d) {
    Type(d, 3153, "0.254");
    Type(d, 3154, "0.254");  // equal neighbours are allowed
    List(d, 3170)->setCurrentIndex(3);
    Click(d, 1);
  });
  EXPECT_DOUBLE_EQ(p.LAYERWIDTH[0], 2.0);
  EXPECT_DOUBLE_EQ(p.LAYERWIDTH[1], 2.0);
  EXPECT_EQ(p.LAYERCOL[1], 3);
  EXPECT_EQ(p.CNVUNIT, 1);
}

class ContinuousOutput : public VectorOutput {
 protected:
  void SetUp() override {
    VectorOutput::SetUp();
    // Lengths the dialog takes (pixels at 200 dpi); zeros would keep it from closing.
    CnvParams& p = CurrentCnvParams();
    p.FILLTERWIDTH = p.FILLTERHEIGHT = 4;
    p.MAXLINEWIDTH = 20;
    p.CNVSMOOTH = 5;
    in_ = fs::path(home_.home().root()) / "in";
    fs::create_directories(in_);
    WriteRectangleScan(in_ / "a.b.tif");
    WriteRectangleScan(in_ / "c.tif");
  }
  // The dialog with the inputs registered and the folder chosen.
  bool RunMulti(std::vector<std::string> inputs, const std::string& folder, std::function<void(QWidget*)> act) {
    qui::SetFilesPromptAnswer([inputs](const qui::FilePrompt&) { return inputs; });
    qui::SetFolderPromptAnswer([folder](const std::string&) { return std::optional<std::string>(folder); });
    return Run(kMulti, [&](QWidget* d) {
      EXPECT_FALSE(Control(d, 3204)->isEnabled());
      Click(d, 3222);
      Click(d, 3228);
      act(d);
      if (d->isVisible()) Click(d, 2);
    });
  }
  static std::vector<std::string> Outputs(QWidget* d) {
    std::vector<std::string> out;
    auto* list = qobject_cast<QListWidget*>(Control(d, 3226));
    for (int i = 0; i < list->count(); ++i) out.push_back(qui::FromQt(list->item(i)->text()));
    return out;
  }
  fs::path in_;
};

TEST_F(ContinuousOutput, ConvertsEachReadableInputIntoTheFolder) {
  std::vector<std::string> outputs;
  ASSERT_TRUE(RunMulti({(in_ / "a.b.tif").string(), (in_ / "gone.tif").string(), (in_ / "c.tif").string()},
                       dir_.string(), [&](QWidget* d) {
                         EXPECT_EQ(Text(d, 3225), "3");
                         Click(d, 3204);
                         outputs = Outputs(d);
                       }));
  EXPECT_EQ(outputs, (std::vector<std::string>{(dir_ / "a.b.dxf").string(), (dir_ / "c.dxf").string()}));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("gone.tif\nファイルを読み込むことができません", 0), 0u) << messages_[0];
  const EzdxfDump dump = ReadWithEzdxf((dir_ / "c.dxf").string());
  EXPECT_EQ(dump.errors, 0);
  EXPECT_GE(dump.entities.size(), 4u);  // the rectangle's sides
  ExpectOnlyTheUsersDrawing();
}

TEST_F(ContinuousOutput, AFolderThatTakesNoFileConvertsNothing) {
  ASSERT_TRUE(RunMulti({(in_ / "c.tif").string()}, (dir_ / "missing").string(), [&](QWidget* d) {
    Click(d, 3204);
    EXPECT_TRUE(Outputs(d).empty());
  }));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "出力先ディレクトリが正しくありません");
}

TEST_F(ContinuousOutput, AnOpenDrawingOfTheInputKeepsItsEdits) {
  ASSERT_TRUE(app_->OpenDrawing((in_ / "c.tif").string()));
  CImgPDoc* open = GetActiveDrawing();
  ASSERT_NE(open, doc_);
  AddLine(open, {1, 1}, {50, 1});
  open->SetModifiedFlag(1);
  EXPECT_EQ(app_->ConvertFile((in_ / "c.tif").string(), (dir_ / "c.dxf").string()), 1);
  EXPECT_EQ(GetActiveDrawing(), open);
  EXPECT_EQ(open->m_figures.GetCount(), 1);
  EXPECT_TRUE(open->IsModified());
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // A conversion that writes nothing (DWG without a DWG converter) says so and answers 0.
  const qbase::testing::ScopedSearchPath noDwgConverter(home_.home().Folder("bin"));
  CurrentCnvParams().OUTTYPE = 1;
  EXPECT_EQ(app_->ConvertFile((in_ / "c.tif").string(), (dir_ / "c.dwg").string()), 0);
}

TEST_F(ContinuousOutput, AVectorisedScanBecomesADrawingOfTheCadFormat) {
  CurrentCnvParams().OUTTYPE = 4;
  ASSERT_EQ(app_->ConvertFile((in_ / "c.tif").string(), (dir_ / "c.piw").string()), 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  // The rectangle's sides: x 100..500 and y 100..300 of a 400-pixel page at 200 dpi, in
  // millimetres with y upwards.
  int lines = 0;
  for (const auto& [type, start] : PiwEntities(dir_ / "c.piw")) {
    if (type != 1) continue;
    ++lines;
    EXPECT_TRUE(start.x > 11.0 && start.x < 65.0 && start.y > 11.0 && start.y < 40.0) << start.x << ", " << start.y;
  }
  EXPECT_GE(lines, 4);
}

TEST_F(ContinuousOutput, UnitsAndValidation) {
  ASSERT_TRUE(RunMulti({}, dir_.string(), [&](QWidget* d) {
    // The settings file's path is shortened to its label (checked as the dialog opens); its
    // tip holds the whole path.
    EXPECT_EQ(qui::FromQt(Control(d, 3206)->toolTip()), std::string(ParamFileName()));
    // Leaving a length or the accuracy checks it at once.
    const auto leave = [d](unsigned id) { emit qobject_cast<QLineEdit*>(Control(d, id))->editingFinished(); };
    messages_.clear();
    Type(d, 3178, "0");
    leave(3178);
    EXPECT_EQ(messages_.size(), 1u);
    Type(d, 3178, "25.4");
    leave(3178);
    EXPECT_EQ(messages_.size(), 1u);
    Choose(d, 3149, 1);
    EXPECT_EQ(Text(d, 3178), "1.000000");
    Choose(d, 3149, 0);
    EXPECT_EQ(Text(d, 3178), "25.399999");                      // 25.399999 mm to the inch
    qobject_cast<QAbstractButton*>(Control(d, 3184))->click();  // MAP: accuracy is checked
    Type(d, 3186, "12");
    messages_.clear();
    leave(3186);
    EXPECT_EQ(messages_, std::vector<std::string>{"1 から 9 までの整数を入力してください。"});
    messages_.clear();
    Click(d, 2);
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "1 から 9 までの整数を入力してください。");
    // Esc and the close box are Cancel, with its check.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Control(d, 3186), &esc);
    EXPECT_TRUE(d->isVisible());
    d->close();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages_.size(), 3u);
    Type(d, 3186, "9");
    d->close();
    EXPECT_FALSE(d->isVisible());
  }));
}

TEST(ContinuousTargetName, OnlyThePartFromTheLastDotIsReplaced) {
  EXPECT_EQ(ContinuousTarget("/o", "/in/a.b.tif", ".dwg"), "/o/a.b.dwg");
  EXPECT_EQ(ContinuousTarget("/o/", "/in/plan", ".dxf"), "/o/plan.dxf");
  EXPECT_EQ(ContinuousTarget("/o", "/in.d/plan", ".dxf"), "/o/plan.dxf");
}

// The link product installed under a root of its own, with its definition file and a
// registration program that records its folder and arguments.
class LinkCommands : public VectorOutput {
 protected:
  void SetUp() override {
    VectorOutput::SetUp();
    root_ = fs::path(home_.home().root()) / "link";
    fs::create_directories(root_ / "R-WEAVE");
    fs::create_directories(root_ / "Regist");
    auto key = qbase::RegKey::Create(qbase::RegRoot::LocalMachine, "SOFTWARE\\Tavin\\uVX-LINK");
    ASSERT_TRUE(key);
    key->SetString("RootPath", root_.string() + "/");
    const fs::path program = root_ / "Regist" / "uVX-Regist";
    std::ofstream(program) << "#!/bin/sh\npwd > ran.txt\necho \"$@\" >> ran.txt\n";
    fs::permissions(program, fs::perms::owner_all);
    AddLine(doc_, {10, 10}, {100, 10});
  }
  void Define(const std::string& text) { std::ofstream(root_ / "R-WEAVE" / "uVX-Link.ini") << text; }
  std::string Registered(const char* key) {
    char buffer[300] = {};
    qbase::GetPrivateProfileString("KEY", key, "", buffer, sizeof buffer,
                                   (root_ / "Regist" / "uVX-Regist.ini").c_str());
    return buffer;
  }
  fs::path root_;
};

TEST_F(LinkCommands, RegistrationWritesTheKeysSavesTheDrawingAndRunsTheProgram) {
  Define("[KEY]\nKeynum=3\nuVX01=図番\nuVX01L=8\nuVX02=入力年月日\nuVX02L=8\nuVX03=登録フラグ\nuVX03L=1\n");
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
  ASSERT_TRUE(Run(kLinkRegisterCommand, [&](QWidget* d) {
    EXPECT_EQ(qui::FromQt(qobject_cast<QLabel*>(Control(d, 4060))->text()), "図番");
    EXPECT_EQ(Text(d, 4075), today);
    EXPECT_EQ(Text(d, 4076), "0");
    EXPECT_TRUE(Control(d, 4077)->isHidden());
    EXPECT_TRUE(Control(d, 4087)->isHidden());
    Type(d, 4074, "123456789");  // nine bytes: too long, and nothing is written
    Type(d, 4076, "1");
    Click(d, 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "図番の長さが不正です。");
    EXPECT_FALSE(fs::exists(root_ / "Regist" / "uVX-Regist.ini"));
    Type(d, 4074, "A-1");
    Click(d, 1);
    EXPECT_FALSE(d->isVisible());
  }));
  EXPECT_EQ(Registered("KeyNum"), "3");
  EXPECT_EQ(Registered("uVX01"), "図番,A-1");
  EXPECT_EQ(Registered("uVX02"), std::string("入力年月日,") + today);
  EXPECT_EQ(Registered("uVX03"), "登録フラグ,0");
  EXPECT_EQ(Registered("uVX04"), "");
  EXPECT_TRUE(fs::exists(root_ / "Regist" / "uVXLink.rvz"));
  EXPECT_EQ(Slurp(root_ / "Regist" / "ran.txt"), (root_ / "Regist").string() + "\nuVXLink.rvz\n");
}

TEST_F(LinkCommands, KeyCountsOutsideTheRowsAreClamped) {
  for (const char* count : {"99", "-5"}) {
    Define(std::string("[KEY]\nKeynum=") + count + "\n");
    ASSERT_TRUE(Run(kLinkRegisterCommand, [&](QWidget* d) {
      EXPECT_EQ(Control(d, 4087)->isHidden(), std::string(count) == "-5") << count;
      Click(d, 2);
    }));
  }
}

TEST_F(LinkCommands, HandOverNeedsFiguresAndAWrittenFile) {
  const fs::path cad = root_ / "R-WEAVE" / "uVX-LINK";
  // The program records its arguments whole: written aside, then renamed.
  std::ofstream(cad) << "#!/bin/sh\necho \"$@\" > " << (root_ / "cad.tmp").string() << " && mv "
                     << (root_ / "cad.tmp").string() << " " << (root_ / "cad.txt").string() << "\n";
  fs::permissions(cad, fs::perms::owner_all);
  // The CAD program gets the drawing written in its format, with the scan as its picture.
  frame_->SendCommand(kLinkHandOverCommand);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  ASSERT_TRUE(fs::exists(qbase::TempFolder() + "uVXLink.piw"));
  for (int i = 0; i < 3000 && !fs::exists(root_ / "cad.txt"); ++i) usleep(10000);
  const std::string argument = Slurp(root_ / "cad.txt");
  ASSERT_FALSE(argument.empty()) << "the CAD program was not started";
  const fs::path handed = argument.substr(0, argument.size() - 1);
  EXPECT_EQ(handed.filename(), "uVXLink.piw");
  const auto entities = PiwEntities(handed);
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_EQ(entities[0].first, 1u);
  EXPECT_EQ(entities[1].first, 55u);
  EXPECT_FALSE(fs::exists(handed.parent_path() / "uVXLink.tif")) << "the picture is inside the drawing";
  doc_->m_figures.SetCount(0);
  messages_.clear();
  frame_->SendCommand(kLinkHandOverCommand);
  ASSERT_EQ(messages_.size(), 1u);
}

TEST_F(LinkCommands, HandOverWithoutARunnableProgramSaysTheConnectionFailed) {
  const fs::path cad = root_ / "R-WEAVE" / "uVX-LINK";
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "not executable" : "missing");
    if (present) {
      std::ofstream(cad) << "#!/bin/sh\n";
      fs::permissions(cad, fs::perms::owner_read | fs::perms::owner_write);
    }
    messages_.clear();
    frame_->SendCommand(kLinkHandOverCommand);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "Orlandtとの接続に失敗しました。処理を中止します。");
  }
}

}  // namespace
}  // namespace quillarc::testing
