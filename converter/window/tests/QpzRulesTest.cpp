// The converter window's rules as tables, without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestMedia.h"
#include "converter/window/QpzRules.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/ui/ExceptonDlg.h"

namespace lumetra {
namespace {

// Any first argument names the project, made whole from the working folder (whether it exists
// is for the window to tell; ".." after a folder that is not there is left to the kernel); without
// one the program ends at once.
TEST(QpzCommandLine, Table) {
  struct TCase {
    std::vector<std::string> Args;
    bool Run;
    std::string Project;
    bool Dvd;
  };
  const std::string in = "/home/u/Shows";
  const TCase cases[] = {
      {{}, false, "", false},
      {{""}, false, "", false},
      {{"", "dvd"}, false, "", false},
      {{"missing.qpz"}, true, "/home/u/Shows/missing.qpz", false},
      {{"show.qpz"}, true, "/home/u/Shows/show.qpz", false},
      {{"two words.qpz"}, true, "/home/u/Shows/two words.qpz", false},
      {{"./sub/./show.qpz"}, true, "/home/u/Shows/sub/show.qpz", false},
      {{"../show.qpz", "dvd"}, true, "/home/u/Shows/../show.qpz", true},
      {{"/data/a//b/./show.qpz"}, true, "/data/a/b/show.qpz", false},
      {{"show.qpz", "dvd"}, true, "/home/u/Shows/show.qpz", true},
      {{"show.qpz", "DVD"}, true, "/home/u/Shows/show.qpz", false},
      {{"show.qpz", "Dvd"}, true, "/home/u/Shows/show.qpz", false},
      {{"show.qpz", "dvd "}, true, "/home/u/Shows/show.qpz", false},
      {{"show.qpz", "dvd", "extra"}, true, "/home/u/Shows/show.qpz", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? std::string("(none)") : c.Args[0]);
    const TQpzCommandLine l = ParseQpzCommandLine(c.Args, in);
    EXPECT_EQ(l.Run, c.Run);
    EXPECT_EQ(l.Dvd, c.Dvd);
    EXPECT_EQ(l.ProjectPath, c.Project);
  }
  // Without a folder given, the program's working folder.
  EXPECT_EQ(ParseQpzCommandLine({"show.qpz"}).ProjectPath,
            std::filesystem::current_path().string() + "/show.qpz");
}

// "link/../p.qpz" names the project beside the folder the link leads to, as "ls" finds it; the
// converter opens that file, not one beside the link.
TEST(QpzCommandLine, ProjectNamedThroughALinkedFolder) {
  const test::TScratchDir dir;
  const std::string top = std::filesystem::canonical(dir.Path()).string();
  std::filesystem::create_directories(top + "/real/deep");
  std::ofstream(top + "/real/p.qpz") << "<LumetraProject/>";
  std::filesystem::create_directory_symlink(top + "/real/deep", top + "/link");
  for (const char* given : {"link/../p.qpz", "./link/../deep/../p.qpz", "real/deep/../p.qpz"}) {
    SCOPED_TRACE(given);
    const TQpzCommandLine l = ParseQpzCommandLine({given}, top);
    EXPECT_EQ(l.ProjectPath, top + "/real/p.qpz");
    EXPECT_EQ(ProjectFileProblem(l.ProjectPath), "");
  }
}

// A project file that cannot be read is told by the reason; a readable one by nothing.
TEST(QpzCommandLine, ProjectFileProblem) {
  const test::TScratchDir dir;
  const std::string project = dir.File("show.qpz");
  std::ofstream(project) << "<LumetraProject/>";
  EXPECT_EQ(ProjectFileProblem(project), "");
  EXPECT_EQ(ProjectFileProblem(dir.File("missing.qpz")), std::strerror(ENOENT));
  EXPECT_EQ(ProjectFileProblem(dir.Path()), std::strerror(EISDIR));
  EXPECT_FALSE(ProjectFileProblem("/dev/null").empty());
}

TEST(QpzWizard, ButtonsPerPage) {
  struct TCase {
    int Page, Kind;
    bool BackVisible, ConvertVisible, ConvertEnabled, ConvertBold;
    std::string ConvertCaption, CloseCaption;  // empty close: unchanged
  };
  const TCase cases[] = {
      {qpChoice, 0, false, true, false, false, CAPTION_NEXT, CAPTION_CANCEL},
      {qpSettings, okAvi, true, true, true, true, CAPTION_CONVERT, CAPTION_CANCEL},
      {qpSettings, okDVD, true, true, true, true, CAPTION_WRITEDVD, CAPTION_CANCEL},
      {qpEncoding, okAvi, false, false, true, false, CAPTION_CONVERT, CAPTION_STOP},
      {qpEnd, okAvi, false, false, true, false, "", CAPTION_CLOSE},
      {qpError, okAvi, false, false, true, false, "", CAPTION_CLOSE},
      {qpWebSites, 0, true, true, false, false, CAPTION_NEXT, ""},
      {qpDevices, 0, true, true, false, false, CAPTION_NEXT, ""},
      {qpDvdTarget, okDVD, true, true, false, false, CAPTION_NEXT, CAPTION_CANCEL},
      {qpDvdTemplates, okDVD, false, true, true, false, CAPTION_NEXT, CAPTION_CANCEL},
      {qpDvdMenu, okDVD, true, true, true, false, CAPTION_NEXT, CAPTION_CANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Page);
    const TWizardButtons b = WizardButtons(c.Page, c.Kind);
    EXPECT_EQ(b.Back.Visible, c.BackVisible);
    EXPECT_EQ(b.Convert.Visible, c.ConvertVisible);
    EXPECT_EQ(b.Convert.Enabled, c.ConvertEnabled);
    EXPECT_EQ(b.Convert.Bold, c.ConvertBold);
    EXPECT_EQ(b.Convert.Caption, c.ConvertCaption);
    EXPECT_EQ(b.CloseUnchanged, c.CloseCaption.empty());
    if (!c.CloseCaption.empty()) EXPECT_EQ(b.Close.Caption, c.CloseCaption);
  }
  // The quality list shows for the types below the web sites only.
  for (int kind = okAvi; kind <= okVimeo; ++kind)
    EXPECT_EQ(WizardButtons(qpSettings, kind).QualityVisible, kind < okWeb);
}

TEST(QpzWizard, BackPages) {
  struct TCase {
    int Page, Kind;
    bool Menu;
    int Expected;
  };
  const TCase cases[] = {
      {qpSettings, okAvi, false, qpChoice},
      {qpSettings, okHD, false, qpChoice},
      {qpSettings, okDVD, false, qpDvdTarget},
      {qpSettings, okDevices, false, qpDevices},
      {qpSettings, okApple, false, qpDevices},
      {qpSettings, okMobile, false, qpDevices},
      {qpSettings, okWeb, false, qpWebSites},
      {qpSettings, okVimeo, false, qpWebSites},
      {qpSettings, okPSP, false, -1},
      {qpWebSites, 0, false, qpChoice},
      {qpDevices, 0, false, qpChoice},
      {qpDvdTarget, okDVD, false, qpDvdTemplates},
      {qpDvdTarget, okDVD, true, qpDvdMenu},
      {qpDvdMenu, okDVD, false, qpDvdTemplates},
      {qpChoice, 0, false, -1},
      {qpEncoding, okAvi, false, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BackPage(c.Page, c.Kind, c.Menu), c.Expected) << c.Page << " " << c.Kind;
}

TEST(QpzWizard, OutputTypeButtons) {
  struct TCase {
    TOutputButton Button;
    bool Russian;
    int Kind;
    std::string Extension;
    int Selected;
    bool AtOnce;
    int NextPage;
  };
  const TCase cases[] = {
      {TOutputButton::Avi, false, okAvi, "avi", 0, false, qpSettings},
      {TOutputButton::HD, false, okHD, "mp4", 1, false, qpSettings},
      {TOutputButton::Devices, false, 0, "", 0, false, qpDevices},
      {TOutputButton::WebSites, false, 0, "", 0, false, qpWebSites},
      {TOutputButton::Dvd, false, okDVD, "vob", 1, false, qpDvdTemplates},
      {TOutputButton::Dvd, true, okDVD, "vob", 0, false, qpDvdTemplates},
      {TOutputButton::YouTube, false, okWeb, "mp4", 0, false, qpSettings},
      {TOutputButton::Facebook, false, okWeb, "mp4", 0, true, qpSettings},
      {TOutputButton::MySpace, false, okWeb, "mp4", 0, true, qpSettings},
      {TOutputButton::Yahoo, false, okWeb, "mp4", 0, true, qpSettings},
      {TOutputButton::SocialNet, true, okWeb, "mp4", 0, true, qpSettings},
      {TOutputButton::SocialNet, false, okVimeo, "mp4", 0, false, qpSettings},
      {TOutputButton::Apple, false, okApple, "mp4", 0, false, qpSettings},
      {TOutputButton::Mobile, false, okMobile, "3gp", 0, false, qpSettings},
      {TOutputButton::PSP, false, okPSP, "mp4", 0, true, qpSettings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Button));
    const TOutputTypeSetup s = OutputTypeSetup(c.Button, c.Russian);
    EXPECT_EQ(s.Kind, c.Kind);
    EXPECT_EQ(s.Extension, c.Extension);
    EXPECT_EQ(s.PresetSelected, c.Selected);
    EXPECT_EQ(s.StartAtOnce, c.AtOnce);
    EXPECT_EQ(s.NextPage, c.NextPage);
    if (s.Kind == 0) continue;
    // Every preset item has its entry, the last being the user settings (PSP: its one record).
    TVideo presets;
    if (s.Kind != okDVD && s.Kind != okPSP)
      EXPECT_EQ(PresetIndex(s.Kind, int(s.PresetItems.size()) - 1, 0), presets.PresetCount(s.Kind) - 1);
    EXPECT_FALSE(s.CodecItems.empty());
    EXPECT_FALSE(s.FrameRates.empty());
    EXPECT_FALSE(s.SampleRates.empty());
  }
}

// Every built-in preset shown on the page and read back gives the same video.
TEST(QpzSettings, PresetShownAndReadBackIsTheSameVideo) {
  const TVideo presets(2);
  const TOutputButton buttons[] = {TOutputButton::Avi,      TOutputButton::HD,     TOutputButton::YouTube,
                                   TOutputButton::Apple,    TOutputButton::Mobile, TOutputButton::PSP,
                                   TOutputButton::SocialNet};
  for (const auto b : buttons) {
    TOutputTypeSetup s = OutputTypeSetup(b, false);
    s.CodecItems = {"XviD", "DivX", "H.264", "MPEG4", "H.263"};
    for (int i = 0; i < presets.PresetCount(s.Kind); ++i) {
      const TVideoOutputOptions p = presets.GetPreset(s.Kind, i);
      SCOPED_TRACE(std::to_string(s.Kind) + "/" + std::to_string(i));
      const TSettingsValues v = PresetValues(p, {}, s.CodecItems, s.FrameRates, s.SampleRates);
      ASSERT_GE(v.VideoCodec, 0);
      ASSERT_GE(v.FrameRateIndex, 0);
      ASSERT_GE(v.SampleRateIndex, 0);
      EXPECT_TRUE(CheckSettings(v).Ok) << CheckSettings(v).Message;
      const TVideoOutputOptions r = ReadOptions(s.Kind, v);
      EXPECT_EQ(r.VideoCodec, p.VideoCodec);
      EXPECT_EQ(r.VideoTag, p.VideoTag);
      EXPECT_EQ(r.VideoPreset, p.VideoPreset);
      EXPECT_EQ(r.VideoBitrate, p.VideoBitrate);
      EXPECT_EQ(r.FrameWidth, p.FrameWidth);
      EXPECT_EQ(r.FrameHeight, p.FrameHeight);
      EXPECT_EQ(r.FrameRate, p.FrameRate);
      EXPECT_EQ(r.Rate, p.Rate);
      EXPECT_EQ(r.AudioSampleRate, p.AudioSampleRate);
      EXPECT_EQ(r.AudioChannels, p.AudioChannels);
      EXPECT_EQ(r.AudioBitrate, p.AudioBitrate);
      EXPECT_EQ(r.OutputKind, s.Kind);
    }
  }
}

TEST(QpzSettings, ReadOptionsRules) {
  TSettingsValues v;
  v.VideoCodec = 0;
  v.FrameRate = "25.00";
  v.VideoBitrate = "700";
  v.AudioBitrate = "128";
  v.Width = "320";
  v.Height = "240";
  v.SampleRate = "22050";
  v.AudioMode = 0;
  v.VideoCodecText = "H.263";
  TVideoOutputOptions o = ReadOptions(okMobile, v);
  EXPECT_EQ(o.Rate, (TRational{25, 1}));  // read once, with the text
  EXPECT_EQ(o.VideoCodec, "h263");
  EXPECT_EQ(o.AudioBitrate, 12200);  // the 3GP sound whatever the controls show
  EXPECT_EQ(o.AudioChannels, 1);
  EXPECT_EQ(o.AudioSampleRate, 8000);
  EXPECT_EQ(o.Description, CAPTION_MEMO_USER_VIDEO_1);
  v.VideoCodecText = "MPEG4";
  o = ReadOptions(okMobile, v);
  EXPECT_EQ(o.VideoTag, "");  // phones get plain MPEG-4
  EXPECT_EQ(o.AudioCodec, "libfaac");
  EXPECT_EQ(o.AudioChannels, 1);
  EXPECT_EQ(o.AudioSampleRate, 22050);
  o = ReadOptions(okAvi, v);
  EXPECT_EQ(o.VideoTag, "DIVX");
  EXPECT_EQ(o.AudioCodec, "libmp3lame");
  v.VideoCodecText = "H.264";
  EXPECT_EQ(ReadOptions(okHD, v).VideoPreset, kX264DefaultPreset);
  EXPECT_EQ(ReadOptions(okApple, v).VideoPreset, kX264MobilePreset);
  EXPECT_EQ(ReadOptions(okDVD, v).Target, tgDVD);
  v.SampleRate = "";
  EXPECT_EQ(ReadOptions(okHD, v).AudioSampleRate, 44100);
}

TEST(QpzSettings, Checks) {
  TSettingsValues ok;
  ok.VideoCodec = 0;
  ok.VideoCodecText = "XviD";
  ok.FrameRate = "29.97";
  ok.VideoBitrate = "2500";
  ok.AudioBitrate = "192";
  ok.Width = "640";
  ok.Height = "480";
  ok.SampleRate = "44100";
  ASSERT_TRUE(CheckSettings(ok).Ok);
  struct TCase {
    std::function<void(TSettingsValues&)> Change;
    bool Ok;
    std::string Message;
    TSettingsControl Control;
  };
  using C = TSettingsControl;
  const TCase cases[] = {
      {[](auto& v) { v.VideoCodec = -1, v.VideoCodecText = ""; }, false, MSG_BAD_SETTINGS_1, C::VideoCodec},
      {[](auto& v) { v.VideoBitrate = "63"; }, false, MSG_BAD_SETTINGS_2, C::VideoBitrate},
      {[](auto& v) { v.VideoBitrate = "64"; }, true, "", C::None},
      {[](auto& v) { v.VideoBitrate = "30000"; }, true, "", C::None},
      {[](auto& v) { v.VideoBitrate = "30001"; }, false, MSG_BAD_SETTINGS_2, C::VideoBitrate},
      {[](auto& v) { v.VideoBitrate = ""; }, false, MSG_BAD_SETTINGS_2, C::VideoBitrate},
      {[](auto& v) { v.VideoBitrate = "99999999999"; }, false, MSG_BAD_SETTINGS_2, C::VideoBitrate},
      {[](auto& v) { v.VideoBitrate = "-100"; }, false, MSG_BAD_SETTINGS_2, C::VideoBitrate},
      {[](auto& v) { v.AudioBitrate = "9"; }, false, MSG_BAD_SETTINGS_3, C::AudioBitrate},
      {[](auto& v) { v.AudioBitrate = "10"; }, true, "", C::None},
      {[](auto& v) { v.AudioBitrate = "512"; }, true, "", C::None},
      {[](auto& v) { v.AudioBitrate = "513"; }, false, MSG_BAD_SETTINGS_3, C::AudioBitrate},
      {[](auto& v) { v.Width = "31"; }, false, MSG_BAD_SETTINGS_4, C::Width},
      {[](auto& v) { v.Width = "32"; }, true, "", C::None},
      {[](auto& v) { v.Width = "3000"; }, true, "", C::None},
      {[](auto& v) { v.Width = "3001"; }, false, MSG_BAD_SETTINGS_4, C::Width},
      {[](auto& v) { v.Height = "31"; }, false, MSG_BAD_SETTINGS_5, C::Height},
      {[](auto& v) { v.Height = "3001"; }, false, MSG_BAD_SETTINGS_5, C::Height},
      {[](auto& v) { v.Height = "abc"; }, false, MSG_BAD_SETTINGS_5, C::Height},
      // What the encoders need.
      {[](auto& v) { v.Width = "641"; }, false, MSG_BAD_SETTINGS_4, C::Width},
      {[](auto& v) { v.Height = "33"; }, false, MSG_BAD_SETTINGS_5, C::Height},
      {[](auto& v) { v.FrameRate = ""; }, false, MSG_BAD_SETTINGS_1, C::FrameRate},
      {[](auto& v) { v.FrameRate = "0.5"; }, false, MSG_BAD_SETTINGS_1, C::FrameRate},
      {[](auto& v) { v.VideoCodecText = "H.263", v.Width = "176", v.Height = "144"; }, true, "", C::None},
      {[](auto& v) { v.VideoCodecText = "H.263", v.Width = "352", v.Height = "288"; }, true, "", C::None},
      {[](auto& v) { v.VideoCodecText = "H.263"; }, false, MSG_BAD_SETTINGS_4, C::Width},
      {[](auto& v) { v.VideoCodecText = "H.263", v.Width = "176", v.Height = "146"; }, false,
       MSG_BAD_SETTINGS_5, C::Height},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    TSettingsValues v = ok;
    c.Change(v);
    const TSettingsCheck r = CheckSettings(v);
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_EQ(r.Message, c.Message);
    EXPECT_EQ(r.Control, c.Control);
  }
}

TEST(QpzSettings, OutputFolderCheck) {
  test::TScratchDir dir;
  EXPECT_TRUE(CheckOutputFolder(dir.File("show.avi")).Ok);
  EXPECT_EQ(CheckOutputFolder(dir.File("gone/show.avi")).Message, MSG_PATH_NOT_FOUND);
  EXPECT_EQ(CheckOutputFolder("").Message, MSG_PATH_NOT_FOUND);
  std::ofstream(dir.File("file")) << "x";
  EXPECT_EQ(CheckOutputFolder(dir.File("file/show.avi")).Message, MSG_PATH_NOT_FOUND);
  std::filesystem::create_directory(dir.File("folder.avi"));
  EXPECT_EQ(CheckOutputFolder(dir.File("folder.avi")).Message, MSG_NOT_SAVE_FILE);
  // A folder that takes no new file (for root, whom modes do not stop, an immutable one).
  const std::string ro = dir.File("ro");
  std::filesystem::create_directory(ro);
  chmod(ro.c_str(), 0555);
  if (geteuid() == 0 && std::system(("chattr +i '" + ro + "' 2>/dev/null").c_str()) != 0) {
    chmod(ro.c_str(), 0755);
    GTEST_SKIP() << "no read-only folder can be made here";
  }
  EXPECT_EQ(CheckOutputFolder(ro + "/show.avi").Message, MSG_NOT_SAVE_FILE);
  if (geteuid() == 0) std::system(("chattr -i '" + ro + "'").c_str());
  chmod(ro.c_str(), 0755);
}

TEST(QpzSettings, OutputFileNameKeepsWhatWasTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"/v/Holiday", "/v/Holiday.avi"},
      {"/v/Holiday.avi", "/v/Holiday.avi"},
      {"/v/Holiday.AVI", "/v/Holiday.AVI"},
      {"/v/My.Show", "/v/My.Show.avi"},
      {"/v/Été à Nice", "/v/Été à Nice.avi"},
      {"/v/x.", "/v/x.avi"},
      {"/v/.avi", "/v/.avi"},
      {"/v/Holiday.mp4", "/v/Holiday.mp4.avi"},
  };
  for (const auto& [typed, expected] : cases) EXPECT_EQ(OutputFileName(typed, "avi"), expected) << typed;
  EXPECT_EQ(OutputFileName("", "avi"), "");
}

TEST(QpzSettings, SaveDialogFilterNamesEachPatternOnce) {
  const struct {
    const char* Filter;
    const char* Dialog;
  } cases[] = {
      {"MP4 video (*.mp4)|*.mp4", "MP4 video (*.mp4)"},
      {"MP4 video (*.mp4)|*.3gp", "MP4 video (*.3gp)"},
      {"MPEG Video|*.vob", "MPEG Video (*.vob)"},
      {"Pictures (*.jpg;*.png) |*.jpg;*.png", "Pictures (*.jpg *.png)"},
      {"Видео MP4 (*.mp4)|*.mp4", "Видео MP4 (*.mp4)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveDialogFilter(c.Filter), c.Dialog) << c.Filter;
}

TEST(QpzProgress, GaugesAndTimeLeft) {
  TProgressState s;
  s.TaskCount = 1;
  s.AudioConverting = true;
  s.AudioProgress = 42.5;
  EXPECT_EQ(ProgressGauges(s).Audio, 42);  // halves to even
  EXPECT_EQ(ProgressGauges(s).Video, -1);
  s.AudioConverting = false;
  s.TotalVideoFrames = 200;
  s.EncodeFrameNumber = 50;
  EXPECT_EQ(ProgressGauges(s).Audio, -1);
  EXPECT_EQ(ProgressGauges(s).Video, 25);
  EXPECT_DOUBLE_EQ(RemainingTime(s, 1000), 3000);  // a quarter in one second: three to go
  s.EncodeFrameNumber = 260;                       // the black tail goes past the planned frames
  EXPECT_EQ(ProgressGauges(s).Video, 100);
  EXPECT_DOUBLE_EQ(RemainingTime(s, 1000), 0);
  s.TotalVideoFrames = 0;  // not known yet: the gauge stays, no time left
  EXPECT_EQ(ProgressGauges(s).Video, -1);
  EXPECT_DOUBLE_EQ(RemainingTime(s, 1000), 0);
  s.TaskCount = 0;
  s.TotalVideoFrames = 100;
  EXPECT_EQ(ProgressGauges(s).Video, -1);
  // DVD: the title video counts 90 %, the DVD step 10 %.
  s.Dvd = true;
  s.TaskCount = 2;
  s.MenuChosen = true;
  s.TotalVideoFrames = 80;
  s.TotalMenuFrames = 20;
  s.EncodeFrameNumber = 10;
  s.DvdGauge = 0;
  EXPECT_EQ(ProgressGauges(s).Video, 110);
  EXPECT_NEAR(RemainingTime(s, 810), 190, 1e-6);  // 81 %
  EXPECT_EQ(TimeLeftText(0, false), CAPTION_TIME_LEFT + " ...");
  EXPECT_EQ(TimeLeftText(0, true), CAPTION_TIME_LEFT + " 0:00:00");
  EXPECT_EQ(TimeLeftText(3723000, false), CAPTION_TIME_LEFT + " 1:02:03");
}

TEST(QpzExceptionReport, TheConverterLeavesOutThePreviewLines) {
  TSlideShow show;
  const std::string r = ExceptionReport("std::runtime_error", "boom", {&show, false, false, true});
  EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 9);
  EXPECT_EQ(r.rfind("Theme: "), r.rfind('\n', r.size() - 2) + 1);  // the last line
  EXPECT_EQ(r.find("Preview: "), std::string::npos);
  EXPECT_EQ(r.find("FormShow: "), std::string::npos);
}

// A gauge is painted when its percent changes: whole percents, 100 only at the maximum.
TEST(QpzRules, GaugePercent) {
  struct TCase {
    std::int64_t Position, Maximum;
    int Percent;
  };
  for (const TCase c :
       {TCase{0, 10002, 0}, TCase{100, 10002, 0}, TCase{101, 10002, 1}, TCase{10001, 10002, 99},
        TCase{10002, 10002, 100}, TCase{3, 3, 100}, TCase{5, 0, 0}, TCase{-1, 10, 0}, TCase{11, 10, 100}})
    EXPECT_EQ(GaugePercent(c.Position, c.Maximum), c.Percent) << c.Position << " of " << c.Maximum;
}

}  // namespace
}  // namespace lumetra
