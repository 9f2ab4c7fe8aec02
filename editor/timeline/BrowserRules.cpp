/*
 * Rules for the editor's browsers and timeline drops that work without any widget. A folder
 * history keeps visited paths and a cursor that Back and Forward move. The transition functions
 * map between an item in one of three browsers, its numbered thumbnail file and the setting a
 * slide stores, and the two-pass browser skips transition kTwoPassGap in both directions. The
 * remaining functions decide grid layout, drag start, drop action, preview on leaving a page, drop
 * marker, popup items and multi-frame selection, each from its arguments alone.
 */
#include "editor/timeline/BrowserRules.h"

#include <algorithm>
#include <cstdlib>

#include "transitions/TransitionTableIndexes.h"

namespace lumetra {

// Example: with items A, B, C at index 0, adding D drops B and C and leaves A, D at index 1.
// Adding a path that is already last only moves the index onto it.
bool TFolderHistory::Add(const std::string& path, bool isFolder) {
  if (!isFolder) return false;
  if (index_ + 1 < Count()) items_.resize(static_cast<std::size_t>(index_ + 1));
  if (items_.empty() || items_.back() != path) items_.push_back(path);
  index_ = Count() - 1;
  return true;
}

// The cursor moves first, and the entry it then points at is returned; an empty history has index
// -1, so CanBack fails.
std::optional<std::string> TFolderHistory::Back() {
  if (!CanBack()) return std::nullopt;
  return items_[static_cast<std::size_t>(--index_)];
}

std::optional<std::string> TFolderHistory::Forward() {
  if (!CanForward()) return std::nullopt;
  return items_[static_cast<std::size_t>(++index_)];
}

namespace {
// Transition 10 has no two-pass thumbnail, so two-pass items skip it.
constexpr int kTwoPassGap = 10;
}  // namespace

int EffectBrowserCount(TEffectBrowser browser) {
  switch (browser) {
    case TEffectBrowser::Standard:
      return TransitionTableCount - 1;  // every numbered transition
    case TEffectBrowser::Gradient:
      return MaskCount;
    case TEffectBrowser::TwoPass:
      return CutEffectIndex - 1;  // transitions 0..44 without 10
  }
  return 0;
}

// Thumbnail files are numbered from 1. In the two-pass browser, items from kTwoPassGap on skip one
// number: item 9 is file 10 and item 10 is file 12.
int EffectThumbnailNumber(TEffectBrowser browser, int item) {
  if (item < 0 || item >= EffectBrowserCount(browser)) return -1;
  if (browser == TEffectBrowser::TwoPass && item >= kTwoPassGap) return item + 2;
  return item + 1;
}

std::string EffectThumbnailPath(const std::string& dataDir, TEffectBrowser browser, int item) {
  const int n = EffectThumbnailNumber(browser, item);
  if (n < 0) return {};
  const char* folder = browser == TEffectBrowser::Standard   ? "Standard"
                       : browser == TEffectBrowser::Gradient ? "Gradient"
                                                             : "Dual";
  return dataDir + "Resources/Effects/" + folder + "/" + std::to_string(n) + ".png";
}

// Gradient items all share MaskEffectIndex and carry the item as mask. Two-pass items from
// kTwoPassGap on stand for the next effect, so item 10 is effect 11.
std::optional<TEffectSetting> EffectOfItem(TEffectBrowser browser, int item) {
  if (item < 0 || item >= EffectBrowserCount(browser)) return std::nullopt;
  switch (browser) {
    case TEffectBrowser::Standard:
      return TEffectSetting{item, false, -1};
    case TEffectBrowser::Gradient:
      return TEffectSetting{MaskEffectIndex, false, item};
    case TEffectBrowser::TwoPass:
      return TEffectSetting{item >= kTwoPassGap ? item + 1 : item, true, -1};
  }
  return std::nullopt;
}

// Inverse of EffectOfItem: two-pass effect 11 gives item 10. Any result outside its browser's
// count, such as a negative effect, gives nothing.
std::optional<TEffectItem> ItemOfEffect(const TEffectSetting& s) {
  TEffectItem r;
  if (s.TwoPasses) {
    if (s.Effect == kTwoPassGap) return std::nullopt;
    r = {TEffectBrowser::TwoPass, s.Effect > kTwoPassGap ? s.Effect - 1 : s.Effect};
  } else if (s.Mask == -1) {
    r = {TEffectBrowser::Standard, s.Effect};
  } else {
    r = {TEffectBrowser::Gradient, s.Mask};
  }
  if (r.Item < 0 || r.Item >= EffectBrowserCount(r.Browser)) return std::nullopt;
  return r;
}

// Example: client 500, scroll bar 20 and thumbnail 100 give 480 usable pixels, 4 columns and 80
// left over, spread over 5 gaps as a border of 16. Without room for one thumbnail the grid is one
// column with no border.
TBrowserGrid BrowserGridFor(int clientWidth, int scrollBarWidth, int thumbnailWidth) {
  if (thumbnailWidth <= 0) return {};
  const int usable = clientWidth - scrollBarWidth;
  const int columns = usable > 0 ? usable / thumbnailWidth : 0;
  if (columns <= 0) return {1, 0};
  return {columns, (usable % thumbnailWidth) / (columns + 1)};
}

// A move must exceed 3 pixels on one axis; exactly 3 does not start a drag.
bool DragStarts(int dx, int dy) {
  return std::abs(dx) > 3 || std::abs(dy) > 3;
}

TDropAction DecideDrop(const TDropPlace& p) {
  // DropIndex == SlideCount is the place after the last slide, so it counts as outside, while
  // MoveSlide below accepts it.
  const bool inside = p.DropIndex >= 0 && p.DropIndex < p.SlideCount;
  if (p.OverTimeline) {
    switch (p.Source) {
      case TDragSource::Photos:
        return inside ? TDropAction::InsertPhotos : TDropAction::AddPhotos;
      case TDragSource::Effects:
        return inside ? TDropAction::SetEffect : TDropAction::Nothing;
      case TDragSource::Templates:
        return inside ? TDropAction::InsertTemplate : TDropAction::AppendTemplate;
      case TDragSource::Themes:
        return TDropAction::ApplyTheme;
      case TDragSource::Timeline:
        return p.SlideCount > 0 && p.DropIndex >= 0 && p.DropIndex <= p.SlideCount ? TDropAction::MoveSlide
                                                                                   : TDropAction::Nothing;
    }
  }
  // Off the timeline, only a timeline slide dragged from a non-empty show can do anything.
  if (p.Source != TDragSource::Timeline || p.SlideCount == 0) return TDropAction::Nothing;
  if (p.Page == PageTemplates && p.OverTemplates) return TDropAction::SaveAsTemplate;
  // A slide dragged back onto the photos leaves the show; the photo browser's place on another
  // page means nothing.
  if (p.Page == PagePhotos && p.OverPhotoBrowser) return TDropAction::DeleteSlide;
  return TDropAction::Nothing;
}

TPreviewOnLeave PreviewOnLeavingPage(int page, int previewTag, bool frameSelected) {
  const bool pagesPicture = previewTag == 3 || previewTag == 4;
  if ((page != PageTemplates && page != PageThemes) || !pagesPicture) return TPreviewOnLeave::Keep;
  return frameSelected ? TPreviewOnLeave::ShowSelectedSlide : TPreviewOnLeave::Clear;
}

int DropMarkerKind(TDragSource source) {
  switch (source) {
    case TDragSource::Effects:
      return 1;
    case TDragSource::Themes:
      return -1;
    default:
      return 0;
  }
}

TTimelinePopup TimelinePopupItems(bool transitionCellSelected, bool selectedTransitionIsCut) {
  if (!transitionCellSelected) return {true, false, false};
  return {false, true, !selectedTransitionIsCut};
}

// Example: frames {2, 5} with anchor 5 and Shift on 3 give {3, 4, 5}; Shift+Ctrl gives {2, 3, 4,
// 5}. Shift without an anchor acts as Ctrl or a plain click.
TFrameSelection ClickFrame(const TFrameSelection& now, int index, bool shift, bool ctrl) {
  TFrameSelection r;
  if (index < 0) return r;
  if (shift && now.Anchor >= 0) {
    r.Anchor = now.Anchor;
    if (ctrl) r.Frames = now.Frames;
    for (int i = std::min(now.Anchor, index); i <= std::max(now.Anchor, index); ++i) r.Frames.push_back(i);
  } else if (ctrl) {
    r.Frames = now.Frames;
    r.Anchor = index;
    const auto it = std::find(r.Frames.begin(), r.Frames.end(), index);
    // Ctrl toggles the frame but never removes the only frame selected.
    if (it != r.Frames.end() && r.Frames.size() > 1)
      r.Frames.erase(it);
    else if (it == r.Frames.end())
      r.Frames.push_back(index);
  } else {
    r.Frames = {index};
    r.Anchor = index;
  }
  // Range merging can add duplicates, which sort and unique remove.
  std::sort(r.Frames.begin(), r.Frames.end());
  r.Frames.erase(std::unique(r.Frames.begin(), r.Frames.end()), r.Frames.end());
  return r;
}

}  // namespace lumetra
