// Rules of the editor's browsers and of dragging onto the timeline, as plain functions and small
// classes so that they are tested as tables without a window: folder history, the mapping of
// transition browser items to slide settings, the browser grid, drag thresholds, the drop table
// and the timeline popup's visible items.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumetra {

// Back and forward through the visited folders.
class TFolderHistory {
 public:
  // Appends a visited folder: nothing (false) when it is not an existing folder. Entries after
  // the current one are dropped; the folder is added unless it equals the current last entry
  // (paths compare exactly).
  bool Add(const std::string& path, bool isFolder);
  bool CanBack() const { return index_ > 0; }
  bool CanForward() const { return index_ < Count() - 1; }
  // The folder to open, or nothing at an end.
  std::optional<std::string> Back();
  std::optional<std::string> Forward();
  int Index() const { return index_; }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& Items() const { return items_; }

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

// The three transition browsers.
enum class TEffectBrowser : int { Standard = 0, Gradient = 1, TwoPass = 2 };

// What a slide stores about its transition.
struct TEffectSetting {
  int Effect = 0;
  bool TwoPasses = false;
  int Mask = -1;
  bool operator==(const TEffectSetting&) const = default;
};

struct TEffectItem {
  TEffectBrowser Browser = TEffectBrowser::Standard;
  int Item = -1;
  bool operator==(const TEffectItem&) const = default;
};

// Item count of a browser: 46 standard, 44 gradient, 44 two-pass.
int EffectBrowserCount(TEffectBrowser browser);
// The number n of the thumbnail file "n.png" of an item; -1 outside the browser.
int EffectThumbnailNumber(TEffectBrowser browser, int item);
// The thumbnail file of an item below the program's data folder ("" outside the browser).
std::string EffectThumbnailPath(const std::string& dataDir, TEffectBrowser browser, int item);
// The slide setting an item stands for; nothing outside the browser.
std::optional<TEffectSetting> EffectOfItem(TEffectBrowser browser, int item);
// The browser item that shows a slide's setting (two passes first, then no mask, else the
// gradient); nothing when the setting has no item (e.g. transition 10 in two passes).
std::optional<TEffectItem> ItemOfEffect(const TEffectSetting& setting);

// Columns and spacing of a thumbnail grid in a browser clientWidth wide.
struct TBrowserGrid {
  int Columns = 1;
  int Border = 0;  // horizontal gap between thumbnails
  bool operator==(const TBrowserGrid&) const = default;
};
TBrowserGrid BrowserGridFor(int clientWidth, int scrollBarWidth, int thumbnailWidth);

// A press followed by a move of (dx, dy) starts a drag.
bool DragStarts(int dx, int dy);

// Where a drag came from, and what its drop does.
enum class TDragSource { Photos, Effects, Templates, Themes, Timeline };
enum class TDropAction {
  Nothing,
  InsertPhotos,    // before slide DropIndex
  AddPhotos,       // after the last slide
  SetEffect,       // of slide DropIndex
  InsertTemplate,  // before slide DropIndex
  AppendTemplate,
  ApplyTheme,
  MoveSlide,       // the selected slide before DropIndex
  SaveAsTemplate,  // the selected slide
  DeleteSlide,     // the selected slide
};
// The pages of the main window's page control, in order.
enum TMainPage : int { PagePhotos = 0, PageEffects = 1, PageTemplates = 2, PageThemes = 3, PageCreate = 4 };

struct TDropPlace {
  TDragSource Source = TDragSource::Photos;
  bool OverTimeline = false;
  int DropIndex = -1;
  int SlideCount = 0;
  int Page = PagePhotos;          // the page shown
  bool OverTemplates = false;     // inside the templates browser
  bool OverPhotoBrowser = false;  // inside the photo browser's area
};
TDropAction DecideDrop(const TDropPlace& place);

// What the still preview does when a page is left. A template or design shown by the templates or
// themes page (preview tag 3 or 4) does not outlive its page: the selected slide shows again, or,
// without a selected frame, the picture empties.
enum class TPreviewOnLeave { Keep, ShowSelectedSlide, Clear };
TPreviewOnLeave PreviewOnLeavingPage(int page, int previewTag, bool frameSelected);
// The drop marker kind shown over the timeline: 0 bar, 1 transition marker, -1 none.
int DropMarkerKind(TDragSource source);

// Which items of the timeline's popup menu show.
struct TTimelinePopup {
  bool SlideItems = false;  // edit, stretch, centre, edit submenu, moves, display time, show theme,
                            // preview from the selected slide, their separators
  bool Dissolve = false;
  bool EffectItems = false;  // transition time and "remove transition"
  bool operator==(const TTimelinePopup&) const = default;
};
TTimelinePopup TimelinePopupItems(bool transitionCellSelected, bool selectedTransitionIsCut);

// Timeline selection of several frames: what a click on frame index with the modifiers does to
// the selected frames (sorted) around the anchor (the frame of the last plain or Ctrl click).
struct TFrameSelection {
  std::vector<int> Frames;
  int Anchor = -1;
  bool operator==(const TFrameSelection&) const = default;
};
TFrameSelection ClickFrame(const TFrameSelection& now, int index, bool shift, bool ctrl);

}  // namespace lumetra
