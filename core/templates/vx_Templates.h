// Slide templates: one slide with its pictures and a preview, saved under a name in the user's
// template folder, listed, loaded, applied to a project and deleted.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "core/templates/TemplateFolders.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Layers.h"

namespace lumetra {

// The template every new one starts from; read from the program's folder only.
inline constexpr const char* DefaultTemplateName = "default";

// The user templates found by ListSlideTemplates: full folder paths with a trailing '/',
// sorted without regard to case.
extern std::vector<std::string> SlideTemplateList;

// $XDG_DATA_HOME/Velk Software/Lumetra/Templates/ (empty without a data folder).
std::string UserTemplateFolder();
// The program's own templates: ProgramDataDir() + "Templates/".
std::string ProgramTemplateFolder();
// The folder of template name with a trailing '/' ("default" in the program's folder);
// empty for a name that is not a plain folder name.
std::string SlideTemplateFolder(const std::string& name);

// First start: creates the user template folder and copies the program's templates into it
// (made writable for the user). Nothing once the folder exists. Returns the message the program
// shows (MB_ICONINFORMATION) when there is no data folder or a folder could not be made, else "".
[[nodiscard]] std::string InitSlideTemplates();
void ListSlideTemplates();
// The listed previews for the template browser: picture file and caption (the folder's name).
std::vector<std::pair<std::string, std::string>> SlideTemplateBrowserItems();
bool SlideTemplateExists(const std::string& name);
// The preview into picture; a missing template or unreadable preview leaves picture empty.
void LoadSlideTemplatePreview(const std::string& name, TBitmap32& picture);

// Saves the slide being edited as template name. view: the editor's canvas (1600 x canvas
// height) whose caption layers become the captions and whose painting is the preview;
// pictureRect: the picture's place on the canvas when userPosition is set; background
// becomes the template's; noPicture leaves the picture out; pictureFile replaces the slide's
// own picture when not empty; enabled: the frame theme is drawn on the slide. The template is
// built in a new folder and only then put in place of the old one, so a failed save keeps
// the old template. error is empty on success.
void SaveSlideTemplate(const std::string& name, const TLayerCollection& view, const TSlide& slide,
                       bool stretch, bool userPosition, const TFloatRect& pictureRect,
                       std::unique_ptr<TBackgroundObject> background, bool noPicture,
                       const std::string& pictureFile, bool enabled, std::string& error);
// The same into another templates folder root (with a trailing '/'): the shipped templates,
// the DVD menu templates.
void SaveSlideTemplateIn(const std::string& root, const std::string& name, const TLayerCollection& view,
                         const TSlide& slide, bool stretch, bool userPosition, const TFloatRect& pictureRect,
                         std::unique_ptr<TBackgroundObject> background, bool noPicture,
                         const std::string& pictureFile, bool enabled, std::string& error);
// Reads template name into a new slide (picture names inside the template's folder) and the
// height of the canvas it was made on.
void LoadSlideTemplate(const std::string& name, int& canvasH, std::unique_ptr<TSlide>& slide,
                       std::string& error);
// Adds (index -1) or inserts the template's slide into show, shrunk to a lower canvas, and
// selects it on the timeline.
void ApplySlideTemplate(const std::string& name, int index, TSlideShow* show, std::string& error);
// Deletes user template name with its pictures, keeping those the given slide, background
// or picture file still use. Only regular files directly inside the template's folder are
// ever deleted.
void DeleteSlideTemplate(const std::string& name, const TSlide* slide, const TBackgroundObject* background,
                         bool noPicture, const std::string& pictureFile);

}  // namespace lumetra
