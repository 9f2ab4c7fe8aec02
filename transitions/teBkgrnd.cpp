#include "transitions/teBkgrnd.h"

namespace lumetra {

namespace {
constexpr const char* kModeTexts[] = {"Center", "Center stretch", "Stretch", "Tile", "Zoom", "Top left"};
}

std::string PictureModeToText(TFCPictureMode Mode) {
  return Mode <= fcpmTopLeft ? kModeTexts[Mode] : "";
}

TFCPictureMode TextToPictureMode(std::string_view Text) {
  for (int m = fcpmCenter; m <= fcpmTopLeft; ++m)
    if (Text == kModeTexts[m]) return TFCPictureMode(m);
  return fcpmCenter;
}

}  // namespace lumetra
