/*
 * Finds the executable's folder through /proc/self/exe, then picks the data folder: a non-empty
 * environment override, else that folder if it holds Resources, else an installed share/lumetra.
 */
#include "platform/ProgramPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumetra {

namespace fs = std::filesystem;

namespace {
std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}
}  // namespace

std::string ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without /proc the current folder stands in.
  if (ec) return "./";
  return WithSlash(exe.parent_path().string());
}

std::string ProgramDataDir() {
  if (const char* env = std::getenv("LUMETRA_DATA_DIR"); env && *env) return WithSlash(env);
  const std::string exeDir = ExecutableDir();
  std::error_code ec;
  if (fs::is_directory(exeDir + "Resources", ec)) return exeDir;
  // For "/usr/bin/", the first parent_path only drops the trailing slash, so this yields
  // "/usr/share/lumetra".
  const fs::path installed = fs::path(exeDir).parent_path().parent_path() / "share" / "lumetra";
  if (fs::is_directory(installed / "Resources", ec)) return WithSlash(installed.string());
  return exeDir;
}

}  // namespace lumetra
