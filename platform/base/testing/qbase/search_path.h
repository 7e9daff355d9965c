// Test support: the search path narrowed to one folder of the test's own for the lifetime
// of the object, so that only the stand-in programs written there are found by name.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qbase::testing {

// A stand-in for LibreDWG's "dxf2dwg -y --as VERSION -o OUT IN": OUT gets the line
// "DWG VERSION" followed by IN's text, so a test sees that the converter made the file
// and for which version.
inline constexpr const char* kDxf2dwgStandin =
    "#!/bin/sh\n"
    "{ echo \"DWG $3\"; /bin/cat \"$6\"; } > \"$5\"\n";

class ScopedSearchPath {
 public:
  explicit ScopedSearchPath(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (const char* old = std::getenv("PATH")) previous_ = old;
    std::filesystem::create_directories(folder_);
    ::setenv("PATH", folder_.c_str(), 1);
  }
  ~ScopedSearchPath() { ::setenv("PATH", previous_.c_str(), 1); }
  ScopedSearchPath(const ScopedSearchPath&) = delete;
  ScopedSearchPath& operator=(const ScopedSearchPath&) = delete;

  // Writes an executable script of that name into the folder.
  void AddScript(const std::string& name, const std::string& text) const {
    const std::filesystem::path script = folder_ / name;
    std::ofstream(script) << text;
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

 private:
  std::filesystem::path folder_;
  std::string previous_;
};

}  // namespace qbase::testing
