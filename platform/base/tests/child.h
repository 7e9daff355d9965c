// Test support: running a piece of a test in a process of its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace qbase::testing {

// The user tests run as when they must not be the super-user, whom permissions do not bind.
constexpr uid_t kUnprivilegedId = 65534;

// Starts body in a forked child: it exits with 0 when body returns true, 1 when false.
// setup runs in the child first (to set limits or drop privileges); a false setup
// ends the child with code 2.
inline pid_t StartChild(const std::function<bool()>& body, const std::function<bool()>& setup = {}) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (setup && !setup()) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  return pid;
}

// The exit code of a child, or minus the signal that ended it.
inline int WaitChild(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 3;
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

inline int RunInChild(const std::function<bool()>& body, const std::function<bool()>& setup = {}) {
  return WaitChild(StartChild(body, setup));
}

// A setup that drops the super-user's privileges; nothing to do for anyone else.
inline bool DropPrivileges() {
  if (::geteuid() != 0) return true;
  return ::setgid(kUnprivilegedId) == 0 && ::setuid(kUnprivilegedId) == 0;
}

}  // namespace qbase::testing
