// The project file format: the modes a project document is written in and what a write needs
// beyond its mode. The reader and writer are members of the model (TSlideShow, TSlide and the
// slide objects), implemented in ProjectFile.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra {

class TSlide;
class TSimploXML;
class TElementDocXML;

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

// Whether an element of a project document holds a file name (a picture, a track, the theme, the
// icon, a texture, a DVD menu's music): a file stores it byte for byte, as a line break is a
// character a file name may hold. Every other value is a text.
bool IsFileNameElement(std::string_view name);
// The bytes of a project, show or template file holding xml: every line break inside a text value
// (CR, LF or CR LF) as CR LF, file names as they are, and one CR LF at the end. The values of xml
// are changed in the process.
std::string ProjectFileText(TSimploXML& xml);

}  // namespace lumetra
