#include "qbase/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "qbase/cp932.h"

namespace fs = std::filesystem;

namespace qbase {

fs::path NativePath(std::string_view p) {
  std::string s;
  s.reserve(p.size());
  std::size_t i = 0;
  // A drive letter of a Windows-written path has no meaning here.
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) i = 2;
  for (; i < p.size();) {
    std::size_t n = CharLength(p, i);
    if (n == 1 && p[i] == '\\') {
      s.push_back('/');
    } else {
      s.append(p.substr(i, n));
    }
    i += n;
  }
  return fs::path(ToNativeName(s));
}

std::string SystemPath(const fs::path& native) { return FromNativeName(native.string()); }

std::size_t FindLastSeparator(std::string_view path) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (CharLength(path, i) == 1 && (path[i] == '\\' || path[i] == '/')) found = i;
  }
  return found;
}

std::string FolderOf(std::string_view path) {
  std::size_t sep = FindLastSeparator(path);
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string FileNameOf(std::string_view path) {
  std::size_t sep = FindLastSeparator(path);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && FindLastSeparator(out) != out.size() - 1) out.push_back('/');
  out.append(name);
  return out;
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNameOf(path);
  std::size_t dot = FindLastCharDbcs(name, '.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  std::string ext0 = ExtensionOf(path);
  std::string out(path.substr(0, path.size() - ext0.size()));
  out.append(ext);
  return out;
}

bool PathExists(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool IsFile(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnly(std::string_view path) {
  fs::path n = NativePath(path);
  return ::access(n.c_str(), F_OK) == 0 && ::access(n.c_str(), W_OK) != 0;
}

std::optional<std::uint64_t> FileSize(std::string_view path) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::time_t> ModifiedTime(std::string_view path) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
  return st.st_mtime;
}

bool CreateFolder(std::string_view path) {
  fs::path n = NativePath(path);
  if (::mkdir(n.c_str(), 0777) == 0) return true;
  return errno == EEXIST && IsFolder(path);
}

bool CreateFolderTree(std::string_view path) {
  std::error_code ec;
  fs::create_directories(NativePath(path), ec);
  return IsFolder(path);
}

bool RemoveFile(std::string_view path) {
  fs::path n = NativePath(path);
  struct stat st;
  if (::lstat(n.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(n.c_str()) == 0;
}

bool RemoveFolder(std::string_view path) { return ::rmdir(NativePath(path).c_str()) == 0; }

bool CopyFile(std::string_view from, std::string_view to, bool overwrite) {
  if (!overwrite && PathExists(to)) return false;
  std::optional<std::string> data = ReadWholeFile(from);
  if (!data) return false;
  return WriteFileSafely(to, *data);
}

bool RenameFile(std::string_view from, std::string_view to, bool replace) {
  fs::path a = NativePath(from), b = NativePath(to);
  if (!replace) {
    // link + unlink refuses an existing target without a window in which it could be lost.
    if (::link(a.c_str(), b.c_str()) != 0) {
      if (errno == EEXIST) return false;
      if (PathExists(to)) return false;
      return ::rename(a.c_str(), b.c_str()) == 0;
    }
    ::unlink(a.c_str());
    return true;
  }
  return ::rename(a.c_str(), b.c_str()) == 0;
}

std::vector<std::string> ListFolder(std::string_view folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(NativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(SystemPath(it->path().filename()));
  }
  return names;
}

bool ReadFileAt(int fd, std::uint64_t offset, void* out, std::size_t n) {
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, bytes, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  // Non-blocking, so that a FIFO in a file's place fails instead of waiting for a writer.
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Read straight into a string of the file's size; a file that grows meanwhile is read
  // to its end in further steps.
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2 + 65536);
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

bool WriteFileSafely(std::string_view path, std::string_view content) {
  SafeFileWriter w(path);
  return w.Write(content) && w.Commit();
}

namespace {

// The process's file creation mask, read without changing it (umask(2) can only set it,
// and setting it briefly would race with other threads creating files).
mode_t ProcessUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (!status) return mask;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// Temporaries of a replace are named ".~" + the start of the target's name + "." +
// eight hexadecimal digits + ".tmp"; their writer holds an exclusive lock on them.
constexpr std::string_view kTempPrefix = ".~";
constexpr std::string_view kTempSuffix = ".tmp";

// The start of a name its temporaries carry: at most 40 bytes, cut before a UTF-8
// continuation byte.
std::string TempStem(const std::string& name) {
  std::size_t n = std::min<std::size_t>(name.size(), 40);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// Whether an entry is a replace's temporary of a target whose name is `stem` (or, with
// anyStem, starts with it).
bool IsTempOf(std::string_view entry, std::string_view stem, bool anyStem = false) {
  const std::size_t fixed = kTempPrefix.size() + 1 + 8 + kTempSuffix.size();
  if (anyStem ? entry.size() < fixed + stem.size() : entry.size() != fixed + stem.size()) return false;
  if (!entry.starts_with(kTempPrefix) || !entry.ends_with(kTempSuffix) ||
      entry.substr(kTempPrefix.size(), stem.size()) != stem)
    return false;
  const std::string_view unique = entry.substr(entry.size() - kTempSuffix.size() - 9, 9);
  return unique[0] == '.' && unique.find_first_not_of("0123456789abcdef", 1) == std::string_view::npos;
}

// Removes the temporaries that earlier writers of a target left when they were killed
// mid-write. A live writer holds the lock on its temporary, so only abandoned ones go.
int RemoveAbandonedTemps(const fs::path& folder, const std::string& stem, bool anyStem = false) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int dfd = ::dirfd(dir);
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    if (!IsTempOf(e->d_name, stem, anyStem)) continue;
    int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(held.st_mode) &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev && ::unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

// The file a path leads to: a symbolic link is followed, so that a replace updates the
// file it points to and keeps the link.
fs::path FinalTarget(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

// Gives an open file the mode and group of the regular file at target, or the mode any
// program would create a new file with. The group goes first: changing it may clear
// set-id bits that the mode then puts back.
void TakeModeOf(int fd, const fs::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    struct stat own;
    if (::fstat(fd, &own) == 0 && own.st_gid != st.st_gid) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    ::fchmod(fd, 0666 & ~ProcessUmask());
  }
}

void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int RemoveAbandonedReplaceTemps(std::string_view folder, std::string_view namePrefix) {
  return RemoveAbandonedTemps(NativePath(folder.empty() ? std::string_view(".") : folder),
                              NativePath(namePrefix).string(), true);
}

SafeFileWriter::SafeFileWriter(std::string_view target) : target_(FinalTarget(NativePath(target))) {
  fs::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  std::string stem = TempStem(target_.filename().string());
  RemoveAbandonedTemps(folder, stem);
  std::random_device rd;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char unique[16];
    std::snprintf(unique, sizeof unique, ".%08x", static_cast<unsigned>(rd()));
    fs::path candidate = folder / (std::string(kTempPrefix) + stem + unique + std::string(kTempSuffix));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    // Locked, the temporary is known to be in use; one removed as abandoned in the
    // moment before the lock is given up for a new one.
    struct stat st;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    temp_ = candidate;
  }
  // Keep the permissions of the file being replaced; a new file gets those any program
  // would create it with (the temporary file itself is private until it is renamed).
  if (fd_ >= 0) TakeModeOf(fd_, target_);
}

bool ReplaceWithTemporary(std::string_view temp, std::string_view target, std::string_view modeFrom) {
  const fs::path from = NativePath(temp), to = FinalTarget(NativePath(target));
  const fs::path model = modeFrom.empty() ? to : NativePath(modeFrom);
  int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) TakeModeOf(fd, model);
  ::close(fd);
  return regular && ::rename(from.c_str(), to.c_str()) == 0;
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

void SafeFileWriter::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool SafeFileWriter::Write(const void* data, std::size_t n) {
  if (!ok()) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool SafeFileWriter::Commit() {
  if (!ok() || ::fsync(fd_) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  // The rename is durable only once the folder is; the lock on the temporary is
  // held until the new name is in place.
  temp_.clear();
  fs::path folder = target_.parent_path();
  SyncFolder(folder.empty() ? fs::path(".") : folder);
  ::close(fd_);
  fd_ = -1;
  return true;
}

FileEditLock::FileEditLock(std::string_view path) {
  fs::path target = FinalTarget(NativePath(path));
  lock_ = target.parent_path() / ("." + target.filename().string() + ".lock");
  for (;;) {
    fd_ = ::open(lock_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    int locked;
    while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    struct stat held {
    }, named{};
    if (locked == 0 && ::fstat(fd_, &held) == 0 && ::lstat(lock_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return;
    ::close(fd_);
    fd_ = -1;
    // A lock that failed outright ends here; one on a file its holder removed meanwhile
    // is taken again on the file now at the path.
    if (locked != 0) return;
  }
}

FileEditLock::~FileEditLock() {
  if (fd_ < 0) return;
  ::unlink(lock_.c_str());
  ::close(fd_);
}

}  // namespace qbase
