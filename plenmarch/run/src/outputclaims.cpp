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

}  // namespace

OutputClaims::OutputClaims(std::string folder) : folder_(std::move(folder)) {}

bool OutputClaims::OpenLockFile() {
  if (fd_ >= 0) return true;
  const std::string path = qbase::NativePath(qbase::JoinPath(folder_, ".plenmarch.lock")).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

std::string OutputClaims::Claim(const std::vector<std::string>& outputs) {
  Release();
  const std::string path = qbase::NativePath(qbase::JoinPath(folder_, ".plenmarch.lock")).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!OpenLockFile()) return {};
    for (const std::string& output : outputs) {
      if (!Lock(fd_, F_WRLCK, RangeOf(output), 1)) {
        const int error = errno;
        Release();
        if (error == EAGAIN || error == EACCES) return output;
        return {};  // locks not supported here: nothing to claim with
      }
      held_.push_back(RangeOf(output));
    }
    // A run that let go last may have removed the file meanwhile: claims on a removed file
    // guard nothing, so they are made again on the file at the path.
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      return {};
    Release();
    ::close(fd_);
    fd_ = -1;
  }
  return {};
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
