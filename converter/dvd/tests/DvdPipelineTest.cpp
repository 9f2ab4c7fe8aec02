#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "DvdTestKit.h"
#include "TestMedia.h"
#include "converter/dvd/DvdMenu.h"
#include "converter/dvd/vx_DvdCreator.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "transitions/TransEff.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

constexpr int kPal = 0, kNtsc = 3;  // DVD presets of either norm

// A three-slide show with music (0.6 s each plus a 0.4 s cross-fade), and the run's
// temporary-files folder set to a scratch folder of its own, so that what a run leaves there
// shows.
class DvdPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    project_ = test::WriteSmallProject(media.Path(), 3, 600, 400);
    ASSERT_EQ(show.LoadFromFile(project_), "");
    show.Renderer = &renderer;
    CreateTransitionTable(table, TTransitionTableKind::Editor);
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  TDvdJob Job(TDvdTarget target, int preset = kPal) {
    TDvdJob job;
    job.Target = target;
    job.Preset = TVideo(show.ScreenProportion).GetPreset(okDVD, preset);
    job.Menu.Duration = 2;
    job.Menu.Music = media.File("music.wav");
    job.Menu.Title = "Holiday & \"friends\"";
    job.OutputFolder = out.Path();
    job.IsoFile = out.File("Отпуск & \"друзья\".iso");
    return job;
  }

  test::TScratchDir media, out, tmp;
  TSlideShow show;
  TSlideRenderer renderer;
  TTransitionList table;
  TFakeDvdBurner burner;
  std::string project_, oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(DvdPipelineTest, DvdFolderWithMenuAndTheTitleOfTheShowInEitherNorm) {
  for (const auto& [preset, format] : {std::pair{kPal, "PAL"}, std::pair{kNtsc, "NTSC"}}) {
    TDvdPipeline pipeline(show, table, burner);
    std::vector<TDvdStage> stages;
    pipeline.OnProgress = [&](TDvdStage s, double) {
      if (stages.empty() || stages.back() != s) stages.push_back(s);
    };
    const TDvdResult r = pipeline.Run(Job(TDvdTarget::dtFolders, preset));
    ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;
    EXPECT_EQ(r.DvdFolder, out.File(preset == kPal ? "DVD" : "DVD_1"));  // the second run takes the next name
    const auto titles = test::LsdvdTitles(r.DvdFolder);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0].Seconds, 3.0, 0.25);
    EXPECT_EQ(titles[0].Format, format);
    EXPECT_EQ(titles[0].AudioStreams, 1);
    EXPECT_EQ(test::MenuButtonCount(r.DvdFolder), 1);
    EXPECT_TRUE(test::TitleHasPostCommand(r.DvdFolder));
    EXPECT_EQ(stages, (std::vector<TDvdStage>{TDvdStage::dsTitleVideo, TDvdStage::dsMenuVideo,
                                              TDvdStage::dsSubpictures, TDvdStage::dsAuthoring}));
    EXPECT_TRUE(test::TreeOf(tmp.Path()).empty()) << "temporary files left";
  }
}

// The DVD shows the show's shape in either norm, its title and its menu alike: a 16:9 show
// makes a 16:9 DVD, a 4:3 show a 4:3 one.
TEST_F(DvdPipelineTest, TheDvdTakesTheShowsShapeInEitherNorm) {
  const struct {
    int Proportion;
    int Preset;
    const char* Lsdvd;
    const char* Probe;
  } cases[] = {{2, kPal, "16/9", "16:9"},
               {2, kNtsc, "16/9", "16:9"},
               {0, kPal, "4/3", "4:3"},
               {0, kNtsc, "4/3", "4:3"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Preset == kPal ? "PAL " : "NTSC ") + c.Probe);
    show.ScreenProportion = c.Proportion;
    TDvdPipeline pipeline(show, table, burner);
    TDvdJob job = Job(TDvdTarget::dtFolders, c.Preset);
    job.OutputFolder = out.File(std::to_string(++n));
    std::filesystem::create_directories(job.OutputFolder);
    const TDvdResult r = pipeline.Run(job);
    ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;
    const auto titles = test::LsdvdTitles(r.DvdFolder);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].Aspect, c.Lsdvd);
    int videos = 0;
    for (const auto& e : std::filesystem::directory_iterator(r.DvdFolder + "/VIDEO_TS")) {
      if (e.path().extension() != ".VOB") continue;
      const auto p = test::Probe(e.path().string());
      if (!p.First("video")) continue;
      ++videos;
      EXPECT_EQ(p.First("video")->at("display_aspect_ratio"), c.Probe) << e.path();
    }
    EXPECT_GE(videos, 2);  // the menu and the title
  }
}

TEST_F(DvdPipelineTest, WithoutAMenuTheDvdIsTheTitleAlone) {
  TDvdPipeline pipeline(show, table, burner);
  TDvdJob job = Job(TDvdTarget::dtFolders);
  job.Menu.Chosen = false;
  const TDvdResult r = pipeline.Run(job);
  ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;
  EXPECT_EQ(test::LsdvdTitles(r.DvdFolder).size(), 1u);
  EXPECT_EQ(test::MenuButtonCount(r.DvdFolder), 0);
}

TEST_F(DvdPipelineTest, IsoImageCarriesTheLabelAndUdfAndPlays) {
  TDvdPipeline pipeline(show, table, burner);
  TDvdJob job = Job(TDvdTarget::dtIso);
  job.VolumeLabel = "Holiday <2024> & \"friends\"";
  const TDvdResult r = pipeline.Run(job);
  ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;
  const std::string info = test::ToolOutput({"isoinfo", "-d", "-i", job.IsoFile});
  EXPECT_NE(info.find("Volume id: Holiday _2024_ & _friends_"), std::string::npos) << info;
  // UDF: the volume recognition sequence after the ISO 9660 descriptors.
  const std::string head = test::ReadFileBytes(job.IsoFile).substr(0, 40 * 2048);
  EXPECT_NE(head.find("NSR02"), std::string::npos);
  const auto titles = test::LsdvdTitles(job.IsoFile);
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_NEAR(titles[0].Seconds, 3.0, 0.25);
  EXPECT_EQ(test::MenuButtonCount(job.IsoFile), 1);
  // Only the image is left: no DVD folder, no temporaries.
  EXPECT_EQ(test::TreeOf(out.Path()), (std::vector<std::string>{"Отпуск & \"друзья\".iso"}));
  EXPECT_TRUE(test::TreeOf(tmp.Path()).empty());
}

TEST_F(DvdPipelineTest, BurningGoesToTheChosenDriveAtTheChosenSpeed) {
  burner.FakeDrives = {{"/dev/sr0", "ACME", "DVD-RW", true}};
  burner.FakeMedia = {{}};
  burner.FakeMedia[0].Present = true;
  burner.FakeMedia[0].Profile = 0x1A;  // DVD+RW
  burner.FakeMedia[0].WriteSpeeds = {5540, 11080};
  burner.DiscImage = media.File("disc.img");
  TDvdPipeline pipeline(show, table, burner);
  TDvdJob job = Job(TDvdTarget::dtDisc);
  job.Drive = burner.FakeDrives[0];
  job.SpeedKBs = ParseWriteSpeed(FormatWriteSpeed(11080));
  const TDvdResult r = pipeline.Run(job);
  ASSERT_EQ(r.Outcome, TDvdOutcome::doDone) << r.Error;
  ASSERT_EQ(burner.BurnArgs.size(), 1u);
  const auto& args = burner.BurnArgs[0];
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args[0], "-speed=8");
  EXPECT_EQ(args[1], "-Z");
  EXPECT_EQ(args[2], "/dev/sr0");
  EXPECT_EQ(burner.Ejected, (std::vector<std::string>{"/dev/sr0"}));
  EXPECT_EQ(test::LsdvdTitles(burner.DiscImage).size(), 1u);
  EXPECT_TRUE(test::TreeOf(out.Path()).empty());
  EXPECT_TRUE(test::TreeOf(tmp.Path()).empty());

  // A disc that cannot be written, and a burn that fails, reach the error.
  burner.FakeMedia[0].Profile = 0x10;  // DVD-ROM
  int asked = 0;
  pipeline.OnRetryDisc = [&] {
    // The user puts in a blank DVD and retries, once.
    if (++asked == 1) burner.FakeMedia[0].Profile = 0x1A;
    return asked == 1;
  };
  TDvdResult r2 = pipeline.Run(job);
  EXPECT_EQ(r2.Outcome, TDvdOutcome::doDone) << r2.Error;
  EXPECT_EQ(asked, 1);
  burner.FakeMedia[0].Profile = 0x10;
  TDvdResult bad = pipeline.Run(job);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(bad.Outcome, TDvdOutcome::doFailed);
  EXPECT_EQ(bad.Error, MSG_DVD_ERROR + "\r\n" + MSG_DVD_NOT_REC);
  burner.FakeMedia[0].Profile = 0x1A;
  burner.FailBurn = true;
  bad = pipeline.Run(job);
  EXPECT_EQ(bad.Outcome, TDvdOutcome::doFailed);
  EXPECT_NE(bad.Error.find("write failed"), std::string::npos);
  EXPECT_TRUE(test::TreeOf(tmp.Path()).empty());
}

TEST_F(DvdPipelineTest, AStopInEachStageLeavesNothingBehind) {
  for (int stage = 0; stage < kDvdStageCount; ++stage) {
    std::atomic<bool> stop{false};
    TDvdPipeline pipeline(show, table, burner);
    pipeline.StopConverting = &stop;
    pipeline.OnProgress = [&](TDvdStage s, double) {
      if (int(s) == stage) stop = true;
    };
    const TDvdResult r = pipeline.Run(Job(TDvdTarget::dtIso));
    EXPECT_EQ(r.Outcome, TDvdOutcome::doStopped) << "stage " << stage << ": " << r.Error;
    EXPECT_TRUE(test::TreeOf(tmp.Path()).empty()) << "stage " << stage;
    EXPECT_TRUE(test::TreeOf(out.Path()).empty()) << "stage " << stage;
  }
}

TEST_F(DvdPipelineTest, FailuresAreReportedBeforeOrInsteadOfTheNextStage) {
  TDvdPipeline pipeline(show, table, burner);
  // No room in the output folder: said before anything is encoded.
  pipeline.FreeSpace = [&](const std::string& folder) -> std::int64_t {
    return folder.rfind(out.Path(), 0) == 0 ? 1 << 20 : std::int64_t(1) << 40;
  };
  bool encoded = false;
  pipeline.OnProgress = [&](TDvdStage, double) { encoded = true; };
  TDvdResult r = pipeline.Run(Job(TDvdTarget::dtFolders));
  EXPECT_EQ(r.Outcome, TDvdOutcome::doFailed);
  EXPECT_EQ(r.Error.rfind(MSG_DVD_ERROR + "\r\n", 0), 0u);
  EXPECT_NE(r.Error.find("Not enough free space in " + out.Path()), std::string::npos) << r.Error;
  EXPECT_FALSE(encoded);

  // A missing tool names its package.
  pipeline.FreeSpace = nullptr;
  pipeline.SearchPath = media.Path();
  r = pipeline.Run(Job(TDvdTarget::dtFolders));
  EXPECT_NE(r.Error.find("Debian package \"dvdauthor\""), std::string::npos) << r.Error;
  pipeline.SearchPath.clear();

  // A menu picture that cannot be drawn: no authoring, no DVD folder.
  TDvdJob job = Job(TDvdTarget::dtFolders);
  job.Menu.Draw = [](int, int, TFloatRect&) -> TBitmap32 { throw std::runtime_error("menu broken"); };
  std::vector<TDvdStage> stages;
  pipeline.OnProgress = [&](TDvdStage s, double) { stages.push_back(s); };
  r = pipeline.Run(job);
  EXPECT_EQ(r.Outcome, TDvdOutcome::doFailed);
  EXPECT_NE(r.Error.find("menu broken"), std::string::npos);
  for (TDvdStage s : stages) EXPECT_NE(s, TDvdStage::dsAuthoring);
  EXPECT_TRUE(test::TreeOf(out.Path()).empty());
  EXPECT_TRUE(test::TreeOf(tmp.Path()).empty());

  // An output folder that does not exist.
  job = Job(TDvdTarget::dtFolders);
  job.OutputFolder = out.File("missing");
  r = pipeline.Run(job);
  EXPECT_EQ(r.Outcome, TDvdOutcome::doFailed);
}

// A destination the user cannot write is refused before anything is encoded, with the real
// reason, even where the disk reports no room at all (as a read-only disk does).
TEST_F(DvdPipelineTest, ADestinationThatCannotBeWrittenIsSaidBeforeTheEncoding) {
  const std::string locked = out.File("locked");
  std::filesystem::create_directories(locked);
  ::chmod(locked.c_str(), 0555);
  const bool root = ::geteuid() == 0;
  if (root && std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) {
    ::chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "no folder can be locked here";
  }
  TDvdPipeline pipeline(show, table, burner);
  pipeline.FreeSpace = [](const std::string&) -> std::int64_t { return 0; };
  bool encoded = false;
  pipeline.OnProgress = [&](TDvdStage, double) { encoded = true; };
  for (TDvdTarget target : {TDvdTarget::dtFolders, TDvdTarget::dtIso}) {
    TDvdJob job = Job(target);
    job.OutputFolder = locked;
    job.IsoFile = locked + "/show.iso";
    const TDvdResult r = pipeline.Run(job);
    EXPECT_EQ(r.Outcome, TDvdOutcome::doFailed);
    EXPECT_NE(r.Error.find(locked), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(std::strerror(root ? EPERM : EACCES)), std::string::npos) << r.Error;
    EXPECT_EQ(r.Error.find("free space"), std::string::npos) << r.Error;
  }
  EXPECT_FALSE(encoded);
  if (root) std::system(("chattr -i '" + locked + "' 2>/dev/null").c_str());
  ::chmod(locked.c_str(), 0755);
  EXPECT_TRUE(test::TreeOf(tmp.Path()).empty());
}

}  // namespace
}  // namespace lumetra
