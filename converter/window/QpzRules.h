// The rules of the converter's wizard window as plain functions: command line, page buttons,
// output-type buttons, the settings page's two-way mapping to presets and its checks, progress
// and remaining time, and the output file name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter/vx_video.h"

namespace lumetra {

// ---- Command line

struct TQpzCommandLine {
  bool Run = false;         // false: no project named; end at once, without a window and without a message
  std::string ProjectPath;  // argument 1, whole (a relative one taken from the working folder)
  bool Dvd = false;         // argument 2 is exactly "dvd"
};
// args without the program name; workingFolder: where a relative project lies (empty: ours).
TQpzCommandLine ParseQpzCommandLine(const std::vector<std::string>& args,
                                    const std::string& workingFolder = {});
// Why the project file cannot be read (it is missing, a folder, not ours to read, not a regular
// file): the system's text; empty when it can be read.
std::string ProjectFileProblem(const std::string& path);

// ---- Pages and their buttons

enum TQpzPage : int {
  qpChoice = 0,        // output types
  qpSettings = 1,      // presets and settings
  qpEncoding = 2,      // progress
  qpEnd = 3,           // finished or stopped
  qpError = 4,         // the error text
  qpWebSites = 5,      // web sites
  qpDevices = 6,       // devices
  qpDvdTarget = 7,     // DVD destination
  qpDvdTemplates = 8,  // DVD menu templates
  qpDvdMenu = 9,       // DVD menu editor
  qpPageCount = 10,
};

struct TWizardButton {
  bool Visible = true;
  bool Enabled = true;
  bool Bold = false;
  std::string Caption;  // empty: unchanged
};
struct TWizardButtons {
  TWizardButton Back, Convert, Close;
  bool CloseUnchanged = false;  // the close button keeps what it had
  bool QualityVisible = true;   // page 1: the quality list and its label
};
TWizardButtons WizardButtons(int page, int outputKind);

// Where the back button leads from a page; -1: nowhere.
int BackPage(int page, int outputKind, bool menuChosen);

// ---- Output-type buttons

enum class TOutputButton {
  Avi,        // VideoButton1
  HD,         // VideoButton2
  Devices,    // VideoButton3
  WebSites,   // VideoButton5
  Dvd,        // VideoButton6
  YouTube,    // BitBtn2
  Facebook,   // BitBtn9
  MySpace,    // BitBtn8
  Yahoo,      // BitBtn7
  SocialNet,  // BitBtn10 and the logos: VKontakte in Russian, else Vimeo
  Apple,      // VXButton7
  Mobile,     // VXButton8
  PSP,        // VXButton6
};

struct TOutputTypeSetup {
  int Kind = 0;           // 0: the button only shows a page
  std::string Filter;     // save dialog filter (text|pattern)
  std::string Extension;  // default extension, without the dot
  std::vector<std::string> PresetItems;
  int PresetSelected = 0;
  std::vector<std::string> CodecItems;
  bool CodecEnabled = true;
  bool InfoButtonVisible = true;
  std::vector<std::string> FrameRates;
  std::vector<std::string> SampleRates;
  int NextPage = qpSettings;
  bool StartAtOnce = false;  // converts at once with the first preset
};
// russian: the interface language is Russian.
TOutputTypeSetup OutputTypeSetup(TOutputButton button, bool russian);

// ---- Settings page

// The settings page's controls, as values.
struct TSettingsValues {
  int Preset = 0;              // PresetBox position
  int Quality = 0;             // QualityBox position (0 high, 1 medium, 2 low)
  int VideoCodec = -1;         // position in VideoCodecBox
  std::string VideoCodecText;  // its text
  std::string FrameRate;       // text of FrameRateBox
  int FrameRateIndex = -1;
  std::string VideoBitrate;   // BitrateEdit1, kbit/s
  std::string AudioBitrate;   // BitrateEdit2, kbit/s
  std::string Width, Height;  // FrameEditW, FrameEditH
  std::string SampleRate;     // text of SampleRateEdit
  int SampleRateIndex = -1;
  int AudioMode = 1;        // AudioModeBox: 0 mono, 1 stereo
  std::string Description;  // Memo1

  friend bool operator==(const TSettingsValues&, const TSettingsValues&) = default;
};

// The preset entry the page's lists choose.
int PresetIndex(int kind, int presetPos, int qualityPos);

// The page's controls read into a user preset of the kind.
TVideoOutputOptions ReadOptions(int kind, const TSettingsValues& values);

// What the page shows for a preset: values keeps Preset and Quality; the codec, frame rate and
// sample rate positions are looked up in the lists (-1 when absent).
TSettingsValues PresetValues(const TVideoOutputOptions& preset, const TSettingsValues& values,
                             const std::vector<std::string>& codecItems,
                             const std::vector<std::string>& frameRates,
                             const std::vector<std::string>& sampleRates);

// The quality list is offered only for a preset item that is not the last (the user settings).
bool QualityEnabled(int kind, int presetPos, int presetCount);
// The mobile type's 3GP presets (positions 4..6 of 8).
bool Is3gpPreset(int kind, int presetPos, int presetCount);
// The audio controls are enabled unless the codec is H.263 (its sound is fixed).
bool AudioControlsEnabled(const std::string& codecText);

enum class TSettingsControl { None, VideoCodec, FrameRate, VideoBitrate, AudioBitrate, Width, Height };
struct TSettingsCheck {
  bool Ok = true;
  std::string Message;                                // the warning shown
  TSettingsControl Control = TSettingsControl::None;  // gets the focus when its group shows
};
// The checks before a conversion, in order: codec, video bit rate 64..30000, audio bit rate
// 10..512, width and height 32..3000; then what the encoders need: a frame rate above 0, even
// sizes (4:2:0 pictures) and, for H.263, one of its picture sizes.
TSettingsCheck CheckSettings(const TSettingsValues& values);

// The folder of the output file must exist and take a new file.
TSettingsCheck CheckOutputFolder(const std::string& outputFile);

// A save filter "text|*.a;*.b" as the file dialog takes it: "text (*.a *.b)". The language
// texts already end with their pattern list in brackets ("MP4 video (*.mp4)"); that list gives
// way to the filter's own.
std::string SaveDialogFilter(const std::string& filter);

// The name the user typed, kept exactly; extension (without the dot) is added only when the name
// does not end with it (compared without regard to case).
std::string OutputFileName(const std::string& typed, const std::string& extension);

// ---- Progress

struct TProgressState {
  bool AudioConverting = false;
  double AudioProgress = 0;  // percent
  int TaskCount = 0;         // encoding tasks started
  std::int64_t EncodeFrameNumber = 0;
  std::int64_t TotalVideoFrames = 0;
  std::int64_t TotalMenuFrames = 0;
  bool Dvd = false;
  bool MenuChosen = false;
  int DvdGauge = 0, DvdGaugeMax = 100;
};
struct TGauges {
  int Audio = -1;  // -1: unchanged
  int Video = -1;
};
TGauges ProgressGauges(const TProgressState& s);
// The whole percent a gauge at position of maximum shows (100 only at the maximum); 0 for an
// empty gauge.
int GaugePercent(std::int64_t position, std::int64_t maximum);

// Milliseconds still to go after elapsedSinceEncodeMs of encoding; 0 when unknown.
double RemainingTime(const TProgressState& s, double elapsedSinceEncodeMs);

// "<label> h:mm:ss", or "<label> ..." when the time left is not known.
std::string TimeLeftText(double remainingMs, bool videoDone);

}  // namespace lumetra
