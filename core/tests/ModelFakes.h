// Recording stand-ins for what the program hands to the project model: renderer and timeline.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"

namespace lumetra::test {

// Records each RenderSlide call and fills the target with a colour that carries the slide index
// plus one. Setting throwAfterDrawing throws after drawing, so the caller's handling of a failed
// render can be checked.
class TFakeRenderer : public ISlideRenderer {
 public:
  void RenderSlide(TSlideShow&, int index, TBitmap32& target, int width, int height,
                   bool withTheme) override {
    renders.push_back({index, width, height, withTheme});
    target.SetSize(width, height);
    // Slide 0 gives 0xFF000001, which ModelTest reads back to see that the drawn pixels survive
    // the exception.
    target.Clear(0xFF000000u | static_cast<TColor32>(index + 1));
    if (throwAfterDrawing) throw std::runtime_error("drawing failed");
  }
  // Records the file name and gives the theme a 4x3 frame bitmap, so GetFrameRect succeeds
  // afterwards.
  bool LoadTheme(TThemeObject& theme) override {
    themesLoaded.push_back(theme.FileName);
    theme.FrameBitmap = std::make_unique<TBitmap32>(4, 3);
    theme.FrameRect = TFloatRect{10, 20, 390, 280};
    return true;
  }
  // The rectangle is the middle 80% of the given size, e.g. 100x50 gives 10,5 to 90,45.
  bool GetFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect) override {
    if (!theme.FrameBitmap) return false;
    rect = TFloatRect{width * 0.1, height * 0.1, width * 0.9, height * 0.9};
    return true;
  }
  // Effects below 20 pass through unchanged; any other effect becomes the mask effect.
  int ThemeCompatibleEffect(int effect, IRandom&) override { return effect < 20 ? effect : MaskEffectIndex; }

  struct Render {
    int index, width, height;
    bool withTheme;
  };
  std::vector<Render> renders;
  std::vector<std::string> themesLoaded;
  bool throwAfterDrawing = false;
};

// Logs each call as a short text line, so a test can compare the order of timeline operations.
// frames follows adds, inserts, deletes and clears only. No frame is ever reported selected, and
// the frame height is fixed at 100.
class TRecordingTimeline : public ITimelineSink {
 public:
  void AddFrame(const TBitmap32& picture, const TBitmap32*, const std::string& caption) override {
    log.push_back("add " + caption + " " + std::to_string(picture.Width()) + "x" +
                  std::to_string(picture.Height()));
    ++frames;
  }
  void InsertFrame(int index, const TBitmap32&, const TBitmap32*, const std::string& caption) override {
    log.push_back("insert " + std::to_string(index) + " " + caption);
    ++frames;
  }
  void DeleteFrame(int index) override {
    log.push_back("delete " + std::to_string(index));
    --frames;
  }
  void MoveFrame(int from, int before) override {
    log.push_back("move " + std::to_string(from) + " " + std::to_string(before));
  }
  void Clear() override {
    log.push_back("clear");
    frames = 0;
  }
  void SetFramePicture(int index, const TBitmap32&) override {
    log.push_back("picture " + std::to_string(index));
  }
  void SetEffectPicture(int index, const TBitmap32*) override {
    log.push_back("effect " + std::to_string(index));
  }
  void SelectFrame(int index) override { log.push_back("select " + std::to_string(index)); }
  int GetSelectedIndex() const override { return -1; }
  void SetFrameWidth(int width) override {
    log.push_back("width " + std::to_string(width));
    frameWidth = width;
  }
  int FrameWidth() const override { return frameWidth; }
  int FrameHeight() const override { return 100; }
  void ScrollToStart() override { log.push_back("scroll"); }

  std::vector<std::string> log;
  int frames = 0;
  // Stays 134 until SetFrameWidth changes it.
  int frameWidth = 134;
};

}  // namespace lumetra::test
