/*
 * Tests for the slide list of TSlideShow. A fixture wires one show to a seeded random source, a
 * name renderer, a mirror timeline and fake effect icon lists, and supplies picture files and
 * one-letter named slides. Each test then drives list, effect, timing, caption, scaling or
 * picture-fit calls and checks the results. ExpectInvariants is the shared check after mutations:
 * the file list, the slides and the timeline frames must agree in count, and each entry must match
 * its slide. When the show has no notifier of its own, the fixture's recording notifier collects
 * what it reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestUtil.h"
#include "TimelineMirror.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"

using namespace lumetra;
using namespace lumetra::test;

namespace {

class SlideList : public ::testing::Test {
 protected:
  // Points the show at fixture-owned helpers and writes four one-byte pictures. C.jpg and c.jpg
  // differ only by case, which the case-sensitive ContainsFile checks rely on as files[2] and
  // files[3].
  void SetUp() override {
    show.Random = &random;
    show.Renderer = &renderer;
    show.VideoLine = &timeline;
    show.EffectImages = &icons;
    show.ScreenProportion = 0;
    for (const char* n : {"a.jpg", "b.jpg", "C.jpg", "c.jpg"}) {
      files.push_back(dir.File(n));
      WriteFileBytes(files.back(), "x");
    }
  }

  // Slides named by letters, each with its picture or none.
  std::unique_ptr<TSlide> NamedSlide(const std::string& name, const std::string& picture = {}) {
    // Every slide shares the fixture's seeded random source, so runs repeat exactly.
    auto s = std::make_unique<TSlide>(&random);
    s->Name = name;
    // An empty picture adds no image object, so FirstImage is null and the slide's SlideFiles
    // entry must be empty.
    if (!picture.empty()) {
      auto img = std::make_unique<TImageObject>();
      img->FileName = picture;
      s->AddObject(std::move(img));
    }
    return s;
  }
  // With one-letter names the result spells the order, e.g. "ABCD", for direct comparison with the
  // tables.
  std::string Names() const {
    std::string n;
    for (const auto& s : show.Slides) n += s->Name;
    return n;
  }
  // Checks, for each position, that the slide's Index equals it, that SlideFiles holds its first
  // image's file name or an empty string, and that the timeline frame has its caption, name colour
  // and effect icon.
  void ExpectInvariants(const std::string& where) {
    SCOPED_TRACE(where);
    // ASSERT rather than EXPECT, so unequal sizes stop the check before the loop indexes past
    // either vector.
    ASSERT_EQ(show.SlideFiles.size(), show.Slides.size());
    ASSERT_EQ(timeline.frames.size(), show.Slides.size());
    for (int i = 0; i < show.GetSlideCount(); ++i) {
      const TSlide& s = *show.GetSlide(i);
      const TImageObject* img = s.FirstImage();
      EXPECT_EQ(s.Index, i);
      EXPECT_EQ(show.SlideFiles[size_t(i)], img ? img->FileName : std::string());
      const auto& f = timeline.frames[size_t(i)];
      EXPECT_EQ(f.caption, s.Name);
      EXPECT_EQ(f.colour, NameColor(s.Name));
      EXPECT_EQ(f.icon, show.GetEffectIcon(s));
    }
  }

  // Members are destroyed in reverse order, so the show goes before the random source, renderer,
  // timeline and icons it points to.
  TTempDir dir;
  std::vector<std::string> files;
  TRandom random{11};
  TNameRenderer renderer;
  TMirrorTimeline timeline;
  TFakeIcons icons;
  TSlideShow show;
  TRecordingNotifier notifier;
};

// Three thousand random steps from a fixed seed; after each one the invariants must still hold.
TEST_F(SlideList, RandomOperationsKeepListFilesAndTimelineInStep) {
  TRandom ops(2024);
  int named = 0;
  auto name = [&] { return "s" + std::to_string(named++); };
  for (int step = 0; step < 3000; ++step) {
    const int count = show.GetSlideCount();
    // Random(count + 3) yields 0 .. count + 2, so the shift covers both out-of-range sides as well
    // as every valid index and the append position.
    const int any = ops.Random(count + 3) - 1;  // -1 .. count + 1
    const std::string& file = files[size_t(ops.Random(int(files.size())))];
    // Fourteen choices: delete and move each take two, so they come up twice as often as the rest.
    switch (ops.Random(14)) {
      case 0:
        show.AddImageFile(file);
        break;
      case 1:
        show.AddSlide(NamedSlide(name(), ops.Random(2) ? file : std::string()));
        break;
      case 2:
        show.InsertImageFile(any, file);
        break;
      case 3: {
        const int r = show.InsertSlide(any, NamedSlide(name(), ops.Random(2) ? file : std::string()));
        // An index from 0 to count inclusive is accepted and returned (count appends); anything
        // else returns -1.
        EXPECT_EQ(r, any >= 0 && any <= count ? any : -1);
        break;
      }
      case 4:
      case 5:
        // Only an existing index deletes and returns true; -1, count and count + 1 are refused.
        EXPECT_EQ(show.DeleteSlide(any), any >= 0 && any < count);
        break;
      case 6:
      case 7:
        show.MoveSlide(any, ops.Random(count + 3) - 1);
        break;
      case 8:
        // The effect may reach CutEffectIndex + 1 and the mask runs -1 .. 1, so values past the
        // known effects are exercised too.
        show.SetSlideEffect(any, ops.Random(CutEffectIndex + 2), ops.Random(2) == 1, ops.Random(3) - 1);
        break;
      case 9:
        show.SetEffectForAll(ops.Random(CutEffectIndex + 2) - 1, ops.Random(2) == 1, ops.Random(2) - 1);
        break;
      case 10:
        show.SetThemeName(ops.Random(2) ? "frame.vqth" : "");
        break;
      case 11:
        show.AutoText = ops.Random(2) == 1;
        show.UpdateAutoText(any);
        break;
      case 12:
        // Clearing only one time in twenty of this choice lets the list grow long between clears.
        if (ops.Random(20) == 0) show.ClearSlides();
        break;
      case 13:
        show.FitEffectsToTheme();
        for (int i = 0; i < show.GetSlideCount(); ++i) show.RefreshSlideFrame(i);
        break;
    }
    ExpectInvariants("step " + std::to_string(step));
    // Stops at the first broken step instead of repeating the same failure for every later step.
    if (HasFatalFailure() || HasFailure()) return;
  }
}

// MoveSlide takes the slide at from and places it before the slide at before. For example, 0
// before 3 on ABCD lifts A and puts it ahead of D, giving BCAD. 1 before 2 changes nothing,
// because B already stands before C.
TEST_F(SlideList, MoveSlideTable) {
  struct Case {
    int from, before;
    const char* result;
  };
  for (const Case& c : {Case{0, 3, "BCAD"}, Case{3, 0, "DABC"}, Case{1, 2, "ABCD"}, Case{1, 1, "ABCD"},
                        Case{0, 4, "BCDA"}, Case{2, 0, "CABD"}, Case{-1, 0, "ABCD"}, Case{4, 0, "ABCD"},
                        Case{0, 5, "ABCD"}, Case{0, -1, "ABCD"}}) {
    SCOPED_TRACE(std::to_string(c.from) + " before " + std::to_string(c.before));
    show.ClearSlides();
    for (const char* n : {"A", "B", "C", "D"}) show.AddSlide(NamedSlide(n, dir.File(n)));
    show.Modified = false;
    show.MoveSlide(c.from, c.before);
    EXPECT_EQ(Names(), c.result);
    // Modified is set only when the order actually changes; no-op and out-of-range moves leave it
    // false.
    EXPECT_EQ(show.Modified, std::string(c.result) != "ABCD");
    ExpectInvariants("after move");
  }
}

TEST_F(SlideList, InsertAddAndDeleteBounds) {
  for (const char* n : {"A", "B", "C"}) show.AddSlide(NamedSlide(n, dir.File(n)));
  // A slide without a picture has an empty file entry at its own place.
  EXPECT_EQ(show.InsertSlide(1, NamedSlide("X")), 1);
  EXPECT_EQ(show.SlideFiles, (std::vector<std::string>{dir.File("A"), "", dir.File("B"), dir.File("C")}));
  EXPECT_EQ(show.InsertImageFile(4, files[0]), -1);  // appending is AddImageFile's job
  // A missing picture file is refused by index insertion as well.
  EXPECT_EQ(show.InsertImageFile(0, dir.File("missing.jpg")), -1);
  EXPECT_EQ(show.InsertSlide(-1, NamedSlide("Y")), -1);
  EXPECT_EQ(show.InsertSlide(6, NamedSlide("Y")), -1);
  EXPECT_EQ(show.InsertSlide(4, NamedSlide("Z")), 4);  // count appends
  // A null slide is refused.
  EXPECT_EQ(show.InsertSlide(0, nullptr), -1);
  // None of these refused insertions reports anything, unlike the failing AddImageFile and
  // AddSlide calls below.
  EXPECT_TRUE(notifier.messages.empty());
  EXPECT_EQ(Names(), "AXBCZ");
  EXPECT_FALSE(show.DeleteSlide(5));
  EXPECT_FALSE(show.DeleteSlide(-1));
  EXPECT_TRUE(show.DeleteSlide(0));
  EXPECT_EQ(Names(), "XBCZ");
  ExpectInvariants("after delete");

  // A picture added by file is named after it and stretched only under a theme.
  EXPECT_EQ(show.AddImageFile(dir.File("missing.jpg")), -1);
  // Adding a missing picture by file reports MSG_FILE_NOT_FOUND with the error icon.
  ASSERT_EQ(notifier.messages, std::vector<std::string>{MSG_FILE_NOT_FOUND});
  EXPECT_EQ(notifier.flags[0], MB_ICONERROR);
  // A null slide through AddSlide is reported as well, making a second message.
  EXPECT_EQ(show.AddSlide(nullptr), -1);
  EXPECT_EQ(notifier.messages.size(), 2u);
  const int i = show.AddImageFile(files[0]);
  EXPECT_EQ(show.GetSlide(i)->Name, "a.jpg");
  EXPECT_FALSE(show.GetSlide(i)->FirstImage()->Stretch);
  show.SetThemeName("frame.vqth");
  EXPECT_TRUE(show.GetSlide(show.AddImageFile(files[1]))->FirstImage()->Stretch);
  // InsertImageFile does not stretch even under a theme; only AddImageFile does.
  EXPECT_FALSE(show.GetSlide(show.InsertImageFile(0, files[1]))->FirstImage()->Stretch);
  ExpectInvariants("after adding pictures");

  // Linux file names differ by case.
  EXPECT_TRUE(show.ContainsFile(files[0]));
  EXPECT_FALSE(show.ContainsFile(files[2]));  // C.jpg
  show.AddImageFile(files[2]);
  EXPECT_TRUE(show.ContainsFile(files[2]));
  EXPECT_FALSE(show.ContainsFile(files[3]));  // c.jpg
}

// Two hundred slides cycle through effects 0 to 39 with two passes and mask 5 set.
TEST_F(SlideList, ThemeFitOfAddedSlides) {
  show.SetThemeName("frame.vqth");
  int masks = 0;
  for (int i = 0; i < 200; ++i) {
    auto s = NamedSlide("T");
    s->TwoPasses = true;
    s->EffectMask = 5;
    s->Effect = i % 40;
    const TSlide& added = *show.GetSlide(show.AddSlide(std::move(s)));
    // Under a theme, AddSlide clears TwoPasses on every added slide.
    EXPECT_FALSE(added.TwoPasses);
    if (added.Effect == MaskEffectIndex) {
      ++masks;
      // A mask effect keeps a mask whose value plus one is in RandomMaskTable.
      EXPECT_NE(std::find(RandomMaskTable.begin(), RandomMaskTable.end(), added.EffectMask + 1),
                RandomMaskTable.end());
    } else {
      // Other slides lose their mask and end up with an even effect number.
      EXPECT_EQ(added.EffectMask, -1);
      EXPECT_EQ(added.Effect % 2, 0);
    }
  }
  // Exactly half of the 200 added slides get the mask effect.
  EXPECT_EQ(masks, 100);
  ExpectInvariants("themed");

  // Without a theme a slide keeps its transition; FitEffectsToTheme fits it anyway.
  show.SetThemeName("");
  auto s = NamedSlide("U");
  s->TwoPasses = true;
  s->Effect = 4;
  s->EffectMask = 3;
  const int u = show.AddSlide(std::move(s));
  EXPECT_TRUE(show.GetSlide(u)->TwoPasses);
  show.FitEffectsToTheme();
  EXPECT_FALSE(show.GetSlide(u)->TwoPasses);
  EXPECT_EQ(show.GetSlide(u)->EffectMask, -1);
}

TEST_F(SlideList, EffectsAndIcons) {
  for (const char* n : {"A", "B"}) show.AddSlide(NamedSlide(n));
  show.Modified = false;
  show.SetSlideEffect(2, 3, false, -1);  // past the end: nothing
  show.SetSlideEffect(-1, 3, false, -1);
  EXPECT_FALSE(show.Modified);
  // A mask selects the Mask icon list, indexed by the mask (4).
  show.SetSlideEffect(1, 7, false, 4);
  EXPECT_TRUE(show.Modified);
  EXPECT_EQ(timeline.frames[1].icon, &icons.icons[IEffectIcons::Mask][4]);
  show.SetSlideEffect(1, 7, true, -1);
  // Two passes selects the TwoPass list, indexed by the effect (7).
  EXPECT_EQ(timeline.frames[1].icon, &icons.icons[IEffectIcons::TwoPass][7]);
  show.SetSlideEffect(1, CutEffectIndex, false, -1);
  // Choosing the cut effect sets the slide's transition time to 300 ms.
  EXPECT_EQ(show.GetSlide(1)->EffectInterval, 300);

  show.Modified = false;
  show.SetEffectForAll(-1, false, -1);
  // An effect of -1 for all is not stored; the slides keep a real effect.
  EXPECT_NE(show.GetSlide(0)->Effect, -1);
  show.SetEffectForAll(9, false, -1);
  // Setting one effect for all slides leaves Modified false, yet every frame gets icon list 0 at
  // index 9.
  EXPECT_FALSE(show.Modified);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(timeline.frames[size_t(i)].icon, &icons.icons[0][9]);
  show.EffectImages = nullptr;  // no icon lists: nothing
  show.SetEffectForAll(10, false, -1);
  // With no icon lists the call changes nothing, so the effect stays 9.
  EXPECT_EQ(show.GetSlide(0)->Effect, 9);
}

TEST_F(SlideList, StartTimesAndMusicFit) {
  for (const char* n : {"A", "B", "C", "D"}) show.AddSlide(NamedSlide(n));
  show.DefaultInterval = 2500;
  show.DefaultEffectInterval = 1500;
  for (auto& s : show.Slides) s->TimeInterval = s->EffectInterval = -1;
  show.GetSlide(2)->TimeInterval = 1000;
  // Slides at -1 use the defaults: four transitions of 1500, three shows of 2500 and slide 2's own
  // 1000 sum to 14500.
  EXPECT_EQ(show.GetSlideStartTime(-1), 4 * 1500 + 3 * 2500 + 1000);
  EXPECT_EQ(show.GetSlideStartTime(0), 0);
  // Slides 0 and 1 take 1500 + 2500 each, and slide 2 takes 1500 + 1000, so slide 3 starts at
  // 10500.
  EXPECT_EQ(show.GetSlideStartTime(3), 2 * 4000 + 2500);
  EXPECT_EQ(show.GetSlideStartTime(99), 14500);  // past the end: the whole show

  // Writes the track file each time, so AddMusicFile finds it, and adds it with the given
  // duration.
  auto track = [&](std::int64_t ms) {
    WriteFileBytes(dir.File("m.mp3"), "x");
    ASSERT_GE(show.AddMusicFile(dir.File("m.mp3"), ms), 0);
  };
  track(60000);
  show.GetSlide(0)->Effect = CutEffectIndex;
  show.FitDurationsToMusic();
  // A 60000 ms track gives a 3:1 split of show and transition time, and 4 × (11250 + 3750) =
  // 60000.
  EXPECT_EQ(show.DefaultInterval, 11250);
  EXPECT_EQ(show.DefaultEffectInterval, 3750);
  // Fitting resets slide 2's own show time to the default, while the cut slide keeps its 300 ms
  // transition.
  EXPECT_EQ(show.GetSlide(2)->TimeInterval, -1);
  EXPECT_EQ(show.GetSlide(0)->EffectInterval, 300);
  EXPECT_EQ(show.GetSlide(1)->EffectInterval, -1);

  // Tracks beyond 32 bits together; the times stay within the longest a project holds.
  show.ClearMusic();
  // Two tracks of 2e9 ms together exceed 32 bits; both defaults are clamped to MaxShowTimeMs.
  track(2'000'000'000);
  track(2'000'000'000);
  show.FitDurationsToMusic();
  EXPECT_EQ(show.DefaultInterval, MaxShowTimeMs);
  EXPECT_EQ(show.DefaultEffectInterval, MaxShowTimeMs);
  show.ClearMusic();
  track(400'000);
  track(400'000);
  show.FitDurationsToMusic();
  // 800000 ms over four slides gives 200000 each, split 150000 + 50000.
  EXPECT_EQ(show.DefaultInterval, 150'000);
  EXPECT_EQ(show.DefaultEffectInterval, 50'000);

  // Without slides nothing changes.
  show.ClearSlides();
  show.DefaultInterval = 1;
  show.FitDurationsToMusic();
  EXPECT_EQ(show.DefaultInterval, 1);

  // A missing track reports the path after a CRLF and leaves the two earlier tracks in place.
  EXPECT_EQ(show.AddMusicFile(dir.File("none.mp3"), 5), -1);
  ASSERT_EQ(notifier.messages.size(), 1u);
  EXPECT_EQ(notifier.messages[0], MSG_FILE_NOT_FOUND + "\r\n" + dir.File("none.mp3"));
  EXPECT_EQ(show.GetMusicCount(), 2);
}

// A show handed a notifier reports there, and nothing reaches the program's notifier.
TEST_F(SlideList, HandedNotifierGetsTheReports) {
  test::TMessageRecorder own;
  show.Notifier = &own;
  EXPECT_EQ(show.AddImageFile(dir.File("missing.jpg")), -1);
  EXPECT_EQ(show.AddSlide(nullptr), -1);
  EXPECT_EQ(show.AddMusicFile(dir.File("none.mp3"), 5), -1);
  // Saving into a folder that does not exist fails and is reported through the same notifier.
  EXPECT_FALSE(show.SaveToFile(dir.File("no/such/folder/p.qpz")));
  ASSERT_EQ(own.messages.size(), 4u);
  EXPECT_EQ(own.messages[0], MSG_FILE_NOT_FOUND);
  EXPECT_EQ(own.messages[1], MSG_FILE_NOT_FOUND);
  EXPECT_EQ(own.messages[2], MSG_FILE_NOT_FOUND + "\r\n" + dir.File("none.mp3"));
  // rfind at position 0 tests only the prefix: the write error text followed by CRLF.
  EXPECT_EQ(own.messages[3].rfind(MSG_ERROR_WRITE + "\r\n", 0), 0u);
  EXPECT_EQ(own.flags, std::vector<int>(4, MB_ICONERROR));
  EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(SlideList, AutomaticTextPositions) {
  show.ScreenProportion = 2;  // 900
  show.AutoTextObject.H = 72;
  struct Row {
    int pos, t, align;
  };
  // Positions 0-2 are at the top (32), 3-5 at the bottom (900 - 72 - 32 = 796) and 6-8 in the
  // middle ((900 - 72) / 2 = 414), aligned 2, 0, 1 in each group. Position 9 leaves T and AlignH
  // as they were.
  for (const Row& r : {Row{0, 32, 2}, Row{1, 32, 0}, Row{2, 32, 1}, Row{3, 796, 2}, Row{4, 796, 0},
                       Row{5, 796, 1}, Row{6, 414, 2}, Row{7, 414, 0}, Row{8, 414, 1}, Row{9, 5, 3}}) {
    show.AutoTextPos = r.pos;
    TTextObject t;
    t.T = 5;
    t.AlignH = 3;
    t.L = 17;
    show.ApplyAutoText(&t);
    EXPECT_EQ(t.T, r.t) << r.pos;
    EXPECT_EQ(t.AlignH, r.align) << r.pos;
    EXPECT_EQ(t.L, 17);
    // Every position leaves L alone and marks the object as automatic text.
    EXPECT_TRUE(t.AT);
  }
  show.ScreenProportion = 5;  // 1067: (1067 - 72) div 2
  show.AutoTextPos = 6;
  TTextObject t;
  show.ApplyAutoText(&t);
  // Integer division: 995 / 2 gives 497.
  EXPECT_EQ(t.T, 497);

  // Turning it off removes only the automatic caption.
  show.AutoText = true;
  for (const char* n : {"A", "B"}) {
    auto s = NamedSlide(n);
    s->AddObject(std::make_unique<TTextObject>());
    show.AddSlide(std::move(s));
  }
  // With AutoText on, AddSlide appends the automatic caption after the slide's own text object, at
  // index 1.
  EXPECT_EQ(show.GetSlide(1)->GetObjectCount(), 2);
  EXPECT_EQ(show.GetSlide(1)->IndexOfAutoText(), 1);
  show.AutoText = false;
  // -1 applies the update to every slide.
  show.UpdateAutoText(-1);
  for (const auto& s : show.Slides) {
    EXPECT_EQ(s->GetObjectCount(), 1);
    EXPECT_EQ(s->IndexOfAutoText(), -1);
  }
}

TEST_F(SlideList, ScreenProportionScalesHalfToEven) {
  show.ScreenProportion = 0;  // 1200
  show.AutoTextObject.H = 70;
  auto s = NamedSlide("A");
  auto t = std::make_unique<TTextObject>();
  t->T = 10;  // 7.5 -> 8
  t->W = 2;   // 1.5 -> 2
  t->H = 6;   // 4.5 -> 4
  t->L = 33;
  s->AddObject(std::move(t));
  auto placed = std::make_unique<TImageObject>();
  placed->UserPosition = true;
  placed->Left = 10;
  placed->Top = 14;      // 10.5 -> 10
  placed->Width = 22;    // 16.5 -> 16
  placed->Height = 100;  // 75
  s->AddObject(std::move(placed));
  auto fitted = std::make_unique<TImageObject>();
  fitted->Top = 14;
  s->AddObject(std::move(fitted));
  show.AddSlide(std::move(s));
  show.Modified = false;

  show.SetScreenProportion(9);  // unknown code: ignored
  show.SetScreenProportion(-1);
  // Both unknown codes leave the proportion at 0.
  EXPECT_EQ(show.ScreenProportion, 0);
  show.SetScreenProportion(2);  // 900: factor 0.75
  EXPECT_EQ(show.ScreenProportion, 2);
  EXPECT_EQ(show.AutoTextObject.H, 52);  // 52.5 -> 52
  const TSlide& r = *show.GetSlide(0);
  const auto* rt = static_cast<const TTextObject*>(r.GetObject(0));
  EXPECT_EQ(rt->T, 8);
  EXPECT_EQ(rt->W, 2);
  EXPECT_EQ(rt->H, 4);
  EXPECT_EQ(rt->L, 33);
  const auto* rp = static_cast<const TImageObject*>(r.GetObject(1));
  EXPECT_EQ(rp->Left, 10);
  EXPECT_EQ(rp->Top, 10);
  EXPECT_EQ(rp->Width, 16);
  EXPECT_EQ(rp->Height, 75);
  // A picture without a user position keeps its Top; only placed pictures are scaled.
  EXPECT_EQ(static_cast<const TImageObject*>(r.GetObject(2))->Top, 14);
  // Rescaling does not set Modified.
  EXPECT_FALSE(show.Modified);
}

TEST_F(SlideList, PictureFitAndRefresh) {
  for (const char* n : {"A", "B", "C"}) show.AddSlide(NamedSlide(n, files[0]));
  show.AddSlide(NamedSlide("D"));
  show.GetSlide(1)->FirstImage()->UserPosition = true;
  // Stretching without force skips the user-positioned picture; with force it is stretched and
  // loses its user position.
  show.StretchAllImages(false);
  EXPECT_TRUE(show.GetSlide(0)->FirstImage()->Stretch);
  EXPECT_FALSE(show.GetSlide(1)->FirstImage()->Stretch);
  EXPECT_TRUE(show.GetSlide(1)->FirstImage()->UserPosition);
  show.StretchAllImages(true);
  EXPECT_TRUE(show.GetSlide(1)->FirstImage()->Stretch);
  EXPECT_FALSE(show.GetSlide(1)->FirstImage()->UserPosition);
  // FitAllImages clears Stretch on all three pictures.
  show.FitAllImages();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(show.GetSlide(i)->FirstImage()->Stretch);

  // Every slide of the file gets a new thumbnail; the selected one is shown again each time.
  show.GetSlide(2)->FirstImage()->FileName = files[1];
  // SlideFiles is updated by hand, so the invariant check still matches the changed file name.
  show.SlideFiles[2] = files[1];
  timeline.selected = 0;
  timeline.focused = true;
  // Only slides 0 and 1 still show files[0], so two thumbnails are set, and the selected slide 0
  // is reported after each.
  show.RefreshImageFile(files[0]);
  EXPECT_EQ(timeline.pictureSets, 2);
  EXPECT_EQ(timeline.notified, (std::vector<int>{0, 0}));
  // An index past the end changes no thumbnail.
  show.RefreshSlideFrame(7);
  EXPECT_EQ(timeline.pictureSets, 2);
  ExpectInvariants("refreshed");
}

TEST_F(SlideList, NewProjectEmptiesEverything) {
  show.AddSlide(NamedSlide("A", files[0]));
  WriteFileBytes(dir.File("m.mp3"), "x");
  show.AddMusicFile(dir.File("m.mp3"), 10);
  show.AutoText = true;
  show.AutoTextPos = 4;
  show.SetThemeName("frame.vqth");
  // A new project empties the slides, music, file list and timeline, and resets Modified, auto
  // text, its position and the theme.
  show.NewProject();
  EXPECT_EQ(show.GetSlideCount(), 0);
  EXPECT_EQ(show.GetMusicCount(), 0);
  EXPECT_TRUE(show.SlideFiles.empty());
  EXPECT_TRUE(timeline.frames.empty());
  EXPECT_FALSE(show.Modified);
  EXPECT_FALSE(show.AutoText);
  EXPECT_EQ(show.AutoTextPos, 0);
  EXPECT_EQ(show.GetThemeName(), "");
}

}  // namespace
