// Helpers shared by the core tests: file access, a fixed random source, a recording notifier.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/services/Notifier.h"
#include "platform/pixels/Clock.h"

namespace lumetra::test {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

inline std::string DataPath(const std::string& name) {
  return std::string(LUMETRA_TEST_DATA_DIR) + "/" + name;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TTempDir {
 public:
  TTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumetra-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class TRecordingNotifier : public INotifier {
 public:
  TRecordingNotifier() { SetNotifier(this); }
  ~TRecordingNotifier() override { SetNotifier(nullptr); }
  int ShowMessageBox(const std::string& text, int flags) override {
    messages.push_back(text);
    this->flags.push_back(flags);
    return IDOK;
  }
  std::vector<std::string> messages;
  std::vector<int> flags;
};

}  // namespace lumetra::test
