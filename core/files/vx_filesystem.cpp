/*
 * Gives the editor's file-system services on a POSIX system: the user's folders for CSIDL codes
 * through the XDG user-dirs file, whole paths, sorted listings of subfolders and pictures,
 * file-dialog filters, a copy that renames on clashes, and folder thumbnails. Copying recurses
 * through CopyEntry and CopyFolderContents, which share one CopyJob holding the first error and
 * the folders made, and goes on past a failing entry.
 */
#include "core/files/vx_filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/lang/NamedTexts.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Resample.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace fs = std::filesystem;

namespace {

// $HOME when set and not empty, else the real user's home from the password database; "" makes
// every caller find no folder.
std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// The variable is taken only when it starts with '/': XDG_DATA_HOME="data" or "" gives the
// fallback.
std::string EnvOr(const char* name, const std::string& fallback) {
  if (const char* v = std::getenv(name); v && *v == '/') return v;
  return fallback;
}

// Drops trailing slashes but keeps a lone root: "/a/b//" becomes "/a/b", "/" stays "/".
std::string StripSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string ReadSmallFile(const std::string& path, std::size_t cap) {
  std::string text;
  ReadRegularFileStart(path, text, cap);
  return text;
}

// One XDG user folder, "$HOME/<fallback>" when the user has not set it.
std::string UserDir(const char* key, const char* fallback) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  const std::string config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  // An empty value (no file, no such key, or no valid line for it) falls back to
  // "$HOME/<fallback>", e.g. "/home/u/Music".
  std::string v = ParseUserDirsValue(ReadSmallFile(config + "/user-dirs.dirs", 64 * 1024), key, home);
  if (v.empty()) v = home + "/" + fallback;
  return StripSlash(v);
}

}  // namespace

std::string ParseUserDirsValue(std::string_view text, std::string_view key, const std::string& home) {
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string_view v = line.substr(key.size() + 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    // An empty "" leaves v empty, which neither starts with "$HOME" nor with '/', so the line is
    // skipped.
    v = v.substr(1, v.size() - 2);
    std::string out;
    if (v.substr(0, 5) == "$HOME") {
      out = home;
      v.remove_prefix(5);
    } else if (v.empty() || v.front() != '/') {
      continue;  // only absolute paths or paths under $HOME are valid
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    result = out;  // the last definition wins, as the shell reading the file would have it
  }
  return result;
}

// The user's folders come from user-dirs, both application-data codes from XDG_DATA_HOME or
// ~/.local/share, the profile from home. A path is returned only when it is a folder (a link to
// one counts); an unknown code or no home gives "".
std::string GetSpecialFolder(int csidl) {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  std::string path;
  switch (csidl) {
    case CSIDL_PERSONAL:
      path = UserDir("XDG_DOCUMENTS_DIR", "Documents");
      break;
    case CSIDL_MYMUSIC:
      path = UserDir("XDG_MUSIC_DIR", "Music");
      break;
    case CSIDL_MYVIDEO:
      path = UserDir("XDG_VIDEOS_DIR", "Videos");
      break;
    case CSIDL_MYPICTURES:
      path = UserDir("XDG_PICTURES_DIR", "Pictures");
      break;
    case CSIDL_DESKTOPDIRECTORY:
      path = UserDir("XDG_DESKTOP_DIR", "Desktop");
      break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      path = StripSlash(EnvOr("XDG_DATA_HOME", home + "/.local/share"));
      break;
    case CSIDL_PROFILE:
      path = StripSlash(home);
      break;
    default:
      return {};
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) return path;
  // Only the data folder, where our own folders go, is made; the user's own folders (pictures,
  // documents, desktop) are the user's to make, and a missing one is no place to offer.
  if (csidl != CSIDL_APPDATA && csidl != CSIDL_LOCAL_APPDATA) return {};
  // Errors are not reported here; the check below decides.
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec) ? path : std::string();
}

// Indices 1 to 4 are video, documents, pictures and music, the numbering SpecialFolderIndex gives
// the SHELL_ names; any other index gives "".
std::string SharedFolderPath(int index) {
  switch (index) {
    case 1:
      return GetSpecialFolder(CSIDL_MYVIDEO);
    case 2:
      return GetSpecialFolder(CSIDL_PERSONAL);
    case 3:
      return GetSpecialFolder(CSIDL_MYPICTURES);
    case 4:
      return GetSpecialFolder(CSIDL_MYMUSIC);
    default:
      return {};
  }
}

int SpecialFolderIndex(std::string_view name) {
  if (name == SHELL_VIDEO) return 1;
  if (name == SHELL_DOC) return 2;
  if (name == SHELL_IMAGES) return 3;
  if (name == SHELL_MUSIC) return 4;
  return -1;
}

// Keeps the trailing slash: "/a/b.jpg" gives "/a/", "/x" gives "/", and a name without a slash
// gives "".
std::string ParentFolderPath(std::string_view path) {
  const std::size_t p = path.rfind('/');
  if (p == std::string_view::npos) return {};
  return std::string(path.substr(0, p + 1));
}

std::string WholeFilePath(const std::string& path, const std::string& base) {
  if (path.empty()) return path;
  namespace fs = std::filesystem;
  fs::path whole(path);
  // A relative path is taken from base when one is given, else from the working folder.
  if (whole.is_relative()) {
    std::error_code ec;
    // A working folder that is gone leaves the path as it is given.
    const fs::path from = base.empty() ? fs::current_path(ec) : fs::path(base);
    if (!ec) whole = from / whole;
  }
  // ".." leaves the folder a link leads to, not the link's own folder: the part up to the last
  // ".." is resolved through the links, as the kernel opens it. What follows it holds no ".."
  // and is shortened by the names alone, so the names the user gave (a link to the file too)
  // stay.
  fs::path head, tail;
  // Example: "/home/u/link/../pics/./a.jpg" ends with head "/home/u/link/.." and tail
  // "pics/a.jpg"; if link leads to /data/x, canonical makes head "/data" and the result
  // "/data/pics/a.jpg".
  for (const fs::path& part : whole) {
    if (part == ".") continue;
    if (part == "..") {
      head /= tail;
      head /= part;
      tail.clear();
    } else {
      tail /= part;
    }
  }
  // Without "..", only the names are tidied: "/a//./b" gives "/a/b" and no link is followed.
  if (head.empty()) return whole.lexically_normal().string();
  std::error_code ec;
  const fs::path real = fs::canonical(head, ec);
  // A folder that cannot be resolved cannot be opened either: ".." stays for the kernel.
  if (ec) return (head / tail).string();
  return (real / tail).lexically_normal().string();
}

// ---------------------------------------------------------------------------------------
// Listings

bool FileNameLess(const std::string& a, const std::string& b) {
  // Compares the names as UTF-8 text without case; names that still compare equal (differing only
  // in case, or in bytes that decode alike) are ordered by their bytes, so the order is strict.
  const int c = QString::fromUtf8(a.data(), qsizetype(a.size()))
                    .compare(QString::fromUtf8(b.data(), qsizetype(b.size())), Qt::CaseInsensitive);
  if (c != 0) return c < 0;
  return a < b;
}

namespace {

// Sorts by each name's case-folded text, folded once per name rather than on every comparison,
// then by bytes; the names are moved into the pairs and back.
void SortNames(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  std::vector<std::pair<QString, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& n : names)
    keyed.emplace_back(QString::fromUtf8(n.data(), qsizetype(n.size())).toCaseFolded(), std::move(n));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int c = a.first.compare(b.first);
    if (c != 0) return c < 0;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

// Calls fn(name, isDirectory) for each visible entry of folder; false when it cannot be read.
// Links to folders count as folders, as the user sees them.
template <class F>
bool ForEachEntry(const std::string& folder, F fn) {
  // false only when the folder cannot be opened; a read that fails part-way ends the listing with
  // true.
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.') continue;  // ".", ".." and hidden entries
    struct stat st;
    // stat follows links, so a link to a folder is listed as a folder, and a broken link or an
    // entry gone since readdir is left out. The third argument of fn tells whether the entry,
    // after its links, is a regular file.
    if (stat((base + n).c_str(), &st) != 0) continue;
    fn(std::string(n), S_ISDIR(st.st_mode) != 0, S_ISREG(st.st_mode) != 0);
  }
  closedir(d);
  return true;
}

}  // namespace

bool ListSubfolders(const std::string& folder, std::vector<std::string>& list) {
  std::vector<std::string> names;
  if (!ForEachEntry(folder, [&](std::string n, bool dir, bool) {
        if (dir) names.push_back(std::move(n));
      }))
    return false;
  SortNames(names);
  list = std::move(names);
  return true;
}

// The extension runs from the last dot of the last path part, dot included, with only ASCII
// letters lowered: "a/IMG.JPG" gives ".jpg". Anything over five characters, such as ".jpeg2", is
// refused before the table is searched.
bool IsImageFile(std::string_view fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  if (ext.size() > 5) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (const TPictureExtension& e : PictureExtensions())
    if (e.Extension == ext) return true;
  return false;
}

// Example: caption "Images (*.jpg) " with patterns "*.jpg", "*.png", "*.jpg", "" gives "Images
// (*.jpg *.png)": the caption's own trailing parenthesis is cut and the list rebuilt without empty
// or repeated patterns.
std::string FileDialogFilter(const std::string& caption, const std::vector<std::string>& patterns) {
  std::string title = caption;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  if (!title.empty() && title.back() == ')') {
    const std::size_t open = title.rfind('(');
    // A '(' at the very start is not cut, so a caption that is all parenthesis stays whole.
    if (open != std::string::npos && open > 0) title.erase(open);
  }
  while (!title.empty() && title.back() == ' ') title.pop_back();
  std::string list;
  for (auto p = patterns.begin(); p != patterns.end(); ++p) {
    if (p->empty() || std::find(patterns.begin(), p, *p) != p) continue;  // each pattern once
    if (!list.empty()) list += ' ';
    list += *p;
  }
  return title + " (" + list + ")";
}

std::string PictureDialogFilter() {
  std::vector<std::string> patterns;
  for (const TPictureExtension& e : PictureExtensions()) patterns.push_back("*" + std::string(e.Extension));
  return FileDialogFilter(CAPTION_IMG_FILTER, patterns);
}

// false, with the lists untouched, when folder is no folder. images gets the regular files (links
// to one count) with a picture extension, sorted, then cut to max; a negative max keeps all, 0
// keeps none.
bool ListImageFiles(const std::string& folder, std::vector<std::string>& folders,
                    std::vector<std::string>& images, int max) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  folders.clear();
  images.clear();
  ForEachEntry(folder, [&](std::string n, bool, bool regular) {
    if (regular && IsImageFile(n)) images.push_back(std::move(n));
  });
  // Sorting before cutting makes the chosen files the same on every file system.
  SortNames(images);
  if (max >= 0 && images.size() > std::size_t(max)) images.resize(std::size_t(max));
  return true;
}

// ---------------------------------------------------------------------------------------
// Copying

namespace {

// Nesting deeper than this fails with ELOOP and that folder's contents are not copied.
constexpr int kMaxCopyDepth = 128;
// Names tried for one entry, up to "name (10000)", before it fails with EEXIST.
constexpr int kMaxRenames = 10000;

// Shared by every step of one copy. Only the first error is kept, and an errno of 0 is stored as
// EIO so a failure never reads as success.
struct CopyJob {
  int firstError = 0;
  // Folders this copy made: never copied again when the target lies inside the source.
  std::set<std::pair<dev_t, ino_t>> made;
  void Fail(int e) {
    if (firstError == 0) firstError = e ? e : EIO;
  }
};

// name, "name (2)", "name (3)"... with the extension kept at the end for files.
std::string Candidate(const std::string& name, bool keepExtension, int n) {
  if (n == 1) return name;
  std::size_t dot = keepExtension ? name.rfind('.') : std::string::npos;
  if (dot == 0) dot = std::string::npos;
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// Copies until read reports end of file; EINTR is retried and short writes resume where they
// stopped. On false, errno is the failing call's.
bool CopyFileData(int in, int out) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = read(in, buf, sizeof buf);
    if (r == 0) return true;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < r;) {
      const ssize_t w = write(out, buf + done, std::size_t(r - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

void CopyEntry(CopyJob& job, const std::string& src, const std::string& dstDir, const std::string& name,
               int depth);

void CopyFolderContents(CopyJob& job, const std::string& srcDir, const std::string& dstDir, int depth) {
  if (depth > kMaxCopyDepth) return job.Fail(ELOOP);
  DIR* d = opendir(srcDir.c_str());
  if (!d) return job.Fail(errno);
  // All names are read and the folder closed before any recursion, so a deep tree does not hold an
  // open folder per level.
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  // Byte order makes the renames on clashes fall the same way on each run. Hidden entries are
  // copied too.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) CopyEntry(job, srcDir + "/" + n, dstDir, n, depth);
}

void CopyEntry(CopyJob& job, const std::string& src, const std::string& dstDir, const std::string& name,
               int depth) {
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return job.Fail(errno);

  if (S_ISLNK(st.st_mode)) {
    std::string target(4096, '\0');
    const ssize_t len = readlink(src.c_str(), target.data(), target.size());
    // A target that fills the whole buffer may have been cut, so it fails with ENAMETOOLONG.
    if (len < 0 || std::size_t(len) >= target.size()) return job.Fail(len < 0 ? errno : ENAMETOOLONG);
    target.resize(std::size_t(len));
    for (int n = 1; n <= kMaxRenames; ++n) {
      // The link is made again with the same target text, so a relative link stays relative to its
      // new place.
      if (symlink(target.c_str(), (dstDir + "/" + Candidate(name, true, n)).c_str()) == 0) return;
      if (errno != EEXIST) return job.Fail(errno);
    }
    return job.Fail(EEXIST);
  }

  if (S_ISDIR(st.st_mode)) {
    // A folder this copy made (or the destination itself, recorded by ShellCopy) is skipped, so
    // copying a folder into itself does not copy the copy.
    if (job.made.count({st.st_dev, st.st_ino})) return;
    for (int n = 1; n <= kMaxRenames; ++n) {
      const std::string dst = dstDir + "/" + Candidate(name, false, n);
      // The source's permission bits plus owner rwx, so the contents can still be written into it.
      if (mkdir(dst.c_str(), (st.st_mode & 0777) | 0700) == 0) {
        struct stat made;
        if (stat(dst.c_str(), &made) == 0) job.made.insert({made.st_dev, made.st_ino});
        CopyFolderContents(job, src, dst, depth + 1);
        return;
      }
      if (errno != EEXIST) return job.Fail(errno);
    }
    return job.Fail(EEXIST);
  }

  if (!S_ISREG(st.st_mode)) return;  // devices, pipes, sockets

  // O_NONBLOCK: should a FIFO have taken its place since, the open does not wait for a writer.
  const int in = open(src.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return job.Fail(errno);
  struct stat ist;
  // Checked again on the open file: a link put in place since lstat already fails the open through
  // O_NOFOLLOW, anything else that is no regular file fails here with EINVAL.
  if (fstat(in, &ist) != 0 || !S_ISREG(ist.st_mode)) {
    close(in);
    return job.Fail(EINVAL);
  }
  for (int n = 1; n <= kMaxRenames; ++n) {
    const std::string dst = dstDir + "/" + Candidate(name, true, n);
    // O_EXCL: an existing name, or a link planted in its place, is never written through.
    const int out =
        open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ist.st_mode & 0777);
    if (out < 0) {
      if (errno == EEXIST) continue;
      const int e = errno;
      close(in);
      return job.Fail(e);
    }
    const bool ok = CopyFileData(in, out);
    const int e = errno;
    if (ok) {
      // Access and modification times are copied only after all data has been written.
      const timespec times[2] = {ist.st_atim, ist.st_mtim};
      futimens(out, times);
    }
    const bool closed = close(out) == 0;
    close(in);
    if (!ok || !closed) {
      unlink(dst.c_str());  // ours: made above with O_EXCL
      return job.Fail(ok ? EIO : e);
    }
    return;
  }
  close(in);
  job.Fail(EEXIST);
}

}  // namespace

int ShellCopy(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return EINVAL;
  std::error_code ec;
  fs::create_directories(to, ec);
  if (!fs::is_directory(to, ec)) return ec ? ec.value() : ENOTDIR;
  const std::string dst = StripSlash(to);
  CopyJob job;
  struct stat dstSt;
  // The destination counts as made, so a source that contains it never copies it into itself.
  if (stat(dst.c_str(), &dstSt) == 0) job.made.insert({dstSt.st_dev, dstSt.st_ino});

  std::string src = from;
  bool contents = false;
  for (std::string_view wild : {std::string_view("/*.*"), std::string_view("/*")}) {
    if (src.size() >= wild.size() && std::string_view(src).substr(src.size() - wild.size()) == wild) {
      src.resize(src.size() - wild.size());
      contents = true;
      break;
    }
  }
  if (contents) {
    if (src.empty()) src = "/";
    CopyFolderContents(job, src, dst, 0);
  } else {
    src = StripSlash(src);
    const std::size_t slash = src.rfind('/');
    const std::string name = slash == std::string::npos ? src : src.substr(slash + 1);
    // A from of "/" or one ending in "." or ".." names no entry that could be copied under a name.
    if (name.empty() || name == "." || name == "..") return EINVAL;
    CopyEntry(job, src, dst, name, 0);
  }
  return job.firstError;
}

// ---------------------------------------------------------------------------------------
// Folder thumbnails

bool LoadPictureFile(const std::string& path, int wantW, int wantH, TBitmap32& out) {
  out = LoadPicture(path, wantW, wantH);
  return !out.Empty();
}

// Draws the first four pictures of folder, in listing order, over a copy of folderPicture, one per
// FolderThumbnailCells cell, each fitted and centred. A picture that fails or throws leaves its
// cell as folderPicture has it; the others keep their own cells.
TBitmap32 MakeFolderThumbnail(const std::string& folder, const TBitmap32& folderPicture,
                              const TPictureLoadFn& load) {
  TBitmap32 thumb = folderPicture;
  std::vector<std::string> folders, images;
  if (!load || !ListImageFiles(folder, folders, images, 4)) return thumb;
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (std::size_t i = 0; i < images.size() && i < FolderThumbnailCells.size(); ++i) {
    const TRect& cell = FolderThumbnailCells[i];
    const int cw = cell.Width(), ch = cell.Height();
    TBitmap32 pic;
    try {
      if (!load(base + images[i], cw, ch, pic) || pic.Empty()) continue;
    } catch (const std::exception&) {
      continue;
    }
    const double a = double(pic.Width()) / pic.Height();
    int dw = cw, dh = ch;
    // Example: a 40x30 cell and a 400x200 picture: a = 2 is wider than 4/3, so dh = 20, dw = 40,
    // and the picture sits 5 pixels below the cell's top. The max keeps very thin pictures at
    // least one pixel wide or high.
    if (a > double(cw) / ch)
      dh = std::max(1, Round(cw / a));
    else
      dw = std::max(1, Round(ch * a));
    const int left = cell.Left + (cw - dw) / 2, top = cell.Top + (ch - dh) / 2;
    StretchDraw(thumb, TFloatRect{double(left), double(top), double(left + dw), double(top + dh)}, pic,
                TResamplerKind::Draft, TDrawMode::Opaque);
  }
  return thumb;
}

}  // namespace lumetra
