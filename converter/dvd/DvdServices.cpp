/*
 * Small text and file helpers for the DVD code: trimming, XML escaping, ISO volume labels, path
 * resolution and deleting a folder tree. DeleteFolderTree opens the folder and passes the
 * descriptor to DeleteContent. DeleteContent recurses through subfolders by descriptors relative
 * to their parents and removes entries until a pass finds nothing more to delete.
 */
#include "converter/dvd/DvdServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "converter/TempFolder.h"

namespace lumetra {

namespace {

// Empties the folder open as dir (which it closes); false when something stayed.
bool DeleteContent(int dir) {
  // On success the DIR owns dir and closedir closes it; on failure dir is closed here. Either way,
  // the caller must not close it.
  DIR* d = ::fdopendir(dir);
  if (!d) {
    ::close(dir);
    return false;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
  bool ok = true;
  // Deleting while reading can skip entries; read again until a pass deletes nothing.
  for (bool again = true; again;) {
    again = false;
    ::rewinddir(d);
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // Because links are not followed, a symbolic link to a folder is removed as a link and never
      // entered.
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // A folder without full owner permissions gets them added, so its entries can be listed
        // and removed.
        if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmodat(dir, name.c_str(), st.st_mode | S_IRWXU, 0);
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0 || !DeleteContent(sub)) {
          ok = false;
          continue;
        }
        if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0)
          again = true;
        else
          ok = false;
      } else if (::unlinkat(dir, name.c_str(), 0) == 0) {
        again = true;
      } else {
        ok = false;
      }
    }
    // After a failure no further passes run; anything left behind makes the result false.
    if (!ok) break;
  }
  return ok;
}

}  // namespace

std::string TrimBlanks(std::string s) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && blank(s[i])) ++i;
  return s.substr(i);
}

std::string GetTempFolderLong() {
  std::string folder = GetLongPath(LargeTempFolder());
  // The result always ends in '/', so file names can be appended directly.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string GetLongPath(const std::string& path) {
  const std::string trimmed = TrimBlanks(path);
  char buf[PATH_MAX];
  // realpath fails for a path that does not exist, and then the trimmed text comes back unchanged.
  if (!trimmed.empty() && ::realpath(trimmed.c_str(), buf)) return buf;
  return trimmed;
}

char DriveLetterOf(std::string_view description) {
  const std::size_t comma = description.find(',');
  // Returns the character right after the first comma: "sr0,E" gives 'E'. No comma, or nothing
  // after it, gives '\0'.
  if (comma == std::string_view::npos || comma + 1 >= description.size()) return '\0';
  return description[comma + 1];
}

bool DeleteFolderTree(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  struct stat st {};
  if (::lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(f.c_str(), st.st_mode | S_IRWXU);
  const int dir = ::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0 || !DeleteContent(dir)) return false;
  return ::rmdir(f.c_str()) == 0;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Other control characters are dropped, since XML 1.0 does not allow them.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string MakeVolumeLabel(std::string_view label) {
  static constexpr std::string_view kPunctuation = "_-.,()!&'+";
  std::string out;
  bool meaningful = false;
  for (char c : label) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool alnum = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
    char keep = '_';
    if (alnum || c == ' ' || kPunctuation.find(c) != std::string_view::npos) keep = c;
    // A multi-byte character becomes one '_', as do runs of anything else.
    if (keep == '_' && !out.empty() && out.back() == '_') continue;
    // UTF-8 continuation bytes are skipped, since the lead byte already became '_': "Café Noir"
    // gives "Caf_ Noir".
    if (u >= 0x80 && u < 0xC0) continue;
    out += keep;
    meaningful = meaningful || alnum;
  }
  out = TrimBlanks(out);
  // The label is cut to at most 32 characters and trimmed again in case the cut ends on a blank.
  if (out.size() > 32) out = TrimBlanks(out.substr(0, 32));
  // A label with no letter or digit falls back to kDefaultVolumeLabel.
  if (!meaningful || out.empty()) return std::string(kDefaultVolumeLabel);
  return out;
}

}  // namespace lumetra
