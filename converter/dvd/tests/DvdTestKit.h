// Helpers of the DVD tests: a small photo project, the outside tools' reports (lsdvd, isoinfo)
// and what libdvdread reads of a DVD's menu.
#pragma once

#include <string>
#include <vector>

namespace lumetra::test {

// Writes photoCount JPEG photos and a project of them (each held holdMs, a cross-fade of
// transitionMs after it) with a sine music track into folder; returns the project file.
std::string WriteSmallProject(const std::string& folder, int photoCount, int holdMs, int transitionMs,
                              bool music = true);

// A DVD video (MPEG program stream for the disc) of frames pattern frames with the preset.
void EncodeDvdVideo(const std::string& file, int presetIndex, int frames);

// What lsdvd reports of a DVD folder or image.
struct TLsdvdTitle {
  double Seconds = 0;
  std::string Format;  // "PAL" or "NTSC"
  std::string Aspect;  // "4/3" or "16/9"
  int AudioStreams = 0;
};
std::vector<TLsdvdTitle> LsdvdTitles(const std::string& path);

// Read with libdvdread: the buttons of the first menu of title set 1 (-1 when the DVD cannot
// be opened, 0 without a menu), and whether the first title's program chain ends with a
// command (its return to the menu).
int MenuButtonCount(const std::string& path);
bool TitleHasPostCommand(const std::string& path);

// Every entry below folder, as paths relative to it, sorted.
std::vector<std::string> TreeOf(const std::string& folder);

}  // namespace lumetra::test
