// Output types of the converter and their built-in presets: frame size, rate, codecs and bit rates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// Output types as the converter's window numbers them. 4 has no list of its own and
// shares the AVI list.
enum TOutputKind : int {
  okAvi = 1,
  okHD = 2,
  okDVD = 3,
  okDevices = 4,
  okWeb = 5,
  okApple = 6,
  okMobile = 7,
  okPSP = 8,
  okVimeo = 9,
};

// Encoder targets (the "target" option).
enum : int { tgNone = 0, tgVCD = 1, tgSVCD = 2, tgDVD = 3 };
// Television norms (the "norm" option); the second norm reads 1 as PAL and anything else as NTSC.
enum : int { nmAuto = 0, nmPAL = 1, nmNTSC = 2 };

// x264 settings named by a preset. Nothing is read from preset files: the encoder turns these
// names into x264 profiles itself.
inline constexpr std::string_view kX264DefaultPreset = "libx264-default";
inline constexpr std::string_view kX264MobilePreset = "libx264-mobile";

struct TRational {
  int Numerator = 0;
  int Denominator = 1;
  friend constexpr bool operator==(const TRational&, const TRational&) = default;
};

// The encoder's output options the converter sets. A zero or empty member keeps the encoder's
// default. Each member carries the FFmpeg option named beside it.
struct TOutputOptions {
  std::string AudioCodec;     // acodec: "libmp3lame", "libfaac", "mp2", "ac3"; empty: the container's
  int AudioChannels = 0;      // ac
  int AudioSampleRate = 0;    // ar, Hz
  int AudioBitrate = 0;       // ab, bit/s
  std::string VideoCodec;     // vcodec: "mpeg4", "libxvid", "libx264", "h263"; empty for DVD
  std::string VideoPreset;    // vpre: kX264DefaultPreset or kX264MobilePreset
  std::string VideoTag;       // vtag: FourCC, "DIVX" for DivX
  int VideoBitrate = 0;       // vb, bit/s
  int MaxRate = 0;            // maxrate, bit/s
  int MinRate = 0;            // minrate, bit/s
  int Target = tgNone;        // target
  int Norm = nmAuto;          // norm
  int SecondNorm = nmAuto;    // second norm
  std::string FrameRateText;  // r, as the presets write it
  std::string FrameSizeText;  // s, "WIDTHxHEIGHT"

  friend bool operator==(const TOutputOptions&, const TOutputOptions&) = default;
};

// One preset: the encoder's options and what the converter adds to them.
struct TVideoOutputOptions : TOutputOptions {
  // The frame rate as shown, at most 5 characters ("29.97"), and as the fraction the encoder
  // and the frame counts use, read from the text once (a numerator of 0 or less: no rate).
  // SetFrameRate sets both.
  std::string FrameRate;
  TRational Rate;
  int FrameHeight = 0;
  int FrameWidth = 0;
  std::string Description;
  // The output type the preset belongs to; it chooses the container.
  int OutputKind = okAvi;

  // The rate from its text (FrameRateToRational): FrameRate, FrameRateText and Rate.
  void SetFrameRate(std::string_view Text);

  friend bool operator==(const TVideoOutputOptions&, const TVideoOutputOptions&) = default;
};

// The preset lists of every output type. The last entry of each list (and the PSP record) is
// the user preset, which the settings page overwrites.
class TVideo {
 public:
  explicit TVideo(int ScreenProportion = 0) { LoadPresets(ScreenProportion); }

  // Fills every list; the AVI heights follow the project's screen proportion (0..5; any other
  // value counts as 0).
  void LoadPresets(int ScreenProportion);

  // A copy of entry Index of the kind's list. Throws std::out_of_range for an index outside it.
  TVideoOutputOptions GetPreset(int Kind, int Index) const;
  // Copies Options into the kind's last entry.
  void SetUserPreset(int Kind, const TVideoOutputOptions& Options);
  // Number of entries of the kind's list (1 for PSP).
  int PresetCount(int Kind) const;

 private:
  std::vector<TVideoOutputOptions>& ListOf(int Kind);
  const std::vector<TVideoOutputOptions>& ListOf(int Kind) const;

  std::vector<TVideoOutputOptions> avi_, hd_, dvd_, web_, apple_, mobile_, psp_, vimeo_;
};

// "23.98", "29.97" and "59.94" are the NTSC fractions 24000/1001, 30000/1001 and 60000/1001;
// any other text is the number of its first two characters, rounded, over 1 (0 when they are
// no number).
TRational FrameRateToRational(std::string_view Text);

// The encoder named by a codec name of the settings page ("H.264" -> "libx264"); "mpeg" in any
// case for a name not in the table; else empty.
std::string CodecNameToEncoder(std::string_view Name);

// The codec name of the settings page that shows a preset's video encoder.
std::string PresetCodecName(const TOutputOptions& Options);

// Height of an AVI preset of the given width: Round(width x aspect factor), raised by its own
// remainder modulo 8.
int AviFrameHeight(int Width, int ScreenProportion);

}  // namespace lumetra
