// Background options of the picture controls: the picture modes and their texts (shared with the
// bitmap-mask transition's mask mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra {

enum TFCPictureMode : std::uint8_t {
  fcpmCenter,
  fcpmCenterStretch,
  fcpmStretch,
  fcpmTile,
  fcpmZoom,
  fcpmTopLeft
};

// "Center", "Center stretch", "Stretch", "Tile", "Zoom", "Top left"; empty for other values.
std::string PictureModeToText(TFCPictureMode Mode);
// The first mode whose text equals Text exactly; fcpmCenter when none does.
TFCPictureMode TextToPictureMode(std::string_view Text);

}  // namespace lumetra
