// Cut, copy, paste and duplicate of slides through the editor's own slide clipboard: a text in
// memory holding the last copied slide as the project format's slide element. It is not the
// desktop's clipboard, it is empty when the editor starts and it keeps its slide across new and
// opened projects.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lumetra {

class IBrowserHost;
class IEditorHost;
class TSlide;

// Root names: a copy on the clipboard, and the private round trip of a duplicate.
inline constexpr const char* kCopySlideRoot = "CopySlide";
inline constexpr const char* kDuplicateSlideRoot = "DublicateSlide";

// The document text of a slide (written as in a project file) under root.
std::string SlideToClipboardText(const TSlide& slide, const char* root = kCopySlideRoot);
// The slide of a document text: read from the root's first child whatever the names, a new
// empty slide when the root has none; null when the text cannot be read.
std::unique_ptr<TSlide> SlideFromClipboardText(std::string_view text);
// A copy of a slide through the same round trip (the clipboard is not touched); null on failure.
std::unique_ptr<TSlide> DuplicateSlide(const TSlide& slide);

class TSlideClipboard {
 public:
  bool HasClipboardSlide() const { return !text_.empty(); }
  // Nothing for no slide.
  void CopySlide(const TSlide* slide);
  // A new slide owned by the caller; null when the clipboard is empty or its text unreadable.
  std::unique_ptr<TSlide> PasteSlide() const;
  // The clipboard's text ("" when empty).
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

// The main window's commands (each stops the preview first).
void CopySlideCommand(IBrowserHost& host, TSlideClipboard& clipboard, bool cut);
void PasteSlideCommand(IEditorHost& host, TSlideClipboard& clipboard);
void DuplicateSlideCommand(IEditorHost& host);

}  // namespace lumetra
