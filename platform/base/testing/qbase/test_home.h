// Test support: a fresh QUILLARCH_HOME for the lifetime of the object, so that every
// known folder, the registry files and the runtime folder are the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace qbase::testing {

class ScopedHome {
 public:
  ScopedHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qhome-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    if (const char* old = std::getenv("QUILLARCH_HOME")) previous_ = old;
    ::setenv("QUILLARCH_HOME", root_.c_str(), 1);
    for (const char* sub : {"program/defaults", "data", "config"}) std::filesystem::create_directories(root_ / sub);
  }
  ~ScopedHome() {
    if (previous_.empty())
      ::unsetenv("QUILLARCH_HOME");
    else
      ::setenv("QUILLARCH_HOME", previous_.c_str(), 1);
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

  // Native paths of the test's folders.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path program() const { return root_ / "program"; }
  std::filesystem::path data() const { return root_ / "data"; }
  std::filesystem::path config() const { return root_ / "config"; }
  // A system path (with trailing '/') of a folder under the root.
  std::string Folder(const char* sub) const { return (root_ / sub).string() + "/"; }

 private:
  std::filesystem::path root_;
  std::string previous_;
};

}  // namespace qbase::testing
