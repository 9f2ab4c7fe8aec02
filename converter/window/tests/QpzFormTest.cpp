// The converter window on the offscreen platform: navigation, the settings page, and real
// conversions through it, checked with ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "QpzFormFixture.h"
#include "TestMedia.h"
#include "converter/ConvertProject.h"
#include "converter/window/DvdPages.h"
#include "converter/window/InfoVideoDlg.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/VXButton.h"
#include "core/ui/testkit/ShownMessageBox.h"
#include "platform/ChildProcess.h"
#include "platform/ProgramPaths.h"
#include "platform/testkit/AbsentDisplay.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// A folder made read-only for whoever runs the tests (root: immutable); false when impossible.
bool MakeReadOnly(const std::string& folder) {
  chmod(folder.c_str(), 0555);
  if (geteuid() != 0) return true;
  return std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0;
}
void MakeWritable(const std::string& folder) {
  if (geteuid() == 0) std::system(("chattr -i '" + folder + "' 2>/dev/null").c_str());
  chmod(folder.c_str(), 0755);
}

TEST_F(QpzForm, PageNavigation) {
  auto f = Open(Project());
  ASSERT_EQ(f->Page(), qpChoice);
  EXPECT_FALSE(f->BackButton->isVisible());
  EXPECT_FALSE(f->ConvertButton->isEnabled());
  struct TStep {
    std::function<void()> Click;
    int Page;
  };
  const TStep steps[] = {
      {[&] { f->VideoButton1->click(); }, qpSettings},
      {[&] { f->BackButton->click(); }, qpChoice},
      {[&] { f->VideoButton2->click(); }, qpSettings},
      {[&] { f->BackButton->click(); }, qpChoice},
      {[&] { f->VideoButton3->click(); }, qpDevices},
      {[&] { f->VXButton7->click(); }, qpSettings},
      {[&] { f->BackButton->click(); }, qpDevices},
      {[&] { f->VXButton8->click(); }, qpSettings},
      {[&] { f->BackButton->click(); }, qpDevices},
      {[&] { f->BackButton->click(); }, qpChoice},
      {[&] { f->VideoButton5->click(); }, qpWebSites},
      {[&] { f->BitBtn2->click(); }, qpSettings},
      {[&] { f->BackButton->click(); }, qpWebSites},
      {[&] { f->BitBtn10->click(); }, qpSettings},  // Vimeo outside Russian
      {[&] { f->BackButton->click(); }, qpWebSites},
      {[&] { f->BackButton->click(); }, qpChoice},
  };
  int i = 0;
  for (const auto& s : steps) {
    s.Click();
    EXPECT_EQ(f->Page(), s.Page) << "step " << i++;
  }
  // The settings page: convert is bold, back shown, the quality list only below the web sites.
  f->VideoButton1->click();
  EXPECT_TRUE(f->ConvertButton->font().bold());
  EXPECT_EQ(f->ConvertButton->text().toStdString(), CAPTION_CONVERT);
  EXPECT_TRUE(f->QualityBox->isVisible());
  f->BackButton->click();
  f->VideoButton5->click();
  f->BitBtn2->click();
  EXPECT_FALSE(f->QualityBox->isVisible());
  EXPECT_TRUE(notifier.Messages.empty());
  EXPECT_TRUE(asked.empty());
}

TEST_F(QpzForm, APresetFillsEveryControlAndRunsNoChangeHandler) {
  auto f = Open(Project());
  f->VideoButton1->click();
  const TVideoOutputOptions userBefore = f->Presets.GetPreset(okAvi, 9);
  std::vector<std::unique_ptr<QSignalSpy>> spies;
  for (QComboBox* b :
       {f->PresetBox, f->QualityBox, f->VideoCodecBox, f->FrameRateBox, f->SampleRateEdit, f->AudioModeBox})
    spies.push_back(std::make_unique<QSignalSpy>(b, &QComboBox::currentIndexChanged));
  for (QLineEdit* e : {f->BitrateEdit1, f->BitrateEdit2, f->FrameEditW, f->FrameEditH})
    spies.push_back(std::make_unique<QSignalSpy>(e, &QLineEdit::textChanged));
  for (int preset = 0; preset < 3; ++preset)
    for (int quality = 0; quality < 3; ++quality) {
      {
        const QSignalBlocker b1(f->PresetBox), b2(f->QualityBox);
        f->PresetBox->setCurrentIndex(preset);
        f->QualityBox->setCurrentIndex(quality);
      }
      f->ApplyPreset();
      const TVideoOutputOptions p = f->Presets.GetPreset(okAvi, preset * 3 + quality);
      SCOPED_TRACE(preset * 3 + quality);
      EXPECT_EQ(f->PresetBox->currentIndex(), preset);
      EXPECT_EQ(f->QualityBox->currentIndex(), quality);
      EXPECT_EQ(f->VideoCodecBox->currentText().toStdString(), PresetCodecName(p));
      EXPECT_EQ(f->FrameRateBox->currentText().toStdString(), p.FrameRate);
      EXPECT_EQ(f->BitrateEdit1->text().toInt(), p.VideoBitrate / 1000);
      EXPECT_EQ(f->BitrateEdit2->text().toInt(), p.AudioBitrate / 1000);
      EXPECT_EQ(f->FrameEditW->text().toInt(), p.FrameWidth);
      EXPECT_EQ(f->FrameEditH->text().toInt(), p.FrameHeight);
      EXPECT_EQ(f->SampleRateEdit->currentText().toInt(), p.AudioSampleRate);
      EXPECT_EQ(f->AudioModeBox->currentIndex(), p.AudioChannels - 1);
      // The memo shows no-break spaces as plain ones.
      EXPECT_EQ(f->Memo1->toPlainText(), QString::fromStdString(p.Description).replace(QChar(0xA0), ' '));
      EXPECT_TRUE(f->QualityBox->isEnabled());
    }
  for (const auto& s : spies) EXPECT_EQ(s->count(), 0);
  EXPECT_EQ(f->Presets.GetPreset(okAvi, 9), userBefore);  // no change handler stored a user preset
}

TEST_F(QpzForm, EditingAnAdvancedValueSelectsTheUserSettings) {
  auto f = Open(Project());
  f->VideoButton1->click();
  f->PresetBox->setCurrentIndex(2);  // H.264, through its change handler
  EXPECT_EQ(f->VideoCodecBox->currentText(), QStringLiteral("H.264"));
  f->InfoButton->click();
  EXPECT_TRUE(f->VideoGroupBox->isVisible());
  f->BitrateEdit1->setFocus();
  f->BitrateEdit1->selectAll();
  f->BitrateEdit1->insert(QStringLiteral("1234"));  // as typed: textEdited runs the handler
  EXPECT_EQ(f->PresetBox->currentIndex(), f->PresetBox->count() - 1);
  EXPECT_FALSE(f->QualityBox->isEnabled());
  EXPECT_EQ(f->BitrateEdit1->text(), QStringLiteral("1234"));
  EXPECT_EQ(f->VideoCodecBox->currentText(), QStringLiteral("H.264"));
  const TVideoOutputOptions user = f->Presets.GetPreset(okAvi, 9);
  EXPECT_EQ(user.VideoBitrate, 1234000);
  EXPECT_EQ(user.VideoCodec, "libx264");
  EXPECT_EQ(user.Description, CAPTION_MEMO_USER_VIDEO_1);
  // Choosing the user item itself opens the advanced boxes.
  f->BackButton->click();
  f->VideoButton1->click();
  f->InfoButton->setChecked(false);
  f->InfoButtonClick();
  f->PresetBox->setCurrentIndex(3);
  EXPECT_TRUE(f->InfoButton->isChecked());
  EXPECT_TRUE(f->VideoGroupBox->isVisible());
  EXPECT_EQ(f->BitrateEdit1->text(), QStringLiteral("1234"));
}

TEST_F(QpzForm, The3gpPresetsFixTheirSound) {
  auto f = Open(Project());
  f->VideoButton3->click();
  f->VXButton8->click();
  EXPECT_EQ(f->VideoCodecBox->count(), 2);  // H.263 only with the 3GP presets
  f->PresetBox->setCurrentIndex(5);
  EXPECT_EQ(f->VideoCodecBox->count(), 3);
  EXPECT_EQ(f->VideoCodecBox->currentText(), QStringLiteral("H.263"));
  EXPECT_FALSE(f->InfoButton->isVisible());
  EXPECT_FALSE(f->BitrateEdit2->isEnabled());
  EXPECT_FALSE(f->SampleRateEdit->isEnabled());
  EXPECT_FALSE(f->AudioModeBox->isEnabled());
  EXPECT_EQ(f->SampleRateEdit->currentText(), QStringLiteral("8000"));
  EXPECT_EQ(f->AudioModeBox->currentIndex(), 0);
  answer = out + "/phone";
  f->ConvertButtonClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Extension, "3gp");
  f->PresetBox->setCurrentIndex(0);
}

TEST_F(QpzForm, SettingsOutOfRangeKeepThePage) {
  auto f = Open(Project());
  f->VideoButton1->click();
  f->InfoButton->click();
  struct TCase {
    QLineEdit* Edit;
    const char* Text;
    std::string Message;
  };
  const TCase cases[] = {
      {f->BitrateEdit1, "63", MSG_BAD_SETTINGS_2}, {f->BitrateEdit1, "30001", MSG_BAD_SETTINGS_2},
      {f->BitrateEdit2, "9", MSG_BAD_SETTINGS_3},  {f->BitrateEdit2, "513", MSG_BAD_SETTINGS_3},
      {f->FrameEditW, "31", MSG_BAD_SETTINGS_4},   {f->FrameEditW, "641", MSG_BAD_SETTINGS_4},
      {f->FrameEditH, "3001", MSG_BAD_SETTINGS_5}, {f->FrameEditH, "", MSG_BAD_SETTINGS_5},
  };
  for (const auto& c : cases) {
    f->PresetBox->setCurrentIndex(0);  // back to a built-in preset, whose values pass
    c.Edit->setFocus();
    c.Edit->selectAll();
    c.Edit->insert(QString::fromLatin1(c.Text));
    notifier.Messages.clear();
    f->ConvertButton->click();
    ASSERT_EQ(notifier.Messages.size(), 1u) << c.Text;
    EXPECT_EQ(notifier.Messages[0], c.Message) << c.Text;
    EXPECT_EQ(f->Page(), qpSettings);
    EXPECT_TRUE(c.Edit->hasFocus() || !QApplication::focusWidget()) << c.Text;
  }
  EXPECT_TRUE(asked.empty());  // the save dialog never opened
}

TEST_F(QpzForm, CommandLineDvdAndBadProjects) {
  const std::string project = Project();
  {
    auto f = Open(project, true);
    EXPECT_EQ(f->Page(), qpDvdTemplates);
    EXPECT_EQ(f->OutputKind, okDVD);
    f->ConvertButton->click();  // "no menu" is selected: on to the DVD's destination
    EXPECT_EQ(f->Page(), qpDvdTarget);
    EXPECT_FALSE(f->MenuChosen);
    EXPECT_FALSE(f->ConvertButton->isEnabled());  // until a destination is chosen
    EXPECT_TRUE(asked.empty());
  }
  {
    auto f = Open(project, false);
    EXPECT_EQ(f->Page(), qpChoice);
  }
  // A damaged project: the error page, with "dvd" too; only Close is offered.
  std::ofstream(dir.File("bad.qpz")) << "<LumetraProject><Slide><Effect>x</Effect";
  for (bool dvd : {false, true}) {
    auto f = Open(dir.File("bad.qpz"), dvd);
    EXPECT_EQ(f->Page(), qpError);
    EXPECT_FALSE(f->Label14->text().isEmpty());
    EXPECT_FALSE(f->ConvertButton->isVisible());
    EXPECT_FALSE(f->BackButton->isVisible());
    EXPECT_EQ(f->CloseButton->text().toStdString(), CAPTION_CLOSE);
  }
}

// A project file the converter cannot read is named on its error page and on standard error, in
// the interface language, and the program ends with an error; without a display it can open it
// ends at once, saying so and naming the display it tried. A relative name is the project in the converter's
// working folder, ".." after a link the folder beside the one the link leads to.
TEST_F(QpzForm, AProjectThatCannotBeReadIsToldAndTheProgramFails) {
  const std::string missing = dir.File("missing.qpz");
  {
    auto f = Open(missing);
    EXPECT_EQ(f->Page(), qpError);
    EXPECT_TRUE(f->ProjectFailed());
    const std::string text = f->Label14->text().toStdString();
    EXPECT_NE(text.find(MSG_FILE_NOT_FOUND), std::string::npos) << text;
    EXPECT_NE(text.find(missing), std::string::npos) << text;
  }
  const std::string project = Project();
  EXPECT_FALSE(Open(project)->ProjectFailed());

  // The program, in the scratch folder (by the path the system gives the working folder), in English.
  const std::string here = fs::canonical(dir.Path()).string();
  const std::string config = dir.File("config");
  fs::create_directories(config + "/Velk Software/Lumetra");
  std::ofstream(config + "/Velk Software/Lumetra/Lumetra.conf") << "Language=" << LANGID_ENGLISH << "\n";
  // "link/../trip.qpz" is the project beside the folder the link leads to, as the kernel finds it.
  fs::create_directories(here + "/real/deep");
  fs::copy_file(project, here + "/real/trip.qpz");
  fs::create_directory_symlink(here + "/real/deep", here + "/link");
  // The display the program is given: the offscreen platform named outright (beside an X display
  // with no server, which it does not need), none, an X display with no server, a Wayland socket
  // that is not there.
  enum TDisplay { dOffscreen, dNone, dAbsentX11, dAbsentWayland };
  const std::string noX = test::AbsentX11Display();
  struct TRun {
    const char* What;
    std::vector<std::string> Args;
    TDisplay Display;
    int Exit;
    int Page;          // the page the window showed; -1: no window
    std::string Told;  // the project named on standard error; empty: none
  };
  const TRun runs[] = {
      {"a missing project without a display", {"missing.qpz"}, dNone, 1, -1, here + "/missing.qpz"},
      {"a missing project", {"missing.qpz", "dvd"}, dOffscreen, 1, qpError, here + "/missing.qpz"},
      {"a folder", {"./out"}, dOffscreen, 1, qpError, here + "/out"},
      {"a project by a relative name", {"show.qpz"}, dOffscreen, 0, qpChoice, ""},
      {"a project through a linked folder", {"link/../trip.qpz"}, dOffscreen, 0, qpChoice, ""},
      {"a project without a display", {"show.qpz"}, dNone, 1, -1, ""},
      {"a project with an X display that has no server", {"show.qpz"}, dAbsentX11, 1, -1, ""},
      {"a project with a Wayland socket that is not there", {"show.qpz"}, dAbsentWayland, 1, -1, ""},
      {"no project", {}, dNone, 0, -1, ""},
  };
  for (const TRun& r : runs) {
    SCOPED_TRACE(r.What);
    const std::string hook = dir.File(std::string("hook ") + r.What);
    fs::create_directories(hook);
    TChildOptions options;
    options.Args = {LUMETRA_VIDORIX};
    options.Args.insert(options.Args.end(), r.Args.begin(), r.Args.end());
    options.WorkingDir = dir.Path();
    options.Env = {"XDG_CONFIG_HOME=" + config,
                   "LUMETRA_TEST_HOOK=" + hook,
                   "ASAN_OPTIONS=detect_leaks=0",
                   std::string("QT_QPA_PLATFORM=") + (r.Display == dOffscreen ? "offscreen" : ""),
                   "DISPLAY=" + (r.Display == dOffscreen || r.Display == dAbsentX11 ? noX : std::string()),
                   std::string("WAYLAND_DISPLAY=") + (r.Display == dAbsentWayland ? "wayland-none" : ""),
                   "XDG_RUNTIME_DIR=" + here};
    std::vector<std::string> lines;
    options.OnLine = [&lines](const std::string& line) { lines.push_back(line); };
    // The window is closed once it has shown its page.
    options.OnPoll = [&hook] {
      if (fs::exists(hook + "/report") && !fs::exists(hook + "/close")) std::ofstream(hook + "/close");
    };
    options.TimeoutMs = 300000;  // ends only a hung test
    const TChildResult result = RunChild(options);
    ASSERT_EQ(result.State, TChildState::csExited) << result.Error;
    EXPECT_EQ(result.ExitCode, r.Exit);
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    if (r.Page < 0) {
      EXPECT_FALSE(fs::exists(hook + "/report"));
    } else {
      ASSERT_TRUE(fs::exists(hook + "/report")) << all;
      EXPECT_NE(test::ReadFileBytes(hook + "/report").find("page=" + std::to_string(r.Page) + "\n"),
                std::string::npos)
          << test::ReadFileBytes(hook + "/report");
    }
    const bool told = std::find(lines.begin(), lines.end(), "vidorix: " + MSG_FILE_NOT_FOUND) != lines.end();
    EXPECT_EQ(told, !r.Told.empty()) << all;
    // Without a display the program says so and ends, never aborting inside Qt.
    const bool noDisplay = std::find(lines.begin(), lines.end(), "vidorix: " + MSG_NO_DISPLAY) != lines.end();
    EXPECT_EQ(noDisplay, r.Display != dOffscreen && !r.Args.empty()) << all;
    // ... naming the display it tried.
    const std::string tried = r.Display == dAbsentX11 ? "vidorix: DISPLAY=" + noX
                              : r.Display == dAbsentWayland
                                  ? "vidorix: WAYLAND_DISPLAY=" + here + "/wayland-none"
                                  : "";
    if (!tried.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), tried), lines.end()) << all;
    }
    if (!r.Told.empty()) {
      EXPECT_NE(all.find("\n" + r.Told + ": "), std::string::npos) << all;
    }
  }
}

struct TOutputCase {
  const char* Name;
  std::vector<TOutputButton> Path;  // buttons clicked
  int Preset, Quality;              // -1: as the button leaves them
  const char* VideoCodec;
  int Width, Height;
  const char* Rate;
  const char* AudioCodec;
  int SampleRate;
  bool BlackTail;  // H.264 ends with two seconds of black
};

void PrintTo(const TOutputCase& c, std::ostream* os) {
  *os << c.Name;
}

class QpzFormOutputs : public QpzForm, public ::testing::WithParamInterface<TOutputCase> {};

// A real conversion of a small project through the window, for every output type.
TEST_P(QpzFormOutputs, ConvertsThroughTheWindow) {
  const TOutputCase& c = GetParam();
  auto f = Open(Project());
  answer = out + "/" + c.Name;
  for (const auto b : c.Path) f->OutputButtonClick(b);
  if (c.Preset >= 0) f->PresetBox->setCurrentIndex(c.Preset);
  if (c.Quality >= 0) f->QualityBox->setCurrentIndex(c.Quality);
  if (!f->Converting()) f->ConvertButton->click();
  ASSERT_TRUE(f->Converting());
  EXPECT_EQ(f->Page(), qpEncoding);
  EXPECT_EQ(f->CloseButton->text().toStdString(), CAPTION_STOP);
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_EQ(result, TPipelineResult::prDone) << f->Label14->text().toStdString();
  EXPECT_EQ(f->Page(), qpEnd);
  EXPECT_EQ(notifier.Count(MSG_VID_CONVERT_FINAL), 1);
  EXPECT_TRUE(f->OpenVideoButton->isEnabled());
  ASSERT_EQ(asked.size(), 1u);
  const std::string file = answer + "." + asked[0].Extension;
  EXPECT_EQ(f->OutputFile, file);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_FALSE(TempLeft());
  EXPECT_FALSE(f->TimeLabel1->text().isEmpty());

  const test::TProbe p = test::Probe(file);
  const auto* v = p.First("video");
  const auto* a = p.First("audio");
  ASSERT_NE(v, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(v->at("codec_name"), c.VideoCodec);
  EXPECT_EQ(std::stoi(v->at("width")), c.Width);
  EXPECT_EQ(std::stoi(v->at("height")), c.Height);
  EXPECT_EQ(v->at("r_frame_rate"), c.Rate);
  const TRational rate = FrameRateToRational(std::string(c.Rate) == "30000/1001" ? "29.97" : c.Rate);
  const double fps = double(rate.Numerator) / rate.Denominator;
  const double seconds = 3.0 + (c.BlackTail ? 2.0 : 0.0);
  EXPECT_NEAR(std::stoi(v->at("nb_read_frames")), seconds * fps, 1.5);
  EXPECT_EQ(a->at("codec_name"), c.AudioCodec);
  EXPECT_EQ(std::stoi(a->at("sample_rate")), c.SampleRate);
  EXPECT_NEAR(std::stod(p.Format.at("duration")), seconds, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, QpzFormOutputs,
    ::testing::Values(
        TOutputCase{"avi", {TOutputButton::Avi}, 0, 2, "mpeg4", 480, 360, "30000/1001", "mp3", 44100, false},
        TOutputCase{"hd", {TOutputButton::HD}, 1, 2, "h264", 1280, 720, "30/1", "aac", 44100, true},
        TOutputCase{"youtube",
                    {TOutputButton::WebSites, TOutputButton::YouTube},
                    0,
                    -1,
                    "h264",
                    320,
                    240,
                    "30/1",
                    "aac",
                    44100,
                    true},
        TOutputCase{"facebook",
                    {TOutputButton::WebSites, TOutputButton::Facebook},
                    -1,
                    -1,
                    "h264",
                    320,
                    240,
                    "30/1",
                    "aac",
                    44100,
                    true},
        TOutputCase{"vimeo",
                    {TOutputButton::WebSites, TOutputButton::SocialNet},
                    0,
                    -1,
                    "h264",
                    640,
                    480,
                    "30/1",
                    "aac",
                    44100,
                    true},
        TOutputCase{"apple",
                    {TOutputButton::Devices, TOutputButton::Apple},
                    0,
                    -1,
                    "h264",
                    320,
                    240,
                    "25/1",
                    "aac",
                    44100,
                    true},
        TOutputCase{"phone",
                    {TOutputButton::Devices, TOutputButton::Mobile},
                    0,
                    -1,
                    "mpeg4",
                    176,
                    144,
                    "15/1",
                    "aac",
                    44100,
                    false},
        TOutputCase{"phone3gp",
                    {TOutputButton::Devices, TOutputButton::Mobile},
                    4,
                    -1,
                    "h263",
                    128,
                    96,
                    "15/1",
                    "amr_nb",
                    8000,
                    false},
        TOutputCase{"psp",
                    {TOutputButton::Devices, TOutputButton::PSP},
                    -1,
                    -1,
                    "h264",
                    480,
                    272,
                    "30/1",
                    "aac",
                    44100,
                    true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Starts an AVI conversion of a long show and waits until ready() says where it is.
void StartLong(QpzForm& t, TQpzForm& f, const std::function<bool()>& ready) {
  f.VideoButton1->click();
  f.PresetBox->setCurrentIndex(0);
  f.QualityBox->setCurrentIndex(2);
  f.ConvertButton->click();
  ASSERT_TRUE(f.Converting());
  ASSERT_TRUE(WaitFor(ready));
  (void)t;
}

TEST_F(QpzForm, StopDuringTheSoundLeavesNothing) {
  auto f = Open(Project(30000));
  answer = out + "/show.avi";
  std::ofstream(answer) << "the old video";
  StartLong(*this, *f, [&] { return f->Job().Progress().AudioConverting; });
  f->CloseButton->click();  // asks, the recorder answers yes
  EXPECT_EQ(notifier.Count(MSG_STOP_VIDEO), 1);
  EXPECT_FALSE(f->CloseButton->isEnabled());
  EXPECT_EQ(f->CloseButton->text().toStdString(), CAPTION_STOPED);
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prStopped);
  EXPECT_EQ(f->Page(), qpEnd);
  EXPECT_EQ(notifier.Count(MSG_VID_CONVERT_FINAL), 0);
  EXPECT_EQ(test::ReadFileBytes(answer), "the old video");  // nothing replaced it
  // The old video is not what this run made: nothing offers to open it.
  EXPECT_FALSE(f->OpenVideoButton->isEnabled());
  EXPECT_FALSE(f->OpenFolderButton->isEnabled());
  EXPECT_EQ(test::ListFolder(out).size(), 1u);
  EXPECT_FALSE(TempLeft());
}

TEST_F(QpzForm, StopDuringTheVideoLeavesNothing) {
  auto f = Open(Project(30000));
  answer = out + "/show";
  StartLong(*this, *f, [&] { return f->Job().Progress().EncodeFrameNumber > 10; });
  f->CloseButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prStopped);
  EXPECT_EQ(f->Page(), qpEnd);
  EXPECT_FALSE(f->OpenVideoButton->isEnabled());
  EXPECT_FALSE(f->OpenFolderButton->isEnabled());
  EXPECT_TRUE(test::ListFolder(out).empty());
  EXPECT_FALSE(TempLeft());
}

TEST_F(QpzForm, ClosingDuringTheConversionWaitsForItsEnd) {
  auto f = Open(Project(30000));
  answer = out + "/show";
  StartLong(*this, *f, [&] { return f->Job().Progress().EncodeFrameNumber > 0; });
  EXPECT_FALSE(f->close());  // asks twice: the window's question, then the stop's
  EXPECT_EQ(notifier.Count(MSG_STOP_VIDEO), 2);
  EXPECT_TRUE(f->isVisible());  // still there while the conversion unwinds
  ASSERT_TRUE(WaitFor([&] { return !f->isVisible(); }, kConversionWaitMs));
  EXPECT_EQ(result, TPipelineResult::prStopped);
  EXPECT_TRUE(test::ListFolder(out).empty());
  EXPECT_FALSE(TempLeft());
}

TEST_F(QpzForm, NoStopWhenTheUserSaysNo) {
  auto f = Open(Project(3000));
  answer = out + "/show";
  StartLong(*this, *f, [&] { return f->Job().Progress().EncodeFrameNumber > 0; });
  notifier.Answer = IDNO;
  f->CloseButton->click();
  EXPECT_FALSE(f->close());
  EXPECT_EQ(notifier.Count(MSG_STOP_VIDEO), 2);
  EXPECT_TRUE(f->CloseButton->isEnabled());
  EXPECT_FALSE(f->Job().StopRequested());
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prDone);
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(fs::is_regular_file(out + "/show.avi"));
}

// Stop pressed and its question left open while the run ends by itself: the question goes with
// the run, before the end page's box, and nothing of it is left over the end page. Real boxes,
// answered as a user does from the event loop.
TEST_F(QpzForm, TheStopQuestionLeftOpenGoesWhenTheRunEnds) {
  struct TBoxes : TMessageBoxNotifier {
    explicit TBoxes(INotifier* back) : Back(back) { SetNotifier(this); }
    ~TBoxes() override { SetNotifier(Back); }
    INotifier* Back;
  } boxes(&notifier);
  auto f = Open(Project(3000));
  answer = out + "/show";
  const auto openBox = [](const std::string& text) -> TMessageBoxForm* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<TMessageBoxForm*>(w);
          box && box->isVisible() && box->text() == QString::fromStdString(text))
        return box;
    return nullptr;
  };
  bool doneShown = false, stopOpenAtDone = false, stopOutlived = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (TMessageBoxForm* done = openBox(MSG_VID_CONVERT_FINAL)) {
      doneShown = true;
      stopOpenAtDone = openBox(MSG_STOP_VIDEO) != nullptr;
      done->Button(IDOK)->click();
    } else if (TMessageBoxForm* stop = openBox(MSG_STOP_VIDEO); stop && doneShown) {
      stopOutlived = true;
      stop->Button(IDNO)->click();  // lets a question that outlived its run go
    }
  });
  user.start(20);
  StartLong(*this, *f, [&] { return f->Job().Progress().EncodeFrameNumber > 0; });
  f->CloseButton->click();  // the question comes and is left open
  EXPECT_TRUE(openBox(MSG_STOP_VIDEO) || doneShown);
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_TRUE(WaitFor([&] { return doneShown && !openBox(MSG_STOP_VIDEO); }, kConversionWaitMs));
  EXPECT_FALSE(stopOpenAtDone);
  EXPECT_FALSE(stopOutlived);
  EXPECT_EQ(result, TPipelineResult::prDone);
  EXPECT_EQ(f->Page(), qpEnd);
  EXPECT_TRUE(f->CloseButton->isEnabled());
  EXPECT_TRUE(fs::is_regular_file(out + "/show.avi"));
}

TEST_F(QpzForm, ReadOnlyFolderIsRefusedBeforeTheStart) {
  auto f = Open(Project());
  const std::string ro = dir.File("ro");
  fs::create_directories(ro);
  if (!MakeReadOnly(ro)) GTEST_SKIP() << "no read-only folder can be made here";
  answer = ro + "/show";
  f->VideoButton1->click();
  f->ConvertButton->click();
  MakeWritable(ro);
  EXPECT_FALSE(f->Converting());
  EXPECT_EQ(f->Page(), qpSettings);
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_EQ(notifier.Messages[0], MSG_NOT_SAVE_FILE + "\r\n" + ro + "/show.avi");
  EXPECT_TRUE(test::ListFolder(ro).empty());
}

// A folder that turns read-only after the checks (here while the missing photo is reported):
// the encoder cannot write and the error page says so; the project file is untouched.
TEST_F(QpzForm, FolderThatCannotBeWrittenGivesTheErrorPage) {
  const std::string project = Project(1000, true);
  const std::string before = test::ReadFileBytes(project);
  auto f = Open(project);
  const std::string folder = dir.File("later");
  fs::create_directories(folder);
  bool readOnly = false;
  notifier.OnMessage = [&](const std::string& text) {
    if (text.rfind(MSG_NOT_ALL_FILES, 0) == 0) readOnly = MakeReadOnly(folder);
  };
  answer = folder + "/show";
  f->VideoButton1->click();
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  MakeWritable(folder);
  if (!readOnly) GTEST_SKIP() << "no read-only folder can be made here";
  EXPECT_EQ(result, TPipelineResult::prEncoderFailed);
  EXPECT_EQ(f->Page(), qpError);
  EXPECT_FALSE(f->Label14->text().isEmpty());
  EXPECT_EQ(notifier.Count(MSG_VID_CONVERT_FINAL), 0);
  EXPECT_TRUE(test::ListFolder(folder).empty());
  EXPECT_FALSE(TempLeft());
  EXPECT_EQ(test::ReadFileBytes(project), before);
}

TEST_F(QpzForm, MissingPhotosAreListedAndTheVideoIsMade) {
  auto f = Open(Project(1000, true));
  answer = out + "/show";
  f->VideoButton1->click();
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prDone);
  ASSERT_FALSE(notifier.Messages.empty());
  EXPECT_EQ(notifier.Messages[0], MSG_NOT_ALL_FILES + "\r\n" + dir.File("gone.jpg"));
  EXPECT_TRUE(fs::is_regular_file(out + "/show.avi"));
  // The file check's gauge stepped once per slide and track (three slides, one track).
  EXPECT_EQ(f->Gauges[0]->maximum(), 3 + 1 + 2);
  EXPECT_EQ(f->Gauges[0]->value(), f->Gauges[0]->maximum());
}

// A show whose slides all have negative times, with no default to fall back on, has nothing to
// show: the conversion stops before encoding and the window shows why on its error page, never
// "done", for an AVI and an MP4 alike.
TEST_F(QpzForm, AShowWithNothingToShowEndsOnTheErrorPage) {
  const std::string project = Project();
  {
    TSlideShow show;
    ASSERT_EQ(show.LoadFromFile(project), "");
    show.DefaultInterval = show.DefaultEffectInterval = 0;
    for (auto& s : show.Slides) {
      s->TimeInterval = -3000;
      s->EffectInterval = -2;
    }
    ASSERT_TRUE(show.SaveToFile(project));
  }
  for (const bool hd : {false, true}) {
    SCOPED_TRACE(hd ? "MP4" : "AVI");
    auto f = Open(project);
    ended = false;
    answer = out + "/show";
    (hd ? f->VideoButton2 : f->VideoButton1)->click();
    f->ConvertButton->click();
    ASSERT_TRUE(WaitEnd(*f));
    EXPECT_EQ(result, TPipelineResult::prNothingToShow);
    EXPECT_EQ(f->Page(), qpError);
    EXPECT_EQ(f->Label14->text().toStdString(), MSG_VIDEO_NO_SLIDE);
    EXPECT_EQ(notifier.Count(MSG_VID_CONVERT_FINAL), 0);
    EXPECT_TRUE(test::ListFolder(out).empty());
    EXPECT_FALSE(TempLeft());
  }
}

// "Open the video" and "Open the folder" on the last page where no program opens files or
// folders (no file manager on the session bus, no desktop handler) say so and name the video or
// its folder on one line; where one does, they open them and say nothing.
TEST_F(QpzForm, OpenTheVideoOrItsFolderThatNoProgramOpensSaysSoWithThePath) {
  const std::string folder = out + "/Sea\nof \u202Esummer";
  fs::create_directories(folder);
  auto f = Open(Project());
  answer = folder + "/show";
  f->VideoButton1->click();
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_EQ(result, TPipelineResult::prDone) << f->Label14->text().toStdString();
  const std::string video = folder + "/show.avi";
  ASSERT_TRUE(fs::is_regular_file(video));
  const std::string shownFolder = out + "/Sea\u23CEof \u27E8U+202E\u27E9summer";
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "opens" : "no program");
    std::vector<std::pair<std::string, bool>> asked;
    SetUrlOpener([&](const std::string& url, bool local) {
      asked.emplace_back(url, local);
      return opens;
    });
    notifier.Messages.clear();
    f->OpenVideoButton->click();
    f->OpenFolderButton->click();
    SetUrlOpener(nullptr);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{video, true}, {folder, true}}));
    const std::vector<std::string> said{MSG_NO_PROGRAM_OPENS + "\r\n" + shownFolder + "/show.avi",
                                        MSG_NO_PROGRAM_OPENS + "\r\n" + shownFolder};
    EXPECT_EQ(notifier.Messages, opens ? std::vector<std::string>{} : said);
  }
  // The video deleted since: both say it is no longer there, with its path, and open nothing;
  // so does the folder gone with it.
  for (const bool folderGone : {false, true}) {
    SCOPED_TRACE(folderGone ? "folder gone" : "video gone");
    folderGone ? fs::remove_all(folder) : fs::remove(video);
    std::vector<std::string> asked;
    SetUrlOpener([&](const std::string& url, bool) {
      asked.push_back(url);
      return true;
    });
    notifier.Messages.clear();
    f->OpenVideoButton->click();
    f->OpenFolderButton->click();
    SetUrlOpener(nullptr);
    EXPECT_TRUE(asked.empty());
    const std::string gone = MSG_NO_LONGER_THERE + "\r\n" + shownFolder + "/show.avi";
    EXPECT_EQ(notifier.Messages, (std::vector<std::string>{gone, gone}));
  }
}

TEST_F(QpzForm, TheTypedNameIsKept) {
  auto f = Open(Project());
  answer = out + "/Été à Nice.AVI";
  f->VideoButton1->click();
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prDone);
  EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{"Été à Nice.AVI"});
  // The proposal was the project's name beside it.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].FileName, dir.File("show.avi"));
}

// A name typed without its extension is extended first; a file of the extended name is replaced
// only when the user says so.
TEST_F(QpzForm, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  auto f = Open(Project());
  const std::string video = out + "/show.avi";
  std::ofstream(video) << "the old video";
  f->VideoButton1->click();
  for (const std::string& typed : {out + "/show", video}) {
    SCOPED_TRACE(typed);
    answer = typed;
    notifier.Messages.clear();
    notifier.Answer = IDNO;
    f->ConvertButton->click();
    EXPECT_FALSE(f->Converting());
    EXPECT_EQ(f->Page(), qpSettings);
    EXPECT_EQ(notifier.Messages, std::vector<std::string>{MSG_FILE_REPLACE + "\r\n" + video});
    EXPECT_EQ(test::ReadFileBytes(video), "the old video");
    // Return pressed once too many after the save dialog's keeps the video: No is the default.
    EXPECT_EQ(test::ReturnAnswer(notifier.Flags.back(), notifier.Messages.back()), IDNO);
  }
  notifier.Answer = IDYES;
  answer = out + "/show";
  f->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  EXPECT_EQ(result, TPipelineResult::prDone);
  EXPECT_NE(test::ReadFileBytes(video), "the old video");
  EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{"show.avi"});
}

// The texts a user sees on the window: its title and every visible label, button, group box and
// list item of the page shown.
std::vector<std::string> ShownTexts(QWidget& window) {
  std::vector<std::string> texts{window.windowTitle().toStdString()};
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) texts.push_back(l->text().toStdString());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      texts.push_back(b->text().toStdString());
      texts.push_back(b->property("caption2").toString().toStdString());
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts.push_back(g->title().toStdString());
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) texts.push_back(m->toPlainText().toStdString());
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) texts.push_back(c->itemText(i).toStdString());
  }
  return texts;
}

bool HasCyrillic(const std::string& text) {
  const QString s = QString::fromStdString(text);
  return std::any_of(s.begin(), s.end(),
                     [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x52F; });
}

// In English the converter shows no Russian: not on its pages, not in its messages, not after
// a stop or a failure.
TEST_F(QpzForm, TheEnglishWindowShowsNoRussian) {
  ASSERT_FALSE(HasCyrillic(MSG_STOP_VIDEO)) << "the English language file was not loaded";
  std::vector<std::string> seen;
  const auto look = [&](TQpzForm& f, const std::string& where) {
    for (const std::string& t : ShownTexts(f))
      if (HasCyrillic(t)) seen.push_back(where + ": " + t);
  };
  auto f = Open(Project(30000));
  for (int page = 0; page < qpPageCount; ++page) {
    f->ShowPage(page);
    look(*f, "page " + std::to_string(page));
  }
  // Every output type's settings page with each of its presets and their descriptions.
  const std::vector<std::pair<std::string, std::vector<QAbstractButton*>>> types = {
      {"AVI", {f->VideoButton1}},
      {"HD", {f->VideoButton2}},
      {"Apple", {f->VideoButton3, f->VXButton7}},
      {"phones", {f->VideoButton3, f->VXButton8}},
      {"YouTube", {f->VideoButton5, f->BitBtn2}},
      {"Vimeo", {f->VideoButton5, f->BitBtn10}},
  };
  for (const auto& [type, clicks] : types) {
    f->ShowPage(qpChoice);
    for (QAbstractButton* b : clicks) b->click();
    ASSERT_EQ(f->Page(), qpSettings) << type;
    for (int i = 0; i < f->PresetBox->count(); ++i) {
      f->PresetBox->setCurrentIndex(i);  // through its change handler, as a click
      EXPECT_FALSE(f->Memo1->toPlainText().isEmpty()) << type << " preset " << i;
      look(*f, type + " preset " + std::to_string(i));
    }
  }
  // The presets of the types that start at once (PSP) or show their list elsewhere (DVD).
  for (const int kind : {okDVD, okPSP})
    for (int i = 0; i < f->Presets.PresetCount(kind); ++i)
      if (HasCyrillic(f->Presets.GetPreset(kind, i).Description))
        seen.push_back("preset " + std::to_string(kind) + "/" + std::to_string(i));
  f->ShowPage(qpChoice);
  f->VideoButton1->click();
  look(*f, "settings");
  // A stop.
  answer = out + "/show";
  StartLong(*this, *f, [&] { return f->Job().Progress().EncodeFrameNumber > 0; });
  look(*f, "encoding");
  f->CloseButton->click();
  ASSERT_TRUE(WaitEnd(*f));
  ASSERT_EQ(result, TPipelineResult::prStopped);
  look(*f, "stopped");
  // A failure of the encoder: the folder turns read-only once the conversion has started.
  auto g = Open(Project());
  const std::string folder = dir.File("later");
  fs::create_directories(folder);
  bool readOnly = false;
  notifier.OnMessage = [&](const std::string& text) {
    if (text.rfind(MSG_NOT_ALL_FILES, 0) == 0) readOnly = MakeReadOnly(folder);
  };
  ended = false;
  answer = folder + "/show";
  g->VideoButton1->click();
  g->ConvertButton->click();
  ASSERT_TRUE(WaitEnd(*g));
  MakeWritable(folder);
  if (readOnly) {
    EXPECT_EQ(result, TPipelineResult::prEncoderFailed);
    look(*g, "failed");
  }
  for (const std::string& m : notifier.Messages)
    if (HasCyrillic(m)) seen.push_back("message: " + m);
  EXPECT_EQ(seen, std::vector<std::string>{});
}

// The width a closed list needs to show its longest item whole: the text's advance in the
// list's font and the style's frame and arrow around it.
int WidthForLongestItem(const QComboBox& box) {
  const QFontMetrics fm(box.font());
  int text = 0;
  for (int i = 0; i < box.count(); ++i) text = std::max(text, fm.horizontalAdvance(box.itemText(i)));
  QStyleOptionComboBox opt;
  opt.initFrom(&box);
  opt.editable = box.isEditable();
  return box.style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, fm.height()), &box).width();
}

// The settings page's lists, closed, show their longest item whole: in every language, for every
// output type, one after another in one window as a user goes through them (the phones' and
// YouTube's names are the longest and come after the shorter AVI ones).
TEST_F(QpzForm, TheClosedListsShowTheirLongestItemsInEveryLanguage) {
  const std::string project = Project();
  const std::vector<std::pair<std::string, std::vector<TOutputButton>>> types = {
      {"AVI", {TOutputButton::Avi}},
      {"HD", {TOutputButton::HD}},
      {"Apple", {TOutputButton::Devices, TOutputButton::Apple}},
      {"phones", {TOutputButton::Devices, TOutputButton::Mobile}},
      {"YouTube", {TOutputButton::WebSites, TOutputButton::YouTube}},
      {"Vimeo", {TOutputButton::WebSites, TOutputButton::SocialNet}},
  };
  for (const int language :
       {LANG_ENGLISH, LANG_FRENCH, LANG_GERMAN, LANG_ITALIAN, LANG_POLISH, LANG_RUSSIAN, LANG_SPANISH}) {
    LoadLanguage(language);
    auto f = Open(project);
    std::vector<std::pair<std::string, QComboBox*>> boxes;
    for (const auto& [type, clicks] : types) {
      if (language == LANG_RUSSIAN && type == "Vimeo") continue;  // VKontakte starts at once
      f->ShowPage(qpChoice);
      for (const TOutputButton b : clicks) f->OutputButtonClick(b);
      ASSERT_EQ(f->Page(), qpSettings) << type;
      for (const int preset : {0, f->PresetBox->count() - 1}) {  // the user settings show every list
        f->PresetBox->setCurrentIndex(preset);
        const std::string where =
            LanguageFileName(language) + " " + type + " preset " + std::to_string(preset);
        std::vector<QComboBox*> shown;
        for (QComboBox* c : f->PageControl1->currentWidget()->findChildren<QComboBox*>())
          if (c->isVisibleTo(f.get()) && c->count() > 0) shown.push_back(c);
        const auto fits = [&] {
          return std::all_of(shown.begin(), shown.end(),
                             [](QComboBox* c) { return c->width() >= WidthForLongestItem(*c); });
        };
        WaitFor(fits);  // the layout settles through posted events
        for (QComboBox* c : shown)
          EXPECT_GE(c->width(), WidthForLongestItem(*c))
              << where << ": " << c->objectName().toStdString()
              << " is too narrow for its longest item; window " << f->width() << " wide";
      }
    }
  }
}

// Every message box of the converter is captioned with the application title, the window's
// caption, in the language chosen.
TEST_F(QpzForm, MessageBoxesCarryTheWindowCaption) {
  const std::string project = Project();
  const struct {
    int Language;
    const char* Title;
  } cases[] = {
      {LANG_RUSSIAN, "Lumetra - Создание видео"},
      {LANG_ENGLISH, "Lumetra - Create video"},
      {LANG_GERMAN, "Lumetra - Video erstellen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageFileName(c.Language));
    LoadLanguage(c.Language);
    auto f = Open(project);
    EXPECT_EQ(f->windowTitle().toStdString(), c.Title);
    EXPECT_EQ(test::ShownMessageBoxTitle().toStdString(), c.Title);
  }
}

// The help button opens the help document that ships beside the programs.
TEST(QpzInfoForm, HelpOpensTheShippedDocument) {
  std::vector<std::string> opened;
  SetUrlOpener([&](const std::string& url, bool local) {
    EXPECT_TRUE(local);
    opened.push_back(url);
    return true;
  });
  TInfoForm info;
  info.Button2->click();
  SetUrlOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{HelpFilePath()});
  EXPECT_TRUE(fs::is_regular_file(HelpFilePath()));
}

// "Help" and "Download codecs" of the codec window, and the DVD page's links, that no program
// opens say so, with the document or address, as the editor's Help does.
TEST_F(QpzForm, LinksThatNoProgramOpensSaySoWithTheAddress) {
  SetUrlOpener([](const std::string&, bool) { return false; });
  TInfoForm info;
  info.Button2->click();
  info.Label2->click();
  auto f = Open(Project());
  f->DvdPages().Label21->click();
  f->DvdPages().Label22->click();
  SetUrlOpener(nullptr);
  const std::vector<std::string> said{
      MSG_NO_PROGRAM_OPENS + "\r\n" + HelpFilePath(), MSG_NO_PROGRAM_OPENS + "\r\n" + URL_CODECS,
      MSG_NO_PROGRAM_OPENS + "\r\n" + URL_DVD_FOLDERS, MSG_NO_PROGRAM_OPENS + "\r\n" + URL_DVD_ISO};
  EXPECT_EQ(notifier.Messages, said);
}

TEST_F(QpzForm, TheSitesMarksShowBesideTheirButtonsAndClickThem) {
  auto f = Open(Project());
  f->VideoButton5->click();
  ASSERT_EQ(f->Page(), qpWebSites);
  // Our own marks, drawn at build time and laid beside the program.
  for (QPushButton* m : {f->Image7, f->Image8, f->Image9, f->ImageVimeo, f->ImageVKontakte})
    EXPECT_FALSE(m->icon().isNull()) << m->objectName().toStdString();
  for (const char* site : {"VKontakte", "Facebook", "MySpace", "Yahoo", "Vimeo"}) {
    const QImage mark(QString::fromStdString(ProgramDataDir() + "Resources/Sites/" + site + ".png"));
    EXPECT_EQ(mark.size(), QSize(64, 64)) << site;
  }
  // Not Russian: Vimeo's mark beside BitBtn10, and it does what the button does.
  EXPECT_FALSE(f->ImageVimeo->isHidden());
  EXPECT_TRUE(f->ImageVKontakte->isHidden());
  f->ImageVimeo->click();
  EXPECT_EQ(f->Page(), qpSettings);
  EXPECT_EQ(f->OutputKind, okVimeo);
}

TEST(QpzInfoForm, TheHelpButtonFollowsTheHelpDocument) {
  test::TScratchDir dir;
  const std::string help = dir.File("index.html");
  {
    TInfoForm info(nullptr, help);
    info.show();
    EXPECT_TRUE(info.Label2->isVisible());
    EXPECT_FALSE(info.Button2->isVisible());  // no document: no button
  }
  test::WriteFileBytes(help, "<html></html>");
  TInfoForm info(nullptr, help);
  info.show();
  EXPECT_TRUE(info.Button2->isVisible());
}

TEST(QpzInfoForm, TheBordersTextHasNoCodecLinkAndNoHelp) {
  test::TScratchDir dir;
  test::WriteFileBytes(dir.File("index.html"), "<html></html>");
  TInfoForm info(nullptr, dir.File("index.html"));
  info.show();
  EXPECT_TRUE(info.Label2->isVisible());
  EXPECT_TRUE(info.Button2->isVisible());
  info.ShowBordersText();
  EXPECT_EQ(info.Label1->text().toStdString(), CAPTION_DELETE_BORDERS);
  EXPECT_FALSE(info.Label2->isVisible());
  EXPECT_FALSE(info.Button2->isVisible());
  info.Button1->click();
  EXPECT_EQ(info.result(), 2);
}

}  // namespace
}  // namespace lumetra
