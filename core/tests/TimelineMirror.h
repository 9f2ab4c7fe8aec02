// A timeline that keeps what the model mirrors into it, and a renderer whose thumbnails tell
// the slides apart by name, so that tests can compare the timeline with the slide list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"

namespace lumetra::test {

inline TColor32 NameColor(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return 0xFF000000u | (h & 0xFFFFFFu);
}

// Paints every slide in one colour taken from its name.
class TNameRenderer : public ISlideRenderer {
 public:
  void RenderSlide(TSlideShow& show, int index, TBitmap32& target, int width, int height, bool) override {
    target.SetSize(width, height);
    target.Clear(NameColor(show.GetSlide(index)->Name));
  }
  bool LoadTheme(TThemeObject& theme) override {
    theme.FrameBitmap = std::make_unique<TBitmap32>(2, 2);
    return true;
  }
  bool GetFrameRect(const TThemeObject&, int, int, TFloatRect&) override { return false; }
  // Even effects suit a theme; odd ones become the mask transition.
  int ThemeCompatibleEffect(int effect, IRandom&) override {
    return effect % 2 == 0 ? effect : MaskEffectIndex;
  }
};

// One icon per list and index, told apart by address.
class TFakeIcons : public IEffectIcons {
 public:
  TFakeIcons() {
    for (auto& list : icons)
      for (auto& b : list) b.SetSize(1, 1);
  }
  bool HasList(TList) const override { return true; }
  const TBitmap32* Icon(TList list, int index) const override {
    return index >= 0 && index < 64 ? &icons[list][static_cast<size_t>(index)] : nullptr;
  }
  std::array<std::array<TBitmap32, 64>, 3> icons;
};

class TMirrorTimeline : public ITimelineSink {
 public:
  struct Frame {
    TColor32 colour;
    const TBitmap32* icon;
    std::string caption;
  };
  static TColor32 Colour(const TBitmap32& b) { return b.Width() > 0 && b.Height() > 0 ? b.Pixel(0, 0) : 0; }

  void AddFrame(const TBitmap32& p, const TBitmap32* e, const std::string& c) override {
    frames.push_back({Colour(p), e, c});
  }
  void InsertFrame(int index, const TBitmap32& p, const TBitmap32* e, const std::string& c) override {
    frames.insert(frames.begin() + index, {Colour(p), e, c});
  }
  void DeleteFrame(int index) override { frames.erase(frames.begin() + index); }
  void MoveFrame(int from, int before) override {
    Frame f = frames[static_cast<size_t>(from)];
    frames.erase(frames.begin() + from);
    frames.insert(frames.begin() + (from < before ? before - 1 : before), f);
  }
  void Clear() override { frames.clear(); }
  void SetFramePicture(int index, const TBitmap32& p) override {
    frames[static_cast<size_t>(index)].colour = Colour(p);
    ++pictureSets;
  }
  void SetEffectPicture(int index, const TBitmap32* p) override {
    frames[static_cast<size_t>(index)].icon = p;
  }
  void SelectFrame(int index) override { selected = index; }
  int GetSelectedIndex() const override { return selected; }
  void SetFrameWidth(int) override {}
  int FrameWidth() const override { return 8; }
  int FrameHeight() const override { return 6; }
  void ScrollToStart() override {}
  bool Focused() const override { return focused; }
  void TakeFocus() override { focused = true; }
  void NotifySelectFrame(int index) override { notified.push_back(index); }

  std::vector<Frame> frames;
  int selected = -1;
  bool focused = false;
  int pictureSets = 0;
  std::vector<int> notified;
};

}  // namespace lumetra::test
