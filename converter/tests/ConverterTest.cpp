#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "TestMedia.h"
#include "TestTransitions.h"
#include "converter/ConvertProject.h"
#include "converter/MusicTrack.h"
#include "converter/vx_AviConverter.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/GreyBitmap.h"
#include "platform/testkit/NotRegularFiles.h"

namespace lumetra {
namespace {

using test::Probe;
using test::TScratchDir;

// Slides drawn as plain colours; a theme opening when asked; out of memory on one slide.
class TFakeRenderer : public ISlideRenderer {
 public:
  void RenderSlide(TSlideShow&, int index, TBitmap32& target, int width, int height, bool) override {
    ++calls;
    if (index == outOfMemoryAt) throw std::bad_alloc();
    if (index == failAt) throw std::runtime_error("picture");
    target.SetSize(width, height);
    target.Clear(Color32(std::uint8_t(40 * (index + 1)), 100, 200));
    sizes.emplace_back(width, height);
  }
  bool LoadTheme(TThemeObject&) override { return true; }
  bool GetFrameRect(const TThemeObject&, int w, int h, TFloatRect& rect) override {
    if (!theme) return false;
    rect = {w * 0.1, h * 0.1, w * 0.9, h * 0.9};
    return true;
  }
  int ThemeCompatibleEffect(int effect, IRandom&) override { return effect; }

  bool theme = false;
  int outOfMemoryAt = -1;
  int failAt = -1;
  int calls = 0;
  std::vector<std::pair<int, int>> sizes;
};

class TRecorder : public INotifier {
 public:
  int ShowMessageBox(const std::string& text, int flags) override {
    messages.push_back(text);
    this->flags.push_back(flags);
    return IDOK;
  }
  std::vector<std::string> messages;
  std::vector<int> flags;
};

class AviConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The converter reports through the notifier it is given, never through the global one.
    SetNotifier(&globalBox);
    show.Renderer = &renderer;
    show.DefaultInterval = 1000;
    show.DefaultEffectInterval = 500;
    for (int i = 0; i < 3; ++i) AddSlide(-1, 0);
  }
  void TearDown() override {
    SetNotifier(nullptr);
    EXPECT_TRUE(globalBox.messages.empty());
  }

  TSlide& AddSlide(int timeMs, int effect, int effectMs = -1) {
    auto s = std::make_unique<TSlide>(&random);
    s->TimeInterval = timeMs;
    s->SetEffect(effect);
    s->EffectInterval = effectMs;
    s->EffectMask = -1;
    show.Slides.push_back(std::move(s));
    return *show.Slides.back();
  }
  static TVideoOutputOptions SmallPreset(const char* codec = "mpeg4") {
    auto o = TVideo().GetPreset(okWeb, 0);
    o.VideoCodec = codec;
    o.FrameWidth = 160;
    o.FrameHeight = 120;
    return o;
  }

  TScratchDir dir;
  TRandom random{5};
  TFakeRenderer renderer;
  TRecorder notifier;
  TRecorder globalBox;
  TSlideShow show;
  std::shared_ptr<TTransitionList> table = test::MakeTestTransitionTable();
};

// A slide's time of 0 or below takes the show's default in the video's length, as it does when
// the slide plays.
TEST_F(AviConverter, TheLengthTakesTheDefaultForTimesOfZeroOrBelow) {
  show.Slides.clear();
  AddSlide(0, 0, 0);
  AddSlide(-5, 0, -1);
  AddSlide(700, 0, 300);
  TAviConverter conv(show, *table);
  EXPECT_EQ(conv.ShowLengthMs(), (1000 + 500) + (1000 + 500) + (700 + 300));
}

TEST_F(AviConverter, AProjectBecomesAVideoOfItsLengthWithMusic) {
  test::WriteSineWav(dir.File("music.wav"), 3.0);
  auto track = std::make_unique<TSoundObject>();
  track->FileName = dir.File("music.wav");
  track->Duration = 3000;
  show.Music.push_back(std::move(track));
  show.FaderEnabled = true;
  show.FaderIn = show.FaderOut = 500;
  show.Slides[1]->TwoPasses = true;

  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  conv.Random = &random;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  ASSERT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prDone);
  EXPECT_EQ(conv.ShowLengthMs(), 4500);
  EXPECT_EQ(conv.TotalVideoFrames, 135);
  const auto p = Probe(dir.File("show.mp4"));
  ASSERT_NE(p.First("video"), nullptr);
  ASSERT_NE(p.First("audio"), nullptr);
  const int frames = std::stoi(p.First("video")->at("nb_read_frames"));
  EXPECT_LE(std::abs(frames - 135), 1);
  EXPECT_EQ(conv.Times().Frames, frames);
  // Each slide is drawn once, at the size it takes in the 4:3 frame.
  EXPECT_EQ(renderer.calls, 3);
  EXPECT_EQ(renderer.sizes[0], (std::pair<int, int>{160, 120}));
  EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(AviConverter, H264EndsWithTwoSecondsOfBlack) {
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  auto o = SmallPreset("libx264");
  o.VideoPreset = std::string(kX264DefaultPreset);
  ASSERT_EQ(conv.ConvertSlideShow(enc, o, dir.File("show.mp4")), TPipelineResult::prDone);
  const auto p = Probe(dir.File("show.mp4"));
  ASSERT_NE(p.First("video"), nullptr);
  EXPECT_EQ(p.First("audio"), nullptr);  // no music
  EXPECT_LE(std::abs(std::stoi(p.First("video")->at("nb_read_frames")) - (135 + 60)), 1);
}

// A show with no slide that takes any time makes no video, whatever the codec (H.264 would
// end with its black tail, MPEG-4 with no frame at all): the run stops with a message before
// anything is encoded, and the file of that name stays as it was. Negative times that have a
// default to fall back on follow it.
TEST_F(AviConverter, AShowWithNothingToShowIsRefusedBeforeEncoding) {
  const struct {
    const char* Name;
    int Slides, SlideMs, EffectMs, DefaultMs, DefaultEffectMs;
  } cases[] = {
      {"negative times, negative defaults", 3, -3000, -500, -1000, -1},
      {"negative times, defaults of 0", 3, -3000, -2, 0, 0},
      {"times of 0", 2, 0, 0, 0, 0},
      {"no slides", 0, 1000, 500, 1000, 500},
  };
  for (const auto& c : cases)
    for (const char* codec : {"mpeg4", "libx264"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + codec);
      show.Slides.clear();
      for (int i = 0; i < c.Slides; ++i) AddSlide(c.SlideMs, 0, c.EffectMs);
      show.DefaultInterval = c.DefaultMs;
      show.DefaultEffectInterval = c.DefaultEffectMs;
      notifier.messages.clear();
      const std::string file = dir.File("show.mp4");
      test::WriteFileBytes(file, "the old video");
      TAviConverter conv(show, *table);
      conv.Notifier = &notifier;
      TImage2Avi enc;
      enc.Notifier = &notifier;
      auto o = SmallPreset(codec);
      if (o.VideoCodec == "libx264") o.VideoPreset = std::string(kX264DefaultPreset);
      EXPECT_FALSE(conv.HasSlideToShow());
      EXPECT_EQ(conv.ConvertSlideShow(enc, o, file), TPipelineResult::prNothingToShow);
      EXPECT_EQ(notifier.messages, std::vector<std::string>{MSG_VIDEO_NO_SLIDE});
      EXPECT_EQ(conv.Times().Frames, 0);
      EXPECT_EQ(test::ReadFileBytes(file), "the old video");
    }
  // Negative slide times with the show's defaults: the defaults.
  show.Slides.clear();
  for (int i = 0; i < 3; ++i) AddSlide(-3000, 0, -500);
  show.DefaultInterval = 1000;
  show.DefaultEffectInterval = 500;
  const TAviConverter conv(show, *table);
  EXPECT_TRUE(conv.HasSlideToShow());
  EXPECT_EQ(conv.ShowLengthMs(), 3 * (1000 + 500));
}

TEST_F(AviConverter, SlidePlans) {
  show.Slides.clear();
  AddSlide(2000, CutEffectIndex, 300);  // the cut: its time joins the hold
  AddSlide(-1, -1);                     // a random transition, never the mask
  AddSlide(-1, MaskEffectIndex);        // the mask transition without a mask plays a cut
  AddSlide(3000, 7, 800).TwoPasses = true;
  show.Slides[1]->Effect = -1;
  renderer.theme = true;
  show.Theme.FrameBitmap = std::make_unique<TBitmap32>(10, 10);
  show.Slides[1]->Enabled = false;

  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  conv.Random = &random;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  ASSERT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prDone);
  EXPECT_EQ(conv.FrameWindow, (TRect{16, 12, 144, 108}));
  auto plan = conv.PrepareSlide(0);
  EXPECT_TRUE(plan.Cut);
  EXPECT_EQ(plan.SlideDuration, 2300);
  EXPECT_EQ(plan.TransitionDuration, 0);
  EXPECT_TRUE(plan.FullFrameTransition);  // the next slide hides the theme
  for (int i = 0; i < 50; ++i) {
    plan = conv.PrepareSlide(1);
    EXPECT_GE(plan.TransitionIndex, 0);
    EXPECT_LT(plan.TransitionIndex, MaskEffectIndex);
  }
  plan = conv.PrepareSlide(2);
  EXPECT_TRUE(plan.Cut);
  EXPECT_EQ(plan.SlideDuration, 1500);
  EXPECT_FALSE(plan.FullFrameTransition);  // both slides show the theme: only its opening changes
  plan = conv.PrepareSlide(3);
  EXPECT_TRUE(plan.TwoPassTransition);
  EXPECT_EQ(plan.TransitionIndex, 7);
  EXPECT_EQ(plan.TransitionDuration, 800);
  EXPECT_TRUE(plan.FullFrameTransition);  // the last slide goes to black over the whole frame

  // With a mask picture the mask transition plays; the picture's number is EffectMask.
  show.Slides[2]->EffectMask = 4;
  conv.MasksFolder = dir.Path();
  EXPECT_TRUE(conv.PrepareSlide(2).Cut);  // no picture 4.jpg yet
  TGreyBitmap mask(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) mask.SetPixel(x, y, std::uint8_t(x * 4));
  const auto jpeg = EncodeJpeg(mask, 90);
  test::WriteFileBytes(dir.File("4.jpg"), std::string(jpeg.begin(), jpeg.end()));
  plan = conv.PrepareSlide(2);
  EXPECT_FALSE(plan.Cut);
  EXPECT_EQ(plan.TransitionIndex, MaskEffectIndex);
  EXPECT_EQ(plan.TransitionDuration, 500);
  int asked = -1;
  conv.OnPrepareMask = [&](TTransitionEffect&, int number) {
    asked = number;
    return false;
  };
  EXPECT_TRUE(conv.PrepareSlide(2).Cut);
  EXPECT_EQ(asked, 4);
}

TEST_F(AviConverter, MaskTransitionsAreExported) {
  TGreyBitmap mask(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) mask.SetPixel(x, y, std::uint8_t((x + y) * 2));
  const auto jpeg = EncodeJpeg(mask, 90);
  test::WriteFileBytes(dir.File("7.jpg"), std::string(jpeg.begin(), jpeg.end()));
  for (auto& s : show.Slides) {
    s->SetEffect(MaskEffectIndex);
    s->EffectMask = 7;
  }
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  conv.MasksFolder = dir.Path();
  TImage2Avi enc;
  enc.Notifier = &notifier;
  ASSERT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prDone);
  const auto p = Probe(dir.File("show.mp4"));
  ASSERT_NE(p.First("video"), nullptr);
  EXPECT_LE(std::abs(std::stoi(p.First("video")->at("nb_read_frames")) - 135), 1);
}

TEST_F(AviConverter, OutOfMemoryStopsWithAMessageAndNoStaleFrames) {
  renderer.outOfMemoryAt = 2;
  test::WriteFileBytes(dir.File("show.mp4"), "the old video");
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  EXPECT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prOutOfMemory);
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], MSG_OUT_OF_RESOURCES);
  EXPECT_TRUE(enc.Stoped());
  // Slide 0 and the hold of slide 1 were handed on, nothing after them; the unfinished video
  // replaces nothing.
  EXPECT_EQ(conv.Times().Frames, 30 + 15 + 30);
  EXPECT_EQ(test::ReadFileBytes(dir.File("show.mp4")), "the old video");
}

TEST_F(AviConverter, APictureThatFailsLeavesWhatWasDrawn) {
  renderer.failAt = 1;
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  EXPECT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prDone);
}

// Every frame the encoder is handed, kept by a hash of its pixels.
class THashEncoder : public IFrameEncoder {
 public:
  TEncodeResult AddFrame(const TBitmap32& f) override {
    std::uint64_t h = 1469598103934665603ull ^ std::uint64_t(f.Width()) << 32 ^ std::uint64_t(f.Height());
    for (std::size_t i = 0; i < f.PixelCount(); ++i) h = (h ^ f.Bits()[i]) * 1099511628211ull;
    hashes.push_back(h);
    return TEncodeResult::erOk;
  }
  std::int64_t FrameAdded() const override { return std::int64_t(hashes.size()); }
  bool Stoped() const override { return false; }
  std::vector<std::uint64_t> hashes;
};

TEST_F(AviConverter, SlidesComposedAheadGiveTheSameFramesAsSlidesComposedInTurn) {
  TSlideRenderer drawing;
  show.Renderer = &drawing;
  for (std::size_t i = 0; i < show.Slides.size(); ++i) {
    TBitmap32 photo(400 + 80 * int(i), 300);
    for (int y = 0; y < photo.Height(); ++y)
      for (int x = 0; x < photo.Width(); ++x)
        photo.SetPixel(x, y, Color32(std::uint8_t(x + 60 * i), std::uint8_t(y), std::uint8_t(x ^ y)));
    const auto jpeg = EncodeJpeg(photo, 90);
    const std::string file = dir.File("photo" + std::to_string(i) + ".jpg");
    test::WriteFileBytes(file, std::string(jpeg.begin(), jpeg.end()));
    auto picture = std::make_unique<TImageObject>();
    picture->FileName = file;
    show.Slides[i]->AddObject(std::move(picture));
    auto caption = std::make_unique<TTextObject>();
    caption->Text = "Slide " + std::to_string(i + 1);
    caption->H = 60;
    caption->T = 40;
    caption->AlignH = 2;
    show.Slides[i]->AddObject(std::move(caption));
  }
  std::vector<std::vector<std::uint64_t>> runs;
  for (int ahead : {0, 1, 3}) {
    TAviConverter conv(show, *table);
    conv.LookAhead = ahead;
    TFramePipeline pipeline = conv.MakePipeline(SmallPreset());
    THashEncoder enc;
    ASSERT_EQ(conv.RunPipeline(pipeline, enc), TPipelineResult::prDone);
    runs.push_back(enc.hashes);
  }
  ASSERT_EQ(runs[0].size(), 135u);
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
  // The slides and the transitions between them really differ.
  EXPECT_NE(runs[0][0], runs[0][40]);
  EXPECT_NE(runs[0][30], runs[0][35]);
}

TEST_F(AviConverter, StopEndsTheLoopAndKeepsTheOldFile) {
  test::WriteFileBytes(dir.File("show.mp4"), "the old video");
  std::atomic<bool> stop{false};
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  conv.StopConverting = &stop;
  TImage2Avi enc;
  enc.Notifier = &notifier;
  int frames = 0;
  enc.OnProcessMessages = [&] {
    if (++frames == 40) stop = true;
  };
  EXPECT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prStopped);
  EXPECT_GE(frames, 40);
  EXPECT_EQ(test::ReadFileBytes(dir.File("show.mp4")), "the old video");
}

TEST_F(AviConverter, MissingFilesAreListedInOneWarning) {
  test::WriteFileBytes(dir.File("here.jpg"), "x");
  auto img = std::make_unique<TImageObject>();
  img->FileName = dir.File("here.jpg");
  show.Slides[0]->AddObject(std::move(img));
  img = std::make_unique<TImageObject>();
  img->FileName = dir.File("Gone.JPG");
  show.Slides[1]->AddObject(std::move(img));
  // The same missing photo on another slide, and the same track twice: each is listed once.
  img = std::make_unique<TImageObject>();
  img->FileName = dir.File("Gone.JPG");
  show.Slides[2]->AddObject(std::move(img));
  show.FillStyle = 2;
  show.PictureName = dir.File("bg.png");
  for (int i = 0; i < 2; ++i) {
    auto track = std::make_unique<TSoundObject>();
    track->FileName = dir.File("song.mp3");
    show.Music.push_back(std::move(track));
  }
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  std::vector<std::pair<int, int>> steps;
  conv.OnCheckStep = [&](int position, int maximum) { steps.emplace_back(position, maximum); };
  EXPECT_TRUE(conv.CheckProjectFiles());
  // The gauge steps once per slide and once per track, between its start and its end.
  const int slides = show.GetSlideCount(), tracks = int(show.Music.size());
  const int maximum = slides + tracks + 2;
  ASSERT_EQ(int(steps.size()), slides + tracks + 3);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, maximum);
    EXPECT_EQ(steps[i].first, std::min(int(i) + 1, maximum)) << i;
  }
  EXPECT_EQ(conv.MissingFiles(),
            (std::vector<std::string>{dir.File("bg.png"), dir.File("Gone.JPG"), dir.File("song.mp3")}));
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], MSG_NOT_ALL_FILES + "\r\n" + dir.File("bg.png") + "\r\n" +
                                      dir.File("Gone.JPG") + "\r\n" + dir.File("song.mp3"));
  EXPECT_EQ(notifier.flags[0], MB_ICONWARNING);
}

// A slide's own background picture and a caption's texture fill that are not there are named
// with the missing photos; the show's icon, which a video does not hold, is not.
TEST_F(AviConverter, TheWarningNamesASlidesBackgroundPictureAndACaptionsTexture) {
  show.IconName = dir.File("gone.ico");
  auto background = std::make_unique<TBackgroundObject>();
  background->FillStyle = 2;
  background->PictureName = dir.File("gone-background.jpg");
  show.Slides[0]->AddObject(std::move(background));
  auto caption = std::make_unique<TTextObject>();
  caption->Text = "textured";
  caption->Bkgnd = 2;
  caption->TextureName = dir.File("gone-texture.png");
  show.Slides[1]->AddObject(std::move(caption));
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  EXPECT_TRUE(conv.CheckProjectFiles());
  EXPECT_EQ(conv.MissingFiles(),
            (std::vector<std::string>{dir.File("gone-background.jpg"), dir.File("gone-texture.png")}));
  EXPECT_EQ(notifier.messages,
            std::vector<std::string>{MSG_NOT_ALL_FILES + "\r\n" + dir.File("gone-background.jpg") + "\r\n" +
                                     dir.File("gone-texture.png")});
}

// A FIFO, a device, a folder or a link to a FIFO named as a photo, the background or a track is
// listed with the missing files, and never waited on: neither by the check, nor by the music
// track, nor by the conversion of a project that names it everywhere.
TEST_F(AviConverter, FilesThatAreNotRegularFilesAreMissingAndNeverWaitedOn) {
  const test::TNotRegularFiles special(dir.Path(), ".jpg");
  for (const auto& f : special.Files()) {
    show.Music.clear();
    for (auto& slide : show.Slides) slide->ClearObjects();
    auto img = std::make_unique<TImageObject>();
    img->FileName = f.Path;
    show.Slides[0]->AddObject(std::move(img));
    show.FillStyle = 2;
    show.PictureName = f.Path;
    show.Music.push_back(std::make_unique<TSoundObject>());
    show.Music.back()->FileName = f.Path;
    TAviConverter conv(show, *table);
    notifier.messages.clear();
    conv.Notifier = &notifier;
    const auto missing = special.WithinDeadline([&conv] {
      conv.CheckProjectFiles();
      return conv.MissingFiles();
    });
    ASSERT_TRUE(missing.has_value()) << f.Kind << " hung";
    EXPECT_EQ(*missing, std::vector<std::string>{f.Path}) << f.Kind;
    EXPECT_EQ(notifier.messages.size(), 1u) << f.Kind;

    const std::atomic<bool> stop{false};
    const std::string wav = dir.File("track.wav");
    const auto track = special.WithinDeadline([&] { return WriteMusicTrack({f.Path}, wav, 500, stop); });
    ASSERT_TRUE(track.has_value()) << f.Kind << " hung";
    EXPECT_EQ(track->Skipped, std::vector<std::string>{f.Path}) << f.Kind;
  }

  const std::string project = dir.File("special.qpz");
  {
    TSlideShow saved;
    saved.FillStyle = 2;
    saved.PictureName = special.Fifo();
    auto slide = std::make_unique<TSlide>();
    slide->TimeInterval = 500;
    auto background = std::make_unique<TBackgroundObject>();
    background->FillStyle = 2;
    background->PictureName = special.Fifo();
    slide->AddObject(std::move(background));
    auto caption = std::make_unique<TTextObject>();
    caption->Text = "texture";
    caption->H = 100;
    caption->Bkgnd = 2;
    caption->TextureName = special.Fifo();
    slide->AddObject(std::move(caption));
    saved.AddSlide(std::move(slide));
    saved.AddSlide(std::make_unique<TSlide>());
    saved.Music.push_back(std::make_unique<TSoundObject>());
    saved.Music.back()->FileName = special.Fifo();
    ASSERT_TRUE(saved.SaveToFile(project));
  }
  const std::string video = dir.File("special.mp4");
  const auto report =
      special.WithinDeadline([&] { return ConvertProjectFile(project, okWeb, 0, video, *table); });
  ASSERT_TRUE(report.has_value()) << "the conversion hung";
  EXPECT_EQ(report->Result, TPipelineResult::prDone) << report->Error;
}

// A track that is there but is not a regular file (a FIFO, a device, a folder, a link to a FIFO)
// is not called missing: the warning says that it is left out of the video's music because it is
// not a regular file, as the editor's music page says; a track that is not there is still missing.
TEST_F(AviConverter, MusicThatIsNotARegularFileIsSaidToBeSo) {
  const test::TNotRegularFiles special(dir.Path(), ".mp3");
  for (const auto& f : special.Files()) {
    SCOPED_TRACE(f.Kind);
    show.Music.clear();
    for (const std::string& name : {f.Path, dir.File("gone.mp3")}) {
      show.Music.push_back(std::make_unique<TSoundObject>());
      show.Music.back()->FileName = name;
    }
    TAviConverter conv(show, *table);
    notifier.messages.clear();
    conv.Notifier = &notifier;
    const auto missing = special.WithinDeadline([&conv] {
      conv.CheckProjectFiles();
      return conv.MissingFiles();
    });
    ASSERT_TRUE(missing.has_value()) << "hung";
    EXPECT_EQ(*missing, std::vector<std::string>{dir.File("gone.mp3")});
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], MSG_NOT_ALL_FILES + "\r\n" + dir.File("gone.mp3") + "\r\n" +
                                        MSG_MUSIC_NOT_IN_VIDEO + "\r\n" + f.Path);
    // Alone, it is the whole warning.
    show.Music.pop_back();
    TAviConverter alone(show, *table);
    notifier.messages.clear();
    alone.Notifier = &notifier;
    alone.CheckProjectFiles();
    EXPECT_TRUE(alone.MissingFiles().empty());
    EXPECT_EQ(notifier.messages, std::vector<std::string>{MSG_MUSIC_NOT_IN_VIDEO + "\r\n" + f.Path});
  }
}

// The warning names each file as the editor shows names, on one line and in its own order: a
// right-to-left override in a missing photo's name shows as its code instead of turning
// "rlo⟨U+202E⟩gpj.exe" into "rloexe.jpg", and a line feed in a missing track's name or in a FIFO's
// does not split it over two lines.
TEST_F(AviConverter, NamesInTheWarningStayOnTheirLines) {
  const std::string photo = dir.File("rlo\u202Egpj.exe"), track = dir.File("line\nfeed.mp3");
  const std::string fifo = dir.File("pipe\nof\u202Emusic.mp3");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto img = std::make_unique<TImageObject>();
  img->FileName = photo;
  show.Slides[0]->AddObject(std::move(img));
  for (const std::string& name : {track, fifo}) {
    show.Music.push_back(std::make_unique<TSoundObject>());
    show.Music.back()->FileName = name;
  }
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  EXPECT_TRUE(conv.CheckProjectFiles());
  EXPECT_EQ(conv.MissingFiles(), (std::vector<std::string>{photo, track}));
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], MSG_NOT_ALL_FILES + "\r\n" + dir.File("rlo\u27E8U+202E\u27E9gpj.exe") +
                                      "\r\n" + dir.File("line\u23CEfeed.mp3") + "\r\n" +
                                      MSG_MUSIC_NOT_IN_VIDEO + "\r\n" +
                                      dir.File("pipe\u23CEof\u27E8U+202E\u27E9music.mp3"));
}

// A long list of missing photos names the first ones and counts the rest, in one warning.
TEST_F(AviConverter, ALongListOfMissingFilesNamesTheFirstAndCountsTheRest) {
  struct TCase {
    int Missing;
    int Listed;
  };
  for (const TCase c : {TCase{1, 1}, TCase{100, 100}, TCase{101, 100}, TCase{10000, 100}}) {
    TSlideShow photos;
    for (int i = 0; i < c.Missing; ++i) {
      auto slide = std::make_unique<TSlide>();
      auto img = std::make_unique<TImageObject>();
      img->FileName = dir.File("away/IMG_" + std::to_string(i) + ".jpg");
      slide->AddObject(std::move(img));
      photos.AddSlide(std::move(slide));
    }
    notifier.messages.clear();
    TAviConverter conv(photos, *table);
    conv.Notifier = &notifier;
    EXPECT_TRUE(conv.CheckProjectFiles());
    EXPECT_EQ(int(conv.MissingFiles().size()), c.Missing);
    std::string expected = MSG_NOT_ALL_FILES;
    for (int i = 0; i < c.Listed; ++i)
      expected += "\r\n" + dir.File("away/IMG_" + std::to_string(i) + ".jpg");
    if (c.Listed < c.Missing)
      expected += "\r\n" + MSG_NOT_ALL_FILES_MORE + " " + std::to_string(c.Missing - c.Listed);
    ASSERT_EQ(notifier.messages.size(), 1u) << c.Missing;
    EXPECT_EQ(notifier.messages[0], expected) << c.Missing;
  }
}

// The converter loads the saved project itself: photos and a track from an old archive, whose
// names are not UTF-8, beside Cyrillic ones, are all found there.
TEST_F(AviConverter, FilesWhoseNamesAreNotUtf8AreFoundInTheSavedProject) {
  const std::string files[] = {dir.File("caf\xE9 \xFC.jpg"), dir.File("Привет.jpg"), dir.File("\x80\x9F.jpg"),
                               dir.File("Lied f\xFCr dich.mp3")};
  for (const std::string& f : files) test::WriteFileBytes(f, "x");
  {
    TSlideShow saved;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(saved.AddImageFile(files[i]), i);
    auto track = std::make_unique<TSoundObject>();
    track->FileName = files[3];
    saved.Music.push_back(std::move(track));
    saved.WindowTitle = "Grüße aus Köln";
    ASSERT_TRUE(saved.SaveToFile(dir.File("Лето é.qpz")));
  }
  ASSERT_EQ(show.LoadFromFile(dir.File("Лето é.qpz")), "");
  EXPECT_EQ(show.WindowTitle, "Grüße aus Köln");
  TAviConverter conv(show, *table);
  conv.Notifier = &notifier;
  EXPECT_TRUE(conv.CheckProjectFiles());
  EXPECT_TRUE(conv.MissingFiles().empty());
  EXPECT_TRUE(notifier.messages.empty());
}

// The video shows the slide picture: a caption in three scripts whose font has no Japanese
// has the Japanese drawn by the font fontconfig names for it, not as boxes. The first frame of
// the converted file, decoded by ffmpeg, is compared with the slide drawn at the video's size,
// and with the same caption whose Japanese is replaced by a character no font has (boxes).
TEST_F(AviConverter, ACaptionInThreeScriptsHasNoBoxesInTheVideo) {
  const std::string text = "Grüße Привет こんにちは";
  const std::string box = "\u0378";
  const std::string project = dir.File("Grüße.qpz");
  {
    TSlideShow saved;
    auto slide = std::make_unique<TSlide>();
    slide->TimeInterval = 1000;
    auto background = std::make_unique<TBackgroundObject>();
    background->FillColor1 = 0xE0E0E0;
    slide->AddObject(std::move(background));
    auto caption = std::make_unique<TTextObject>();
    caption->Text = text;
    caption->FontName = "Liberation Sans";
    caption->H = 100;
    caption->T = 500;
    slide->AddObject(std::move(caption));
    saved.AddSlide(std::move(slide));
    ASSERT_TRUE(saved.SaveToFile(project));
  }
  const std::string video = dir.File("show.mp4");
  const TConvertReport report = ConvertProjectFile(project, okWeb, 1, video, *table);  // 640 x 480
  ASSERT_EQ(report.Result, TPipelineResult::prDone) << report.Error;
  int code = 0;
  const std::string raw = dir.File("frame.bgra");
  const std::string out = test::ToolOutput(
      {"ffmpeg", "-v", "error", "-i", video, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", raw},
      &code);
  ASSERT_EQ(code, 0) << out;
  const std::string frame = test::ReadFileBytes(raw);

  TSlideRenderer drawing;
  ASSERT_EQ(show.LoadFromFile(project), "");
  show.Renderer = &drawing;
  auto* caption = dynamic_cast<TTextObject*>(show.Slides[0]->GetObject(1));
  ASSERT_NE(caption, nullptr);
  const auto picture = [&](const std::string& shown) {
    caption->Text = shown;
    TBitmap32 b;
    EXPECT_TRUE(show.RenderSlide(b, 0, 640, 480, false));
    return b;
  };
  const TBitmap32 drawn = picture(text), boxed = picture("Grüße Привет " + box + box + box + box + box);
  ASSERT_EQ(frame.size(), drawn.PixelCount() * 4);
  // Pixels of the frame far from a picture; the codec's loss leaves few of them.
  const auto farFrom = [&](const TBitmap32& b) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame.data());
    int far = 0;
    for (std::size_t i = 0; i < b.PixelCount(); ++i) {
      const TColor32 c = b.Bits()[i];
      const unsigned char* p = bytes + 4 * i;
      const int distance = std::abs(p[0] - BlueComponent(c)) + std::abs(p[1] - GreenComponent(c)) +
                           std::abs(p[2] - RedComponent(c));
      far += distance > 96 ? 1 : 0;
    }
    return far;
  };
  const int fromDrawn = farFrom(drawn), fromBoxed = farFrom(boxed);
  EXPECT_GT(fromBoxed, 200);
  EXPECT_LT(fromDrawn * 4, fromBoxed)
      << fromDrawn << " pixels far from the slide, " << fromBoxed << " from the slide with boxes";
}

// The temporary folders of the conversions of one test, apart from everyone else's.
class TPrivateTempDir {
 public:
  explicit TPrivateTempDir(const std::string& path) : path_(path) {
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old;
    had_ = old != nullptr;
    std::filesystem::create_directories(path);
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TPrivateTempDir() {
    if (had_)
      ::setenv("TMPDIR", old_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  std::size_t Count() const { return test::ListFolder(path_).size(); }

 private:
  std::string path_, old_;
  bool had_ = false;
};

TEST_F(AviConverter, AStopBeforeTheFirstFrameKeepsTheOldVideo) {
  TPrivateTempDir temp(dir.File("tmp"));
  test::WriteSineWav(dir.File("music.wav"), 2.0);
  const struct {
    const char* what;
    bool music;
    bool windowStop;  // the stop button while the sound track is made, else the flag from the start
  } cases[] = {
      {"flag, no music", false, false},
      {"flag, music", true, false},
      {"stop button during the sound track", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show.Music.clear();
    if (c.music) {
      auto track = std::make_unique<TSoundObject>();
      track->FileName = dir.File("music.wav");
      track->Duration = 2000;
      show.Music.push_back(std::move(track));
    }
    test::WriteFileBytes(dir.File("show.mp4"), "the old video");
    std::atomic<bool> stop{!c.windowStop};
    TAviConverter conv(show, *table);
    conv.Notifier = &notifier;
    conv.StopConverting = &stop;
    // Slides composed in turn, so the count below shows nothing is drawn after the stop (a
    // look-ahead may already have drawn the next slides).
    conv.LookAhead = 0;
    TImage2Avi enc;
    enc.Notifier = &notifier;
    if (c.windowStop)
      enc.OnProcessMessages = [&] {
        if (!stop.exchange(true)) enc.Stop();
      };
    EXPECT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), dir.File("show.mp4")), TPipelineResult::prStopped);
    EXPECT_EQ(test::ReadFileBytes(dir.File("show.mp4")), "the old video");
    EXPECT_EQ(test::ListFolder(dir.Path()).size(), 3u);  // music, the video and tmp
    EXPECT_EQ(temp.Count(), 0u);
  }
  EXPECT_EQ(renderer.calls, 2);  // the runs with the flag drew their first slide, no more
}

TEST_F(AviConverter, ATargetThatCannotBeWrittenFailsBeforeAnythingIsMade) {
  TPrivateTempDir temp(dir.File("tmp"));
  test::WriteSineWav(dir.File("music.wav"), 2.0);
  auto track = std::make_unique<TSoundObject>();
  track->FileName = dir.File("music.wav");
  track->Duration = 2000;
  show.Music.push_back(std::move(track));
  std::filesystem::create_directories(dir.File("folder/inside"));
  test::WriteFileBytes(dir.File("file"), "x");
  const struct {
    std::string target;
    int error;
  } cases[] = {
      {dir.File("folder"), EISDIR},
      {dir.File("missing/show.mp4"), ENOENT},
      {dir.File("file/show.mp4"), ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    notifier.messages.clear();
    TAviConverter conv(show, *table);
    conv.Notifier = &notifier;
    TImage2Avi enc;
    enc.Notifier = &notifier;
    EXPECT_EQ(conv.ConvertSlideShow(enc, SmallPreset(), c.target), TPipelineResult::prEncoderFailed);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              MSG_VIDEO_STREAM_ERROR + "\r\ncannot write " + c.target + ": " + std::strerror(c.error));
    EXPECT_EQ(enc.Progress(), 0.0);  // not even the sound track was made
    EXPECT_EQ(temp.Count(), 0u);
  }
  EXPECT_EQ(renderer.calls, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder/inside")));
  EXPECT_EQ(test::ListFolder(dir.Path()).size(), 4u);  // music, folder, file, tmp
}

TEST(FitSlideToFrame, LetterboxesAndSnapsNearFits) {
  TBitmap32 view(160, 90);
  view.Clear(clWhite32);
  TBitmap32 frame(160, 120);
  frame.Clear(0xFF123456u);
  FitSlideToFrame(view, frame);
  EXPECT_EQ(frame.Pixel(80, 14), clBlack32);
  EXPECT_EQ(frame.Pixel(80, 15), clWhite32);
  EXPECT_EQ(frame.Pixel(80, 104), clWhite32);
  EXPECT_EQ(frame.Pixel(80, 105), clBlack32);
  // 4:3 into 720x536: the fit is 715 wide, within 8 pixels, so it fills the width.
  TBitmap32 canvas(1600, 1200);
  canvas.Clear(clWhite32);
  TBitmap32 dvd(720, 536);
  FitSlideToFrame(canvas, dvd);
  EXPECT_EQ(dvd.Pixel(0, 268), clWhite32);
  EXPECT_EQ(dvd.Pixel(719, 0), clWhite32);
}

}  // namespace
}  // namespace lumetra
