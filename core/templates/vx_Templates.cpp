#include "core/templates/vx_Templates.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/drawing/GR32_TextLayers.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/vx_localization.h"
#include "core/xml/SimploXML.h"
#include "core/xml/XmlValues.h"
#include "platform/PictureWriter.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

std::vector<std::string> SlideTemplateList;

namespace {

namespace fs = std::filesystem;

constexpr int kPreviewQuality = 80;

// TemplateFolder is set for the time of one template operation and cleared on every way out.
class TTemplateFolderScope {
 public:
  explicit TTemplateFolderScope(const std::string& folder) { TemplateFolder = folder; }
  ~TTemplateFolderScope() { TemplateFolder.clear(); }
  TTemplateFolderScope(const TTemplateFolderScope&) = delete;
  TTemplateFolderScope& operator=(const TTemplateFolderScope&) = delete;
};

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes path only when it is a regular file directly inside folder (which ends in '/'):
// names come from template files, which anyone can write.
void DeleteInsideFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return;
  const std::string name = path.substr(folder.size());
  if (!IsValidTemplateName(name)) return;
  if (IsRegularFile(path)) ::unlink(path.c_str());
}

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

// Reads the template file of folder (with its trailing '/'). Error stays empty on success.
void ReadTemplateFolder(const std::string& folder, int& canvasH, std::unique_ptr<TSlide>& slide,
                        std::string& error) {
  TTemplateFolderScope scope(folder);
  const std::string file = folder + TemplateFileName;
  if (!IsRegularFile(file)) {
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
    slide = std::move(s);
    canvasH = height;
  } catch (const std::exception& e) {
    slide.reset();
    error = MSG_NOT_READ_TEMP + "\r\n" + e.what();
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
  for (const auto& f : owned) DeleteInsideFolder(oldFolder, f);
  if (DIR* d = ::opendir(oldFolder.c_str())) {
    std::vector<std::string> rest;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") rest.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : rest) {
      const std::string target = newFolder + n;
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
        ::rename((oldFolder + n).c_str(), target.c_str());
    }
  }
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
    std::string old;
    for (int i = 0; i < 100 && old.empty(); ++i) {
      const std::string candidate =
          parent + "." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".old";
      struct stat st {};
      if (::lstat(candidate.c_str(), &st) != 0) old = candidate;
    }
    if (old.empty() || ::rename(folder.c_str(), old.c_str()) != 0)
      throw std::system_error(errno ? errno : EEXIST, std::generic_category());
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

std::string UserTemplateFolder() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  return data.empty() ? std::string() : data + "/Velk Software/Lumetra/Templates/";
}

std::string ProgramTemplateFolder() {
  return ProgramDataDir() + "Templates/";
}

std::string SlideTemplateFolder(const std::string& name) {
  if (!IsValidTemplateName(name)) return {};
  if (name == DefaultTemplateName) return ProgramTemplateFolder() + name + "/";
  const std::string user = UserTemplateFolder();
  return user.empty() ? std::string() : user + name + "/";
}

void InitSlideTemplates() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  if (data.empty()) {
    ShowMessageBox(MSG_NOT_FIND_APP_DATA, MB_ICONINFORMATION);
    return;
  }
  const std::string user = UserTemplateFolder();
  if (IsFolder(user)) return;
  try {
    for (const std::string& sub : {data + "/Velk Software", data + "/Velk Software/Lumetra", user}) {
      if (IsFolder(sub)) continue;
      if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), sub);
    }
  } catch (const std::exception& e) {
    ShowMessageBox(MSG_NOT_CREATE_TEMP + "\r\n" + e.what(), MB_ICONINFORMATION);
  }
  const std::string program = ProgramTemplateFolder();
  if (IsFolder(program) && IsFolder(user)) {
    ShellCopy(program + "*", user.substr(0, user.size() - 1));
    // Installed data is read-only; the user's copies must be editable and deletable.
    MakeOwnerWritable(user);
  }
}

void ListSlideTemplates() {
  SlideTemplateList.clear();
  const std::string user = UserTemplateFolder();
  std::vector<std::string> names;
  if (user.empty() || !ListSubfolders(user, names)) return;
  for (const auto& n : names) {
    const std::string folder = user + n + "/";
    std::string lower = n;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower == DefaultTemplateName) continue;
    if (IsRegularFile(folder + TemplatePreviewName) && IsRegularFile(folder + TemplateFileName))
      SlideTemplateList.push_back(folder);
  }
  std::sort(SlideTemplateList.begin(), SlideTemplateList.end(), FileNameLess);
}

std::vector<std::pair<std::string, std::string>> SlideTemplateBrowserItems() {
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& folder : SlideTemplateList) {
    const std::string trimmed = folder.substr(0, folder.size() - 1);
    items.emplace_back(folder + TemplatePreviewName, trimmed.substr(trimmed.find_last_of('/') + 1));
  }
  return items;
}

bool SlideTemplateExists(const std::string& name) {
  const std::string folder = SlideTemplateFolder(name);
  return !folder.empty() && IsRegularFile(folder + TemplateFileName);
}

void LoadSlideTemplatePreview(const std::string& name, TBitmap32& picture) {
  picture.SetSize(0, 0);
  if (!SlideTemplateExists(name)) return;
  const std::string user = UserTemplateFolder();
  try {
    if (!LoadPictureFile(user + name + "/" + TemplatePreviewName, 0, 0, picture)) picture.SetSize(0, 0);
  } catch (...) {
    picture.SetSize(0, 0);
  }
}

void SaveSlideTemplate(const std::string& name, const TLayerCollection& view, const TSlide& slide,
                       bool stretch, bool userPosition, const TFloatRect& pictureRect,
                       std::unique_ptr<TBackgroundObject> background, bool noPicture,
                       const std::string& pictureFile, bool enabled, std::string& error) {
  SaveSlideTemplateIn(UserTemplateFolder(), name, view, slide, stretch, userPosition, pictureRect,
                      std::move(background), noPicture, pictureFile, enabled, error);
}

void SaveSlideTemplateIn(const std::string& root, const std::string& name, const TLayerCollection& view,
                         const TSlide& slide, bool stretch, bool userPosition, const TFloatRect& pictureRect,
                         std::unique_ptr<TBackgroundObject> background, bool noPicture,
                         const std::string& pictureFile, bool enabled, std::string& error) {
  error.clear();
  TemplateFolder.clear();
  const std::string user = root.empty() || root.back() == '/' ? root : root + "/";
  if (!IsValidTemplateName(name) || user.empty()) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  // Built in a private folder beside the others and renamed into place at the end.
  std::string build;
  try {
    fs::create_directories(user);
    std::string pattern = user + "." + name + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category());
    ::chmod(pattern.c_str(), 0755);
    build = pattern + "/";
  } catch (const std::exception&) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  TTemplateFolderScope scope(build);

  TSlide t(nullptr);
  t.Name = slide.Name;
  if (background) t.AddObject(std::move(background));
  const TImageObject* own = slide.FirstImage();
  if (own && !noPicture) {
    auto p = std::make_unique<TImageObject>();
    p->Stretch = stretch;
    p->UserPosition = userPosition;
    p->FileName = pictureFile.empty() ? own->FileName : pictureFile;
    if (userPosition) {
      try {
        p->Left = Round(pictureRect.Left);
        p->Top = Round(pictureRect.Top);
        p->Width = Round(pictureRect.Right - pictureRect.Left);
        p->Height = Round(pictureRect.Bottom - pictureRect.Top);
      } catch (const std::exception& e) {
        error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
        RemoveBuildFolder(build);
        return;
      }
    }
    t.AddObject(std::move(p));
  }
  for (int i = 0; i < view.Count(); ++i) {
    if (const auto* layer = dynamic_cast<const TstrLayer*>(view.Layer(i))) {
      auto caption = std::make_unique<TTextObject>();
      caption->AssignFromLayer(CaptionLayerValues(*layer));
      t.AddObject(std::move(caption));
    }
  }
  t.Enabled = enabled;

  try {
    TSimploXML xml;
    xml.NewDocument("LumetraTemplate");
    TElementDocXML* body = xml.GetRoot()->AddChild("Body");
    t.SaveToXml(*body, xmTemplate);
    WriteXmlInt(body, "CanvasH", view.CanvasHeight());
    std::string text = NormalizeLineBreaks(xml.SaveToString());
    text += "\r\n";
    WriteNewFile(build + TemplateFileName, std::vector<std::uint8_t>(text.begin(), text.end()), 0644);
  } catch (const std::exception& e) {
    error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
    return;
  }

  try {
    TBitmap32 preview(std::max(view.CanvasWidth() / 2, 1), std::max(view.CanvasHeight() / 2, 1));
    preview.Clear(0xFF000000);
    view.Paint(preview);
    SavePictureJpeg(build + TemplatePreviewName, preview, kPreviewQuality);
  } catch (const std::exception& e) {
    error = MSG_NOT_THUMB_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
    return;
  }

  try {
    MoveTemplateIntoPlace(build.substr(0, build.size() - 1), user + name);
  } catch (const std::exception& e) {
    error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
    RemoveBuildFolder(build);
  }
}

void LoadSlideTemplate(const std::string& name, int& canvasH, std::unique_ptr<TSlide>& slide,
                       std::string& error) {
  error.clear();
  slide.reset();
  if (!SlideTemplateExists(name)) {
    error = MSG_TEMP_NO_LOAD1 + " (1)";
    return;
  }
  ReadTemplateFolder(SlideTemplateFolder(name), canvasH, slide, error);
}

void ApplySlideTemplate(const std::string& name, int index, TSlideShow* show, std::string& error) {
  error.clear();
  if (!show || !SlideTemplateExists(name)) {
    error = MSG_NOT_READ_TEMP;
    return;
  }
  int canvasH = 1200;
  std::unique_ptr<TSlide> slide;
  LoadSlideTemplate(name, canvasH, slide, error);
  if (!error.empty() || !slide) return;
  // A template is shrunk to a lower canvas, never enlarged.
  const double factor = double(ProportionHeight(show->ScreenProportion)) / double(canvasH);
  try {
    if (factor < 1) slide->ScaleHeight(factor);
  } catch (const std::exception& e) {
    error = MSG_NOT_READ_TEMP + "\r\n" + e.what();
    return;
  }
  const int result =
      index == -1 ? show->AddSlide(std::move(slide)) : show->InsertSlide(index, std::move(slide));
  if (result >= 0 && result < show->GetSlideCount() && show->VideoLine) {
    show->VideoLine->SelectFrame(result);
    show->VideoLine->TakeFocus();
  }
}

void DeleteSlideTemplate(const std::string& name, const TSlide* slide, const TBackgroundObject* background,
                         bool noPicture, const std::string& pictureFile) {
  if (name == DefaultTemplateName || !SlideTemplateExists(name)) return;
  const std::string folder = SlideTemplateFolder(name);
  int canvasH = 0;
  std::unique_ptr<TSlide> t;
  std::string error;
  LoadSlideTemplate(name, canvasH, t, error);
  if (error.empty() && t) {
    const TImageObject* slidePicture = slide ? slide->FirstImage() : nullptr;
    for (const auto& o : t->Objects) {
      if (const auto* b = dynamic_cast<const TBackgroundObject*>(o.get())) {
        if (b->PictureName.empty()) continue;
        if (!background || background->PictureName != b->PictureName)
          DeleteInsideFolder(folder, b->PictureName);
      } else if (const auto* p = dynamic_cast<const TImageObject*>(o.get())) {
        if (p->FileName.empty()) continue;
        const bool usedBySlide = slidePicture && slidePicture->FileName == p->FileName;
        if (noPicture || (!usedBySlide && pictureFile != p->FileName))
          DeleteInsideFolder(folder, p->FileName);
      }
    }
  }
  DeleteInsideFolder(folder, folder + TemplatePreviewName);
  DeleteInsideFolder(folder, folder + TemplateFileName);
  ::rmdir(folder.c_str());
}

}  // namespace lumetra
