/*
 * Starts child programs with posix_spawnp and follows them to their end. Start turns the arguments
 * into native form, queues the redirections and returns a handle with the process id. Waiting,
 * polling and killing all go through Reap, the one place that calls waitpid; it stores the exit
 * code once, and from then on the id is no longer waited for or signalled.
 */
#include "qbase/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "qbase/cp932.h"
#include "qbase/files.h"

extern char** environ;

namespace qbase {

std::optional<Process> Process::Start(const std::vector<std::string>& argv, const StartOptions& options) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  std::vector<std::string> utf8;
  utf8.reserve(argv.size());
  // A bare program name is left for posix_spawnp to look up in PATH; a name with a separator is
  // treated as a path.
  utf8.push_back(FindLastSeparator(argv[0]) == std::string::npos ? ToUtf8(argv[0]) : NativePath(argv[0]).string());
  // A file name read from the disk (FromNativeName) goes back as its own bytes, not as the
  // replacement characters of the bytes it holds that are no CP932 character.
  for (std::size_t i = 1; i < argv.size(); ++i) utf8.push_back(ToNativeName(argv[i]));
  std::vector<char*> args;
  // The pointers refer to the strings in utf8, which must not change until the spawn is done.
  for (std::string& a : utf8) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.hidden) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // The error file takes effect only for a hidden start. O_NOFOLLOW makes the open, and with it
  // the start, fail when the name is a symbolic link.
  const std::string errors = options.errorFile.empty() ? std::string() : NativePath(options.errorFile).string();
  if (options.hidden) {
    if (errors.empty())
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  }
  std::string folder;
  if (!options.workingFolder.empty()) {
    folder = NativePath(options.workingFolder).string();
    // Actions run in the order they were added, so a relative error file is resolved before the
    // folder changes, but a relative program path after it.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  return Process(pid);
}

Process::Process(Process&& other) noexcept : pid_(other.pid_), exitCode_(other.exitCode_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    pid_ = other.pid_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() {
  // A child that outlives its handle is reaped without blocking where possible.
  if (pid_ > 0 && !exitCode_) Reap(false);
}

bool Process::Reap(bool block) {
  if (exitCode_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // With WNOHANG a result of 0 means the child is still running; an error returns -1 and also
  // stores nothing.
  if (r != pid_) return false;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool Process::Wait(int timeoutMs) {
  if (timeoutMs < 0) return Reap(true);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  // The pause runs 1, 2, 4, 8, 16 and then stays at 32 ms. A timeout of 0 tries once and returns
  // without sleeping.
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  return true;
}

bool Process::Running() { return pid_ > 0 && !Reap(false); }

void Process::Kill() {
  // Running collects a child that has already ended, so the signal cannot reach another process
  // that was since given the same id.
  if (Running()) ::kill(pid_, SIGKILL);
}

std::vector<std::string> ArgumentsFromMain(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(FromUtf8(argv[i]));
  return out;
}

}  // namespace qbase
