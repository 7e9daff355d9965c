// Drawings nobody here wrote, imported through the exchange engine and held against
// ezdxf's reading of the same files (tools/exchange/dxfentities.py): every LINE, CIRCLE,
// ARC, TEXT and 2-D polyline of the model space that ezdxf sees on a layer that is on
// comes out of the import with the same layer, text bytes and geometry within 1e-6
// (polylines after the down-conversion to R12J, which turns light-weight polylines into
// POLYLINEs). Where the model space holds nothing else, the counts are equal too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "dxfengine_fixture.h"
#include "qbase/corpus.h"

namespace quillarc::testing {
namespace {

struct Item {
  std::string kind, layer, text;
  std::vector<double> v;
  bool used = false;
};

std::vector<Item> Parse(const std::vector<std::string>& lines, std::map<std::string, int>* others) {
  std::vector<Item> items;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    Item it;
    in >> it.kind;
    if (it.kind == "OTHER") {
      std::string type;
      in >> type;
      if (others) ++(*others)[type];
      continue;
    }
    if (it.kind != "LINE" && it.kind != "CIRCLE" && it.kind != "ARC" && it.kind != "TEXT" && it.kind != "POLYLINE")
      continue;
    in >> it.layer;
    if (it.kind == "TEXT") in >> it.text;
    if (it.kind == "POLYLINE") in >> it.text;  // the closed flag
    for (std::string s; in >> s;) it.v.push_back(std::strtod(s.c_str(), nullptr));
    items.push_back(it);
  }
  return items;
}

// A layer name as the conversion to R12J leaves it (hexadecimal bytes): letters in capitals.
// Double-byte characters become underscores there, and names that then coincide are made
// unique, so a name holding one is not compared ("" here).
std::string R12Name(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int c = std::stoi(hex.substr(i, 2), nullptr, 16);
    if (c >= 0x80) return "";
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

bool Same(const Item& a, const Item& b) {
  if (a.kind != b.kind || a.text != b.text || a.v.size() != b.v.size()) return false;
  const std::string layerA = R12Name(a.layer), layerB = R12Name(b.layer);
  if (!layerA.empty() && !layerB.empty() && layerA != layerB) return false;
  for (std::size_t i = 0; i < a.v.size(); ++i) {
    double d = std::abs(a.v[i] - b.v[i]);
    const bool angle = (a.kind == "ARC" && i >= 3) || (a.kind == "TEXT" && i == 3);
    if (angle) d = std::min(d, std::abs(360.0 - d));
    if (d > 1e-6 * std::max(1.0, std::abs(a.v[i]))) return false;
  }
  return true;
}

// Marks for each of theirs an unused item of ours that is the same; the number found. With
// report, an item of theirs not found fails the test.
std::size_t MatchItems(const std::vector<Item>& theirs, std::vector<Item>& ours, bool report = true) {
  // Our items by kind and first value (to a thousandth), so each lookup is short.
  std::multimap<std::pair<std::string, long long>, Item*> index;
  auto key = [](const Item& i, long long shift) {
    return std::make_pair(i.kind, (i.v.empty() ? 0 : std::llround(i.v[0] * 1000)) + shift);
  };
  for (Item& o : ours) index.emplace(key(o, 0), &o);
  std::size_t matched = 0;
  for (const Item& t : theirs) {
    bool found = false;
    for (long long shift : {0, -1, 1}) {
      auto [from, to] = index.equal_range(key(t, shift));
      for (auto it = from; !found && it != to; ++it)
        if (!it->second->used && Same(t, *it->second)) it->second->used = found = true;
    }
    EXPECT_TRUE(found || !report) << "ezdxf's " << t.kind << " on layer " << t.layer << " (" << t.text << ") "
                                  << (t.v.empty() ? 0.0 : t.v[0]) << ", " << (t.v.size() > 1 ? t.v[1] : 0.0)
                                  << " is not among the imported figures";
    matched += found;
  }
  return matched;
}

class DxfImportCorpus : public DxfEngineTest {
 protected:
  void SetUp() override { QBASE_ASSERT_CORPUS(); }
};

TEST_F(DxfImportCorpus, FiguresMatchEzdxf) {
  const auto& corpus = qbase::testing::Corpus::Get();
  ASSERT_FALSE(corpus.Files().empty());
  std::size_t compared = 0, unreadable = 0, matched = 0, refused = 0;
  std::map<std::string, int> notShown;
  const auto ezdxf = ReadEntitiesWithEzdxf(corpus.Files());
  for (const std::string& path : corpus.Files()) {
    SCOPED_TRACE(path);
    const int imported = Import(path);
    if (path.ends_with("/bin_dxf_r12.dxf")) {  // binary DXF, which the engine does not read
      EXPECT_EQ(imported, 0);
      ++refused;
      continue;
    }
    const auto found = ezdxf.find(path);
    const std::vector<std::string> ez = found == ezdxf.end() ? std::vector<std::string>{} : found->second;
    const bool ezdxfRead = !ez.empty() && ez[0].rfind("VERSION ", 0) == 0;
    if (!ezdxfRead) {
      ++unreadable;  // a damaged file ezdxf refuses: the import only has to come back
      continue;
    }
    EXPECT_EQ(imported, 1) << "the import failed on a drawing ezdxf reads";
    if (imported != 1) continue;
    std::map<std::string, int> others;
    std::vector<Item> theirs = Parse(ez, &others), ours = Parse(ImportedLines(), nullptr);
    for (const auto& [type, n] : others) notShown[type] += n;
    matched += MatchItems(theirs, ours);
    if (others.empty()) {
      for (const char* kind : {"LINE", "CIRCLE", "ARC"}) {
        auto count = [&](const std::vector<Item>& v) {
          return std::count_if(v.begin(), v.end(), [&](const Item& i) { return i.kind == kind; });
        };
        EXPECT_EQ(count(ours), count(theirs)) << kind;
      }
    }
    ++compared;
  }
  corpus.Report(compared + unreadable + refused);
  std::cout << "[   CORPUS ] " << matched << " entities matched in " << compared << " drawings; " << unreadable
            << " drawings ezdxf does not read; " << refused
            << " binary drawings refused; model-space entities the import does not turn into figures:";
  for (const auto& [type, n] : notShown) std::cout << " " << type << " " << n;
  std::cout << std::endl;
  EXPECT_GT(compared, 0u);
}

// The active viewport's centre and height (the table lookups the import offers beyond
// layers and line types) as ezdxf reads them from the same files.
TEST_F(DxfImportCorpus, ActiveViewportsMatchEzdxf) {
  const auto& corpus = qbase::testing::Corpus::Get();
  std::vector<std::string> args = {"vports"};
  args.insert(args.end(), corpus.Files().begin(), corpus.Files().end());
  const std::string text = RunPythonScript("quillarc/exchange/tests/make_kinds.py", args);
  std::map<std::string, std::vector<double>> ezdxf;
  std::istringstream out(text);
  for (std::string line; std::getline(out, line);) {
    std::istringstream words(line);
    std::string tag, path;
    words >> tag >> path;
    if (tag != "FILE") continue;
    std::vector<double>& v = ezdxf[path];
    for (double d; words >> d;) v.push_back(d);
  }
  ASSERT_EQ(ezdxf.size(), corpus.Files().size())
      << "ezdxf did not read the drawings (python3-ezdxf is installed by scripts/setup):\n"
      << text;
  int compared = 0;
  for (const std::string& path : corpus.Files()) {
    SCOPED_TRACE(path);
    const std::vector<double>& want = ezdxf[path];
    if (want.size() != 3 || !Import(path)) continue;  // no viewport, or a binary drawing the import refuses
    DxfVportRec vport;
    ASSERT_EQ(GetDxfVport("*ACTIVE", &vport), 1);
    const double got[3] = {vport.centre[0], vport.centre[1], vport.height};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6 * std::max(1.0, std::abs(want[i]))) << i;
    ++compared;
  }
  std::cout << "[   CORPUS ] " << compared << " active viewports compared" << std::endl;
  EXPECT_GT(compared, 10);
}

// With the program's "EXPLODE.CHG" beside the import, block references and dimensions
// come out as the lines, arcs and circles of their blocks: all of those ezdxf finds by
// expanding the references itself are among the imported figures. Without the fragment
// the references stay whole and the import shows none of them.
TEST_F(DxfImportCorpus, ReferencesExplodeAsEzdxfExpandsThem) {
  const auto& corpus = qbase::testing::Corpus::Get();
  auto expanded = LinesByFile(RunPythonScript("quillarc/exchange/tests/expanded_blocks.py", corpus.Files()));
  ASSERT_EQ(expanded.size(), corpus.Files().size()) << "ezdxf did not read the drawings (python3-ezdxf is installed "
                                                       "by scripts/setup)";
  const auto fragment = qbase::ReadWholeFile(std::string(QUILLARCH_SOURCE_DIR) + "/resources/EXPLODE.CHG");
  ASSERT_TRUE(fragment) << "resources/EXPLODE.CHG is missing";
  std::size_t references = 0, matched = 0, drawings = 0, missedWithout = 0;
  for (const std::string& path : corpus.Files()) {
    SCOPED_TRACE(path);
    const std::vector<std::string>& lines = expanded[path];
    if (lines.empty() || lines.back().rfind("REFERENCES ", 0) != 0) continue;  // ezdxf cannot read it
    const int n = std::stoi(lines.back().substr(11));
    if (n == 0 || path.ends_with("/bin_dxf_r12.dxf")) continue;
    const std::vector<Item> theirs = Parse(lines, nullptr);
    ASSERT_TRUE(qbase::WriteFileSafely(Program() + "EXPLODE.CHG", *fragment));
    ASSERT_EQ(Import(path), 1);
    std::vector<Item> ours = Parse(ImportedLines(), nullptr);
    matched += MatchItems(theirs, ours);
    references += n;
    ++drawings;

    qbase::RemoveFile(Program() + "EXPLODE.CHG");
    ASSERT_EQ(Import(path), 1);
    std::vector<Item> whole = Parse(ImportedLines(), nullptr);
    missedWithout += theirs.size() - MatchItems(theirs, whole, false);
  }
  std::cout << "[   CORPUS ] " << matched << " lines, arcs and circles of " << references << " references in "
            << drawings << " drawings found exploded" << std::endl;
  // LibreCAD's library alone holds two drawings with references; the rest are in the shared corpus.
  if (corpus.HasShared())
    EXPECT_GT(drawings, 3u) << "too few drawings with references in " << corpus.SharedDir();
  else
    std::cout << "[   CORPUS ] the shared corpus is not there: the number of drawings is not checked" << std::endl;
  EXPECT_GT(missedWithout, matched / 2) << "the references were exploded without the fragment";
}

}  // namespace
}  // namespace quillarc::testing
