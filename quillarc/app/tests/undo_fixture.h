// A drawing document for the undo and layer tests: program paths in a scratch home,
// the raster edit engine reset around each test, and pages on layers of the real engine,
// made from a seed or taken from the two-layer scan generator.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/document.h"
#include "app/operate.h"
#include "app/programservices.h"
#include "app_fixture.h"
#include "figures/linefigs.h"
#include "qbase/binio.h"
#include "qui/resources.h"
#include "raster/reditreset.h"
#include "shell/paths.h"

namespace quillarc::testing {

// A page with strokes and blobs, reproducible from the seed (every row of ink a run).
// Ink starts at column left or later.
inline void DrawScan(rastImage image, unsigned seed, int left = 0) {
  std::mt19937 rng(seed);
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  for (int i = 0; i < 16; ++i) {
    const int x = left + static_cast<int>(rng() % static_cast<unsigned>(w - left - 12));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(h - 6));
    const int len = 2 + static_cast<int>(rng() % 10), rows = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < rows; ++r) rastSetRowRun(image, y + r, x, x + len, 1);
  }
}

// The generator's two-layer scan (tools/raster/two_layer_scan.py) at a size for tests:
// layer0.tif and layer1.tif in dir, 600 x 424 pixels at 200 dpi. Fails the test, saying
// what is missing, when the generator cannot run.
constexpr int kScanWidth = 600, kScanHeight = 424;
inline bool MakeTwoLayerScan(const std::string& dir) {
  QProcess process;
  process.start("/usr/bin/python3",
                {QUILLARCH_SOURCE_DIR "/tools/raster/two_layer_scan.py", "pages", QString::fromStdString(dir), "--size",
                 QString::number(kScanWidth), QString::number(kScanHeight), "--dpi", "200"});
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << "the two-layer scan generator needs /usr/bin/python3 with numpy and Pillow (python3-numpy, "
                     "python3-pil): "
                  << process.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

// Bit c of a row read with rastGetRowWords, and setting it.
inline bool RowBit(const std::vector<std::uint32_t>& words, int c) {
  return (words[static_cast<std::size_t>(c / 32)] >> (8 * ((c % 32) / 8) + 7 - c % 8)) & 1;
}
inline void SetRowBit(std::vector<std::uint32_t>& words, int c) {
  words[static_cast<std::size_t>(c / 32)] |= 1u << (8 * ((c % 32) / 8) + 7 - c % 8);
}

// The pixels of image, with those of also (the selection the engine holds apart from
// the page while it is picked) as '#' too.
inline std::string PixelText(rastImage image, rastImage also = nullptr) {
  if (!image) return "none";
  const int w = static_cast<int>(rastGetImageWidth(image)), h = static_cast<int>(rastGetImageHeight(image));
  const int alsoW = also ? static_cast<int>(rastGetImageWidth(also)) : 0;
  const int alsoH = also ? static_cast<int>(rastGetImageHeight(also)) : 0;
  std::string text = std::to_string(w) + "x" + std::to_string(h) + "\n";
  std::size_t at = text.size();
  text.resize(at + static_cast<std::size_t>(w + 1) * static_cast<std::size_t>(h), '.');
  std::vector<std::uint32_t> row(static_cast<std::size_t>(std::max(w, alsoW) + 31) / 32), more(row.size());
  for (int y = 0; y < h; ++y, ++at) {
    std::fill(more.begin(), more.end(), 0);
    if (!rastGetRowWords(image, y, row.data()) || (y < alsoH && !rastGetRowWords(also, y, more.data())))
      return "unread";
    for (int x = 0; x < w; ++x, ++at)
      if (RowBit(row, x) || (x < alsoW && RowBit(more, x))) text[at] = '#';
    text[at] = '\n';
  }
  return text;
}

// Where two pixel texts differ (first row and column, and how many characters), empty
// when they are equal.
inline std::string PixelDifference(const std::string& a, const std::string& b) {
  if (a == b) return std::string();
  const std::string headA = a.substr(0, a.find('\n')), headB = b.substr(0, b.find('\n'));
  if (headA != headB || a.size() != b.size() || headA.size() == a.size()) return headA + " and " + headB;
  const std::size_t line = headA.size() + 1, width = a.find('\n', line) - line + 1;
  std::size_t first = a.size(), count = 0;
  for (std::size_t i = line; i < a.size(); ++i)
    if (a[i] != b[i]) first = std::min(first, i), ++count;
  return std::to_string(count) + " pixels, the first at row " + std::to_string((first - line) / width) + ", column " +
         std::to_string((first - line) % width);
}

// Pages and selections of every layer, the figure block and the selection set.
struct DocumentState {
  std::vector<std::string> pages, selections;
  std::vector<unsigned char> figures;
  std::vector<std::uint32_t> selected;
  bool operator==(const DocumentState&) const = default;
};

inline std::string SelectionText(const CRasterLayer& layer) {
  // No selection image and an empty one are the same selection.
  if (!layer.m_selImage || rastImageIsAllWhite(layer.m_selImage)) return "empty";
  return PixelText(layer.m_selImage);
}

// The offset of the first byte that differs (or of the shorter end), -1 when equal.
inline long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qui::Resources().LoadFolder(std::string(QUILLARCH_SOURCE_DIR) + "/resources/ui");
    reditResetEngine();
    InitProgramPaths();
    CleanTempFiles();
    // The records on their own: no command table, so that no command starts after a redo
    // whatever a test before this one in the process installed. Fixtures that want the
    // commands install them after this.
    SetCommandTable(nullptr, nullptr, nullptr);
    doc = std::make_unique<CImgPDoc>();
  }
  void TearDown() override {
    active_ = nullptr;
    doc.reset();
    reditSlots = {};
    reditResetEngine();
  }
  // Layers of 96 x 64 pixels at 200 dpi, each with its own scan (the others' right of the
  // column 64); layer 0 current with a window of it selected.
  void MakeLayers(int count) {
    for (int i = 0; i < count; ++i) {
      auto layer = std::make_unique<CRasterLayer>();
      ASSERT_TRUE(layer->Create(96, 64, 200, 200));
      DrawScan(layer->m_image, 7 + static_cast<unsigned>(i), i == 0 ? 0 : 64);
      layer->m_empty = 0;
      layer->m_colour = 3 + i;
      layer->SetName("LAYER" + std::to_string(i + 1));
      doc->m_layers.push_back(std::move(layer));
    }
    doc->m_currentLayer = 0;
    doc->m_undo.m_layer = doc->Layer(0);
    ASSERT_TRUE(doc->Layer(0)->SelectWindow(CDPoint(10, 8), CDPoint(60, 40), 0));
  }
  // A new document and engine with two layers and two figures, a selection tool of
  // raster mode running (it keeps the selection an undo gives back).
  void FreshRasterDocument() {
    doc.reset();
    reditResetEngine();
    doc = std::make_unique<CImgPDoc>();
    MakeLayers(2);
    MakeFigures(2);
    RunCommand(33455);
  }
  // A new document and engine with the two pages of the generator's scan as layers 0
  // and 1, layer 0 current with a window of it selected, two figures, and a selection
  // tool of raster mode running.
  void FreshScanDocument() {
    if (scanDir_.empty()) {
      scanDir_ = home_.home().root().string() + "/scan";
      ASSERT_TRUE(MakeTwoLayerScan(scanDir_));
    }
    doc.reset();
    reditResetEngine();
    doc = std::make_unique<CImgPDoc>();
    // The conversions take the figures' layer from the active document.
    active_ = doc.get();
    InstallProgramServices([] { return active_; });
    for (int i = 0; i < 2; ++i) {
      auto layer = std::make_unique<CRasterLayer>();
      ASSERT_TRUE(layer->Create(1, 1, 200, 200));
      ASSERT_TRUE(layer->Load(scanDir_ + "/layer" + std::to_string(i) + ".tif"));
      layer->m_colour = 3 + i;
      layer->SetName("LAYER" + std::to_string(i + 1));
      doc->m_layers.push_back(std::move(layer));
    }
    doc->m_currentLayer = 0;
    doc->m_undo.m_layer = doc->Layer(0);
    ASSERT_TRUE(doc->Layer(0)->SelectWindow(kScanWindow[0], kScanWindow[1], 0));
    MakeFigures(2);
    RunCommand(33455);
  }
  static constexpr CDPoint kScanWindow[2] = {CDPoint(120, 90), CDPoint(330, 260)};

  // Lines from (i, i) to (i + 10, i) on layer i % 3, the indices given selected.
  void MakeFigures(int count, std::vector<int> selected = {}) {
    for (int i = 0; i < count; ++i) {
      auto* line = new CFigLine();
      line->m_start = CDPoint(i, i);
      line->m_end = CDPoint(i + 10.0, i);
      line->SetLayer(i % 3);
      ASSERT_TRUE(doc->m_figures.AddFigure(line));
    }
    for (int index : selected) doc->m_figures.SelectAt(index, &doc->m_selection);
  }
  DocumentState State() const {
    DocumentState s;
    for (int i = 0; i < doc->LayerCount(); ++i) {
      s.pages.push_back(PixelText(doc->Layer(i)->m_image, doc->Layer(i)->m_selImage));
      s.selections.push_back(SelectionText(*doc->Layer(i)));
    }
    qbase::ByteWriter out;
    doc->m_figures.WriteBlock(out, FigureFileVersion::kRvx);
    s.figures = out.data();
    s.selected = doc->m_selection.m_indices;
    return s;
  }

  // Compares field by field so that a failure names what differs.
  void ExpectState(const DocumentState& expected) const {
    const DocumentState now = State();
    ASSERT_EQ(now.pages.size(), expected.pages.size());
    for (std::size_t i = 0; i < now.pages.size(); ++i) {
      EXPECT_EQ(PixelDifference(now.pages[i], expected.pages[i]), "") << "page of layer " << i;
      EXPECT_EQ(PixelDifference(now.selections[i], expected.selections[i]), "") << "selection of layer " << i;
    }
    EXPECT_EQ(FirstDifference(now.figures, expected.figures), -1) << "figure block";
    EXPECT_EQ(now.selected, expected.selected) << "selection set";
  }

  // The document's running command becomes id (0: none).
  void RunCommand(int id) {
    doc->m_cmdManager.EndCommand(0, 0);
    if (!id) return;
    auto* command = new IdCommand;  // the manager's from here on
    command->id = static_cast<unsigned>(id);
    doc->m_cmdManager.m_main = command;
  }

  ProgramHome home_;
  std::string scanDir_;
  static inline CImgPDoc* active_ = nullptr;
  std::unique_ptr<CImgPDoc> doc;
};

}  // namespace quillarc::testing
