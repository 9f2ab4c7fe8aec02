// The programs the GUI programs start and follow to their end: a failure is told on the GUI
// thread only within the program's start; a program that comes up and runs is never waited for.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QThread>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/TestUtil.h"
#include "core/ui/StartedPrograms.h"
#include "core/ui/testkit/WaitFor.h"

namespace lumetra {
namespace {

TEST(StartedPrograms, AFailureIsToldOnTheGuiThreadOnlyWithinTheProgramsStart) {
  test::TTempDir dir;
  const std::string pidFile = dir.File("pid");
  const struct {
    const char* Then;
    int StartMs;
    bool Told;
  } cases[] = {
      {"exit 3", -1, true},         // whenever it ends
      {"exit 3", 600000, true},     // within its start
      {"exit 3", 0, false},         // after its start: it came up and says so itself
      {"kill -TERM $$", 0, false},  //
      {"kill -TERM $$", -1, true},  //
      {"exit 0", -1, false},        // a good end is never told
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Then) + " within " + std::to_string(c.StartMs) + " ms");
    std::filesystem::remove(pidFile);
    const std::string script =
        "echo $$ > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" + pidFile + "'; " + c.Then;
    std::vector<TChildEnd> told;
    bool onGuiThread = true;
    const std::string error = StartFollowedProgram(
        {{"/bin/sh", "-c", script}, dir.Path(), {}, false},
        [&](const TChildEnd& end) {
          onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
          told.push_back(end);
        },
        c.StartMs);
    ASSERT_EQ(error, "");
    ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(pidFile); }));
    const pid_t pid = static_cast<pid_t>(std::stol(test::ReadFileBytes(pidFile)));
    ASSERT_TRUE(test::WaitFor([&] { return ::kill(pid, 0) < 0 && errno == ESRCH; })) << "not reaped";
    QCoreApplication::processEvents();  // its end is told before it is reaped
    EXPECT_EQ(told.size(), c.Told ? 1u : 0u);
    EXPECT_TRUE(onGuiThread);
  }
}

}  // namespace
}  // namespace lumetra
