/*
 * Plays both sides of the search for a running instance inside one process. The serving side needs
 * the Qt event loop of the test's thread, so the searching side runs on a second thread while the
 * first keeps processing events. The tests cover the title comparison, the handing over of files,
 * a leftover socket file and a peer that sends far too long a title.
 */
#include "qcom/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "qbase/test_home.h"

namespace qcom {
namespace {

// QCoreApplication keeps references to argc and argv, so they are static and live as long as it
// does. It is made at the first call and shared by the tests.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "qcom_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the starting instance's search on another thread while this one serves.
bool FindWhileServing(const std::string& name, const std::string& prefix, const std::vector<std::string>& files = {}) {
  // -1 means the search still runs; the thread stores 0 or 1 when it is done, which ends the loop
  // below.
  std::atomic<int> result{-1};
  std::thread starter([&] { result = FindRunningInstance(name, prefix, 2000, files) ? 1 : 0; });
  while (result < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  starter.join();
  // The search may return before this side has handled what was sent last, so events are served a
  // little longer before the caller checks what its handler received.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return result == 1;
}

TEST(SingleInstanceTest, TitleMatchFollowsTheCaptionForm) {
  struct Case {
    const char* title;
    bool match;
  };
  // The expected values fit one form: the prefix alone, or the prefix, one character, a hyphen and
  // at least one more character. "Quillarch -" fails for lack of that last character, "Quillarch -
  // " has it.
  const Case cases[] = {
      {"Quillarch", true},    {"Quillarch - Quillarc1", true}, {"QuillarchX-Y", true},  {"Quillarch-", false},
      {"Quillarch -", false}, {"Quillarch - ", true},          {"Quillarch2 x", false}, {"Quill", false},
      {"quillarch", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWindowTitle(c.title, "Quillarch"), c.match) << c.title;
}

TEST(SingleInstanceTest, StartingInstanceFindsTheRunningOneWhichShowsItself) {
  App();
  qbase::testing::ScopedHome home;
  EXPECT_FALSE(FindRunningInstance("TestInstanceMsg", "Quillarch", 200));
  InstanceServer server;
  int shown = 0;
  std::string title = "Quillarch - Doc1";
  // Filled beforehand, so that an empty list later proves the handler ran and was given no files.
  std::vector<std::string> handed = {"not called"};
  ASSERT_TRUE(server.Listen(
      "TestInstanceMsg", [&] { return title; },
      [&](const std::vector<std::string>& files) {
        ++shown;
        handed = files;
      }));
  EXPECT_TRUE(FindWhileServing("TestInstanceMsg", "Quillarch"));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(handed.empty());
  // Files go over as absolute paths, in order; one with a line break cannot and stays.
  EXPECT_TRUE(FindWhileServing("TestInstanceMsg", "Quillarch", {"/data/a b.tif", "rel/図面.rvx", "x\ny.tif"}));
  EXPECT_EQ(shown, 2);
  char* here = ::getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  // The relative name is completed with the working directory of the searching side, which here is
  // this same process.
  EXPECT_EQ(handed, (std::vector<std::string>{"/data/a b.tif", std::string(here) + "/rel/図面.rvx"}));
  std::free(here);
  // A running program of another name is no instance: no message is sent.
  title = "Other program";
  EXPECT_FALSE(FindWhileServing("TestInstanceMsg", "Quillarch"));
  EXPECT_EQ(shown, 2);
  // A second server for the same user and name refuses.
  InstanceServer second;
  EXPECT_FALSE(second.Listen(
      "TestInstanceMsg", [] { return std::string(); }, [](const std::vector<std::string>&) {}));
}

TEST(SingleInstanceTest, SocketLeftByAGoneProgramIsReplaced) {
  App();
  qbase::testing::ScopedHome home;
  std::string path = InstanceSocketPath("StaleMsg");
  ASSERT_FALSE(path.empty());
  // The file of a socket whose program is gone.
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  InstanceServer server;
  EXPECT_TRUE(server.Listen(
      "StaleMsg", [] { return std::string("Quillarch"); }, [](const std::vector<std::string>&) {}));
  // Being found shows that the new server really answers at the path the plain file occupied.
  EXPECT_TRUE(FindWhileServing("StaleMsg", "Quillarch"));
}

TEST(SingleInstanceTest, OverlongTitleIsRefused) {
  App();
  qbase::testing::ScopedHome home;
  QLocalServer rogue;
  ASSERT_TRUE(rogue.listen(QString::fromStdString(InstanceSocketPath("LongMsg"))));
  // The handler writes as soon as a connection comes in, without waiting for a request. It runs
  // only while this thread processes events, hence the search on another thread.
  QObject::connect(&rogue, &QLocalServer::newConnection, [&] {
    QLocalSocket* s = rogue.nextPendingConnection();
    s->write(QByteArray(5000, 'Q'));
    s->flush();
  });
  std::atomic<int> result{-1};
  std::thread starter([&] { result = FindRunningInstance("LongMsg", "Quillarch", 500) ? 1 : 0; });
  while (result < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  starter.join();
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace qcom
