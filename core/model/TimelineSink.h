// The editor's timeline as the project model sees it: the model mirrors every change of its
// slide list here, and the editor's transition icons it hands along.
#pragma once

#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

class TSlideShow;

class ITimelineSink {
 public:
  virtual ~ITimelineSink() = default;
  // picture: the slide's thumbnail at FrameWidth x FrameHeight; effectPicture may be nullptr.
  virtual void AddFrame(const TBitmap32& picture, const TBitmap32* effectPicture,
                        const std::string& caption) = 0;
  virtual void InsertFrame(int index, const TBitmap32& picture, const TBitmap32* effectPicture,
                           const std::string& caption) = 0;
  virtual void DeleteFrame(int index) = 0;
  virtual void MoveFrame(int from, int before) = 0;
  virtual void Clear() = 0;
  virtual void SetFramePicture(int index, const TBitmap32& picture) = 0;
  // The thumbnails of these frames are out of date (their slide number or the slide count
  // changed): they are drawn again from show, which holds the slides in the strip's order.
  virtual void RedrawFrames(const TSlideShow& /*show*/, const std::vector<int>& /*frames*/) {}
  virtual void SetEffectPicture(int index, const TBitmap32* picture) = 0;
  virtual void SelectFrame(int index) = 0;
  virtual int GetSelectedIndex() const = 0;
  virtual void SetFrameWidth(int width) = 0;
  virtual int FrameWidth() const = 0;
  virtual int FrameHeight() const = 0;
  // Scrolls back to the first frame.
  virtual void ScrollToStart() = 0;
  virtual bool Focused() const { return false; }
  // Gives the timeline the input focus.
  virtual void TakeFocus() {}
  virtual bool TransitionCellSelected() const { return false; }
  // Fires the timeline's OnSelectFrame for index.
  virtual void NotifySelectFrame(int /*index*/) {}
};

// The editor's three transition icon lists (standard, mask, two-pass).
class IEffectIcons {
 public:
  virtual ~IEffectIcons() = default;
  enum TList { Standard = 0, Mask = 1, TwoPass = 2 };
  virtual bool HasList(TList list) const = 0;
  // The icon, or nullptr when the list has no item index.
  virtual const TBitmap32* Icon(TList list, int index) const = 0;
};

}  // namespace lumetra
