/*
 * Keeps the user's DVD menu templates, each a folder below the user's data folder holding a
 * template file, a preview picture and the pictures the template names, and turns a menu design
 * into a slide to store there. InitDvdTemplates seeds that folder once, and ListDvdTemplates fills
 * DvdTemplateList, which DvdTemplateBrowserItems reads, so the browser shows the folders as of the
 * last listing. Loading, saving and deleting go through the shared template folder routines, which
 * check the name and delete only regular files directly inside a template's folder. Saving builds
 * the slide with DvdMenuSlide first, then writes it with a quarter-size preview of the view.
 */
#include "core/templates/vx_DVDTemplates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/drawing/GR32_TextLayers.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

// Stays as last listed: a template saved or deleted since appears or goes only after the next
// ListDvdTemplates.
std::vector<std::string> DvdTemplateList;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Whole names compared case-blind against the picture names the loaded template holds; empty
// entries of keep never match anything.
bool Kept(const std::vector<std::string>& keep, const std::string& file) {
  const std::string f = Lower(file);
  return std::any_of(keep.begin(), keep.end(),
                     [&](const std::string& k) { return !k.empty() && Lower(k) == f; });
}

}  // namespace

std::string UserDvdTemplateFolder() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  return data.empty() ? std::string() : data + "/Velk Software/Lumetra/DVD/";
}

std::string ProgramDvdTemplateFolder() {
  return ProgramDataDir() + "DVD/";
}

// Empty both for a bad name and when there is no data folder, so callers treat empty as "no such
// template".
std::string DvdTemplateFolder(const std::string& name) {
  const std::string user = UserDvdTemplateFolder();
  if (!IsValidTemplateName(name) || user.empty()) return {};
  return user + name + "/";
}

// For example at 8000 kbit/s the budget of 7730941132.8 bits gives 966.37, truncated to 966
// seconds; a rate of 0 or less counts as 1 kbit/s, whose 7730941 seconds are capped at 65535.
int MaxDvdMenuSeconds(int bitRateKbps) {
  // 1 GB less room for the sound and the stream's own overhead.
  constexpr double kBudgetBits = 0.9 * 1024.0 * 1024.0 * 1024.0 * 8.0;
  const double rate = std::max(bitRateKbps, 1) * 1000.0;
  return int(std::max(1.0, std::min(kBudgetBits / rate, 65535.0)));
}

// Without a data folder nothing is seeded and only the message is returned.
std::string InitDvdTemplates() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  if (data.empty()) return MSG_NOT_FIND_APP_DATA;
  return SeedTemplateFolder(data, ProgramDvdTemplateFolder(), UserDvdTemplateFolder());
}

void ListDvdTemplates() {
  DvdTemplateList = ListTemplateFolders(UserDvdTemplateFolder(), false);
}

std::vector<std::pair<std::string, std::string>> DvdTemplateBrowserItems() {
  std::vector<std::pair<std::string, std::string>> items;
  items.emplace_back(ProgramDataDir() + "Resources/NoMenu.png", CAPTION_NOMENU);
  for (const auto& folder : DvdTemplateList) {
    // The trailing '/' is cut so that the caption is the folder's own name: ".../DVD/Blue/" gives
    // "Blue".
    const std::string trimmed = folder.substr(0, folder.size() - 1);
    items.emplace_back(folder + TemplatePreviewName, trimmed.substr(trimmed.find_last_of('/') + 1));
  }
  return items;
}

bool DvdTemplateExists(const std::string& name) {
  const std::string folder = DvdTemplateFolder(name);
  return !folder.empty() && IsTemplateFile(folder + TemplateFileName);
}

void LoadDvdTemplate(const std::string& name, int& canvasH, std::unique_ptr<TSlide>& slide,
                     std::string& error) {
  error.clear();
  slide.reset();
  // DvdTemplateExists also fails on a bad name, so code (1) covers both; ReadTemplateFolder adds
  // codes (2) to (4).
  if (!DvdTemplateExists(name)) {
    error = MSG_TEMP_NO_LOAD1 + " (1)";
    return;
  }
  // Picture names of a template are bare names inside its folder: a template cannot point the
  // menu at files elsewhere.
  ReadTemplateFolder(DvdTemplateFolder(name), canvasH, slide, error);
}

// Pictures are deleted only when the template still reads; the preview and template file go either
// way, and any file left behind makes rmdir fail and the result false.
bool DeleteDvdTemplate(const std::string& name, const std::vector<std::string>& keep) {
  if (!DvdTemplateExists(name)) return false;
  const std::string folder = DvdTemplateFolder(name);
  int canvasH = 0;
  std::unique_ptr<TSlide> t;
  std::string error;
  LoadDvdTemplate(name, canvasH, t, error);
  if (error.empty() && t) {
    for (const auto& o : t->Objects) {
      std::string file;
      if (const auto* b = dynamic_cast<const TBackgroundObject*>(o.get()))
        file = b->PictureName;
      else if (const auto* p = dynamic_cast<const TImageObject*>(o.get()))
        file = p->FileName;
      if (!file.empty() && !Kept(keep, file)) DeleteInsideFolder(folder, file);
    }
  }
  DeleteInsideFolder(folder, folder + TemplatePreviewName);
  DeleteInsideFolder(folder, folder + TemplateFileName);
  return ::rmdir(folder.c_str()) == 0;
}

// Objects go in a fixed order: background, picture, one caption per text layer, then the menu
// object.
std::unique_ptr<TSlide> DvdMenuSlide(const std::string& name, const TDvdMenuDesign& design) {
  auto t = std::make_unique<TSlide>(nullptr);
  t->Name = name;
  t->Enabled = false;  // no frame theme on a menu
  auto background = std::make_unique<TBackgroundObject>();
  background->FillStyle = 2;
  background->PictureStyle = 0;
  background->PictureName = design.BackgroundFile;
  t->AddObject(std::move(background));
  auto picture = std::make_unique<TImageObject>();
  picture->Stretch = false;
  picture->UserPosition = true;
  // A slide index is stored on the menu object instead, and the picture's file name stays empty.
  picture->FileName = design.PictureIndex < 0 ? design.PictureFile : std::string();
  if (design.View)
    if (const TBitmapLayer* layer = design.View->FindByTag(1)) {
      const TFloatRect& r = layer->Location;
      picture->Left = Round(r.Left);
      picture->Top = Round(r.Top);
      picture->Width = Round(r.Right) - picture->Left;
      picture->Height = Round(r.Bottom) - picture->Top;
    }
  t->AddObject(std::move(picture));
  // Every text layer, in the view's order, becomes one caption object.
  if (design.View)
    for (int i = 0; i < design.View->Count(); ++i)
      if (const auto* layer = dynamic_cast<const TstrLayer*>(design.View->Layer(i))) {
        auto caption = std::make_unique<TTextObject>();
        caption->AssignFromLayer(CaptionLayerValues(*layer));
        t->AddObject(std::move(caption));
      }
  auto menu = std::make_unique<TDVDMenuObject>();
  menu->Duration = design.MenuDuration;
  menu->IndexSlide = design.PictureIndex;
  menu->BorderChapter = design.FrameShown;
  menu->BorderChapterColor = design.FrameColor;
  menu->BorderChapterWidth = design.FrameWidth;
  menu->MusicFileName = design.MusicFile;
  t->AddObject(std::move(menu));
  return t;
}

// An empty user folder is passed on as is; SaveDvdTemplateIn then reports it.
void SaveDvdTemplate(const std::string& name, const TDvdMenuDesign& design, std::string& error) {
  SaveDvdTemplateIn(UserDvdTemplateFolder(), name, design, error);
}

void SaveDvdTemplateIn(const std::string& root, const std::string& name, const TDvdMenuDesign& design,
                       std::string& error) {
  error.clear();
  // The view is needed for the canvas height and the preview, so nothing is built without it.
  if (!design.View || !IsValidTemplateName(name) || root.empty()) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  std::unique_ptr<TSlide> slide;
  try {
    // A failure while building the slide is reported before anything touches the disk.
    slide = DvdMenuSlide(name, design);
  } catch (const std::exception& e) {
    error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
    return;
  }
  // The new template is built beside the old one and replaces it whole: the pictures it still
  // uses are copied from wherever they are before the old folder goes.
  WriteTemplateFolder(root, name, *slide, *design.View, 4, error);
}

}  // namespace lumetra
