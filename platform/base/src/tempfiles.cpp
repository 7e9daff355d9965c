#include "qbase/tempfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"

namespace qbase {

std::string TempFolder() {
  std::string runtime = RuntimeFolder();
  if (runtime.empty()) return {};
  std::string folder = runtime + "tmp/";
  return CreateFolder(folder) ? folder : std::string();
}

namespace {

std::string CreateUnique(std::string_view folder, std::string_view prefix, std::string_view suffix, int hexDigits) {
  std::string dir = folder.empty() ? TempFolder() : std::string(folder);
  if (dir.empty()) return {};
  std::random_device rd;
  std::mt19937 gen(rd());
  unsigned mask = hexDigits >= 8 ? 0xFFFFFFFFu : (1u << (4 * hexDigits)) - 1;
  for (int attempt = 0; attempt < 4096; ++attempt) {
    char unique[16];
    std::snprintf(unique, sizeof unique, "%0*x", hexDigits, static_cast<unsigned>(gen()) & mask);
    std::string path = JoinPath(dir, std::string(prefix) + unique + std::string(suffix));
    int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string GetTempFileName(std::string_view folder, std::string_view prefix) {
  return CreateUnique(folder, CutAtCharBoundary(prefix, 3), ".tmp", 4);
}

std::string CreateTempFile(std::string_view folder, std::string_view prefix, std::string_view suffix) {
  return CreateUnique(folder, prefix, suffix, 8);
}

}  // namespace qbase
