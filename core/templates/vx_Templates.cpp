/*
 * Keeps the user's slide templates in the same folder layout, with the default template resolved
 * into the program's own Templates folder and never deleted. SaveSlideTemplateIn assembles a slide
 * from the editor's pieces (background, the slide's picture, one caption per text layer) and hands
 * it to WriteTemplateFolder with a half-size preview. ApplySlideTemplate loads a template, scales
 * it down to the show's proportion when its canvas is taller, and adds or inserts it, then selects
 * the new slide on the video line. SlideTemplateList is filled by ListSlideTemplates, which skips
 * a folder named "default" in any case, and read by SlideTemplateBrowserItems.
 */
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
#include "core/lang/NamedTexts.h"
#include "core/xml/SimploXML.h"
#include "core/xml/XmlValues.h"
#include "platform/ProgramPaths.h"
#include "platform/SafeFile.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

std::vector<std::string> SlideTemplateList;

std::string UserTemplateFolder() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  return data.empty() ? std::string() : data + "/Velk Software/Lumetra/Templates/";
}

std::string ProgramTemplateFolder() {
  return ProgramDataDir() + "Templates/";
}

// The default name needs no user data folder; every other name needs one and is empty without it.
std::string SlideTemplateFolder(const std::string& name) {
  if (!IsValidTemplateName(name)) return {};
  if (name == DefaultTemplateName) return ProgramTemplateFolder() + name + "/";
  const std::string user = UserTemplateFolder();
  return user.empty() ? std::string() : user + name + "/";
}

std::string InitSlideTemplates() {
  const std::string data = GetSpecialFolder(CSIDL_APPDATA);
  if (data.empty()) return MSG_NOT_FIND_APP_DATA;
  return SeedTemplateFolder(data, ProgramTemplateFolder(), UserTemplateFolder());
}

void ListSlideTemplates() {
  SlideTemplateList = ListTemplateFolders(UserTemplateFolder(), true);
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
  return !folder.empty() && IsTemplateFile(folder + TemplateFileName);
}

// The picture is left 0 x 0 on any failure, thrown ones included, so callers test its size.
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
  if (!IsValidTemplateName(name) || root.empty()) {
    error = MSG_NOT_CREATE_TEMPLATE_FOLDER;
    return;
  }
  // The template slide starts empty and gets only what the editor passes in; the source slide
  // gives its name and first picture.
  TSlide t(nullptr);
  t.Name = slide.Name;
  if (background) t.AddObject(std::move(background));
  const TImageObject* own = slide.FirstImage();
  // The picture object is kept only when the slide has one and noPicture is false; a non-empty
  // pictureFile replaces the slide's own file.
  if (own && !noPicture) {
    auto p = std::make_unique<TImageObject>();
    p->Stretch = stretch;
    p->UserPosition = userPosition;
    p->FileName = pictureFile.empty() ? own->FileName : pictureFile;
    if (userPosition) {
      try {
        // Width and height are the rounded differences: a rect from 10.4 to 110.8 gives Left 10
        // and Width Round(100.4), 100. A failing Round is reported before anything is written.
        p->Left = Round(pictureRect.Left);
        p->Top = Round(pictureRect.Top);
        p->Width = Round(pictureRect.Right - pictureRect.Left);
        p->Height = Round(pictureRect.Bottom - pictureRect.Top);
      } catch (const std::exception& e) {
        error = MSG_NOT_FILE_TEMP + "\r\n" + e.what() + "!";
        return;
      }
    }
    t.AddObject(std::move(p));
  }
  // No more objects than a slide holds, so that the template opens again whole.
  for (int i = 0; i < view.Count() && t.GetObjectCount() < MaxSlideObjects; ++i) {
    if (const auto* layer = dynamic_cast<const TstrLayer*>(view.Layer(i))) {
      auto caption = std::make_unique<TTextObject>();
      caption->AssignFromLayer(CaptionLayerValues(*layer));
      t.AddObject(std::move(caption));
    }
  }
  t.Enabled = enabled;
  // A divisor of 2 makes the preview half the canvas in each direction.
  WriteTemplateFolder(root, name, t, view, 2, error);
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
  // Overwritten by a successful load; ReadTemplateFolder only accepts 100 to 6400, so the division
  // below never divides by zero.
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
  // Read before the slide is moved into the show, after which slide is empty.
  const bool cut = slide->ObjectsCut;
  // Index -1 appends; a negative result means nothing was added, and the bounds test guards the
  // selection.
  const int result =
      index == -1 ? show->AddSlide(std::move(slide)) : show->InsertSlide(index, std::move(slide));
  if (result >= 0 && result < show->GetSlideCount() && show->VideoLine) {
    show->VideoLine->SelectFrame(result);
    show->VideoLine->TakeFocus();
  }
  // A template of more objects than a slide holds brings its first ones, as a project does.
  if (cut && result >= 0) ShowMessageBox(show->Reporter(), SlideObjectsCutText({result}), MB_ICONWARNING);
}

void DeleteSlideTemplate(const std::string& name, const TSlide* slide, const TBackgroundObject* background,
                         bool noPicture, const std::string& pictureFile) {
  // The default template is never deleted, whatever the caller passes.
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
        // The background picture stays when the given background still names it.
        if (!background || background->PictureName != b->PictureName)
          DeleteInsideFolder(folder, b->PictureName);
      } else if (const auto* p = dynamic_cast<const TImageObject*>(o.get())) {
        if (p->FileName.empty()) continue;
        const bool usedBySlide = slidePicture && slidePicture->FileName == p->FileName;
        // The picture goes when noPicture, or when neither the slide's first picture nor
        // pictureFile names it.
        if (noPicture || (!usedBySlide && pictureFile != p->FileName))
          DeleteInsideFolder(folder, p->FileName);
      }
    }
  }
  // The preview and template file always go; the folder is removed only when nothing else is left
  // in it, with no error reported.
  DeleteInsideFolder(folder, folder + TemplatePreviewName);
  DeleteInsideFolder(folder, folder + TemplateFileName);
  ::rmdir(folder.c_str());
}

}  // namespace lumetra
