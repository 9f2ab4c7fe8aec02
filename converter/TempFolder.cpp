#include "converter/TempFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/SafeFile.h"

namespace lumetra {

std::string LargeTempFolder() {
  // A show's sound track, its title video and a DVD image take hundreds of megabytes or more:
  // /var/tmp lives on a disk, where /tmp may be memory.
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return env;
  return access("/var/tmp", W_OK | X_OK) == 0 ? "/var/tmp" : "/tmp";
}

void TTempFolder::Create(const std::string& prefix, const std::string& chosen) {
  Remove();
  std::string base = !chosen.empty() ? chosen : LargeTempFolder();
  if (base.back() != '/') base += '/';
  // A name that tells which process made it, so that the folders of conversions that were
  // killed are removed here by the next one.
  std::string name = prefix;
  while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
  path_ = MakeTemporaryFolder(base, name, false, 0700) + "/";
}

std::string TTempFolder::File(const std::string& name) {
  if (path_.empty()) throw std::logic_error("temporary folder not made");
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw std::invalid_argument("bad temporary file name");
  std::string p = path_ + name;
  if (std::find(files_.begin(), files_.end(), p) == files_.end()) files_.push_back(p);
  return p;
}

void TTempFolder::Remove() noexcept {
  if (path_.empty()) return;
  for (const auto& f : files_) unlink(f.c_str());
  files_.clear();
  rmdir(path_.c_str());
  path_.clear();
}

}  // namespace lumetra
