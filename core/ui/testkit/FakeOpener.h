// A stand-in for the desktop's opener (xdg-open) put first in the search path of a test: it
// records what it was asked to open and its process id, then does what the test says.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra::test {

class TFakeOpener {
 public:
  // then: the end of the script, after it has recorded itself ("exit 3", "exec sleep 600" ...).
  TFakeOpener(const std::filesystem::path& folder, const std::string& then) : folder_(folder) {
    std::filesystem::create_directories(folder_ / "bin");
    const std::filesystem::path script = folder_ / "bin" / "xdg-open";
    std::filesystem::remove(Recorded("asked"));
    std::filesystem::remove(Recorded("pid"));
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
          << "printf '%s' \"$1\" > '" << Recorded("asked.part") << "'\n"
          << "mv '" << Recorded("asked.part") << "' '" << Recorded("asked") << "'\n"
          << "echo $$ > '" << Recorded("pid.part") << "'\n"
          << "mv '" << Recorded("pid.part") << "' '" << Recorded("pid") << "'\n"
          << then << "\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The shell's own tools stay reachable after the stand-in.
    path_.Set("PATH", (folder_ / "bin").string() + ":/usr/bin:/bin");
  }

  // Whether the opener has started and recorded itself.
  bool Started() const { return std::filesystem::exists(Recorded("pid")); }
  // What it was asked to open ("" before it started).
  std::string Asked() const { return Read("asked"); }
  pid_t Pid() const { return static_cast<pid_t>(std::stol("0" + Read("pid"))); }
  // Whether it has ended and been reaped by whoever waits for it (a zombie is still there).
  bool Reaped() const { return Started() && ::kill(Pid(), 0) < 0 && errno == ESRCH; }

 private:
  std::string Recorded(const std::string& name) const { return (folder_ / name).string(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Recorded(name));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  std::filesystem::path folder_;
  TScopedEnvironment path_;
};

}  // namespace lumetra::test
