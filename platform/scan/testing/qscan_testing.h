// SANE's "test" backend for tests: a private SANE_CONFIG_DIR whose dll.conf names only
// "test" and whose test.conf holds the backend's settings (a 200 mm square bed, one
// device), with the overrides a test asks for. Writing restarts the SANE session, since
// the backend reads its settings in sane_init. SANE reads SANE_CONFIG_DIR once per process,
// so every TestBackend of a process shares one folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qscan/scanner.h"

namespace qscan::testing {

inline constexpr const char* kNoBackend =
    "SANE's test backend did not answer: scripts/setup installs it (libsane1, its dll backend "
    "libsane-test.so.1 under /usr/lib/<arch>/sane).";

// Keeps the backend's library loaded after sane_exit, so that leak reports name it.
void KeepTestBackendLoaded();

class TestBackend {
 public:
  TestBackend() : dir_(Folder().path) {
    KeepTestBackendLoaded();
    ::setenv("SANE_CONFIG_DIR", dir_.c_str(), 1);
    WriteDll("test\n");
    Write({});
  }
  ~TestBackend() { ShutdownKit(); }
  const std::string& dir() const { return dir_; }

  void WriteDll(const std::string& text) {
    ShutdownKit();
    std::ofstream(dir_ + "/dll.conf") << text;
  }
  // test.conf: the defaults below with the given keys replaced (values as the file holds
  // them: strings in double quotes).
  void Write(const std::map<std::string, std::string>& overrides) {
    ShutdownKit();
    std::map<std::string, std::string> values = {{"number_of_devices", "1"},
                                                 {"mode", "\"Gray\""},
                                                 {"hand-scanner", "false"},
                                                 {"three-pass", "false"},
                                                 {"three-pass-order", "\"RGB\""},
                                                 {"resolution_min", "1.0"},
                                                 {"resolution_max", "1200.0"},
                                                 {"resolution_quant", "1.0"},
                                                 {"resolution", "50.0"},
                                                 {"depth", "8"},
                                                 {"scan-source", "\"Flatbed\""},
                                                 {"test-picture", "\"Solid black\""},
                                                 {"invert-endianess", "false"},
                                                 {"read-limit", "false"},
                                                 {"read-limit-size", "1"},
                                                 {"read-delay", "false"},
                                                 {"read-delay-duration", "1000"},
                                                 {"read-status-code", "\"Default\""},
                                                 {"ppl-loss", "0"},
                                                 {"fuzzy-parameters", "false"},
                                                 {"non-blocking", "false"},
                                                 {"select-fd", "false"},
                                                 {"enable-test-options", "false"},
                                                 {"geometry_min", "0.0"},
                                                 {"geometry_max", "200.0"},
                                                 {"geometry_quant", "1.0"},
                                                 {"tl_x", "0.0"},
                                                 {"tl_y", "0.0"},
                                                 {"br_x", "80.0"},
                                                 {"br_y", "100.0"}};
    for (const auto& [key, value] : overrides) values[key] = value;
    std::ofstream file(dir_ + "/test.conf");
    for (const auto& [key, value] : values) file << key << ' ' << value << '\n';
  }

 private:
  struct ProcessFolder {
    ProcessFolder() {
      char pattern[] = "/tmp/qscan-XXXXXX";
      if (::mkdtemp(pattern)) path = pattern;
    }
    ~ProcessFolder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static ProcessFolder& Folder() {
    static ProcessFolder folder;
    return folder;
  }
  std::string dir_;
};

}  // namespace qscan::testing
