// Template folders on disk, shared by the slide templates and the DVD menu templates: reading a
// template file, seeding the user's collection, listing, and writing a template in a private
// folder that is renamed into place, so that a failed or killed save keeps the old one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "platform/pixels/Layers.h"

namespace lumetra {

// The files of a template folder.
inline constexpr const char* TemplateFileName = "Template.vqtm";
inline constexpr const char* TemplatePreviewName = "Template.jpg";

// "CanvasH" outside this range makes a template unreadable: it sizes the editor's canvas.
constexpr int MinTemplateCanvasHeight = 100;
constexpr int MaxTemplateCanvasHeight = 6400;

// A name usable as a folder of its own: not empty, not "." or "..", without '/'.
bool IsValidTemplateName(const std::string& name);
// path is a regular file (a symbolic link is not).
bool IsTemplateFile(const std::string& path);
bool IsTemplateFolderPresent(const std::string& path);
// Deletes path only when it is a regular file directly inside folder (which ends in '/'):
// names come from template files, which anyone can write.
void DeleteInsideFolder(const std::string& folder, const std::string& path);
// Reads the template file of folder (with its trailing '/') into a new slide whose picture
// names lie inside the folder, and the canvas height it was made on. error stays empty on
// success.
void ReadTemplateFolder(const std::string& folder, int& canvasH, std::unique_ptr<TSlide>& slide,
                        std::string& error);
// First start: creates user (ending in '/') and the folders above it up to data, and copies
// the program's templates into it (made writable for the user). Nothing once user exists.
// Returns the message for the user when a folder could not be made (the copy is still tried),
// else "".
[[nodiscard]] std::string SeedTemplateFolder(const std::string& data, const std::string& program,
                                             const std::string& user);
// The template folders below user (full paths ending in '/') that hold both a template file
// and a preview, sorted without regard to case; saves under way are left out, and so is
// "default" when skipDefault.
std::vector<std::string> ListTemplateFolders(const std::string& user, bool skipDefault);
// Writes slide as template name below root (ending in '/'), the picture files it names copied
// in, with "CanvasH" and a preview of view at 1/previewDivisor of the canvas size. The template
// is built in a private folder and then put in place of an old one of the same name. error is
// empty on success.
void WriteTemplateFolder(const std::string& root, const std::string& name, const TSlide& slide,
                         const TLayerCollection& view, int previewDivisor, std::string& error);

}  // namespace lumetra
