// The project's slide and music list operations: each keeps Slides (with every Index), SlideFiles
// and the editor's timeline in step.
#include <algorithm>
#include <filesystem>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_textutils.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_utils.h"

namespace lumetra {

// Empties the slide list, its file list and the timeline together, so none keeps entries for
// slides that are gone; the music stays for ClearMusic.
void TSlideShow::ClearSlides() {
  Slides.clear();
  SlideFiles.clear();
  if (VideoLine) VideoLine->Clear();
  Modified = true;
}

void TSlideShow::ClearMusic() {
  Music.clear();
  Modified = true;
}

// The mask and two-pass settings are reset first. The renderer then swaps the effect for one the
// theme allows; without a renderer the effect is kept. Only a mask effect draws a new mask from
// RandomMaskTable, stored one lower than the table's entry.
void TSlideShow::FitSlideToTheme(TSlide& s) {
  s.EffectMask = -1;
  s.TwoPasses = false;
  s.SetEffect(Renderer ? Renderer->ThemeCompatibleEffect(s.Effect, RandomSource()) : s.Effect);
  if (s.Effect == MaskEffectIndex)
    s.EffectMask = RandomMaskTable[static_cast<size_t>(RandomSource().Random(19))] - 1;
}

// Returns the new slide's index, or -1 after an error box for a null slide. SlideFiles gets the
// first picture's name, or "" when there is none, so each of its entries stays at its slide's
// index.
int TSlideShow::AddSlide(std::unique_ptr<TSlide> slide) {
  if (!slide) {
    ShowMessageBox(Reporter(), MSG_FILE_NOT_FOUND, MB_ICONERROR);
    return -1;
  }
  TSlide& s = *slide;
  Slides.push_back(std::move(slide));
  // Taken after the push: a show of 3 slides now holds 4, so the new slide is 3.
  const int index = GetSlideCount() - 1;
  s.Index = index;
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  const TImageObject* img = s.FirstImage();
  SlideFiles.push_back(img ? img->FileName : std::string());
  UpdateAutoText(index);
  if (VideoLine) VideoLine->AddFrame(RenderThumbnail(index), GetEffectIcon(s), s.Name);
  // Earlier slides keep their numbers, so only fields showing the count, which just grew, need
  // redrawing there.
  RedrawNumberedFrames(0, index - 1, false, true);
  Modified = true;
  return index;
}

namespace {
// With the error_code overloads a failing lookup counts as no file instead of throwing; empty
// names and folders also give false.
bool IsExistingFile(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::exists(fileName, ec) &&
         !std::filesystem::is_directory(fileName, ec);
}

std::unique_ptr<TSlide> NewImageSlide(const std::string& fileName, bool stretch, IRandom& random) {
  auto slide = std::make_unique<TSlide>(&random);
  auto img = std::make_unique<TImageObject>();
  img->FileName = fileName;
  img->Stretch = stretch;
  slide->AddObject(std::move(img));
  slide->Name = BareFileName(fileName);
  return slide;
}
}  // namespace

// Builds a one-picture slide named after the file, with the picture stretched when a theme is set.
// Here a missing file, not a null slide, brings the error box.
int TSlideShow::AddImageFile(const std::string& fileName) {
  if (!IsExistingFile(fileName)) {
    ShowMessageBox(Reporter(), MSG_FILE_NOT_FOUND, MB_ICONERROR);
    return -1;
  }
  auto slide = NewImageSlide(fileName, !GetThemeName().empty(), RandomSource());
  TSlide& s = *slide;
  Slides.push_back(std::move(slide));
  const int index = GetSlideCount() - 1;
  s.Index = index;
  UpdateAutoText(index);
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  SlideFiles.push_back(fileName);
  if (VideoLine) VideoLine->AddFrame(RenderThumbnail(index), GetEffectIcon(s), s.Name);
  RedrawNumberedFrames(0, index - 1, false, true);
  Modified = true;
  return index;
}

void TSlideShow::RenumberFrom(int index) {
  for (int i = std::max(index, 0); i < GetSlideCount(); ++i) Slides[static_cast<size_t>(i)]->Index = i;
}

namespace {
// The text shows the slide's number (number) or the slide count (count) through a text field.
bool ShowsNumbering(const std::string& text, bool number, bool count) {
  // Scans each "[&name]" field. For "Page [&abc]", at is 5, end is 10 and the key looked up is
  // "abc". An unclosed field ends the scan. A field index with remainder 0 by 10 counts as the
  // number, and one with remainder 1 as the count.
  for (std::size_t at = text.find("[&"); at != std::string::npos; at = text.find("[&", at + 2)) {
    const std::size_t end = text.find(']', at);
    if (end == std::string::npos) break;
    const int field = IndexOfText(text.substr(at + 2, end - at - 2), &TextFieldKeys);
    if (field >= 0 && ((number && field % 10 == 0) || (count && field % 10 == 1))) return true;
  }
  return false;
}
}  // namespace

// Clamps first..last to the existing slides, collects each slide with a caption showing an
// asked-for field and hands them to the timeline in one call. An empty range such as 0..-1 does
// nothing.
void TSlideShow::RedrawNumberedFrames(int first, int last, bool number, bool count) {
  if (!VideoLine) return;
  std::vector<int> frames;
  for (int i = std::max(first, 0); i <= std::min(last, GetSlideCount() - 1); ++i) {
    const TSlide& s = *Slides[static_cast<size_t>(i)];
    for (int o = 0; o < s.GetObjectCount(); ++o) {
      const auto* text = dynamic_cast<const TTextObject*>(s.GetObject(o));
      if (text && text->Type == otText && ShowsNumbering(text->Text, number, count)) {
        frames.push_back(i);
        break;
      }
    }
  }
  if (!frames.empty()) VideoLine->RedrawFrames(*this, frames);
}

// Both insert calls check index (0 up to the slide count) and slide beforehand. Renumbering comes
// first, so the slides carry their final Index when the text and thumbnail are made.
int TSlideShow::InsertPrepared(int index, std::unique_ptr<TSlide> slide) {
  TSlide& s = *slide;
  Slides.insert(Slides.begin() + index, std::move(slide));
  RenumberFrom(index);
  UpdateAutoText(index);
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  const TImageObject* img = s.FirstImage();
  SlideFiles.insert(SlideFiles.begin() + index, img ? img->FileName : std::string());
  if (VideoLine) VideoLine->InsertFrame(index, RenderThumbnail(index), GetEffectIcon(s), s.Name);
  // The slides around it have new numbers and a new count.
  RedrawNumberedFrames(0, index - 1, false, true);
  RedrawNumberedFrames(index + 1, GetSlideCount() - 1, true, true);
  Modified = true;
  return index;
}

// index must name an existing slide, so this cannot append; InsertSlide also accepts the slide
// count.
int TSlideShow::InsertImageFile(int index, const std::string& fileName) {
  if (index < 0 || index >= GetSlideCount() || !IsExistingFile(fileName)) return -1;
  // An inserted picture keeps its own shape even under a theme.
  return InsertPrepared(index, NewImageSlide(fileName, false, RandomSource()));
}

int TSlideShow::InsertSlide(int index, std::unique_ptr<TSlide> slide) {
  if (!slide || index < 0 || index > GetSlideCount()) return -1;
  return InsertPrepared(index, std::move(slide));
}

// The timeline frame goes first, while index still names it; the size guard tolerates a SlideFiles
// shorter than Slides.
bool TSlideShow::DeleteSlide(int index) {
  if (index < 0 || index >= GetSlideCount()) return false;
  if (VideoLine) VideoLine->DeleteFrame(index);
  if (static_cast<size_t>(index) < SlideFiles.size()) SlideFiles.erase(SlideFiles.begin() + index);
  Slides.erase(Slides.begin() + index);
  RenumberFrom(index);
  RedrawNumberedFrames(0, index - 1, false, true);
  // From index on, each slide moved down one, so it has a new number as well as the smaller count.
  RedrawNumberedFrames(index, GetSlideCount() - 1, true, true);
  Modified = true;
  return true;
}

// before is a gap: 0 is before the first slide, count after the last. Gaps on either side of from
// leave the order unchanged, so nothing happens. Moving forward, the erase shifts later items
// down: with 5 slides, from 1 and before 4 give to 3, and the order becomes 0, 2, 3, 1, 4.
void TSlideShow::MoveSlide(int from, int before) {
  const int count = GetSlideCount();
  if (from == before || before == from + 1 || from < 0 || from >= count || before < 0 || before > count)
    return;
  if (VideoLine) VideoLine->MoveFrame(from, before);
  const int to = from < before ? before - 1 : before;
  auto moveItem = [from, to](auto& list) {
    auto item = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
  };
  // Pads SlideFiles to the slide count so both lists can be moved at the same indexes.
  SlideFiles.resize(Slides.size());
  moveItem(SlideFiles);
  moveItem(Slides);
  RenumberFrom(0);
  // Every slide between the two places has a new number.
  RedrawNumberedFrames(std::min(from, to), std::max(from, to), true, false);
  Modified = true;
}

void TSlideShow::SetSlideEffect(int index, int effect, bool twoPasses, int mask) {
  TSlide* s = GetSlide(index);
  if (!s) return;
  s->EffectMask = mask;
  s->TwoPasses = twoPasses;
  s->SetEffect(effect);
  if (VideoLine) VideoLine->SetEffectPicture(index, GetEffectIcon(*s));
  Modified = true;
}

// Does nothing for a negative effect or when any of the three icon lists is absent. Modified is
// restored afterwards, so the flag stays as it was before the effect was applied to every slide.
void TSlideShow::SetEffectForAll(int effect, bool twoPasses, int mask) {
  if (effect < 0 || !EffectImages || !EffectImages->HasList(IEffectIcons::Standard) ||
      !EffectImages->HasList(IEffectIcons::Mask) || !EffectImages->HasList(IEffectIcons::TwoPass))
    return;
  const bool modified = Modified;
  for (int i = 0; i < GetSlideCount(); ++i) SetSlideEffect(i, effect, twoPasses, mask);
  Modified = modified;
}

void TSlideShow::FitEffectsToTheme() {
  for (auto& s : Slides) FitSlideToTheme(*s);
}

void TSlideShow::ResetSlideDurations() {
  for (auto& s : Slides) s->TimeInterval = -1;
}

void TSlideShow::ResetEffectDurations() {
  // Cut transitions get a fixed 300; all others get -1, as the slide durations do.
  for (auto& s : Slides) s->EffectInterval = s->Effect == CutEffectIndex ? 300 : -1;
}

int TSlideShow::AddMusicFile(const std::string& fileName, std::int64_t duration) {
  if (!IsExistingFile(fileName)) {
    ShowMessageBox(Reporter(), MSG_FILE_NOT_FOUND + "\r\n" + fileName, MB_ICONERROR);
    return -1;
  }
  auto m = std::make_unique<TSoundObject>();
  m->FileName = fileName;
  m->Duration = duration;
  Music.push_back(std::move(m));
  Modified = true;
  return GetMusicCount() - 1;
}

// Only SlideFiles is searched: each slide's first picture, or the file it was made from, not every
// picture a slide holds.
bool TSlideShow::ContainsFile(const std::string& fileName) const {
  return std::find(SlideFiles.begin(), SlideFiles.end(), fileName) != SlideFiles.end();
}

void TSlideShow::RefreshSlideFrame(int index) {
  TSlide* s = GetSlide(index);
  if (!s || !VideoLine) return;
  VideoLine->SetFramePicture(index, RenderThumbnail(index));
  VideoLine->SetEffectPicture(index, GetEffectIcon(*s));
}

// Redraws every slide whose recorded file is fileName; slides past the end of a shorter SlideFiles
// are skipped.
void TSlideShow::RefreshImageFile(const std::string& fileName) {
  for (int i = 0; i < GetSlideCount() && static_cast<size_t>(i) < SlideFiles.size(); ++i) {
    if (SlideFiles[static_cast<size_t>(i)] != fileName) continue;
    RefreshSlideFrame(i);
    // The main window shows the selected slide again, now with the changed picture.
    if (VideoLine && VideoLine->Focused() && VideoLine->GetSelectedIndex() != -1 &&
        !VideoLine->TransitionCellSelected())
      VideoLine->NotifySelectFrame(VideoLine->GetSelectedIndex());
  }
}

}  // namespace lumetra
