#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DvdTestKit.h"
#include "TestMedia.h"
#include "converter/dvd/DvdCreator.h"
#include "converter/dvd/DvdDrive.h"
#include "core/lang/NamedTexts.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

const char* const kBlankDvdPlusR =
    "INQUIRY:                [HL-DT-ST][DVDRAM GH22NS50 ][TN02]\n"
    "GET [CURRENT] CONFIGURATION:\n"
    " Mounted Media:         1Bh, DVD+R\n"
    " Media ID:              MCC/004\n"
    " Current Write Speed:   16.0x1385=22160KB/s\n"
    " Write Speed #0:        16.0x1385=22160KB/s\n"
    " Write Speed #1:        8.0x1385=11080KB/s\n"
    " Write Speed #2:        4.0x1385=5540KB/s\n"
    " Speed Descriptor#0:    00/2295103 R@16.0x1385=22160KB/s W@16.0x1385=22160KB/s\n"
    "READ DISC INFORMATION:\n"
    " Disc status:           blank\n"
    " Number of Sessions:    1\n";

TEST(MediaInfo, ReadsKindStatusAndSpeeds) {
  const TDvdMedia m = ParseMediaInfo(kBlankDvdPlusR);
  EXPECT_TRUE(m.Present);
  EXPECT_EQ(m.Profile, 0x1B);
  EXPECT_EQ(m.Kind, "DVD+R");
  EXPECT_EQ(m.DiscStatus, "blank");
  EXPECT_EQ(m.WriteSpeeds, (std::vector<int>{22160, 11080, 5540}));
  EXPECT_EQ(m.MaxWriteSpeed(), 22160);
  EXPECT_TRUE(m.Writable());

  const struct {
    const char* text;
    bool present, writable;
  } cases[] = {
      {"", false, false},
      {":-( no media mounted, exiting...\n", false, false},
      {" Mounted Media:         1Bh, DVD+R\n Disc status:           complete\n", true, false},
      {" Mounted Media:         11h, DVD-R Sequential\n Disc status:           appendable\n", true, true},
      {" Mounted Media:         1Ah, DVD+RW\n Disc status:           complete\n", true, true},
      {" Mounted Media:         10h, DVD-ROM\n Disc status:           complete\n", true, false},
      {" Mounted Media:         9h, CD-R\n Disc status:           blank\n", true, false},
  };
  for (const auto& c : cases) {
    const TDvdMedia x = ParseMediaInfo(c.text);
    EXPECT_EQ(x.Present, c.present) << c.text;
    EXPECT_EQ(x.Writable(), c.writable) << c.text;
  }
}

TEST(WriteSpeed, TextsReadBackAsTheirSpeedWhateverTheLocale) {
  EXPECT_EQ(FormatWriteSpeed(11080), "8.0X (11,080 Kb/sec.)");
  EXPECT_EQ(FormatWriteSpeed(3324), "2.4X (3,324 Kb/sec.)");
  const struct {
    const char* text;
    int kbs;
  } cases[] = {{"8.0X (11,080 Kb/sec.)", 11080},
               {"Max", 0},
               {"", 0},
               {"2.4X (3,324 Kb/sec.)", 3324},
               {"2,4X", 3324},
               {"16X", 22160},
               {"junk", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseWriteSpeed(c.text), c.kbs) << c.text;
}

TEST(WriteSpeed, ListStepsDownFromTheMaximumAndShowsEachSpeedTheDriveTakesOnce) {
  // A drive that takes whatever it is asked.
  const auto exact = WriteSpeedList(11080, [](int n) { return n; });
  ASSERT_GE(exact.size(), 3u);
  EXPECT_EQ(exact[0], "8.0X (11,080 Kb/sec.)");
  EXPECT_EQ(exact[1], FormatWriteSpeed(10380));
  EXPECT_EQ(exact[2], FormatWriteSpeed(9680));
  EXPECT_EQ(exact.back(), FormatWriteSpeed(1980));  // the last step above 1385
  // A drive with a few speeds: each offered once.
  TDvdMedia media = ParseMediaInfo(kBlankDvdPlusR);
  const auto listed = WriteSpeedList(media.MaxWriteSpeed(), [&](int n) { return TakeWriteSpeed(media, n); });
  EXPECT_EQ(listed, (std::vector<std::string>{FormatWriteSpeed(22160), FormatWriteSpeed(11080),
                                              FormatWriteSpeed(5540)}));
  // 1X or less offers nothing.
  EXPECT_TRUE(WriteSpeedList(1385, [](int n) { return n; }).empty());
}

TEST(DriveCheck, StatesOfTheSettingsPage) {
  TFakeDvdBurner burner;
  TDvdDrive cdOnly{"/dev/sr0", "ACME", "CD-RW", false};
  TDvdDrive writer{"/dev/sr1", "ACME", "DVD-RW", true};
  burner.FakeDrives = {cdOnly, writer};
  burner.FakeMedia = {{}, {}};
  EXPECT_EQ(CheckDrive(burner, cdOnly).State, TDriveReady::drNotSupported);
  EXPECT_EQ(CheckDrive(burner, cdOnly).Text, CAPTION_DVD_NOT_SUPPORT);
  EXPECT_FALSE(CheckDrive(burner, cdOnly).Recheck);

  TDriveCheck c = CheckDrive(burner, writer);
  EXPECT_EQ(c.State, TDriveReady::drNoDisc);
  EXPECT_EQ(c.Text, CAPTION_DVD_NONE_DISC);
  EXPECT_TRUE(c.Recheck);

  burner.FakeMedia[1] =
      ParseMediaInfo(" Mounted Media:         1Bh, DVD+R\n Disc status:           complete\n");
  c = CheckDrive(burner, writer);
  EXPECT_EQ(c.State, TDriveReady::drBadDisc);
  EXPECT_EQ(c.Text, CAPTION_DVD_BAD_DISC);

  burner.FakeMedia[1] = ParseMediaInfo(kBlankDvdPlusR);
  c = CheckDrive(burner, writer);
  EXPECT_EQ(c.State, TDriveReady::drReady);
  EXPECT_EQ(c.Speeds.front(), FormatWriteSpeed(22160));
  EXPECT_FALSE(c.Recheck);

  burner.FakeMedia[1].WriteSpeeds = {1385};
  c = CheckDrive(burner, writer);
  EXPECT_EQ(c.State, TDriveReady::drNoSpeed);
  EXPECT_TRUE(c.Recheck);
}

TEST(SystemDrives, ListedFromTheBlockFolderWithWhatTheKernelSaysTheyWrite) {
  test::TScratchDir dir;
  const std::string block = dir.File("block");
  for (const char* name : {"sr1", "sr0", "sda", "loop0"}) {
    fs::create_directories(block + "/" + name + "/device");
    std::ofstream(block + "/" + name + "/device/vendor") << "HL-DT-ST\n";
    std::ofstream(block + "/" + name + "/device/model") << "DVDRAM GH22NS50 \n";
  }
  std::ofstream(dir.File("info")) << "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                                     "drive name:\t\tsr1\tsr0\n"
                                     "Can write DVD-R:\t\t0\t1\n";
  TSystemDvdBurner burner;
  burner.BlockFolder = block;
  burner.CdromInfo = dir.File("info");
  const auto drives = burner.Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].Device, "/dev/sr0");
  EXPECT_TRUE(drives[0].CanWriteDvd);
  EXPECT_EQ(drives[0].Description(), "HL-DT-ST DVDRAM GH22NS50 (/dev/sr0)");
  EXPECT_EQ(drives[1].Device, "/dev/sr1");
  EXPECT_FALSE(drives[1].CanWriteDvd);
}

TEST(BurnArguments, ArgumentVectorOfGrowisofsAndGenisoimage) {
  TBurnJob job;
  job.DvdFolder = "/tmp/a dir/DVD";
  job.Device = "/dev/sr0";
  job.Label = "Holiday \"2024\" & more";
  job.SpeedKBs = ParseWriteSpeed("8.0X (11,080 Kb/sec.)");
  EXPECT_EQ(BurnArguments(job),
            (std::vector<std::string>{"-speed=8", "-Z", "/dev/sr0", "-dvd-video", "-udf", "-input-charset",
                                      "utf-8", "-V", "Holiday _2024_ & more", "--", "/tmp/a dir/DVD"}));
  job.SpeedKBs = 3324;
  EXPECT_EQ(BurnArguments(job)[0], "-speed=2.4");
  job.SpeedKBs = 0;  // the drive's best: no speed given
  EXPECT_EQ(BurnArguments(job)[0], "-Z");
  EXPECT_EQ(IsoArguments(job, "/out/x.iso"),
            (std::vector<std::string>{"-dvd-video", "-udf", "-input-charset", "utf-8", "-V",
                                      "Holiday _2024_ & more", "-o", "/out/x.iso", "--", "/tmp/a dir/DVD"}));
}

TEST(BurnArguments, GrowisofsAcceptsThemInADryRunOnAPlainFile) {
  test::TScratchDir dir;
  // growisofs checks the DVD structure: a real folder of a short title.
  const std::string dvd = dir.File("DVD");
  test::EncodeDvdVideo(dir.File("title.vob"), 0, 10);
  TDvdCreator creator;
  auto title = std::make_unique<TDvdTitle>();
  title->VobFile = dir.File("title.vob");
  creator.AddTitle(std::move(title));
  creator.WorkFolder = dir.Path();
  creator.OutputFolder = dvd;
  creator.Execute();
  const std::string target = dir.File("disc.img");
  std::ofstream(target).close();
  fs::resize_file(target, 64 << 20);
  TSystemDvdBurner burner;
  burner.DryRun = true;
  TBurnJob job;
  job.DvdFolder = dvd;
  job.Device = target;
  job.SpeedKBs = 5540;
  std::vector<std::string> lines;
  TBurnControl control;
  control.OnLine = [&](const std::string& l) { lines.push_back(l); };
  const TBurnResult r = burner.Burn(job, control);
  ASSERT_TRUE(r.Ok) << r.Error;
  bool executing = false;
  for (const auto& l : lines) executing = executing || l.find("Executing") != std::string::npos;
  EXPECT_TRUE(executing);
}

TEST(ToolProgress, ReadsTheProgressLinesOfTheWriters) {
  EXPECT_NEAR(ToolProgress(" 45.67% done, estimate finish Mon Dec 14 02:10:00 2026"), 0.4567, 1e-9);
  EXPECT_NEAR(ToolProgress(" 1234567/4700372992 ( 26.3%) @3.9x, remaining 2:14 RBU 100.0% UBU  2.1%"), 0.263,
              1e-9);
  EXPECT_EQ(ToolProgress("Total translation table size: 0"), -1);
  EXPECT_EQ(ToolProgress("100% sure"), -1);
}

TEST(MissingTools, TheMessageNamesTheDebianPackage) {
  test::TScratchDir dir;
  TSystemDvdBurner burner;
  burner.SearchPath = dir.Path();
  TBurnJob job;
  job.DvdFolder = dir.Path();
  job.IsoFile = dir.File("x.iso");
  TBurnResult r = burner.WriteIso(job, {});
  EXPECT_FALSE(r.Ok);
  EXPECT_NE(r.Error.find("\"genisoimage\""), std::string::npos) << r.Error;
  job.Device = "/dev/sr0";
  r = burner.Burn(job, {});
  EXPECT_NE(r.Error.find("Debian package \"growisofs\""), std::string::npos) << r.Error;
  EXPECT_FALSE(burner.Media({"/dev/sr0"}).Present);
  EXPECT_FALSE(fs::exists(dir.File("x.iso")));
}

}  // namespace
}  // namespace lumetra
