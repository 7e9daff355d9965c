/*
 * Lets processes see one another through flock locks on files in the runtime folder. A marker
 * holds a shared lock on a file of its own, so many can exist under one name; a claim holds an
 * exclusive lock on one file per name, so a single holder wins. The kernel drops a lock when its
 * last descriptor closes, even after a crash, which is how a left-over mark is told from a live
 * one.
 */
#include "qbase/instance_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

#include "qbase/files.h"
#include "qbase/folders.h"

namespace qbase {

namespace {

std::string MarkerFolder() {
  std::string runtime = RuntimeFolder();
  if (runtime.empty()) return {};
  std::string folder = runtime + "markers/";
  return CreateFolder(folder) ? folder : std::string();
}

bool IsMarkOf(const std::string& file, std::string_view name) {
  // The dot must follow the name directly: "ab" matches "ab.40.0" but not "abc.40.0".
  return file.size() > name.size() + 1 && file.compare(0, name.size(), name) == 0 && file[name.size()] == '.';
}

// Visits the marks under name; live is true when a process holds the mark.
template <typename F>
void ForEachMark(std::string_view name, F visit) {
  std::string folder = MarkerFolder();
  if (folder.empty()) return;
  for (const std::string& file : ListFolder(folder)) {
    if (!IsMarkOf(file, name)) continue;
    std::string path = folder + file;
    int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // The exclusive lock is refused while a marker holds its shared one. This also works for marks
    // of the calling process, because each open has a lock of its own.
    bool live = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    visit(path, live);
    ::close(fd);
  }
}

}  // namespace

InstanceMarker::InstanceMarker(InstanceMarker&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

InstanceMarker& InstanceMarker::operator=(InstanceMarker&& other) noexcept {
  if (this != &other) {
    // The mark held so far has to go first, or its descriptor and file would be left with no
    // owner.
    Delete();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InstanceMarker::~InstanceMarker() { Delete(); }

InstanceMarker InstanceMarker::Add(std::string_view name) {
  static std::atomic<unsigned> serial{0};
  InstanceMarker m;
  std::string folder = MarkerFolder();
  if (folder.empty()) return m;
  // The serial keeps several marks of one process apart: in process 40 the first two marks of "ab"
  // are "ab.40.0" and "ab.40.1".
  std::string path = folder + std::string(name) + "." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
  // lock after this process ended.
  int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return m;
  if (::flock(fd, LOCK_SH) != 0) {
    ::close(fd);
    ::unlink(NativePath(path).c_str());
    return m;
  }
  m.fd_ = fd;
  m.path_ = path;
  return m;
}

void InstanceMarker::Delete() {
  // The file is unlinked before the close releases its lock, so a scan does not find this mark
  // unlocked under its name.
  if (fd_ < 0) return;
  ::unlink(NativePath(path_).c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void InstanceMarker::RemoveStale(std::string_view name) {
  ForEachMark(name, [](const std::string& path, bool live) {
    if (!live) RemoveFile(path);
  });
}

// Marks of the calling process count too; without a usable marker folder the result is 0.
int InstanceMarker::Count(std::string_view name) {
  int n = 0;
  ForEachMark(name, [&n](const std::string&, bool live) { n += live ? 1 : 0; });
  return n;
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InstanceClaim& InstanceClaim::operator=(InstanceClaim&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstanceClaim::~InstanceClaim() { Release(); }

InstanceClaim InstanceClaim::Take(std::string_view name) {
  InstanceClaim claim;
  std::string runtime = RuntimeFolder();
  if (runtime.empty() || !CreateFolder(runtime + "claims/")) return claim;
  // The file stays when the claim ends: removing it would let a process that opened it
  // just before lock the removed file while a third locks a new one.
  int fd = ::open(NativePath(runtime + "claims/" + std::string(name)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return claim;
  // Does not wait: a claim already held, even by this same process, gives back a claim without a
  // descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return claim;
  }
  claim.fd_ = fd;
  return claim;
}

void InstanceClaim::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace qbase
