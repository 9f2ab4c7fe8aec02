// The screensaver's about box: the show's about texts in a small SDL window, drawn with the font
// built into the program, and the two links that open the maker's pages in the browser.
#pragma once

#include <string>
#include <vector>

#include "platform/pixels/Bitmap32.h"
#include "players/PlayerFont.h"
#include "players/vx_SlideShow.h"

namespace lumetra::player {

// Whether a link may be handed to the browser: http and https addresses only.
bool IsWebAddress(const std::string& address);
// Opens address with xdg-open (argument vector, no shell); false when it is not a web address
// or the opener could not be started.
bool ShellOpen(const std::string& address);

// The about box's look and its clickable parts.
struct TAboutLayout {
  static constexpr int kWidth = 552;
  static constexpr int kHeight = 392;
  TRect SiteLink, SupportLink, CloseButton;
};

// Draws the box with texts into box (sized kWidth x kHeight) and answers where its links are;
// icon: the show's icon (none or empty: a picture of the box's own).
TAboutLayout DrawAboutBox(TBitmap32& box, const TPlayerTexts& texts, bool ownBackground,
                          const TBitmap32* icon = nullptr);

// Reads the texts from the program's show and runs the box until it is closed.
int RunAboutBox();

}  // namespace lumetra::player
