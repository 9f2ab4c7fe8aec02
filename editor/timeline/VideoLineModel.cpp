#include "editor/timeline/VideoLineModel.h"

#include <algorithm>

#include "editor/timeline/BrowserRules.h"

namespace lumetra {

bool TVideoLineModel::SetFrameWidth(int value) {
  if (value == frameWidth_ || value <= 0) return false;
  frameWidth_ = value;
  frameHighlightVisible_ = false;  // the highlight is rebuilt and shows again with the next selection
  SetScroll(scroll_);
  return true;
}

void TVideoLineModel::SetClientWidth(int width) {
  clientWidth_ = std::max(width, 0);
  SetScroll(scroll_);
}

int TVideoLineModel::ContentWidth() const {
  return BorderHorz + FrameCount() * Pitch();
}

int TVideoLineModel::MaxScroll() const {
  return std::max(0, ContentWidth() - clientWidth_);
}

bool TVideoLineModel::SetScroll(int position) {
  const int p = std::clamp(position, 0, MaxScroll());
  if (p == scroll_) return false;
  scroll_ = p;
  return true;
}

int TVideoLineModel::AppendCell(TTimelineCell cell) {
  extraFrames_.clear();
  cells_.push_back(std::move(cell));
  SetScroll(ContentWidth());  // the strip shows its end
  return FrameCount() - 1;
}

int TVideoLineModel::InsertCell(int index, TTimelineCell cell) {
  if (index < 0) return -1;
  extraFrames_.clear();
  if (index >= FrameCount()) return AppendCell(std::move(cell));
  cells_.insert(cells_.begin() + index, std::move(cell));
  return index;
}

void TVideoLineModel::DeleteFrame(int index) {
  if (!ValidIndex(index)) return;
  SelectEffect(-1);
  extraFrames_.clear();
  cells_.erase(cells_.begin() + index);
  SetScroll(scroll_);
  const int n = FrameCount();
  if (n == 0)
    SelectFrame(-1);
  else if (index >= n)
    SelectFrame(n - 1);
  else
    SelectFrame(index);
}

void TVideoLineModel::MoveFrame(int from, int to) {
  const int n = FrameCount();
  if (!ValidIndex(from) || to < 0 || to > n || to == from || to == from + 1) return;
  extraFrames_.clear();
  TTimelineCell cell = std::move(cells_[static_cast<std::size_t>(from)]);
  cells_.erase(cells_.begin() + from);
  const int at = to > from ? to - 1 : to;
  cells_.insert(cells_.begin() + at, std::move(cell));
  SelectEffect(-1);
  selectedFrame_ = -1;
  SelectFrame(at);
}

void TVideoLineModel::Clear() {
  cells_.clear();
  extraFrames_.clear();
  captionHeight_ = 13;
  SetScroll(scroll_);
  SelectFrame(-1);
  SelectEffect(-1);
}

void TVideoLineModel::CaptionMeasured(int textHeight) {
  if (textHeight <= captionHeight_) return;
  captionHeight_ = textHeight;
  frameHighlightVisible_ = false;
  effectHighlightVisible_ = false;
}

TCellRect TVideoLineModel::FrameRect(int index) const {
  return {BorderHorz + index * Pitch(), BorderVert, frameWidth_, FrameHeight};
}

TCellRect TVideoLineModel::EffectRect(int index) const {
  return {FrameRect(index).Right() + BorderHorz, BorderVert + (FrameHeight - EffectHeight) / 2, EffectWidth,
          EffectHeight};
}

TCellRect TVideoLineModel::FrameCaptionRect(int index) const {
  const TCellRect f = FrameRect(index);
  return {f.Left, f.Bottom() + 3, frameWidth_, captionHeight_};
}

TCellRect TVideoLineModel::EffectCaptionRect(int index) const {
  const TCellRect e = EffectRect(index);
  return {e.Left, e.Bottom() + 3, EffectWidth, captionHeight_};
}

TCellRect TVideoLineModel::FrameHighlightRect(int index) const {
  const TCellRect f = FrameRect(index);
  const int w = frameWidth_ + BorderHorz, h = FrameHeight + BorderVert + captionHeight_ + 3;
  return {f.Left + (f.Width - w) / 2, f.Top + (f.Height - h) / 2 + (captionHeight_ + 3) / 2, w, h};
}

TCellRect TVideoLineModel::EffectHighlightRect(int index) const {
  const TCellRect e = EffectRect(index);
  const int w = EffectWidth + BorderHorz, h = EffectHeight + BorderVert;
  return {e.Left + (e.Width - w) / 2, e.Top + (e.Height - h) / 2, w, h};
}

void TVideoLineModel::VisibleRange(int left, int right, int& first, int& last) const {
  const int p = Pitch();
  first = std::max(0, (left - BorderHorz) / p - 1);
  last = std::min(FrameCount() - 1, (right - BorderHorz) / p + 1);
}

THit TVideoLineModel::HitTest(int x, int y) const {
  const int cx = x + scroll_;
  const int p = Pitch();
  const int guess = cx < BorderHorz ? 0 : (cx - BorderHorz) / p;
  for (int i = std::max(0, guess - 1); i <= std::min(FrameCount() - 1, guess + 1); ++i) {
    const TCellRect f = FrameRect(i);
    if (cx >= f.Left && cx <= f.Right() && y >= f.Top && y <= f.Bottom()) return {THitKind::Frame, i};
    const TCellRect e = EffectRect(i);
    if (cx >= e.Left && cx <= e.Right() && y >= e.Top && y <= e.Bottom()) return {THitKind::Effect, i};
  }
  return {};
}

void TVideoLineModel::ScrollIntoView(const TCellRect& cell, int leftExtra) {
  const int left = cell.Left - scroll_;
  if (clientWidth_ < left + cell.Width + BorderHorz)
    SetScroll(scroll_ + left + cell.Width + BorderHorz - clientWidth_);
  else if (left < 0)
    SetScroll(scroll_ + left - BorderHorz - leftExtra);
}

void TVideoLineModel::SelectFrame(int index) {
  if (index >= FrameCount()) index = FrameCount() - 1;
  if (index >= 0 && index != selectedFrame_) {
    selectedFrame_ = index;
    extraFrames_.clear();
    anchor_ = index;
    frameHighlightVisible_ = true;
    SelectEffect(-1);
    ScrollIntoView(FrameRect(index), 0);
  } else if (index == -1) {
    selectedFrame_ = -1;
    extraFrames_.clear();
    frameHighlightVisible_ = false;
  }
}

void TVideoLineModel::SelectEffect(int index) {
  if (index >= FrameCount()) index = FrameCount() - 1;
  if (index >= 0) {
    selectedEffect_ = index;
    effectHighlightVisible_ = true;
    // Scrolling left also brings the frame before the transition into view.
    ScrollIntoView(EffectRect(index), frameWidth_);
    SelectFrame(-1);
  } else if (index == -1) {
    selectedEffect_ = -1;
    effectHighlightVisible_ = false;
  }
}

bool TVideoLineModel::KeyLeft() {
  if (FrameCount() == 0) return false;
  if (selectedEffect_ != -1) {
    SelectFrame(selectedEffect_);
    return true;
  }
  if (selectedFrame_ > 0) {
    SelectFrame(selectedFrame_ - 1);
    return true;
  }
  return false;
}

bool TVideoLineModel::KeyRight() {
  if (FrameCount() == 0) return false;
  if (selectedEffect_ != -1 && selectedEffect_ < FrameCount() - 1) {
    SelectFrame(selectedEffect_ + 1);
    return true;
  }
  if (selectedEffect_ == -1 && selectedFrame_ != -1) {
    SelectFrame(selectedFrame_ + 1);  // stays on the last frame
    return true;
  }
  return false;
}

void TVideoLineModel::ShowDropMarker(int x, int kind) {
  if (dragShowing_) {
    MoveDropMarker(x, kind);
    return;
  }
  const int n = FrameCount();
  barVisible_ = markerVisible_ = false;
  if (n == 0 || (kind != 0 && kind != 1)) return;
  dragKind_ = kind;
  // A new drag starts from the end of the strip, never from the previous drag's index.
  dropIndex_ = n;
  const int cx = x + scroll_;
  // The first frame whose left edge lies right of X, over every frame.
  const int p = Pitch();
  const int first = cx < BorderHorz ? 0 : (cx - BorderHorz) / p + 1;
  if (kind == 1) {
    dropIndex_ = std::clamp(first < n ? first - 1 : n - 1, 0, n - 1);
    markerVisible_ = true;
  } else {
    dropIndex_ = std::min(first, n);
    barVisible_ = dropIndex_ < n;
  }
  dragShowing_ = true;
}

void TVideoLineModel::MoveDropMarker(int x, int kind) {
  StepDropIndex(x + scroll_, kind);
  // Near either edge the strip scrolls; the markers live in content coordinates and so stay on
  // their cells.
  if (x >= 0 && x < 20)
    SetScroll(scroll_ - 3);
  else if (x >= clientWidth_ - 20 && x <= clientWidth_)
    SetScroll(scroll_ + 3);
}

bool TVideoLineModel::StepDropIndex(int cx, int kind) {
  const int n = FrameCount();
  const int before = dropIndex_;
  if (n > 0 && kind == 1) {
    int& d = dropIndex_;
    d = std::clamp(d, 0, n - 1);
    if (d < n - 1 && cx > FrameRect(d + 1).Left)
      ++d;
    else if (d > 0 && cx < FrameRect(d).Left)
      --d;
    markerVisible_ = true;
    barVisible_ = false;
  } else if (n > 0 && kind == 0) {
    int& d = dropIndex_;
    d = std::clamp(d, 0, n);
    const int w = frameWidth_ / 2;
    if (d > 0 && d < n) {
      if (cx > FrameRect(d).Left + w)
        ++d;
      else if (cx < FrameRect(d - 1).Left + w)
        --d;
    } else if (d == 0) {
      if (cx > FrameRect(0).Left + w) ++d;
    } else if (cx < FrameRect(n - 1).Left + w) {
      --d;
    }
    barVisible_ = d < n;
    markerVisible_ = false;
  }
  dragKind_ = kind;
  return dropIndex_ != before;
}

void TVideoLineModel::FollowDropPointer(int x) {
  if (!dragShowing_) return;
  // Each step moves one cell toward the pointer, which may now be hundreds of cells away; the
  // steps never turn back, so at most one per cell.
  bool moved = true;
  for (int steps = 0; moved && steps <= FrameCount(); ++steps) moved = StepDropIndex(x + scroll_, dragKind_);
}

void TVideoLineModel::HideDropMarker() {
  barVisible_ = markerVisible_ = false;
  dragShowing_ = false;
}

TCellRect TVideoLineModel::BarRect() const {
  const int h = FrameHeight + BorderVert + captionHeight_ + 3;
  return {FrameRect(dropIndex_).Left - BorderHorz / 2 - 1, BorderVert, 2, h};
}

TCellRect TVideoLineModel::MarkerRect() const {
  const int w = EffectWidth + BorderHorz, h = EffectHeight + BorderVert;
  return {EffectRect(dropIndex_).Left - BorderHorz / 2, BorderVert + (FrameHeight - h) / 2, w, h};
}

}  // namespace lumetra

namespace lumetra {

std::vector<int> TVideoLineModel::SelectedFrames() const {
  if (selectedFrame_ < 0) return {};
  std::vector<int> frames = extraFrames_;
  frames.push_back(selectedFrame_);
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

void TVideoLineModel::ClickFrameWith(int index, bool shift, bool ctrl) {
  if (!ValidIndex(index)) return;
  const TFrameSelection next = ClickFrame({SelectedFrames(), anchor_}, index, shift, ctrl);
  const bool keepsIndex = std::find(next.Frames.begin(), next.Frames.end(), index) != next.Frames.end();
  const int primary = keepsIndex || next.Frames.empty() ? index : next.Frames.back();
  SelectFrame(primary);
  extraFrames_.clear();
  for (int f : next.Frames)
    if (f != primary && ValidIndex(f)) extraFrames_.push_back(f);
  anchor_ = next.Anchor;
}

}  // namespace lumetra
