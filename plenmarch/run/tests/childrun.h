// plenmarch started as a user's script starts it: a child process without DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM, standard input from /dev/null, standard output and
// error into files, killed after a time limit.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qbase/files.h"
#include "qbase/test_home.h"

extern char** environ;

namespace plenmarch::testing {

// Whether the program runs under AddressSanitizer, which reserves terabytes of address space:
// such a build cannot run under a memory limit (RLIMIT_AS).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct ChildRun {
  int exitCode = -1;   // 128 + the signal when it was killed by one
  std::string output;  // standard output
  std::string errors;  // standard error
};

// An argument or environment vector for exec: pointers into the strings, null-terminated.
inline std::vector<char*> ExecVector(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A fresh home holding the program's data (resources/plenmarch and default.cnv of the source
// tree), with an input and an output folder.
class ProgramFolders : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(qbase::CreateFolder(in()) && qbase::CreateFolder(out()));
    const std::filesystem::path resources = std::filesystem::path(QUILLARCH_SOURCE_DIR) / "resources";
    std::filesystem::copy(resources / "plenmarch", home.program() / "plenmarch");
    std::filesystem::copy(resources / "default.cnv", home.program() / "default.cnv");
  }
  std::string in() const { return qbase::SystemPath(home.data() / "in"); }
  std::string out() const { return qbase::SystemPath(home.data() / "out"); }
  // The output folder's names, sorted.
  std::vector<std::string> outputs() const {
    auto names = qbase::ListFolder(out());
    std::sort(names.begin(), names.end());
    return names;
  }

  qbase::testing::ScopedHome home;
};

// A signal sent to the child once its standard error holds a text (an empty one at once),
// and then afterMs milliseconds later.
struct SignalWhen {
  int signal = 0;  // none
  std::string said;
  int afterMs = 0;
};

// extraEnv entries ("LC_ALL=C") are added after the inherited environment; an entry
// "NAME=" leaves NAME empty. A launcher (an absolute path and its arguments, such as
// prlimit or setpriv) runs the program when given.
inline ChildRun RunPlenmarch(const std::vector<std::string>& args, const std::string& scratch,
                             const std::vector<std::string>& extraEnv = {}, int limitSeconds = 600,
                             const SignalWhen& signalWhen = {}, const std::vector<std::string>& launcher = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    bool dropped =
        v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0;
    for (const std::string& extra : extraEnv)
      dropped = dropped || v.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
    if (!dropped) env.push_back(v);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  // A child short of address space can fail to open the fonts of a folder fontconfig rescans
  // and would store that folder's cache as empty for every later program on the machine: such
  // a child writes its font caches beside its output instead.
  if (std::any_of(launcher.begin(), launcher.end(), [](const std::string& a) { return a.rfind("--as=", 0) == 0; })) {
    const std::string fontConfig = scratch + ".fonts.conf";
    std::ofstream(fontConfig) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << scratch
                              << ".fontcache</cachedir><include>/etc/fonts/fonts.conf</include></fontconfig>\n";
    env.push_back("FONTCONFIG_FILE=" + fontConfig);
  }
  std::vector<std::string> argv = launcher;
  argv.push_back(PLENMARCH_PROGRAM);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp = ExecVector(argv), envp = ExecVector(env);
  const std::string outFile = scratch + ".out", errFile = scratch + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ChildRun run;
  const int started = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    ADD_FAILURE() << "plenmarch could not be started: " << PLENMARCH_PROGRAM;
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  bool signalled = false;
  std::optional<std::chrono::steady_clock::time_point> sendAt;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "plenmarch did not end within " << limitSeconds << " s";
      return run;
    }
    if (signalWhen.signal && !sendAt &&
        qbase::ReadWholeFile(errFile).value_or("").find(signalWhen.said) != std::string::npos)
      sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(signalWhen.afterMs);
    if (sendAt && !signalled && std::chrono::steady_clock::now() >= *sendAt) {
      kill(pid, signalWhen.signal);
      signalled = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(sendAt && !signalled ? 1 : 20));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = qbase::ReadWholeFile(outFile).value_or("");
  run.errors = qbase::ReadWholeFile(errFile).value_or("");
  qbase::RemoveFile(outFile);
  qbase::RemoveFile(errFile);
  return run;
}

}  // namespace plenmarch::testing
