// Helpers shared by the core tests: file access, a fixed random source, a recording notifier.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/services/Notifier.h"
#include "platform/pixels/Clock.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

// The core tests name the shared scratch folder so.
using TTempDir = TScratchDir;

inline std::string DataPath(const std::string& name) {
  return std::string(LUMETRA_TEST_DATA_DIR) + "/" + name;
}

// A test's HOME, XDG data folder and program data folder in dir ("data" and "program" below it),
// the old values put back when it goes.
class TScopedDataFolders {
 public:
  explicit TScopedDataFolders(const std::string& dir)
      : environment_{
            {"HOME", dir}, {"XDG_DATA_HOME", dir + "/data"}, {"LUMETRA_DATA_DIR", dir + "/program"}} {}

 private:
  TScopedEnvironment environment_;
};

// Records the messages it is handed.
class TMessageRecorder : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int flags) override {
    messages.push_back(text);
    this->flags.push_back(flags);
    return IDOK;
  }
  std::vector<std::string> messages;
  std::vector<int> flags;
};

// A recorder that is the program's notifier while it lives.
class TRecordingNotifier : public TMessageRecorder {
 public:
  TRecordingNotifier() { SetNotifier(this); }
  ~TRecordingNotifier() override { SetNotifier(nullptr); }
};

}  // namespace lumetra::test
