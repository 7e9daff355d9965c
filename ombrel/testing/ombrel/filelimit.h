// Writes tried under a file size limit, as on a full disk: the body runs in a child
// process that may write no file past the limit (a write past it fails instead of ending
// the process).
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace ombrel::drawdecoder {

// The body's answer as the child's exit status, or -1 when the child did not exit.
inline int ExitStatusUnderFileLimit(rlim_t limit, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit l{limit, limit};
    setrlimit(RLIMIT_FSIZE, &l);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ombrel::drawdecoder
