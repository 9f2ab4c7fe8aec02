/*
 * Holds the converter wizard's rules as plain functions: reading the command line, the buttons and
 * Back target of each page, what each output button sets up, and the move between the settings
 * page's texts and encoder options. OutputTypeSetup fills the page's lists. ReadOptions turns the
 * page's texts (TSettingsValues) into TVideoOutputOptions, and PresetValues turns a preset back
 * into those texts. CheckSettings and CheckOutputFolder reject values before a run. The progress
 * helpers turn the job's TProgressState into gauge positions and a time-left text. Apart from
 * constant lists, the functions here keep no state between calls.
 */
#include "converter/window/QpzRules.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/services/vx_utils.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

// A whole number typed in an edit; false for anything else (empty, signs, letters, overflow).
bool ParseWhole(const std::string& text, int& value) {
  // Nine digits at most, so any accepted text fits in an int. from_chars takes no leading '+' or
  // space, a parsed '-' fails the value >= 0 test, and the ptr test rejects trailing text such as
  // "12a". On that last failure value has already been written, so callers must not use it after
  // false.
  if (text.empty() || text.size() > 9) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= 0;
}

// "" or "abc" gives fallback and "720" gives 720; the fallback also covers the partly written
// value ParseWhole can leave.
int WholeOr(const std::string& text, int fallback) {
  int v = 0;
  return ParseWhole(text, v) ? v : fallback;
}

TSettingsCheck Fail(const std::string& message, TSettingsControl control) {
  return TSettingsCheck{false, message, control};
}

// Exact, case-sensitive text match; the first match wins when an item repeats, and -1 means
// absent.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  const auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : int(it - items.begin());
}

// Rates are texts with two decimals. PresetValues finds a preset's rate here by exact text, so
// "25" would not match "25.00".
const std::vector<std::string>& AllFrameRates() {
  static const std::vector<std::string> rates{"15.00", "23.98", "24.00", "25.00", "29.97",
                                              "30.00", "50.00", "59.94", "60.00"};
  return rates;
}

// Mobile adds 8000 Hz to the common list, and DVD offers only 48000 Hz; any other kind gets the
// common list.
const std::vector<std::string>& SampleRatesOf(int kind) {
  static const std::vector<std::string> common{"22050", "32000", "44100", "48000"};
  static const std::vector<std::string> mobile{"8000", "22050", "32000", "44100", "48000"};
  static const std::vector<std::string> dvd{"48000"};
  return kind == okMobile ? mobile : kind == okDVD ? dvd : common;
}

const std::string kMp4Filter = "|*.mp4";

}  // namespace

// With no arguments or an empty first one, c is returned as constructed and Run stays unset here.
// The second argument must be exactly "dvd"; "DVD" takes the ordinary path.
TQpzCommandLine ParseQpzCommandLine(const std::vector<std::string>& args, const std::string& workingFolder) {
  TQpzCommandLine c;
  if (args.empty() || args[0].empty()) return c;
  c.Run = true;
  c.ProjectPath = WholeFilePath(args[0], workingFolder);
  c.Dvd = args.size() > 1 && args[1] == "dvd";
  return c;
}

// Empty when RegularFileError reports 0; otherwise the text for its error code.
std::string ProjectFileProblem(const std::string& path) {
  const int err = RegularFileError(path);
  return err == 0 ? std::string() : RegularFileErrorText(err);
}

// Braced values set each TWizardButton's fields in declaration order, and hidden turns a button
// both invisible and disabled. The web-site and device pages, and any page not listed, set
// CloseUnchanged instead of touching Close. QualityVisible relies on the order of the okXxx
// values: only kinds declared before okWeb show the quality list.
TWizardButtons WizardButtons(int page, int outputKind) {
  TWizardButtons b;
  auto hidden = [](TWizardButton& button) {
    button.Visible = false;
    button.Enabled = false;
  };
  switch (page) {
    case qpChoice:
      hidden(b.Back);
      b.Convert = {true, false, false, CAPTION_NEXT};
      b.Close = {true, true, false, CAPTION_CANCEL};
      break;
    case qpSettings:
      b.Back = {true, true, false, CAPTION_BACK};
      b.Convert = {true, true, true, outputKind == okDVD ? CAPTION_WRITEDVD : CAPTION_CONVERT};
      b.Close = {true, true, false, CAPTION_CANCEL};
      b.QualityVisible = outputKind < okWeb;
      break;
    case qpEncoding:
      hidden(b.Back);
      b.Convert = {false, true, false, CAPTION_CONVERT};
      b.Close = {true, true, false, CAPTION_STOP};
      break;
    case qpEnd:
    case qpError:
      hidden(b.Back);
      b.Convert = {false, true, false, ""};
      b.Close = {true, true, false, CAPTION_CLOSE};
      break;
    case qpWebSites:
    case qpDevices:
      b.Back = {true, true, false, ""};
      b.Convert = {true, false, false, CAPTION_NEXT};
      b.CloseUnchanged = true;
      break;
    case qpDvdTarget:
      b.Back = {true, true, false, ""};
      b.Convert = {true, false, false, CAPTION_NEXT};
      b.Close = {true, true, false, CAPTION_CANCEL};
      break;
    case qpDvdTemplates:
      hidden(b.Back);
      b.Convert = {true, true, false, CAPTION_NEXT};
      b.Close = {true, true, false, CAPTION_CANCEL};
      break;
    case qpDvdMenu:
      b.Back = {true, true, false, ""};
      b.Convert = {true, true, false, CAPTION_NEXT};
      b.Close = {true, true, false, CAPTION_CANCEL};
      break;
    default:
      b.CloseUnchanged = true;
      break;
  }
  return b;
}

// -1 means there is no page to go back to. Kinds not listed under the settings page, such as
// okPSP, also give -1. From the DVD target page, Back returns to the menu page only when a menu
// was chosen, otherwise to the templates page.
int BackPage(int page, int outputKind, bool menuChosen) {
  switch (page) {
    case qpSettings:
      switch (outputKind) {
        case okAvi:
        case okHD:
          return qpChoice;
        case okDVD:
          return qpDvdTarget;
        case okDevices:
        case okApple:
        case okMobile:
          return qpDevices;
        case okWeb:
        case okVimeo:
          return qpWebSites;
        default:
          return -1;
      }
    case qpWebSites:
    case qpDevices:
      return qpChoice;
    case qpDvdTarget:
      return menuChosen ? qpDvdMenu : qpDvdTemplates;
    case qpDvdMenu:
      return qpDvdTemplates;
    default:
      return -1;
  }
}

// Devices and WebSites only name their next page and return early, so their frame and sample rate
// lists stay empty. Every other button falls through to the tail below.
TOutputTypeSetup OutputTypeSetup(TOutputButton button, bool russian) {
  TOutputTypeSetup s;
  const std::vector<std::string> h264{"H.264"};
  // The setup shared by the web targets; selected is the preset shown first, and atOnce sets
  // StartAtOnce.
  auto web = [&](int selected, bool atOnce) {
    s.Kind = okWeb;
    s.Filter = CAPTION_MP4_FILTER + kMp4Filter;
    s.Extension = "mp4";
    s.PresetItems = {CAPTION_ITEM_YT_1, CAPTION_ITEM_YT_2, CAPTION_ITEM_YT_3, CAPTION_ITEM_USER};
    s.PresetSelected = selected;
    s.CodecItems = h264;
    s.StartAtOnce = atOnce;
  };
  switch (button) {
    case TOutputButton::Avi:
      s.Kind = okAvi;
      s.Filter = CAPTION_AVI_FILTER + "|*.avi";
      s.Extension = "avi";
      s.PresetItems = {CAPTION_ITEM_AVI_1, CAPTION_ITEM_AVI_2, CAPTION_ITEM_AVI_3, CAPTION_ITEM_USER};
      s.CodecItems = {"XviD", "DivX", "H.264"};
      break;
    case TOutputButton::HD:
      s.Kind = okHD;
      s.Filter = CAPTION_MP4_FILTER + kMp4Filter;
      s.Extension = "mp4";
      s.PresetItems = {CAPTION_ITEM_HD_1, CAPTION_ITEM_HD_2, CAPTION_ITEM_HD_3, CAPTION_ITEM_USER};
      s.PresetSelected = 1;
      s.CodecItems = h264;
      break;
    case TOutputButton::Devices:
      s.NextPage = qpDevices;
      return s;
    case TOutputButton::WebSites:
      s.NextPage = qpWebSites;
      return s;
    case TOutputButton::Dvd:
      s.Kind = okDVD;
      s.Filter = "MPEG Video|*.vob";
      s.Extension = "vob";
      s.PresetItems = {CAPTION_ITEM_DVD_1, CAPTION_ITEM_DVD_2};
      // The first DVD preset is shown first when russian is set, the second otherwise.
      s.PresetSelected = russian ? 0 : 1;
      s.CodecItems = {"MPEG"};
      s.CodecEnabled = false;
      s.InfoButtonVisible = false;
      s.NextPage = qpDvdTemplates;
      break;
    case TOutputButton::YouTube:
      web(0, false);
      break;
    case TOutputButton::Facebook:
    case TOutputButton::MySpace:
    case TOutputButton::Yahoo:
      web(0, true);
      break;
    // In Russian this button is a plain web target. Otherwise it becomes Vimeo, with its own
    // presets and no StartAtOnce.
    case TOutputButton::SocialNet:
      if (russian) {
        web(0, true);
      } else {
        s.Kind = okVimeo;
        s.Filter = CAPTION_MP4_FILTER + kMp4Filter;
        s.Extension = "mp4";
        s.PresetItems = {CAPTION_ITEM_VIMEO_1, CAPTION_ITEM_VIMEO_2, CAPTION_ITEM_VIMEO_3, CAPTION_ITEM_USER};
        s.CodecItems = h264;
      }
      break;
    case TOutputButton::Apple:
      s.Kind = okApple;
      s.Filter = CAPTION_MP4_FILTER + kMp4Filter;
      s.Extension = "mp4";
      s.PresetItems = {CAPTION_ITEM_APPLE_1, CAPTION_ITEM_APPLE_2, CAPTION_ITEM_APPLE_3, CAPTION_ITEM_APPLE_4,
                       CAPTION_ITEM_USER};
      s.CodecItems = h264;
      break;
    case TOutputButton::Mobile:
      s.Kind = okMobile;
      s.Filter = CAPTION_MP4_FILTER + "|*.3gp";
      s.Extension = "3gp";
      s.PresetItems = {CAPTION_ITEM_PHONE_1, CAPTION_ITEM_PHONE_2, CAPTION_ITEM_PHONE_3, CAPTION_ITEM_PHONE_4,
                       CAPTION_ITEM_PHONE_5, CAPTION_ITEM_PHONE_6, CAPTION_ITEM_PHONE_7, CAPTION_ITEM_USER};
      s.CodecItems = {"MPEG4", "H.264", "H.263"};
      s.FrameRates = {"15.00", "25.00"};
      break;
    case TOutputButton::PSP:
      s.Kind = okPSP;
      s.Filter = CAPTION_MP4_FILTER + kMp4Filter;
      s.Extension = "mp4";
      s.PresetItems = {"Video for PSP (480x272)"};
      s.CodecItems = h264;
      s.StartAtOnce = true;
      break;
  }
  // Only Mobile narrows the frame rates, to 15 and 25; every other kind reaching here gets all of
  // them.
  if (s.FrameRates.empty()) s.FrameRates = AllFrameRates();
  s.SampleRates = SampleRatesOf(s.Kind);
  return s;
}

// Web, Apple, Mobile and Vimeo have one list, so the preset position is the index. PSP has a
// single preset. The rest have three qualities per preset: presetPos 1 with qualityPos 2 gives 5.
int PresetIndex(int kind, int presetPos, int qualityPos) {
  if (kind == okWeb || kind == okApple || kind == okMobile || kind == okVimeo) return presetPos;
  if (kind == okPSP) return 0;
  return presetPos * 3 + qualityPos;
}

// The inverse of PresetValues. A width or height that is not a whole number becomes 0, which
// CheckSettings would have refused.
TVideoOutputOptions ReadOptions(int kind, const TSettingsValues& values) {
  TVideoOutputOptions o;
  o.OutputKind = kind;
  // Only the first five characters are kept, as in "29.97", however long the text is.
  o.SetFrameRate(values.FrameRate.substr(0, 5));
  o.FrameWidth = WholeOr(values.Width, 0);
  o.FrameHeight = WholeOr(values.Height, 0);
  o.Description = CAPTION_MEMO_USER_VIDEO_1;
  o.VideoCodec = CodecNameToEncoder(values.VideoCodecText);
  // The range okWeb..okVimeo follows the enum's order. Kinds outside these branches, such as DVD
  // and PSP, keep the default audio codec.
  if (kind == okAvi)
    o.AudioCodec = "libmp3lame";
  else if (kind == okHD || (kind >= okWeb && kind <= okVimeo))
    o.AudioCodec = "libfaac";
  // DVD sets its target and takes no x264 preset or tag. Mobile's MPEG4 gets no DIVX tag.
  if (kind == okDVD) {
    o.Target = tgDVD;
  } else if (o.VideoCodec == "libx264") {
    const bool standard = kind == okAvi || kind == okHD || kind == okWeb || kind == okVimeo;
    o.VideoPreset = std::string(standard ? kX264DefaultPreset : kX264MobilePreset);
  } else if (o.VideoCodec == "mpeg4" && kind != okMobile) {
    o.VideoTag = "DIVX";
  }
  // The edits hold kbit/s, so "2500" becomes 2500000; unreadable text gives 0.
  o.VideoBitrate = WholeOr(values.VideoBitrate, 0) * 1000;
  o.AudioSampleRate = WholeOr(values.SampleRate, 44100);
  // AudioMode 0 gives one channel and 1 gives two; other values are clamped first.
  o.AudioChannels = std::clamp(values.AudioMode, 0, 1) + 1;
  o.AudioBitrate = WholeOr(values.AudioBitrate, 0) * 1000;
  // H.263 overrides the typed audio with 12.2 kbit/s mono at 8000 Hz, which is why
  // AudioControlsEnabled turns those controls off.
  if (o.VideoCodec == "h263") {
    o.AudioBitrate = 12200;
    o.AudioChannels = 1;
    o.AudioSampleRate = 8000;
  }
  o.FrameSizeText = std::to_string(o.FrameWidth) + "x" + std::to_string(o.FrameHeight);
  return o;
}

// Preset and Quality are carried over from values, so showing a preset never moves the lists. A
// codec, frame rate or sample rate missing from the page's lists gets index -1 and an empty text.
// Bitrates are shown in kbit/s with truncation, so 12200 shows as "12".
TSettingsValues PresetValues(const TVideoOutputOptions& preset, const TSettingsValues& values,
                             const std::vector<std::string>& codecItems,
                             const std::vector<std::string>& frameRates,
                             const std::vector<std::string>& sampleRates) {
  TSettingsValues v;
  v.Preset = values.Preset;
  v.Quality = values.Quality;
  v.VideoCodec = IndexOfText(PresetCodecName(preset), &codecItems);
  v.VideoCodecText = v.VideoCodec >= 0 ? codecItems[std::size_t(v.VideoCodec)] : "";
  v.Description = preset.Description;
  v.VideoBitrate = std::to_string(preset.VideoBitrate / 1000);
  v.Width = std::to_string(preset.FrameWidth);
  v.Height = std::to_string(preset.FrameHeight);
  v.FrameRateIndex = IndexOf(frameRates, preset.FrameRate);
  v.FrameRate = v.FrameRateIndex >= 0 ? preset.FrameRate : "";
  v.AudioBitrate = std::to_string(preset.AudioBitrate / 1000);
  v.SampleRateIndex = IndexOf(sampleRates, std::to_string(preset.AudioSampleRate));
  v.SampleRate = v.SampleRateIndex >= 0 ? sampleRates[std::size_t(v.SampleRateIndex)] : "";
  v.AudioMode = std::clamp(preset.AudioChannels - 1, 0, 1);
  return v;
}

// DVD always keeps quality. For other kinds the last preset (CAPTION_ITEM_USER in
// OutputTypeSetup's lists) disables it.
bool QualityEnabled(int kind, int presetPos, int presetCount) {
  return kind != okDVD ? presetPos != presetCount - 1 : true;
}

// With Mobile's eight presets, positions 4, 5 and 6 count; position 7 is the user item.
bool Is3gpPreset(int kind, int presetPos, int presetCount) {
  return kind == okMobile && presetPos > 3 && presetPos != presetCount - 1;
}

bool AudioControlsEnabled(const std::string& codecText) {
  return !SameText(codecText, "H.263");
}

// Checks run in order, and the first failure names the control to focus. Bitrates are in kbit/s:
// video 64 to 30000, audio 10 to 512. Frame sides must be 32 to 3000.
TSettingsCheck CheckSettings(const TSettingsValues& v) {
  int vb = 0, ab = 0, w = 0, h = 0;
  if (v.VideoCodec < 0 || v.VideoCodecText.empty())
    return Fail(MSG_BAD_SETTINGS_1, TSettingsControl::VideoCodec);
  if (!ParseWhole(v.VideoBitrate, vb) || vb < 64 || vb > 30000)
    return Fail(MSG_BAD_SETTINGS_2, TSettingsControl::VideoBitrate);
  if (!ParseWhole(v.AudioBitrate, ab) || ab < 10 || ab > 512)
    return Fail(MSG_BAD_SETTINGS_3, TSettingsControl::AudioBitrate);
  if (!ParseWhole(v.Width, w) || w < 32 || w > 3000) return Fail(MSG_BAD_SETTINGS_4, TSettingsControl::Width);
  if (!ParseWhole(v.Height, h) || h < 32 || h > 3000)
    return Fail(MSG_BAD_SETTINGS_5, TSettingsControl::Height);
  // What the encoders need beyond the ranges.
  const TRational rate = FrameRateToRational(v.FrameRate);
  if (rate.Numerator <= 0 || rate.Denominator <= 0)
    return Fail(MSG_BAD_SETTINGS_1, TSettingsControl::FrameRate);
  // Odd sides are refused: 721 fails on Width.
  if (w % 2) return Fail(MSG_BAD_SETTINGS_4, TSettingsControl::Width);
  if (h % 2) return Fail(MSG_BAD_SETTINGS_5, TSettingsControl::Height);
  // H.263 takes only these five sizes. 176x120 has a known width, so Height is blamed; 320x240 has
  // an unknown width, so Width is blamed.
  if (SameText(v.VideoCodecText, "H.263")) {
    static constexpr int kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
    bool widthKnown = false;
    for (const auto& s : kSizes) {
      if (s[0] == w && s[1] == h) return {};
      widthKnown = widthKnown || s[0] == w;
    }
    return widthKnown ? Fail(MSG_BAD_SETTINGS_5, TSettingsControl::Height)
                      : Fail(MSG_BAD_SETTINGS_4, TSettingsControl::Width);
  }
  return {};
}

// A bare file name is checked in ".". An empty name or a missing folder gives MSG_PATH_NOT_FOUND.
// A folder without write and search rights, or a name that is itself a folder, gives
// MSG_NOT_SAVE_FILE.
TSettingsCheck CheckOutputFolder(const std::string& outputFile) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(outputFile);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (outputFile.empty() || !fs::is_directory(folder, ec))
    return Fail(MSG_PATH_NOT_FOUND, TSettingsControl::None);
  if (::access(folder.c_str(), W_OK | X_OK) != 0 || fs::is_directory(file, ec))
    return Fail(MSG_NOT_SAVE_FILE, TSettingsControl::None);
  return {};
}

// "MPEG Video (*.vob)|*.vob;*.VOB" becomes "MPEG Video (*.vob *.VOB)": the old parenthesis and its
// spaces are dropped, and ';' becomes a space. The open > 0 test keeps a text that is only
// "(...)". A filter without '|' is returned as it is.
std::string SaveDialogFilter(const std::string& filter) {
  const auto bar = filter.find('|');
  if (bar == std::string::npos) return filter;
  std::string text = filter.substr(0, bar);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const auto open = text.rfind('(');
  if (open != std::string::npos && open > 0 && !text.empty() && text.back() == ')') {
    text.erase(open);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  std::string patterns = filter.substr(bar + 1);
  std::replace(patterns.begin(), patterns.end(), ';', ' ');
  return text + " (" + patterns + ")";
}

// ("clip", "mp4") gives "clip.mp4", "clip.MP4" is kept, and "clip." gives "clip.mp4". The length
// test means ".mp4" alone gives ".mp4.mp4".
std::string OutputFileName(const std::string& typed, const std::string& extension) {
  if (typed.empty() || extension.empty()) return typed;
  const std::string suffix = "." + extension;
  if (typed.size() > suffix.size()) {
    const std::string tail = typed.substr(typed.size() - suffix.size());
    const bool same = std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (same) return typed;
  }
  if (typed.back() == '.') return typed + extension;
  return typed + suffix;
}

// 150 of 600 gives 25, 700 of 600 is clamped to 100, and maximum 0 gives 0; the product is taken
// in 64 bits.
int GaugePercent(std::int64_t position, std::int64_t maximum) {
  if (maximum <= 0) return 0;
  return int(std::clamp<std::int64_t>(position, 0, maximum) * 100 / maximum);
}

// The audio phase wins. Task 1 maps video frames to 0..100, and task 2 maps menu frames to
// 100..120: 30 of 60 menu frames gives 110. Any other state leaves the gauges as constructed.
TGauges ProgressGauges(const TProgressState& s) {
  TGauges g;
  if (s.AudioConverting) {
    g.Audio = std::clamp(Round(s.AudioProgress), 0, 100);
  } else if (s.TaskCount == 1 && s.TotalVideoFrames > 0) {
    g.Video = std::clamp(Round(double(s.EncodeFrameNumber) * 100.0 / double(s.TotalVideoFrames)), 0, 100);
  } else if (s.TaskCount == 2 && s.TotalMenuFrames > 0) {
    g.Video = std::clamp(Round(double(s.EncodeFrameNumber) * 20.0 / double(s.TotalMenuFrames)), 0, 20) + 100;
  }
  return g;
}

// The estimate is from a percentage p. For DVD, frames count for 90 and the DVD gauge for 10, and
// during task 2 the video frames count as done. Elsewhere, 250 of 1000 frames gives p = 25, and
// with 60000 ms elapsed that gives 60000 * 4 - 60000 = 180000 ms left. No progress gives 0.
double RemainingTime(const TProgressState& s, double elapsedSinceEncodeMs) {
  double p = 0;
  if (s.Dvd) {
    const double done = double(s.EncodeFrameNumber) + (s.TaskCount == 2 ? double(s.TotalVideoFrames) : 0.0);
    const double total = double(s.TotalVideoFrames) + (s.MenuChosen ? double(s.TotalMenuFrames) : 0.0);
    p = (total > 0 ? done / total * 90 : 0) +
        (s.DvdGaugeMax > 0 ? double(s.DvdGauge) / s.DvdGaugeMax * 10 : 0);
  } else if (s.TotalVideoFrames > 0) {
    p = std::max(0.0, double(s.EncodeFrameNumber) / double(s.TotalVideoFrames) * 100);
  }
  if (p <= 0) return 0;
  const double e = elapsedSinceEncodeMs;
  return std::max(0.0, e * (100 / p) - e);
}

// A zero estimate before the video is done shows "..." rather than a zero duration.
std::string TimeLeftText(double remainingMs, bool videoDone) {
  if (remainingMs > 0 || videoDone) return CAPTION_TIME_LEFT + " " + FormatDuration(Round64(remainingMs));
  return CAPTION_TIME_LEFT + " ...";
}

}  // namespace lumetra
