// One toolkit application for every window test of the program (offscreen platform).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace qui::testing {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "qui_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Kept for the whole run: the application must outlive every window.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace qui::testing
