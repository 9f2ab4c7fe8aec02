// The rules of the window's DVD path as tables, without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "converter/window/DvdPageRules.h"
#include "converter/window/QpzRules.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"

namespace lumetra {
namespace {

// Covers where the back button leads on the DVD path and how a stored destination number maps to a
// target and to which controls the destination's settings show.
TEST(DvdPageRules, TemplatePageAndDestinations) {
  // Back from the destination page goes to the page the menu came from.
  EXPECT_EQ(BackPage(qpDvdTarget, okDVD, true), qpDvdMenu);
  // Without a chosen menu, the back button from the destination skips the menu editor and returns
  // to the template page.
  EXPECT_EQ(BackPage(qpDvdTarget, okDVD, false), qpDvdTemplates);
  // For the DVD kind, the settings page leads back to the destination page rather than to the
  // output-type choice.
  EXPECT_EQ(BackPage(qpSettings, okDVD, false), qpDvdTarget);

  struct TTarget {
    int Stored;
    TDvdTarget Target;
    bool Drives, Path;
  };
  // The disc target shows both the drive lists and the path box, the ISO target only the path box,
  // and DVD folders neither.
  for (const TTarget& c : {TTarget{kDvdTargetDisc, TDvdTarget::dtDisc, true, true},
                           TTarget{kDvdTargetFolders, TDvdTarget::dtFolders, false, false},
                           TTarget{kDvdTargetIso, TDvdTarget::dtIso, false, true}}) {
    EXPECT_EQ(DvdTargetOf(c.Stored), c.Target);
    const TDvdTargetView v = DvdTargetView(c.Target);
    EXPECT_EQ(v.DriveListsVisible, c.Drives) << c.Stored;
    EXPECT_EQ(v.PathBoxVisible, c.Path) << c.Stored;
  }
  // A stored value outside the known ones falls back to DVD folders, which need no drive.
  EXPECT_EQ(DvdTargetOf(9), TDvdTarget::dtFolders);  // a damaged value: the harmless target
}

// Checks how the drive list is filled and what the disc button does for each mix of drive count
// and writing support.
TEST(DvdPageRules, DriveListAndDiscButton) {
  EXPECT_TRUE(DriveListView({}).Items.empty());
  EXPECT_FALSE(DriveListView({}).DiscButtonEnabled);
  TDvdDrive a{"/dev/sr0", "HL-DT-ST", "DVDRAM GH24NSD1", true};
  TDvdDrive b{"/dev/sr1", "", "", true};
  const TDriveListView v = DriveListView({a, b});
  EXPECT_TRUE(v.DiscButtonEnabled);
  // A drive with a vendor and model is listed as "vendor model (device)"; one with both names
  // empty is listed by its device path alone.
  EXPECT_EQ(v.Items, (std::vector<std::string>{"HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)", "/dev/sr1"}));

  // Whether discs can be written at all is said first, then whether there is a drive.
  struct {
    std::size_t drives;
    bool driveInterface;
    bool settings;
    std::string message;
    int flags;
  } steps[] = {{0, true, false, MSG_NONE_DEVICES, MB_ICONINFORMATION},
               {2, true, true, "", 0},
               {2, false, false, MSG_DVD_NOT_INIT, MB_ICONWARNING},
               {0, false, false, MSG_DVD_NOT_INIT, MB_ICONWARNING}};
  // The rows show the order of the checks: two drives without the writing interface still give
  // MSG_DVD_NOT_INIT as a warning. MSG_NONE_DEVICES comes only when the interface is there but no
  // drive is. Only a drive plus the interface opens the settings.
  for (const auto& k : steps) {
    const TDiscButtonStep step = DiscButtonStep(k.drives, k.driveInterface);
    EXPECT_EQ(step.ShowSettings, k.settings) << k.drives << k.driveInterface;
    EXPECT_EQ(step.Message, k.message) << k.drives << k.driveInterface;
    EXPECT_EQ(step.MessageFlags, k.flags) << k.drives << k.driveInterface;
  }
}

TEST(DvdPageRules, DriveStates) {
  const std::vector<std::string> speeds{"8.0X (11,080 Kb/sec.)", "4.0X (5,540 Kb/sec.)"};
  struct TCase {
    TDriveReady State;
    std::string Text;
    bool CheckRecheck;
    bool BeforeStart;
    bool Ready, Fill, Recheck;
  };
  // The second row differs from the first only in BeforeStart: the check made at the start leaves
  // the speed list unfilled, so the user's chosen speed stays. drNoSpeed shows the bad-disc
  // caption. Recheck is passed through from the check: missing or bad discs are looked at again,
  // an unsupported drive is not.
  const TCase cases[] = {
      {TDriveReady::drReady, "", false, false, true, true, false},
      {TDriveReady::drReady, "", false, true, true, false, false},  // the start's check keeps the speed
      {TDriveReady::drNoDisc, CAPTION_DVD_NONE_DISC, true, false, false, false, true},
      {TDriveReady::drBadDisc, CAPTION_DVD_BAD_DISC, true, false, false, false, true},
      {TDriveReady::drNoSpeed, CAPTION_DVD_BAD_DISC, true, true, false, false, true},
      {TDriveReady::drNotSupported, CAPTION_DVD_NOT_SUPPORT, false, false, false, false, false},
  };
  for (const TCase& c : cases) {
    TDriveCheck check;
    check.State = c.State;
    check.Text = c.Text;
    check.Recheck = c.CheckRecheck;
    // Only a ready drive carries speeds, so FillSpeeds can be checked against an empty list in
    // every other row.
    if (c.State == TDriveReady::drReady) check.Speeds = speeds;
    const TDriveView v = DriveView(check, c.BeforeStart);
    SCOPED_TRACE(int(c.State));
    EXPECT_EQ(v.Ready, c.Ready);
    // The Convert button, the speed list and the hidden label all follow Ready together.
    EXPECT_EQ(v.ConvertEnabled, c.Ready);
    EXPECT_EQ(v.SpeedEnabled, c.Ready);
    EXPECT_EQ(v.LabelVisible, !c.Ready);
    EXPECT_EQ(v.Label, c.Ready ? std::string() : c.Text);
    EXPECT_EQ(v.FillSpeeds, c.Fill);
    EXPECT_EQ(v.Speeds, c.Fill ? speeds : std::vector<std::string>{});
    EXPECT_EQ(v.Recheck, c.Recheck);
  }
  // The speed chosen in the list is what the burner is asked for.
  TDvdChoice choice;
  choice.Target = TDvdTarget::dtDisc;
  choice.SpeedText = speeds[0];
  choice.Drive.Device = "/dev/sr0";
  choice.TempFolder = "/var/tmp/";
  TDvdJob job = MakeDvdJob(choice);
  // The burner speed is the bracketed figure of the list text with its thousands comma dropped:
  // "8.0X (11,080 Kb/sec.)" becomes 11080.
  EXPECT_EQ(job.SpeedKBs, 11080);
  EXPECT_EQ(job.Drive.Device, "/dev/sr0");
  EXPECT_EQ(job.TempFolder, "/var/tmp/");
  EXPECT_EQ(job.VolumeLabel, "DVD Slide Show");
  // An empty speed text gives 0 instead of failing.
  choice.SpeedText = "";
  EXPECT_EQ(MakeDvdJob(choice).SpeedKBs, 0);
}

// Checks how stage progress maps onto the two gauges. The video gauge runs to 100, or to 120 with
// a menu, with the menu video taking 100..120. The DVD gauge runs to 20 for folders, where
// authoring fills it, and to 100 for an image or a disc, where authoring takes 0..20 and writing
// 20..100.
TEST(DvdPageRules, Gauges) {
  using S = TDvdStage;
  using M = TStepMark;
  const auto F = TDvdTarget::dtFolders, I = TDvdTarget::dtIso, D = TDvdTarget::dtDisc;
  struct TCase {
    S Stage;
    double Share;
    bool Menu;
    TDvdTarget Target;
    int Video, VideoMax, Dvd, DvdMax;
    M VideoMark, DvdMark;
  };
  const TCase cases[] = {
      {S::dsTitleVideo, 0, false, F, 0, 100, 0, 20, M::smRunning, M::smNone},
      {S::dsTitleVideo, 0.5, true, I, 50, 120, 0, 100, M::smRunning, M::smNone},
      {S::dsTitleVideo, 1.7, false, F, 100, 100, 0, 20, M::smRunning, M::smNone},  // clamped
      {S::dsMenuVideo, 0.5, true, F, 110, 120, 0, 20, M::smRunning, M::smNone},
      {S::dsSubpictures, 0, true, D, 120, 120, 0, 100, M::smRunning, M::smNone},
      {S::dsAuthoring, 0.5, false, F, 100, 100, 10, 20, M::smDone, M::smRunning},
      {S::dsAuthoring, 1, true, F, 120, 120, 20, 20, M::smDone, M::smDone},  // DVD folders end here
      {S::dsAuthoring, 1, false, I, 100, 100, 20, 100, M::smDone, M::smRunning},
      {S::dsWriting, 0.5, false, D, 100, 100, 60, 100, M::smDone, M::smRunning},
      {S::dsWriting, 1, false, I, 100, 100, 100, 100, M::smDone, M::smDone},
  };
  for (const TCase& c : cases) {
    const TDvdGaugeView v = DvdGaugeView(c.Stage, c.Share, c.Menu, c.Target);
    SCOPED_TRACE(testing::Message() << int(c.Stage) << " " << c.Share << " " << int(c.Target));
    EXPECT_EQ(v.Video, c.Video);
    EXPECT_EQ(v.VideoMax, c.VideoMax);
    EXPECT_EQ(v.Dvd, c.Dvd);
    EXPECT_EQ(v.DvdMax, c.DvdMax);
    EXPECT_EQ(v.VideoMark, c.VideoMark);
    EXPECT_EQ(v.DvdMark, c.DvdMark);
  }
}

// The open button's caption follows the target whatever the outcome, but it is enabled only after
// success. A stop shows its text with no message box (flags 0, empty Message).
TEST(DvdPageRules, EndPage) {
  using O = TDvdOutcome;
  struct TCase {
    O Outcome;
    TDvdTarget Target;
    std::string Caption;
    bool Open;
    std::string Text;
    int Flags;
  };
  const std::string error = MSG_DVD_ERROR + "\r\ndvdauthor: ERR: no video";
  const TCase cases[] = {
      {O::doDone, TDvdTarget::dtFolders, CAPTION_DVD_OPEN_PATHS, true, MSG_DVD_COMPLETE, MB_ICONINFORMATION},
      {O::doDone, TDvdTarget::dtIso, CAPTION_DVD_OPEN_ISO, true, MSG_DVD_COMPLETE, MB_ICONINFORMATION},
      {O::doDone, TDvdTarget::dtDisc, CAPTION_DVD_OPEN_DISC, true, MSG_DVD_COMPLETE, MB_ICONINFORMATION},
      {O::doStopped, TDvdTarget::dtDisc, CAPTION_DVD_OPEN_DISC, false, MSG_DVD_STOPPED, 0},
      {O::doFailed, TDvdTarget::dtIso, CAPTION_DVD_OPEN_ISO, false, error, MB_ICONERROR},
  };
  for (const TCase& c : cases) {
    // A reason is passed only for the failed outcome, so the other rows show that none is needed.
    const TDvdEndView v = DvdEndView(c.Outcome, c.Target, c.Outcome == O::doFailed ? error : "");
    SCOPED_TRACE(int(c.Outcome));
    EXPECT_EQ(v.OpenCaption, c.Caption);
    EXPECT_EQ(v.OpenEnabled, c.Open);
    EXPECT_EQ(v.Text, c.Text);
    EXPECT_EQ(v.Message, c.Flags ? c.Text : std::string());
    EXPECT_EQ(v.MessageFlags, c.Flags);
  }
  // A failure without a reason still says what failed.
  EXPECT_EQ(DvdEndView(O::doFailed, TDvdTarget::dtFolders, "").Text, MSG_DVD_ERROR);
}

TEST(DvdPageRules, JobAndMenuPicture) {
  TDvdChoice choice;
  // OutputFolder, IsoFile, TempFolder and the speed are all set so the job can show it drops those
  // its target does not use.
  choice.Target = TDvdTarget::dtFolders;
  choice.OutputFolder = "/home/anna/Videos";
  choice.IsoFile = "/elsewhere/x.iso";
  choice.TempFolder = "/elsewhere/";
  choice.SpeedText = "8.0X (11,080 Kb/sec.)";
  choice.Preset.Target = tgDVD;
  choice.Preset.Norm = choice.Preset.SecondNorm = nmPAL;
  choice.Preset.FrameWidth = 720;
  choice.Preset.FrameHeight = 536;
  choice.ScreenProportion = 2;  // 16:9
  choice.Menu.Title = "Trip & <Lisbon>";
  choice.Menu.Duration = 12;
  choice.Menu.Music = "/music/a.mp3";
  // Only what the target uses goes into the job.
  TDvdJob job = MakeDvdJob(choice);
  EXPECT_EQ(job.Target, TDvdTarget::dtFolders);
  EXPECT_EQ(job.OutputFolder, "/home/anna/Videos");
  EXPECT_TRUE(job.IsoFile.empty());
  EXPECT_TRUE(job.TempFolder.empty());
  EXPECT_EQ(job.SpeedKBs, 0);
  // The job's menu counts as chosen only when choice.MenuChosen is set, which it is not yet here.
  EXPECT_FALSE(job.Menu.Chosen);
  EXPECT_EQ(job.Menu.Title, "Trip & <Lisbon>");
  EXPECT_EQ(job.Menu.Duration, 12);
  EXPECT_EQ(job.Menu.Music, "/music/a.mp3");
  EXPECT_FALSE(job.Menu.Draw);

  // The run draws in the DVD's frame, in the show's shape (PAL 16:9: 1024 x 576 square pixels).
  EXPECT_EQ(job.Preset.FrameWidth, 1024);
  EXPECT_EQ(job.Preset.FrameHeight, 576);

  // The menu editor's picture is drawn once, when the job is made, at that frame; the job then
  // hands out that picture and its caption rectangle from any thread.
  choice.Target = TDvdTarget::dtIso;
  choice.MenuChosen = true;
  // The draw counter is atomic because the job's Draw may be called from another thread.
  std::atomic<int> draws{0};
  int askedW = 0, askedH = 0;
  choice.Menu.Draw = [&](int w, int h, TFloatRect& caption) {
    ++draws;
    askedW = w;
    askedH = h;
    caption = {100, 400, 500, 450};
    TBitmap32 b;
    b.SetSize(w, h);
    return b;
  };
  job = MakeDvdJob(choice);
  // MakeDvdJob itself calls the editor's draw once, at the DVD frame of 1024 x 576.
  EXPECT_EQ(draws.load(), 1);
  EXPECT_EQ(askedW, 1024);
  EXPECT_EQ(askedH, 576);
  EXPECT_TRUE(job.Menu.Chosen);
  EXPECT_EQ(job.IsoFile, "/elsewhere/x.iso");
  EXPECT_EQ(job.TempFolder, "/elsewhere/");
  EXPECT_TRUE(job.OutputFolder.empty());
  ASSERT_TRUE(job.Menu.Draw);
  TFloatRect rect;
  const TBitmap32 picture = job.Menu.Draw(1024, 576, rect);
  // The job's Draw hands back the stored picture and caption rectangle; the editor's function is
  // not called a second time.
  EXPECT_EQ(draws.load(), 1);
  EXPECT_EQ(picture.Width(), 1024);
  EXPECT_EQ(rect, (TFloatRect{100, 400, 500, 450}));

  // A picture that cannot be drawn fails the run with the reason, not the window.
  choice.Menu.Draw = [](int, int, TFloatRect&) -> TBitmap32 { throw std::runtime_error("no template"); };
  // MakeDvdJob does not throw here; the failure is kept and raised only when the run calls the
  // job's Draw.
  job = MakeDvdJob(choice);
  TFloatRect unused;
  EXPECT_THROW(job.Menu.Draw(720, 576, unused), std::runtime_error);
  // Without a menu, or with a menu the pages could not make, the picture is not drawn at all.
  choice.Menu.Chosen = false;
  draws = 0;
  choice.Menu.Draw = [&](int, int, TFloatRect&) {
    ++draws;
    return TBitmap32();
  };
  EXPECT_FALSE(MakeDvdJob(choice).Menu.Chosen);
  EXPECT_EQ(draws.load(), 0);
  choice.Menu.Chosen = true;
  choice.MenuChosen = false;
  draws = 0;
  choice.Menu.Draw = [&](int, int, TFloatRect&) {
    ++draws;
    return TBitmap32();
  };
  MakeDvdJob(choice);
  EXPECT_EQ(draws.load(), 0);
}

TEST(DvdPageRules, MountPoints) {
  // Lines in the kernel mounts format: device, mount point, type, options, then two numbers; a
  // line with no fields must be skipped.
  const std::string mounts =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/anna/DVD\\040Slide\\040Show udf ro,nosuid 0 0\n"
      "/dev/sr10 /media/other iso9660 ro 0 0\n"
      "broken-line\n";
  // Octal escapes in the mount point are decoded, so \040 becomes a space.
  EXPECT_EQ(MountPointOf("/dev/sr0", mounts), "/media/anna/DVD Slide Show");
  // Devices are compared as whole fields, so /dev/sr10 does not match a search for /dev/sr0.
  EXPECT_EQ(MountPointOf("/dev/sr10", mounts), "/media/other");
  EXPECT_EQ(MountPointOf("/dev/sr1", mounts), "");
  EXPECT_EQ(MountPointOf("/dev/sr0", ""), "");
  // \134 decodes to a backslash, while "\1", which is not a full three-digit escape, is kept as it
  // stands.
  EXPECT_EQ(MountPointOf("/dev/sr0", "/dev/sr0 /a\\134b\\1 x 0 0"), "/a\\b\\1");
}

}  // namespace
}  // namespace lumetra
