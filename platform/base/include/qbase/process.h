// Child processes, started with an argument vector and never through a shell.
// Arguments are CP932 inside the system and UTF-8 on the command line; a name made by
// FromNativeName reaches the child as the bytes it was made from.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qbase {

struct StartOptions {
  bool hidden = false;        // no terminal: standard input and output go to /dev/null
  std::string workingFolder;  // empty: the caller's
  std::string errorFile;      // with hidden: standard error goes to this file (made afresh)
};

class Process {
 public:
  // Starts argv[0] (a path, or a bare name searched in PATH) with the arguments
  // argv[1..]; nullopt when it cannot be started.
  static std::optional<Process> Start(const std::vector<std::string>& argv, const StartOptions& options = {});

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Waits for the end; timeoutMs < 0 waits without a limit. True when it has ended.
  bool Wait(int timeoutMs = -1);
  bool Running();
  // The exit code once ended (128 + signal number for a process ended by a signal).
  std::optional<int> ExitCode() const { return exitCode_; }
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  explicit Process(pid_t pid) : pid_(pid) {}
  bool Reap(bool block);
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// The program's own arguments as CP932 texts.
std::vector<std::string> ArgumentsFromMain(int argc, char** argv);

}  // namespace qbase
