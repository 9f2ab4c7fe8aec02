#include "core/templates/TemplateFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/xml/SimploXML.h"
#include "core/xml/XmlValues.h"
#include "platform/SafeFile.h"
#include "platform/pictures/PictureWriter.h"

namespace lumetra {

namespace {

namespace fs = std::filesystem;

constexpr int kPreviewQuality = 80;

// Gives write permission to the owner on everything below path (links are not followed).
void MakeOwnerWritable(const std::string& path) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    const fs::file_status st = it->symlink_status(ec2);
    if (ec2 || fs::is_symlink(st)) continue;
    fs::permissions(it->path(), fs::perms::owner_write | fs::perms::owner_read, fs::perm_options::add, ec2);
  }
}

// The picture files (full paths inside the template's folder) a read template uses.
std::vector<std::string> TemplatePictures(const TSlide& slide) {
  std::vector<std::string> files;
  for (const auto& o : slide.Objects) {
    if (const auto* b = dynamic_cast<const TBackgroundObject*>(o.get()); b && !b->PictureName.empty())
      files.push_back(b->PictureName);
    else if (const auto* p = dynamic_cast<const TImageObject*>(o.get()); p && !p->FileName.empty())
      files.push_back(p->FileName);
  }
  return files;
}

// Removes a template folder that a save has replaced (folder ends in '/'): its template files
// and pictures go; anything else the user put there moves to the new folder when the name is
// free there. The folder itself is removed when that leaves it empty.
void DisposeReplacedTemplate(const std::string& oldFolder, const std::string& newFolder) {
  int canvasH = 0;
  std::unique_ptr<TSlide> old;
  std::string error;
  ReadTemplateFolder(oldFolder, canvasH, old, error);
  std::set<std::string> owned = {oldFolder + TemplateFileName, oldFolder + TemplatePreviewName};
  if (old)
    for (const auto& f : TemplatePictures(*old)) owned.insert(f);
  // What the user put there moves first: a kill in between must not cost it.
  if (DIR* d = ::opendir(oldFolder.c_str())) {
    std::vector<std::string> rest;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") rest.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : rest) {
      if (owned.count(oldFolder + n) && IsTemplateFile(oldFolder + n)) continue;  // deleted below
      const std::string target = newFolder + n;
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
        ::rename((oldFolder + n).c_str(), target.c_str());
    }
  }
  for (const auto& f : owned) DeleteInsideFolder(oldFolder, f);
  ::rmdir(oldFolder.c_str());
}

// Puts the folder built at temp in place of folder (both without a trailing '/').
void MoveTemplateIntoPlace(const std::string& temp, const std::string& folder) {
  if (::rename(temp.c_str(), folder.c_str()) == 0) return;
  if (errno != EEXIST && errno != ENOTEMPTY) throw std::system_error(errno, std::generic_category());
  // An old template is there: the two folders trade places in one step where the file system
  // allows it, else the old one is moved aside first.
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    const std::string parent = folder.substr(0, folder.find_last_of('/') + 1);
    // A temporary name: should the save be killed now, the next one removes the old folder.
    std::string old;
    struct stat st {};
    do {
      old = TemporaryName(parent, folder.substr(parent.size()), true);
    } while (::lstat(old.c_str(), &st) == 0);
    if (::rename(folder.c_str(), old.c_str()) != 0) throw std::system_error(errno, std::generic_category());
    if (::rename(temp.c_str(), folder.c_str()) != 0) {
      const int err = errno;
      ::rename(old.c_str(), folder.c_str());
      throw std::system_error(err, std::generic_category());
    }
    DisposeReplacedTemplate(old + "/", folder + "/");
    return;
  }
  DisposeReplacedTemplate(temp + "/", folder + "/");
}

// Deletes what a failed save left in its private folder (which ends in '/').
void RemoveBuildFolder(const std::string& folder) {
  if (DIR* d = ::opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : names) DeleteInsideFolder(folder, folder + n);
  }
  ::rmdir(folder.c_str());
}

}  // namespace

bool IsValidTemplateName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool IsTemplateFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsTemplateFolderPresent(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DeleteInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return;
  const std::string name = path.substr(folder.size());
  if (!IsValidTemplateName(name)) return;
  if (IsTemplateFile(path)) ::unlink(path.c_str());
}

void ReadTemplateFolder(const std::string& folder, int& canvasH, std::unique_ptr<TSlide>& slide,
                        std::string& error) {
  const std::string file = folder + TemplateFileName;
  if (!IsTemplateFile(file)) {
    error = MSG_TEMP_NO_LOAD1 + " (2)";
    return;
  }
  try {
    TSimploXML xml;
    xml.LoadFromFile(file);
    const TElementDocXML* root = xml.GetRoot();
    if (!root || root->Name != "LumetraTemplate") {
      error = MSG_TEMP_NO_LOAD1 + " (3)";
      return;
    }
    const TElementDocXML* body = root->Children.empty() ? nullptr : root->Children.front().get();
    if (!body || body->Name != "Body") {
      error = MSG_TEMP_NO_LOAD1 + " (4)";
      return;
    }
    // The editor sizes its canvas by this height: checked before the slide is read.
    const int height = ReadXmlInt32(body, "CanvasH", 1200);
    if (height < MinTemplateCanvasHeight || height > MaxTemplateCanvasHeight)
      throw ERangeError("CanvasH " + std::to_string(height) + " is out of range");
    auto s = std::make_unique<TSlide>();
    s->LoadFromXml(*body, xmTemplate);
    ResolveTemplatePictures(*s, folder);
    slide = std::move(s);
    canvasH = height;
  } catch (const std::exception& e) {
    slide.reset();
    error = MSG_NOT_READ_TEMP + "\r\n" + e.what();
  }
}

std::string SeedTemplateFolder(const std::string& data, const std::string& program, const std::string& user) {
  // The private folders of saves that were killed.
  RemoveStaleTemporaries(user);
  if (IsTemplateFolderPresent(user)) return {};
  std::string error;
  try {
    // Each level from the data folder down, made only when missing.
    std::vector<std::string> levels;
    for (std::string p = user.substr(0, user.size() - 1); p.size() > data.size();
         p = p.substr(0, p.find_last_of('/')))
      levels.insert(levels.begin(), p);
    for (const std::string& sub : levels) {
      if (IsTemplateFolderPresent(sub)) continue;
      if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), sub);
    }
  } catch (const std::exception& e) {
    error = MSG_NOT_CREATE_TEMP + "\r\n" + e.what();
  }
  if (IsTemplateFolderPresent(program) && IsTemplateFolderPresent(user)) {
    ShellCopy(program + "*", user.substr(0, user.size() - 1));
    // Installed data is read-only; the user's copies must be editable and deletable.
    MakeOwnerWritable(user);
  }
  return error;
}

std::vector<std::string> ListTemplateFolders(const std::string& user, bool skipDefault) {
  std::vector<std::string> list;
  std::vector<std::string> names;
  if (user.empty() || !ListSubfolders(user, names)) return list;
  for (const auto& n : names) {
    if (IsTemporaryName(n)) continue;  // a save under way, or one that was killed
    const std::string folder = user + n + "/";
    std::string lower = n;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (skipDefault && lower == "default") continue;
    if (IsTemplateFile(folder + TemplatePreviewName) && IsTemplateFile(folder + TemplateFileName))
      list.push_back(folder);
  }
  std::sort(list.begin(), list.end(), FileNameLess);
  return list;
}

void WriteTemplateFolder(const std::string& root, const std::string& name, const TSlide& slide,
                         const TLayerCollection& view, int previewDivisor, std::string& error) {
  error.clear();
  const std::string user = root.empty() || root.back() == '/' ? root : root + "/";
  if (!IsValidTemplateName(name) || user.empty()) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  // Built in a private folder beside the others and renamed into place at the end. Its name
  // tells which process made it: those of saves that were killed are removed here. A template
  // folder that is a symbolic link stays one: the folder it leads to is replaced, from beside it.
  std::string build, place;
  try {
    fs::create_directories(user);
    place = ResolveLinkedTarget(user + name);
    const std::string parent = place.substr(0, place.find_last_of('/') + 1);
    build = MakeTemporaryFolder(parent, place.substr(parent.size()), true, 0755) + "/";
  } catch (const std::exception&) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  try {
    // The template names its pictures by their names inside its own folder.
    TSlide stored(slide);
    CopyTemplatePictures(stored, build);
    TSimploXML xml;
    xml.NewDocument("LumetraTemplate");
    TElementDocXML* body = xml.GetRoot()->AddChild("Body");
    stored.SaveToXml(*body, xmTemplate);
    WriteXmlInt(body, "CanvasH", view.CanvasHeight());
    const std::string text = ProjectFileText(xml);
    WriteNewFile(build + TemplateFileName, std::vector<std::uint8_t>(text.begin(), text.end()), 0644);
  } catch (const std::exception& e) {
    error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
    return;
  }

  try {
    const int d = std::max(previewDivisor, 1);
    TBitmap32 preview(std::max(view.CanvasWidth() / d, 1), std::max(view.CanvasHeight() / d, 1));
    preview.Clear(0xFF000000);
    view.Paint(preview);
    SavePictureJpeg(build + TemplatePreviewName, preview, kPreviewQuality);
  } catch (const std::exception& e) {
    error = MSG_NOT_THUMB_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
    return;
  }

  try {
    MoveTemplateIntoPlace(build.substr(0, build.size() - 1), place);
  } catch (const std::exception& e) {
    error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
  }
}

}  // namespace lumetra
