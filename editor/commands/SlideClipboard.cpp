#include "editor/commands/SlideClipboard.h"

#include <exception>

#include "core/model/vx_SlideShow.h"
#include "core/xml/SimploXML.h"
#include "editor/mainwindow/Main.h"

namespace lumetra {

std::string SlideToClipboardText(const TSlide& slide, const char* root) {
  TSimploXML doc;
  doc.NewDocument(root);
  slide.SaveToXml(*doc.GetRoot()->AddChild("Slide"), xmProject);
  return doc.SaveToString();
}

std::unique_ptr<TSlide> SlideFromClipboardText(std::string_view text) {
  try {
    TSimploXML doc;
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
  if (slide) text_ = SlideToClipboardText(*slide);
}

std::unique_ptr<TSlide> TSlideClipboard::PasteSlide() const {
  return SlideFromClipboardText(text_);
}

void CopySlideCommand(TMainForm& form, TSlideClipboard& clipboard, bool cut) {
  TSlideShow& show = form.Show();
  const int selected = form.Timeline()->GetSelectedIndex();
  const TSlide* slide = show.GetSlide(selected);
  if (selected < 0 || !slide) return;
  form.StopPreview(false);
  clipboard.CopySlide(slide);
  if (cut) {
    show.DeleteSlide(selected);
    if (show.GetSlideCount() > 0) form.ShowSlide(std::min(selected, show.GetSlideCount() - 1), true);
    form.UpdateTimeLabels(true);
  }
  form.UpdateControls();
}

void PasteSlideCommand(TMainForm& form, TSlideClipboard& clipboard) {
  if (!clipboard.HasClipboardSlide()) return;
  form.StopPreview(false);
  TSlideShow& show = form.Show();
  const int selected = form.Timeline()->GetSelectedIndex();
  // An unreadable text gives no slide: the model's add says so, its insert refuses silently;
  // the selection is cleared then.
  const int index = selected >= 0 && selected < show.GetSlideCount()
                        ? show.InsertSlide(selected + 1, clipboard.PasteSlide())
                        : show.AddSlide(clipboard.PasteSlide());
  if (index >= 0)
    form.ShowSlide(index, true);
  else
    form.Timeline()->ClearSelection();
  form.UpdateTimeLabels(true);
  form.UpdateControls();
}

void DuplicateSlideCommand(TMainForm& form) {
  TSlideShow& show = form.Show();
  const int selected = form.Timeline()->GetSelectedIndex();
  const TSlide* slide = show.GetSlide(selected);
  if (selected < 0 || !slide) return;
  form.StopPreview(false);
  auto copy = DuplicateSlide(*slide);
  if (!copy) return;
  const int index = show.InsertSlide(selected + 1, std::move(copy));
  if (index >= 0) form.ShowSlide(index, true);
  form.UpdateTimeLabels(true);
  form.UpdateControls();
}

}  // namespace lumetra
