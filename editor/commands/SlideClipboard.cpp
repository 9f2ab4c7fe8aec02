/*
 * Turns a slide into a project-format XML text under a named root and back, and builds the slide
 * clipboard and the cut, copy, paste and duplicate commands on that round trip. Copy stores only
 * the text; paste and duplicate each parse a new TSlide from text, so the slide that goes into the
 * show is a separate object from the one copied. The commands read the timeline's selection from
 * the host, stop the preview before they change the show, and end by refreshing the time labels
 * and the controls.
 */
#include "editor/commands/SlideClipboard.h"

#include <exception>

#include "core/model/vx_SlideShow.h"
#include "core/xml/SimploXML.h"
#include "editor/commands/EditorHost.h"
#include "editor/timeline/VideoLine.h"

namespace lumetra {

std::string SlideToClipboardText(const TSlide& slide, const char* root) {
  TSimploXML doc;
  doc.NewDocument(root);
  // Written with xmProject, the same mode the reader below uses, so the round trip keeps whatever
  // a project save keeps.
  slide.SaveToXml(*doc.GetRoot()->AddChild("Slide"), xmProject);
  return doc.SaveToString();
}

std::unique_ptr<TSlide> SlideFromClipboardText(std::string_view text) {
  try {
    TSimploXML doc;
    // Empty text is refused before any parsing; a parse failure or a document without a root also
    // gives null.
    if (text.empty() || !doc.LoadFromString(text) || !doc.GetRoot()) return nullptr;
    auto slide = std::make_unique<TSlide>();
    const TElementDocXML& root = *doc.GetRoot();
    if (!root.Children.empty() && !slide->LoadFromXml(*root.Children.front(), xmProject)) return nullptr;
    return slide;
  } catch (const std::exception&) {
    // A value out of its range: the text is damaged.
    return nullptr;
  }
}

std::unique_ptr<TSlide> DuplicateSlide(const TSlide& slide) {
  return SlideFromClipboardText(SlideToClipboardText(slide, kDuplicateSlideRoot));
}

void TSlideClipboard::CopySlide(const TSlide* slide) {
  // With a null slide the earlier text stays, so a previous copy can still be pasted.
  if (slide) text_ = SlideToClipboardText(*slide);
}

std::unique_ptr<TSlide> TSlideClipboard::PasteSlide() const {
  return SlideFromClipboardText(text_);
}

void CopySlideCommand(IBrowserHost& host, TSlideClipboard& clipboard, bool cut) {
  TSlideShow& show = host.Show();
  const int selected = host.Timeline()->GetSelectedIndex();
  const TSlide* slide = show.GetSlide(selected);
  // Checked before anything changes: with no selected slide the preview keeps playing and the
  // clipboard keeps its text.
  if (selected < 0 || !slide) return;
  host.StopPreview(false);
  clipboard.CopySlide(slide);
  if (cut) {
    show.DeleteSlide(selected);
    // After a cut the slide that moved into the freed place is shown, or the new last one: cutting
    // index 4 of 5 leaves 4 slides and shows index 3.
    if (show.GetSlideCount() > 0)
      host.ShowSlide(std::min(selected, show.GetSlideCount() - 1), true);
    else
      host.ClearPreviewPicture();
    host.UpdateTimeLabels(true);
  }
  host.UpdateControls();
}

void PasteSlideCommand(IEditorHost& host, TSlideClipboard& clipboard) {
  if (!clipboard.HasClipboardSlide()) return;
  host.StopPreview(false);
  TSlideShow& show = host.Show();
  const int selected = host.Timeline()->GetSelectedIndex();
  // An unreadable text gives no slide: the model's add says so, its insert refuses silently;
  // the selection is cleared then.
  std::unique_ptr<TSlide> slide = clipboard.PasteSlide();
  // ObjectsCut is read before the slide is moved into the show, because slide is empty after the
  // move.
  const bool cut = slide && slide->ObjectsCut;
  // With a valid selection the slide goes right after it (selected 2 inserts at 3); with no
  // selection or one out of range it is appended.
  const int index = selected >= 0 && selected < show.GetSlideCount()
                        ? show.InsertSlide(selected + 1, std::move(slide))
                        : show.AddSlide(std::move(slide));
  if (index >= 0)
    host.ShowSlide(index, true);
  else
    host.Timeline()->ClearSelection();
  // A text of more objects than a slide holds brings its first ones, as a project does.
  if (cut && index >= 0) ShowMessageBox(host.Notifier(), SlideObjectsCutText({index}), MB_ICONWARNING);
  host.UpdateTimeLabels(true);
  host.UpdateControls();
}

void DuplicateSlideCommand(IEditorHost& host) {
  TSlideShow& show = host.Show();
  const int selected = host.Timeline()->GetSelectedIndex();
  const TSlide* slide = show.GetSlide(selected);
  if (selected < 0 || !slide) return;
  host.StopPreview(false);
  auto copy = DuplicateSlide(*slide);
  // A failed round trip inserts nothing and refreshes nothing, though the preview has already been
  // stopped.
  if (!copy) return;
  const int index = show.InsertSlide(selected + 1, std::move(copy));
  if (index >= 0) host.ShowSlide(index, true);
  host.UpdateTimeLabels(true);
  host.UpdateControls();
}

}  // namespace lumetra
