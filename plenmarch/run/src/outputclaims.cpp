#include "outputclaims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "qbase/files.h"

namespace plenmarch {
namespace {

// One byte of the lock file per output name.
long long RangeOf(const std::string& output) {
  return static_cast<long long>(std::hash<std::string>{}(qbase::FileNameOf(output)) & 0x3FFFFFFFFFFFFFFFull);
}

// An open file description's lock on one byte (or, with length 0, the whole file): taken
// without waiting, or let go.
bool Lock(int fd, short type, long long start, long long length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  int result;
  while ((result = ::fcntl(fd, F_OFD_SETLK, &lock)) != 0 && errno == EINTR) {
  }
  return result == 0;
}

// Locks one byte for a claim. A lock over the whole file is held only for a moment (by a
// run removing what killed runs left, or by the last run removing the file): the claim
// waits for it rather than fail as taken.
bool LockClaim(int fd, long long start) {
  if (Lock(fd, F_WRLCK, start, 1)) return true;
  const int error = errno;
  struct flock holder {};
  holder.l_type = F_WRLCK;
  holder.l_whence = SEEK_SET;
  holder.l_start = static_cast<off_t>(start);
  holder.l_len = 1;
  if ((error == EAGAIN || error == EACCES) && ::fcntl(fd, F_OFD_GETLK, &holder) == 0 &&
      (holder.l_type == F_UNLCK || (holder.l_start == 0 && holder.l_len == 0))) {
    holder.l_type = F_WRLCK;
    holder.l_start = static_cast<off_t>(start);
    holder.l_len = 1;
    int result;
    while ((result = ::fcntl(fd, F_OFD_SETLKW, &holder)) != 0 && errno == EINTR) {
    }
    if (result == 0) return true;
  }
  errno = error;
  return false;
}

}  // namespace

OutputClaims::OutputClaims(std::string folder) : folder_(std::move(folder)) {}

bool OutputClaims::OpenLockFile() {
  if (fd_ >= 0) return true;
  const std::string path = qbase::NativePath(qbase::JoinPath(folder_, ".plenmarch.lock")).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool OutputClaims::LockFileIsCurrent() const {
  const std::string path = qbase::NativePath(qbase::JoinPath(folder_, ".plenmarch.lock")).string();
  struct stat held {
  }, named{};
  return ::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

std::string OutputClaims::Claim(const std::vector<std::string>& outputs) {
  Release();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!OpenLockFile()) return {};
    for (const std::string& output : outputs) {
      if (!LockClaim(fd_, RangeOf(output))) {
        const int error = errno;
        Release();
        if (error == EAGAIN || error == EACCES) return output;
        return {};  // locks not supported here: nothing to claim with
      }
      held_.push_back(RangeOf(output));
    }
    // Claims on a removed file are made again on the file at the path.
    if (LockFileIsCurrent()) return {};
    Release();
    ::close(fd_);
    fd_ = -1;
  }
  return {};
}

bool OutputClaims::RunAlone(const std::function<void()>& work) {
  if (!held_.empty()) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!OpenLockFile() || !Lock(fd_, F_WRLCK, 0, 0)) return false;
    if (LockFileIsCurrent()) {
      work();
      Lock(fd_, F_UNLCK, 0, 0);
      return true;
    }
    Lock(fd_, F_UNLCK, 0, 0);
    ::close(fd_);
    fd_ = -1;
  }
  return false;
}

void OutputClaims::Release() {
  for (const long long start : held_) Lock(fd_, F_UNLCK, start, 1);
  held_.clear();
}

OutputClaims::~OutputClaims() {
  if (fd_ < 0) return;
  Release();
  // No other run holds a claim when the whole file can be locked: it goes.
  if (Lock(fd_, F_WRLCK, 0, 0)) ::unlink(qbase::NativePath(qbase::JoinPath(folder_, ".plenmarch.lock")).c_str());
  ::close(fd_);
}

}  // namespace plenmarch
