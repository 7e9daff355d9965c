// A test program's main that runs its tests against an X server of their own (Xvfb), so
// windows are real windows of a windowing system: the pointer moves, the mouse can be
// driven through the server. Without Xvfb the tests run offscreen and fail on XvfbServer().
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qui::testing {

// The server's pid, or -1 when it did not start.
inline pid_t& XvfbServer() {
  static pid_t pid = -1;
  return pid;
}

// Starts Xvfb on a free display: its pid, with the display number in `number`; -1 when
// it did not start. The server must not reset when its last client leaves: a reset
// writes the display number again, and a server that cannot write it ends.
inline pid_t StartXvfb(std::string& number) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char display[16] = {};
  const ssize_t n = pid > 0 ? read(fds[0], display, sizeof display - 1) : -1;
  if (n <= 0) {
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return -1;
  }
  // The read end stays open for the server's life, so a late write cannot fail.
  number.assign(display, static_cast<std::size_t>(n));
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  return pid;
}

// Runs the program's tests on a display of their own, then ends the server.
inline int RunTestsOnXvfb(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string number;
  pid_t pid = -1;
  for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) pid = StartXvfb(number);
  if (pid < 0) {
    std::fprintf(stderr, "Xvfb did not start: install it with scripts/setup (package xvfb)\n");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);  // the tests then fail on the missing server, not in Qt
  } else {
    XvfbServer() = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  const int result = RUN_ALL_TESTS();
  if (XvfbServer() > 0) {
    kill(XvfbServer(), SIGTERM);
    waitpid(XvfbServer(), nullptr, 0);
  }
  return result;
}

}  // namespace qui::testing
