#include "runguard.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace mevrand {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRunFolderPrefix = "mevrand-run.";
constexpr std::string_view kTemporaryPrefix = ".mevrand-", kTemporarySuffix = ".tmp", kUnlockedSuffix = ".new";

volatile sig_atomic_t g_signal = 0;
// What EndByStopSignal removes: the run's folder and the temporary beside the target (native).
std::string g_runFolder, g_runBase, g_targetTemporary;

void NoteSignal(int signal) {
  if (g_signal == 0) g_signal = signal;
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&set, signal);
  return set;
}

// Takes the flock of an open file without waiting; true when it was free.
bool TakeFreeLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool OlderThanStaleAge(const struct stat& st) {
  return std::time(nullptr) - st.st_mtime >= qbase::kStaleTempAge.count();
}

// Removes a folder and what is in it, again while a thread still adds to it (the engine's
// worker at a signal): once the folder is gone nothing can be made in it any more.
void RemoveWholly(const fs::path& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code error;
    fs::remove_all(folder, error);
    if (!fs::exists(fs::symlink_status(folder, error))) return;
  }
}

// The folders of runs that ended without removing them: their lock is free (a flock goes
// with its process), or they never got one and are older than the stale age.
void RemoveDeadRunFolders(const std::string& base) {
  const fs::path native = qbase::NativePath(base);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kRunFolderPrefix)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
      continue;
    const fs::path folder = native / entry->d_name;
    const int lock = ::open((folder / ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0 ? OlderThanStaleAge(st) : TakeFreeLock(lock)) RemoveWholly(folder);
    if (lock >= 0) ::close(lock);
  }
  ::closedir(dir);
}

// Whether a run other than this one is alive: its folder's lock is held, or it is still
// taking it. A live run's temporary beside its target may have been replaced by the engine's
// write (a new file, not the one locked), so target folders are swept only while no other
// run lives.
bool OtherRunsLive() {
  if (g_runBase.empty()) return true;
  const fs::path native = qbase::NativePath(g_runBase), own = fs::path(g_runFolder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return true;
  bool live = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kRunFolderPrefix)) continue;
    const fs::path folder = native / entry->d_name;
    if (folder == own) continue;
    const int lock = ::open((folder / ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) == 0 && !OlderThanStaleAge(st)) live = true;
      continue;
    }
    if (!TakeFreeLock(lock)) live = true;
    ::close(lock);
  }
  ::closedir(dir);
  return live;
}

// The temporaries beside targets that dead runs left in folder: ours by name and owner, and
// unlocked (a live run's is locked from before it has its name).
void RemoveDeadTemporaries(const std::string& folder) {
  const fs::path native = qbase::NativePath(folder.empty() ? std::string(".") : folder);
  DIR* dir = ::opendir(native.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != kTemporaryPrefix.size() + 8 + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix) ||
        !name.ends_with(kTemporarySuffix) ||
        name.substr(kTemporaryPrefix.size(), 8).find_first_not_of("0123456789abcdef") != std::string_view::npos)
      continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid())
      continue;
    const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    // Unlinked only while it is the file locked.
    if (TakeFreeLock(fd) && ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino && held.st_dev == st.st_dev)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

bool RunFolder::Open() {
  const std::string base = qbase::TempFolder();
  if (base.empty()) return false;
  RemoveDeadRunFolders(base);
  std::string pattern = qbase::NativePath(base).string() + std::string(kRunFolderPrefix) + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  // The lock is taken under another name and then named ".lock", so that a sweeper never
  // finds the lock file of a live run unlocked.
  const fs::path folder = pattern, made = folder / "lock.new";
  lock_ = ::open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0 || ::rename(made.c_str(), (folder / ".lock").c_str()) != 0) {
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    RemoveWholly(folder);
    return false;
  }
  g_runFolder = folder.string();
  g_runBase = base;
  path_ = qbase::SystemPath(folder) + "/";
  qbase::SetTempFolder(path_);
  return true;
}

RunFolder::~RunFolder() {
  if (path_.empty()) return;
  qbase::SetTempFolder({});
  RemoveWholly(g_runFolder);
  g_runFolder.clear();
  ::close(lock_);
}

TargetTemporary::TargetTemporary(const std::string& folder) {
  if (!OtherRunsLive()) RemoveDeadTemporaries(folder);
  // Made as ".new" (left to the age rule should the run die in this instant), locked, and
  // only then given its ".tmp" name, without replacing anything of that name.
  qbase::RemoveStaleTempFiles(folder, kTemporaryPrefix, kUnlockedSuffix, qbase::kStaleTempAge);
  errno = 0;
  const std::string made = qbase::CreateTempFile(folder, kTemporaryPrefix, kUnlockedSuffix);
  if (made.empty()) return;
  const std::string named = made.substr(0, made.size() - kUnlockedSuffix.size()) + std::string(kTemporarySuffix);
  lock_ = ::open(qbase::NativePath(made).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0 ||
      ::renameat2(AT_FDCWD, qbase::NativePath(made).c_str(), AT_FDCWD, qbase::NativePath(named).c_str(),
                  RENAME_NOREPLACE) != 0) {
    const int failed = errno;
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    qbase::RemoveFile(made);
    errno = failed ? failed : EIO;
    return;
  }
  path_ = named;
  g_targetTemporary = qbase::NativePath(path_).string();
}

void TargetTemporary::Release() {
  g_targetTemporary.clear();
  path_.clear();
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

TargetTemporary::~TargetTemporary() {
  if (!path_.empty()) qbase::RemoveFile(path_);
  Release();
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking open of a FIFO ends at the signal
  // A signal ignored when the program started stays ignored (SIGHUP under nohup, SIGINT in
  // a script's background job).
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

int StopSignal() { return g_signal; }

void BlockStopSignals(bool block) {
  const sigset_t set = StopSet();
  ::pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void EndByStopSignal() {
  const int signal = g_signal ? g_signal : SIGTERM;
  if (!g_targetTemporary.empty()) ::unlink(g_targetTemporary.c_str());
  if (!g_runFolder.empty()) RemoveWholly(g_runFolder);
  std::signal(signal, SIG_DFL);
  BlockStopSignals(false);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace mevrand
