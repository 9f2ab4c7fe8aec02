// DVD menu templates: a menu designed on one slide (background, picture, title, button caption
// and the menu's own settings) kept under a name in the user's DVD template folder, seeded from
// the program's "DVD" folder on first use, listed, loaded, saved and deleted.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "core/templates/TemplateFolders.h"
#include "platform/pixels/Layers.h"

namespace lumetra {

// The template folders ListDvdTemplates found: full paths ending in '/', sorted.
extern std::vector<std::string> DvdTemplateList;

// $XDG_DATA_HOME/Velk Software/Lumetra/DVD/ (empty without a data folder).
std::string UserDvdTemplateFolder();
// The program's own menu templates: ProgramDataDir() + "DVD/".
std::string ProgramDvdTemplateFolder();
// The folder of template name, ending in '/'; empty for a name that is no plain folder name.
std::string DvdTemplateFolder(const std::string& name);

// The longest menu, in seconds, that keeps the menu's video under 1 GB at the menu encoder's
// bit rate (kbit/s); the settings dialog and the menu pipeline clamp to it.
int MaxDvdMenuSeconds(int bitRateKbps);

// First use: creates the user's DVD template folder and copies the program's templates into it.
// Nothing once the folder exists, even when the user has deleted templates since. Returns the
// message the program shows (MB_ICONINFORMATION) when there is no data folder or a folder could
// not be made, else "".
[[nodiscard]] std::string InitDvdTemplates();
void ListDvdTemplates();
// The template browser's items: position 0 is "no menu" (the program's Resources/NoMenu.png),
// position k > 0 is DvdTemplateList[k - 1]. Each item: picture file and caption.
std::vector<std::pair<std::string, std::string>> DvdTemplateBrowserItems();
bool DvdTemplateExists(const std::string& name);
// Reads template name into a new slide and the canvas height it was made on (1200 when the
// file has none). error is empty on success.
void LoadDvdTemplate(const std::string& name, int& canvasH, std::unique_ptr<TSlide>& slide,
                     std::string& error);
// Deletes template name: its pictures (unless keep names them, compared without regard to
// case), its template file and preview, then the folder. Only regular files directly inside the
// folder are ever deleted. True when the folder is gone.
bool DeleteDvdTemplate(const std::string& name, const std::vector<std::string>& keep);

// What a menu is saved from: the menu view and the window's menu settings.
struct TDvdMenuDesign {
  // Layers as the menu editor holds them: background (tag -1), the frame around the picture
  // (tag -2), the picture (tag 1), then the caption layers.
  const TLayerCollection* View = nullptr;
  int MenuDuration = 30;    // seconds
  std::string PictureFile;  // the picture when it comes from a file
  int PictureIndex = -1;    // the slide whose picture is shown; -1 for PictureFile
  std::string BackgroundFile;
  std::string MusicFile;
  bool FrameShown = true;
  TColor FrameColor = 0xFFFFFF;
  int FrameWidth = 10;
};
// The slide a design is saved as: background picture, the picture at its place on the view,
// one caption per caption layer, and the DVD menu object.
std::unique_ptr<TSlide> DvdMenuSlide(const std::string& name, const TDvdMenuDesign& design);
// Saves design as template name, replacing one of that name (whose files the new one still uses
// survive). The preview is the view at a quarter of the canvas size. error is empty on success.
void SaveDvdTemplate(const std::string& name, const TDvdMenuDesign& design, std::string& error);
// The same below another folder (ending in '/'): the shipped templates.
void SaveDvdTemplateIn(const std::string& root, const std::string& name, const TDvdMenuDesign& design,
                       std::string& error);

}  // namespace lumetra
