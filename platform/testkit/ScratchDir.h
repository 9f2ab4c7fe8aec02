// Scratch folders for tests, benchmarks and generators: removed with what is in them, or kept
// between runs for costly inputs; and whole files read and written as bytes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumetra::test {

// The bytes of a file into out; false, with out untouched, when it cannot be opened.
inline bool ReadFileBytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// The bytes of a file; "" when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::string out;
  ReadFileBytes(path, out);
  return out;
}

// Writes data as the whole file (made or emptied first).
inline void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A folder under the system's temporary folder that outlives the process, for inputs that are
// costly to make (the benchmarks' photos): made when missing, kept for the next run. One a user.
inline std::string KeptScratchFolder(const std::string& name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getuid()))).string();
  std::filesystem::create_directories(path);
  return path;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of its scope. Throws std::runtime_error when it cannot be made.
class TScratchDir {
 public:
  explicit TScratchDir(const std::string& prefix = "lumetra-test") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder in " + tmpl);
    path_ = tmpl;
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  // The folder, without a trailing '/'.
  const std::string& Path() const { return path_; }
  // A file (or folder) name inside it.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }
  // The names directly inside it, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// A fresh scratch folder (as TScratchDir) that lives until the process ends, for tests that
// hand paths around instead of keeping an object; each call makes a new one.
inline std::filesystem::path ProcessScratchFolder(const std::string& prefix) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<TScratchDir>> folders;
  std::lock_guard lock(mutex);
  folders.push_back(std::make_unique<TScratchDir>(prefix));
  return folders.back()->Path();
}

}  // namespace lumetra::test
