// The timeline's state without a window: cells, their geometry in content coordinates, the
// selection, the scroll position and the drop markers of a drag. The widget paints from it.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace lumetra {

struct TCellRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TCellRect&) const = default;
};

enum class THitKind { None, Frame, Effect };
struct THit {
  THitKind Kind = THitKind::None;
  int Index = -1;
  bool operator==(const THit&) const = default;
};

// One frame cell with the transition cell after it.
struct TTimelineCell {
  QImage Picture;               // the slide's thumbnail; null until drawn (shown grey)
  bool PicturePending = false;  // a thumbnail is being drawn for it
  std::string Caption;
  QImage EffectPicture;                    // null: EffectColor
  std::uint32_t EffectColor = 0xFF808080;  // grey for a new cell, sky blue after a nil picture
  std::string EffectCaption;
};

class TVideoLineModel {
 public:
  // Layout values, as the main window sets them.
  int BorderVert = 10, BorderHorz = 10;
  int FrameHeight = 100, EffectWidth = 48, EffectHeight = 48;
  int FrameWidth() const { return frameWidth_; }
  // False when the width did not change.
  bool SetFrameWidth(int value);
  int CaptionHeight() const { return captionHeight_; }

  // The visible width and the scroll position (content X of the client's left edge).
  void SetClientWidth(int width);
  int ClientWidth() const { return clientWidth_; }
  int Scroll() const { return scroll_; }
  // Sets the scroll position clamped to 0..MaxScroll(); true when it changed.
  bool SetScroll(int position);
  int MaxScroll() const;
  int ContentWidth() const;  // the X at which the next cell would go (NextLeft)

  // Cells.
  int FrameCount() const { return static_cast<int>(cells_.size()); }
  const TTimelineCell& Cell(int index) const { return cells_[static_cast<std::size_t>(index)]; }
  TTimelineCell& Cell(int index) { return cells_[static_cast<std::size_t>(index)]; }
  bool ValidIndex(int index) const { return index >= 0 && index < FrameCount(); }
  // Appends a cell and scrolls to the end; returns its index.
  int AppendCell(TTimelineCell cell);
  // Inserts before index (at or past the end appends); -1 and nothing for a negative index.
  // The scroll position stays.
  int InsertCell(int index, TTimelineCell cell);
  // Deletes frame index with its transition cell and selects what takes its place.
  void DeleteFrame(int index);
  // Moves frame from so that it stands before the frame now at to (0..count) and selects it.
  void MoveFrame(int from, int to);
  void Clear();
  // A caption's height grew to textHeight: the caption row grows and the highlights hide.
  void CaptionMeasured(int textHeight);

  // Geometry, content coordinates (subtract Scroll() for the client).
  int Pitch() const { return frameWidth_ + EffectWidth + 2 * BorderHorz; }
  TCellRect FrameRect(int index) const;
  TCellRect EffectRect(int index) const;
  TCellRect FrameCaptionRect(int index) const;
  TCellRect EffectCaptionRect(int index) const;
  TCellRect FrameHighlightRect(int index) const;
  TCellRect EffectHighlightRect(int index) const;
  // The first and last frame index touching content X range [left, right); empty when last < first.
  void VisibleRange(int left, int right, int& first, int& last) const;
  // What a click at client (x, y) hits; both cell edges count.
  THit HitTest(int x, int y) const;

  // Selection.
  int SelectedFrame() const { return selectedFrame_; }
  int SelectedEffect() const { return selectedEffect_; }
  int GetSelectedIndex() const { return selectedFrame_ != -1 ? selectedFrame_ : selectedEffect_; }
  bool FrameHighlightVisible() const { return frameHighlightVisible_; }
  bool EffectHighlightVisible() const { return effectHighlightVisible_; }
  // Both scroll the selected cell into view.
  void SelectFrame(int index);
  // Every selected frame, sorted: the selected frame and those added with Shift or Ctrl; empty
  // while no frame is selected.
  std::vector<int> SelectedFrames() const;
  // A click on frame index with Shift and/or Ctrl held: extends the selection (Shift: the range
  // from the last plainly clicked frame, Ctrl: adds or removes one frame).
  void ClickFrameWith(int index, bool shift, bool ctrl);
  void SelectEffect(int index);
  // Arrow keys; true when the frame selection event fires.
  bool KeyLeft();
  bool KeyRight();

  // Drag markers. Kind 0: the insertion bar between frames; kind 1: the marker on a transition cell.
  void ShowDropMarker(int x, int kind);
  // The strip scrolled under the pointer at client x during a drag: the marker goes where moves
  // of the pointer would bring it, so that the drop lands under the pointer.
  void FollowDropPointer(int x);
  void HideDropMarker();
  int DropIndex() const { return dropIndex_; }
  bool DragShowing() const { return dragShowing_; }
  bool BarVisible() const { return barVisible_; }
  bool MarkerVisible() const { return markerVisible_; }
  TCellRect BarRect() const;     // content coordinates
  TCellRect MarkerRect() const;  // content coordinates

 private:
  void MoveDropMarker(int x, int kind);
  // Moves the drop index by at most one cell toward content x cx; true when it moved.
  bool StepDropIndex(int cx, int kind);
  void PlaceMarkers();
  void ScrollIntoView(const TCellRect& cell, int leftExtra);

  std::vector<TTimelineCell> cells_;
  int frameWidth_ = 100;
  int captionHeight_ = 13;
  int clientWidth_ = 300;
  int scroll_ = 0;
  int selectedFrame_ = -1, selectedEffect_ = -1;
  std::vector<int> extraFrames_;  // selected with Shift or Ctrl besides selectedFrame_
  int anchor_ = -1;
  bool frameHighlightVisible_ = false, effectHighlightVisible_ = false;
  // Drag state.
  bool dragShowing_ = false;
  int dragKind_ = 0;
  int dropIndex_ = 0;
  bool barVisible_ = false, markerVisible_ = false;
};

}  // namespace lumetra
