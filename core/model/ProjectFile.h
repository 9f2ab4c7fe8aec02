// The project file format: the modes a project document is written in and what a write needs
// beyond its mode. The reader and writer are members of the model (TSlideShow, TSlide and the
// slide objects), implemented in ProjectFile.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/SimploXML.h"

namespace lumetra {

class TSlide;

// A project file, a show file's project (positions of the stored pictures and music, no local
// paths, the player texts), or a slide template (pictures copied beside it: only their bare
// names are written and read, see CopyTemplatePictures and ResolveTemplatePictures).
enum TXmlMode : int { xmProject = 0, xmShow = 1, xmTemplate = 2 };

// How a document is written beyond its mode.
struct TXmlWriteOptions {
  // The canvas the frame opening of a show file refers to (0: 1600 x ProportionHeight).
  int ExportFrameWidth = 0;
  int ExportFrameHeight = 0;
  // The stored password hash goes only into project files; the slide server's text leaves it out.
  bool WithPassword = true;
  // Show files: the byte range of the project's icon inside the show (-1: none), for the
  // player's window icon; the icon's own path is not written there.
  std::int64_t IconStartPos = -1;
  std::int64_t IconEndPos = -1;
};

// A slide's pictures and its template folder (ending in '/'). Before a slide is written as a
// template, CopyTemplatePictures copies every picture it names into the folder and renames it to
// its name there ("" for one that cannot be copied); after it is read, ResolveTemplatePictures
// turns the bare names into files of the folder.
void CopyTemplatePictures(TSlide& slide, const std::string& folder);
void ResolveTemplatePictures(TSlide& slide, const std::string& folder);

// The most a project file holds, as its reader takes it: a file of more bytes, or a document of
// more elements, is refused as damaged. A save checks its document against the same bounds
// before anything is written, so that what it writes opens again.
struct TProjectFileBounds {
  std::size_t MaxElements = TSimploXML::kMaxElements;
  std::size_t MaxFileSize = TSimploXML::kMaxFileSize;
};

// A document beyond its bounds: nothing was written. what() is the user's message.
class EProjectTooLarge : public std::runtime_error {
 public:
  EProjectTooLarge();
};

// Throws EProjectTooLarge when extent (of the document written so far) already passes bounds.
void CheckProjectExtent(const TElementDocXML::TExtent& extent, const TProjectFileBounds& bounds);

// text with its "%d" as MaxSlideObjects: the texts that tell of the limit.
std::string WithSlideObjectLimit(std::string text);
// The warning that slides, by index from 0, kept only the first MaxSlideObjects objects of a
// file or text that held more ("" for none): the project's, a template's, a pasted slide's.
std::string SlideObjectsCutText(const std::vector<int>& slides);

// Whether an element of a project document holds a file name (a picture, a track, the theme, the
// icon, a texture, a DVD menu's music): a file stores it byte for byte, as a line break is a
// character a file name may hold. Every other value is a text.
bool IsFileNameElement(std::string_view name);
// The bytes of a project, show or template file holding xml: every line break inside a text value
// (CR, LF or CR LF) as CR LF, file names and slide names (taken from their photos' file names) as
// they are, and one CR LF at the end. The values of xml are changed in the process. Throws EProjectTooLarge
// when the file would pass bounds.
std::string ProjectFileText(TSimploXML& xml, const TProjectFileBounds& bounds = {});

}  // namespace lumetra
