/*
 * Creates uniquely named temporary files, clears out old ones, and lends a short symbolic link to
 * a path that is too long. Both naming functions share CreateUnique, which falls back to
 * TempFolder when no folder is given. ShortPath builds on CreateTempFile to reserve its link's
 * name, and gives the link up in its destructor.
 */
#include "qbase/tempfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <utility>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"

namespace qbase {

namespace {
std::string& TempFolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetTempFolder(std::string folder) { TempFolderOverride() = std::move(folder); }

// An override is returned unchecked and uncreated; otherwise an empty result means there is no
// usable folder, and CreateUnique then fails too.
std::string TempFolder() {
  if (!TempFolderOverride().empty()) return TempFolderOverride();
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
  // Four digits give the mask 0xFFFF. Eight are handled apart because shifting a 32-bit value by
  // 32 is undefined.
  unsigned mask = hexDigits >= 8 ? 0xFFFFFFFFu : (1u << (4 * hexDigits)) - 1;
  for (int attempt = 0; attempt < 4096; ++attempt) {
    char unique[16];
    std::snprintf(unique, sizeof unique, "%0*x", hexDigits, static_cast<unsigned>(gen()) & mask);
    std::string path = JoinPath(dir, std::string(prefix) + unique + std::string(suffix));
    // O_EXCL makes the existence check and the creation one step, so two processes cannot claim
    // the same name.
    int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a name already taken is worth another try; other errors end the search at once.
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

int RemoveStaleTempFiles(std::string_view folder, std::string_view prefix, std::string_view suffix,
                         std::chrono::seconds minAge) {
  // An empty folder means the current directory here, not TempFolder as when creating.
  const std::string native = NativePath(folder.empty() ? std::string(".") : std::string(folder)).string();
  const std::string nativePrefix = NativePath(prefix).string(), nativeSuffix = NativePath(suffix).string();
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return 0;
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The exact length, with the eight digits CreateTempFile uses, keeps prefix and suffix from
    // overlapping and makes the substr below valid.
    if (name.size() != nativePrefix.size() + 8 + nativeSuffix.size() || !name.starts_with(nativePrefix) ||
        !name.ends_with(nativeSuffix))
      continue;
    const std::string_view unique = name.substr(nativePrefix.size(), 8);
    if (unique.find_first_not_of("0123456789abcdef") != std::string_view::npos) continue;
    struct stat st {};
    // Links are not followed, so a ShortPath link fails the regular-file test and stays. Files of
    // other users or younger than minAge stay too.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid() || now - st.st_mtime < minAge.count())
      continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

ShortPath::ShortPath(std::string_view path, std::size_t longest, std::string_view prefix, std::string_view suffix)
    : path_(path) {
  // A path of exactly longest bytes is used directly; beyond that, path_ stays empty unless a link
  // is made.
  if (path.size() <= longest) return;
  path_.clear();
  std::error_code error;
  // A relative target would be resolved from the link's folder, not the current directory.
  const std::filesystem::path target = std::filesystem::absolute(NativePath(path), error);
  const std::string link = error ? std::string() : CreateTempFile(TempFolder(), prefix, suffix);
  if (link.empty() || link.size() > longest) {
    if (!link.empty()) RemoveFile(link);
    return;
  }
  // The name is reserved by an empty file; the link is made beside it and renamed over it.
  const std::filesystem::path native = NativePath(link), made = native.string() + "~";
  if (::symlink(target.c_str(), made.c_str()) != 0 || ::rename(made.c_str(), native.c_str()) != 0) {
    ::unlink(made.c_str());
    RemoveFile(link);
    return;
  }
  // Set only on success, so the destructor has nothing to remove when the original path was used.
  link_ = path_ = link;
}

ShortPath::~ShortPath() {
  if (!link_.empty()) RemoveFile(link_);
}

}  // namespace qbase
