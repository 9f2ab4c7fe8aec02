/*
 * Builds the converter's built-in output presets and answers questions about them. LoadPresets
 * fills one vector per output kind, from TPresetRow tables through MakePreset or from
 * MakeDvdPreset calls. The last entry of each vector is the user preset, which SetUserPreset
 * overwrites. GetPreset, SetUserPreset and PresetCount find their vector through ListOf, which
 * sends every kind without a list of its own to the AVI list. The free functions read frame-rate
 * text into a fraction, map a settings-page codec name to an encoder, and map a preset's encoder
 * back to a displayed codec name.
 */
#include "converter/vx_video.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

// One row of a preset table, in the units the tables use: video in kbit/s, audio in bit/s.
// Description is an owned string because several rows join two caption texts.
struct TPresetRow {
  int Width;
  int Height;  // 0: the AVI height of the width
  const char* Rate;
  const char* VideoCodec;
  std::string_view VideoPreset;
  const char* VideoTag;
  int VideoKbit;
  const char* AudioCodec;
  int AudioChannels;
  int AudioBitrate;  // bit/s
  int SampleRate;
  std::string Description;
};

// The height is settled first so that FrameSizeText shows the final size: a row of width 640 and
// height 0 gets AviFrameHeight(640, proportion). Only the video rate is scaled (2500 kbit becomes
// 2500000 bit/s); the audio rate is already in bit/s.
TVideoOutputOptions MakePreset(int kind, const TPresetRow& r, int proportion) {
  TVideoOutputOptions o;
  o.OutputKind = kind;
  o.FrameWidth = r.Width;
  o.FrameHeight = r.Height ? r.Height : AviFrameHeight(r.Width, proportion);
  o.SetFrameRate(r.Rate);
  o.VideoCodec = r.VideoCodec;
  o.VideoPreset = std::string(r.VideoPreset);
  o.VideoTag = r.VideoTag;
  o.VideoBitrate = r.VideoKbit * 1000;
  o.AudioCodec = r.AudioCodec;
  o.AudioChannels = r.AudioChannels;
  o.AudioBitrate = r.AudioBitrate;
  o.AudioSampleRate = r.SampleRate;
  o.Description = r.Description;
  o.FrameSizeText = std::to_string(o.FrameWidth) + "x" + std::to_string(o.FrameHeight);
  return o;
}

// A DVD preset has no video codec, only the DVD target. The norm goes into both norm fields, and
// the maximum rate equals the average rate: kbit 9000 with minKbit 5000 gives vb and maxrate
// 9000000 and minrate 5000000. Audio is fixed at two channels, 224000 bit/s and 48000 Hz.
TVideoOutputOptions MakeDvdPreset(int norm, int width, int height, const char* rate, int kbit, int minKbit,
                                  const char* audio, std::string description) {
  TVideoOutputOptions o;
  o.OutputKind = okDVD;
  o.Target = tgDVD;
  o.Norm = norm;
  o.SecondNorm = norm;
  o.FrameWidth = width;
  o.FrameHeight = height;
  o.SetFrameRate(rate);
  o.VideoBitrate = kbit * 1000;
  o.MaxRate = kbit * 1000;
  o.MinRate = minKbit * 1000;
  o.AudioCodec = audio;
  o.AudioChannels = 2;
  o.AudioBitrate = 224000;
  o.AudioSampleRate = 48000;
  o.Description = std::move(description);
  o.FrameSizeText = std::to_string(width) + "x" + std::to_string(height);
  return o;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

// The product is rounded, and the height then grows by its own remainder modulo 8, so a height
// that is already a multiple of 8, such as 480, stays unchanged.
int AviFrameHeight(int Width, int ScreenProportion) {
  const int h = Round(Width * ScreenAspectFactor(ScreenProportion));
  return h + h % 8;
}

void TVideo::LoadPresets(int ScreenProportion) {
  const int p = ScreenProportion;
  // Each of the three AVI codec families has a description joined from two caption texts. The
  // single user text describes the last entry of every list.
  const std::string xvid = CAPTION_MEMO_XVID_1 + CAPTION_MEMO_XVID_2;
  const std::string divx = CAPTION_MEMO_DIVX_1 + CAPTION_MEMO_DIVX_2;
  const std::string x264 = CAPTION_MEMO_X264_1 + CAPTION_MEMO_X264_2;
  const std::string user = CAPTION_MEMO_USER_VIDEO_1;
  constexpr auto def = kX264DefaultPreset;
  constexpr auto mob = kX264MobilePreset;

  // There are three sizes each for XviD, DivX (mpeg4 tagged DIVX) and H.264, with the highest bit
  // rate first, followed by the user entry. A height of 0 lets MakePreset derive the height from
  // the screen proportion; only the user entry has a fixed 640x480.
  const TPresetRow avi[] = {
      {756, 0, "29.97", "libxvid", "", "", 3500, "libmp3lame", 2, 256000, 48000, xvid},
      {640, 0, "29.97", "libxvid", "", "", 2500, "libmp3lame", 2, 192000, 44100, xvid},
      {480, 0, "29.97", "libxvid", "", "", 1500, "libmp3lame", 2, 96000, 44100, xvid},
      {756, 0, "29.97", "mpeg4", "", "DIVX", 3500, "libmp3lame", 2, 256000, 48000, divx},
      {640, 0, "29.97", "mpeg4", "", "DIVX", 2500, "libmp3lame", 2, 192000, 44100, divx},
      {480, 0, "29.97", "mpeg4", "", "DIVX", 1500, "libmp3lame", 2, 96000, 44100, divx},
      {756, 0, "29.97", "libx264", def, "", 2500, "libmp3lame", 2, 256000, 48000, x264},
      {640, 0, "29.97", "libx264", def, "", 1500, "libmp3lame", 2, 192000, 44100, x264},
      {480, 0, "29.97", "libx264", def, "", 1000, "libmp3lame", 2, 96000, 44100, x264},
      {640, 480, "29.97", "libxvid", "", "", 3500, "libmp3lame", 2, 256000, 48000, user},
  };
  // Each list is cleared before it is refilled, so a second LoadPresets call replaces the lists,
  // user entries included, rather than appending to them.
  avi_.clear();
  for (const auto& r : avi) avi_.push_back(MakePreset(okAvi, r, p));

  const std::string hd1080 = CAPTION_MEMO_HD_1080;
  const std::string hd7201 = CAPTION_MEMO_HD_7201;
  const std::string hd7202 = CAPTION_MEMO_HD_7202;
  hd_.clear();
  const struct {
    int w, h;
    int kbit[3];
    const std::string* text;
  } hdSizes[] = {{1920, 1080, {5500, 4500, 3500}, &hd1080},
                 {1280, 720, {4500, 3500, 2500}, &hd7201},
                 {1080, 720, {4300, 3300, 2300}, &hd7202}};
  static constexpr int kHdAudio[3] = {256000, 192000, 128000};
  static constexpr int kHdRate[3] = {48000, 44100, 44100};
  // Nine entries in size-major order, at index size*3 + q, then the user entry as the tenth. For
  // example, index 4 is 1280x720 at 3500 kbit with 192000 bit/s audio at 44100 Hz, taken from
  // kHdAudio[1] and kHdRate[1].
  for (const auto& s : hdSizes)
    for (int q = 0; q < 3; ++q)
      hd_.push_back(MakePreset(
          okHD,
          {s.w, s.h, "30.00", "libx264", def, "", s.kbit[q], "libfaac", 2, kHdAudio[q], kHdRate[q], *s.text},
          p));
  hd_.push_back(
      MakePreset(okHD, {1080, 720, "30.00", "libx264", def, "", 4300, "libfaac", 2, 256000, 48000, user}, p));

  // The NTSC discs run at 29.97 frames a second; a 30.00 source would drift from the disc's clock.
  dvd_ = {
      MakeDvdPreset(nmPAL, 720, 536, "25.00", 9000, 5000, "mp2", CAPTION_MEMO_DVD_1),
      MakeDvdPreset(nmPAL, 720, 536, "25.00", 7000, 5000, "ac3", CAPTION_MEMO_DVD_2),
      MakeDvdPreset(nmPAL, 720, 536, "25.00", 5000, 3000, "ac3", CAPTION_MEMO_DVD_3),
      MakeDvdPreset(nmNTSC, 720, 408, "29.97", 9000, 7000, "ac3", CAPTION_MEMO_DVD_1),
      MakeDvdPreset(nmNTSC, 720, 408, "29.97", 7000, 5000, "ac3", CAPTION_MEMO_DVD_2),
      MakeDvdPreset(nmNTSC, 720, 408, "29.97", 5000, 3000, "ac3", CAPTION_MEMO_DVD_3),
  };
  // The DVD user entry is a default record with only its kind set. It has no rate, size or bit
  // rates until SetUserPreset fills it.
  dvd_.emplace_back();
  dvd_.back().OutputKind = okDVD;

  const TPresetRow web[] = {
      {320, 240, "30.00", "libx264", def, "", 1000, "libfaac", 2, 128000, 44100, CAPTION_MEMO_YOU_TUBE_1},
      {640, 480, "30.00", "libx264", def, "", 2000, "libfaac", 2, 128000, 44100, CAPTION_MEMO_YOU_TUBE_2},
      {1280, 720, "30.00", "libx264", def, "", 4000, "libfaac", 2, 256000, 44100, CAPTION_MEMO_YOU_TUBE_3},
      {640, 480, "30.00", "libx264", def, "", 2000, "libfaac", 2, 128000, 44100, user},
  };
  web_.clear();
  for (const auto& r : web) web_.push_back(MakePreset(okWeb, r, p));

  const TPresetRow vimeo[] = {
      {640, 480, "30.00", "libx264", def, "", 2000, "libfaac", 2, 192000, 44100, CAPTION_MEMO_YOU_VIMEO_1},
      {854, 480, "30.00", "libx264", def, "", 3000, "libfaac", 2, 192000, 44100, CAPTION_MEMO_YOU_VIMEO_2},
      {1280, 720, "30.00", "libx264", def, "", 4000, "libfaac", 2, 256000, 44100, CAPTION_MEMO_YOU_VIMEO_3},
      {640, 480, "30.00", "libx264", def, "", 2000, "libfaac", 2, 192000, 44100, user},
  };
  vimeo_.clear();
  for (const auto& r : vimeo) vimeo_.push_back(MakePreset(okVimeo, r, p));

  const TPresetRow apple[] = {
      {320, 240, "25.00", "libx264", mob, "", 512, "libfaac", 2, 192000, 44100, CAPTION_MEMO_IPOD},
      {480, 320, "25.00", "libx264", mob, "", 1000, "libfaac", 2, 192000, 44100, CAPTION_MEMO_IPHONE},
      {960, 640, "25.00", "libx264", mob, "", 2200, "libfaac", 2, 192000, 44100, CAPTION_MEMO_IPHONE_4},
      {1280, 720, "25.00", "libx264", mob, "", 3000, "libfaac", 2, 192000, 44100, CAPTION_MEMO_IPAD},
      {480, 320, "25.00", "libx264", mob, "", 1000, "libfaac", 2, 192000, 44100, user},
  };
  apple_.clear();
  for (const auto& r : apple) apple_.push_back(MakePreset(okApple, r, p));

  // The h263 rows leave the audio codec empty, so the container's default codec is used, in mono
  // at 12200 bit/s and 8000 Hz. The user entry's description adds a second caption on a new line.
  const TPresetRow mobile[] = {
      {176, 144, "15.00", "mpeg4", "", "", 128, "libfaac", 2, 128000, 44100, CAPTION_MEMO_PHONE_176},
      {320, 240, "15.00", "mpeg4", "", "", 512, "libfaac", 2, 128000, 44100, CAPTION_MEMO_PHONE_320},
      {320, 240, "25.00", "libx264", mob, "", 512, "libfaac", 2, 192000, 44100, CAPTION_MEMO_PHONE_320_2},
      {640, 360, "25.00", "mpeg4", "", "", 1200, "libfaac", 2, 192000, 44100, CAPTION_MEMO_PHONE_640},
      {128, 96, "15.00", "h263", "", "", 96, "", 1, 12200, 8000, CAPTION_MEMO_3GP_128},
      {176, 144, "15.00", "h263", "", "", 128, "", 1, 12200, 8000, CAPTION_MEMO_3GP_176},
      {352, 288, "15.00", "h263", "", "", 256, "", 1, 12200, 8000, CAPTION_MEMO_3GP_352},
      {320, 240, "15.00", "mpeg4", "", "", 768, "libfaac", 2, 128000, 44100,
       user + "\r\n" + CAPTION_MEMO_USER_VIDEO_2},
  };
  mobile_.clear();
  for (const auto& r : mobile) mobile_.push_back(MakePreset(okMobile, r, p));

  // This list has a single entry, which GetPreset returns for any index and SetUserPreset
  // overwrites.
  psp_ = {MakePreset(
      okPSP, {480, 272, "30.00", "libx264", mob, "", 720, "libfaac", 2, 192000, 44100, CAPTION_MEMO_PSP}, p)};
}

// This reuses the const overload. The vector returned belongs to this non-const object, so handing
// it out as modifiable is sound.
std::vector<TVideoOutputOptions>& TVideo::ListOf(int Kind) {
  return const_cast<std::vector<TVideoOutputOptions>&>(std::as_const(*this).ListOf(Kind));
}

// okAvi, okDevices and any unknown kind all land on the AVI list.
const std::vector<TVideoOutputOptions>& TVideo::ListOf(int Kind) const {
  switch (Kind) {
    case okHD:
      return hd_;
    case okDVD:
      return dvd_;
    case okWeb:
      return web_;
    case okApple:
      return apple_;
    case okMobile:
      return mobile_;
    case okPSP:
      return psp_;
    case okVimeo:
      return vimeo_;
    default:
      return avi_;
  }
}

TVideoOutputOptions TVideo::GetPreset(int Kind, int Index) const {
  const auto& list = ListOf(Kind);
  // Index is ignored for PSP: its one entry is returned even for an index that would be out of
  // range.
  if (Kind == okPSP) return list.front();
  if (Index < 0 || std::size_t(Index) >= list.size()) throw std::out_of_range("no such video preset");
  return list[std::size_t(Index)];
}

void TVideo::SetUserPreset(int Kind, const TVideoOutputOptions& Options) {
  auto& list = ListOf(Kind);
  // This needs a non-empty list, which every list is once LoadPresets has run, and the constructor
  // runs it. The kind is then set on the copied options: okDevices or an unknown kind writes into
  // the AVI list's last entry and is stored as okAvi.
  list.back() = Options;
  list.back().OutputKind = (Kind == okHD || Kind == okDVD || Kind == okWeb || Kind == okApple ||
                            Kind == okMobile || Kind == okPSP || Kind == okVimeo)
                               ? Kind
                               : okAvi;
}

int TVideo::PresetCount(int Kind) const {
  return int(ListOf(Kind).size());
}

// FrameRate and FrameRateText always hold the same text, and Rate is parsed from it here, so all
// three stay in step only when they are set through this method.
void TVideoOutputOptions::SetFrameRate(std::string_view Text) {
  FrameRate = std::string(Text);
  FrameRateText = FrameRate;
  Rate = FrameRateToRational(Text);
}

// Traces: "25.00" gives head "25" and 25/1; "7.50" gives "7.", trimmed to "7", and 7/1; "15.00"
// gives 15/1. Text that is empty or does not parse completely gives 0/1, which callers treat as no
// rate.
TRational FrameRateToRational(std::string_view Text) {
  if (Text == "23.98") return {24000, 1001};
  if (Text == "29.97") return {30000, 1001};
  if (Text == "59.94") return {60000, 1001};
  std::string_view head = Text.substr(0, 2);
  // A trailing point ("7.") still reads as a number, as in "7.50".
  if (!head.empty() && head.back() == '.') head.remove_suffix(1);
  double v = 0;
  // chars_format::fixed rejects exponents. Because ptr must reach the end of head, "2x" fails
  // instead of reading as 2.
  const auto [ptr, ec] = std::from_chars(head.data(), head.data() + head.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != head.data() + head.size() || head.empty()) return {0, 1};
  return {Round(v), 1};
}

// Names are matched case-insensitively, so "H.264" and "h.264" both give libx264, and "MPEG" in
// any case gives "mpeg". Any other name gives an empty string.
std::string CodecNameToEncoder(std::string_view Name) {
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"divx", "mpeg4"},     {"xvid", "libxvid"}, {"h.264", "libx264"},
      {"mp3", "libmp3lame"}, {"aac", "libfaac"},  {"ogg", "libvorbis"},
      {"flac", "flac"},      {"mpeg4", "mpeg4"},  {"h.263", "h263"},
  };
  const std::string key = Lower(Name);
  for (const auto& [name, encoder] : kTable)
    if (key == name) return std::string(encoder);
  if (key == "mpeg") return "mpeg";
  return {};
}

// The video codec is checked before the target, so only presets with none of these four encoders,
// such as the DVD presets with their empty codec, reach "MPEG". An mpeg4 preset shows as DivX only
// when it is tagged DIVX.
std::string PresetCodecName(const TOutputOptions& Options) {
  const std::string& v = Options.VideoCodec;
  if (v == "mpeg4") return Options.VideoTag == "DIVX" ? "DivX" : "MPEG4";
  if (v == "libxvid") return "XviD";
  if (v == "libx264") return "H.264";
  if (v == "h263") return "H.263";
  if (Options.Target == tgDVD) return "MPEG";
  return {};
}

}  // namespace lumetra
