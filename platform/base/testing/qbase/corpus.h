// Test support: drawings written by other programs, which the tests read to hold the code against the world.
//
// Two folders, set when the build is configured:
//  - QUILLARCH_SYSTEM_DXF_DIR, the DXF parts library of Debian's librecad-data (scripts/setup installs it). A fixed
//    sample of it is read; the folder is required.
//  - QUILLARCH_CORPUS_DIR, the shared corpus beside the source tree. Its DXF files are read when the folder is
//    there; a folder that is there but holds no DXF file is an error.
//
// A fixture that reads the corpus calls QBASE_ASSERT_CORPUS() in its SetUp; a test that needs a file of the shared
// corpus calls QBASE_REQUIRE_SHARED_CORPUS() first, which skips it, naming the folder, when the folder is not there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifndef QUILLARCH_CORPUS_DIR
#error "QUILLARCH_CORPUS_DIR is set by quillarch_test()"
#endif
#ifndef QUILLARCH_SYSTEM_DXF_DIR
#error "QUILLARCH_SYSTEM_DXF_DIR is set by quillarch_test()"
#endif

namespace qbase::testing {

class Corpus {
 public:
  // The sample of the system library: every entity type the library holds (LINE, ARC, CIRCLE, ELLIPSE, POINT,
  // LWPOLYLINE, SPLINE, HATCH, INSERT, TEXT, MTEXT, IMAGE), both of its versions (AC1015, AC1021), a drawing
  // without entities, and one drawing of each of its folders. Sorted; paths relative to the folder.
  static const std::vector<std::string>& SystemDxfSample() {
    static const std::vector<std::string> sample = {
        "algoritm/alg30.dxf",
        "block/block4.dxf",
        "elektro/grounding/point.dxf",
        "elektro/lamp/hl_7.dxf",
        "elektro/opto/ve14.dxf",
        "elektro/power-iso/Mot.dxf",
        "elektro/transformer/at2.dxf",
        "kinetics/kin116.dxf",
        "misc/screw.dxf",
        "plan/architect/Complete-Lib-V.dxf",
        "plan/architect/Table-coffee-E.dxf",
        "power_station/ed70.dxf",
        "sheets/A4_2_draw.dxf",
        "templates/empty.dxf",
    };
    return sample;
  }

  // The corpus of this process, looked up once.
  static const Corpus& Get() {
    static const Corpus corpus(QUILLARCH_SYSTEM_DXF_DIR, QUILLARCH_CORPUS_DIR);
    return corpus;
  }

  Corpus(std::string systemDir, std::string sharedDir)
      : systemDir_(std::move(systemDir)), sharedDir_(std::move(sharedDir)) {
    std::error_code ec;
    if (!std::filesystem::is_directory(systemDir_, ec)) {
      problem_ = "The system DXF library " + systemDir_ +
                 " is not there: scripts/setup installs it (Debian's librecad-data), or configure "
                 "QUILLARCH_SYSTEM_DXF_DIR with the folder that holds it.";
      return;
    }
    for (const std::string& name : SystemDxfSample()) {
      if (!std::filesystem::is_regular_file(SystemPath(name), ec)) {
        problem_ = "The system DXF library " + systemDir_ + " lacks " + name + ", a file of the tests' sample.";
        return;
      }
      files_.push_back(SystemPath(name));
    }
    shared_ = std::filesystem::exists(sharedDir_, ec);
    if (!shared_) return;
    for (std::filesystem::recursive_directory_iterator it(sharedDir_, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (it->is_regular_file() && ext == ".dxf")
        sharedFiles_.push_back(std::filesystem::relative(it->path(), sharedDir_).generic_string());
    }
    std::sort(sharedFiles_.begin(), sharedFiles_.end());
    if (ec || sharedFiles_.empty()) {
      problem_ = "The shared corpus folder " + sharedDir_ + " holds no DXF file" +
                 (ec ? " that can be read (" + ec.message() + ")" : "") +
                 ": fill it, or configure QUILLARCH_CORPUS_DIR with a folder that is not there to leave it out.";
      sharedFiles_.clear();
      return;
    }
    for (const std::string& name : sharedFiles_) files_.push_back(SharedPath(name));
  }

  // A sentence naming the folder that is missing or empty; "" when the corpus can be read.
  const std::string& Problem() const { return problem_; }
  // Whether the shared corpus is there (and holds DXF files).
  bool HasShared() const { return shared_ && problem_.empty(); }
  const std::string& SharedDir() const { return sharedDir_; }
  const std::string& SystemDir() const { return systemDir_; }

  std::string SharedPath(const std::string& name) const { return sharedDir_ + "/" + name; }
  std::string SystemPath(const std::string& name) const { return systemDir_ + "/" + name; }
  // The shared corpus's DXF files, relative to its folder ("dxf/colors.dxf"), sorted.
  const std::vector<std::string>& SharedFiles() const { return sharedFiles_; }
  // Every DXF file to read: the system sample, then the shared corpus; full paths.
  const std::vector<std::string>& Files() const { return files_; }

  // One line for the test output: how many files a test read, and from where.
  std::string Describe(std::size_t read) const {
    std::string line = std::to_string(read) + " corpus files read (sample of " + systemDir_ + ": " +
                       std::to_string(SystemDxfSample().size()) + " files; ";
    if (HasShared())
      line += sharedDir_ + ": " + std::to_string(sharedFiles_.size()) + " files)";
    else
      line += sharedDir_ + " is not there)";
    return line;
  }
  void Report(std::size_t read) const { std::cout << "[   CORPUS ] " << Describe(read) << std::endl; }

 private:
  std::string systemDir_, sharedDir_;
  std::string problem_;
  bool shared_ = false;
  std::vector<std::string> sharedFiles_, files_;
};

}  // namespace qbase::testing

// Fails the test (from a fixture's SetUp or a test body) with the sentence naming a missing or empty corpus folder.
#define QBASE_ASSERT_CORPUS()                                                                                     \
  do {                                                                                                            \
    if (const std::string& corpus_problem_ = ::qbase::testing::Corpus::Get().Problem(); !corpus_problem_.empty()) \
      GTEST_FAIL() << corpus_problem_;                                                                            \
  } while (0)

// As QBASE_ASSERT_CORPUS(), and skips the test, naming the folder, when the shared corpus is not there.
#define QBASE_REQUIRE_SHARED_CORPUS()                                                            \
  do {                                                                                           \
    QBASE_ASSERT_CORPUS();                                                                       \
    if (!::qbase::testing::Corpus::Get().HasShared())                                            \
      GTEST_SKIP() << "The shared corpus folder " << ::qbase::testing::Corpus::Get().SharedDir() \
                   << " is not there; this test reads files of it.";                             \
  } while (0)
