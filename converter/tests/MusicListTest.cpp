/*
 * Checks how a show's slide order and music list are built from a seeded TRandom. Slides play
 * either in order or as a permutation. Music tracks are filtered, may be shuffled, and are
 * repeated to cover the show length.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TestMedia.h"
#include "converter/vx_AviConverter.h"
#include "core/play/SlidePlay.h"

namespace lumetra {
namespace {

TEST(BuildPlayOrder, TheVideosSlideOrderIsInOrderOrAPermutation) {
  TRandom random(7);
  // Without shuffling, the order is simply 0 to n-1.
  EXPECT_EQ(BuildPlayOrder(4, false, random), (std::vector<int>{0, 1, 2, 3}));
  auto order = BuildPlayOrder(30, true, random);
  // With seed 7 the 30-slide shuffle differs from the plain order, and sorting it back gives every
  // index once.
  EXPECT_NE(order, BuildPlayOrder(30, false, random));
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, BuildPlayOrder(30, false, random));
  EXPECT_TRUE(BuildPlayOrder(0, true, random).empty());
}

TEST(BuildMusicList, SkipsMissingAndMidiAndRepeatsToTheShowLength) {
  test::TScratchDir dir;
  for (const char* n : {"a.mp3", "b.ogg", "c.MID", "d.midi"}) test::WriteFileBytes(dir.File(n), "x");
  TRandom random(1);
  const std::vector<TMusicTrackInfo> tracks = {
      {dir.File("a.mp3"), 10000},
      {dir.File("gone.mp3"), 5000},
      {dir.File("c.MID"), 5000},
      {dir.File("d.midi"), 5000},
      {"", 5000},
  };
  // Only a.mp3 is kept: the missing file, both MIDI files whatever their case, and the empty path
  // are dropped.
  EXPECT_EQ(BuildMusicList(tracks, false, false, 25000, random), std::vector<std::string>{dir.File("a.mp3")});
  // A 10 s track and a 25 s show: three times.
  EXPECT_EQ(BuildMusicList(tracks, true, false, 25000, random),
            std::vector<std::string>(3, dir.File("a.mp3")));

  const std::vector<TMusicTrackInfo> two = {{dir.File("a.mp3"), 10000}, {dir.File("b.ogg"), 4000}};
  // The running length is 10 + 4 + 10 = 24 s, short of 25, so the second b.ogg is needed to cover
  // the show.
  EXPECT_EQ(
      BuildMusicList(two, true, false, 25000, random),
      (std::vector<std::string>{dir.File("a.mp3"), dir.File("b.ogg"), dir.File("a.mp3"), dir.File("b.ogg")}));
  // Nothing to repeat when no duration is known; and damaged durations never loop for ever.
  const std::vector<TMusicTrackInfo> unknown = {{dir.File("a.mp3"), -1}, {dir.File("b.ogg"), 0}};
  EXPECT_EQ(BuildMusicList(unknown, true, false, 25000, random).size(), 2u);
  const std::vector<TMusicTrackInfo> tiny = {{dir.File("a.mp3"), 1}, {dir.File("b.ogg"), -100000}};
  // Durations of 1 ms and a negative one against a 2^40 ms show stop at 10000 entries.
  EXPECT_EQ(BuildMusicList(tiny, true, false, std::int64_t(1) << 40, random).size(), 10000u);
}

TEST(BuildMusicList, RandomMusicShufflesTheSameFiles) {
  test::TScratchDir dir;
  std::vector<TMusicTrackInfo> tracks;
  for (int i = 0; i < 8; ++i) {
    const std::string f = dir.File(std::to_string(i) + ".mp3");
    test::WriteFileBytes(f, "x");
    tracks.push_back({f, 1000});
  }
  TRandom random(3);
  // With show length 0 nothing repeats, so the shuffled list must hold the same files in another
  // order.
  const auto plain = BuildMusicList(tracks, false, false, 0, random);
  auto shuffled = BuildMusicList(tracks, false, true, 0, random);
  EXPECT_NE(shuffled, plain);
  std::sort(shuffled.begin(), shuffled.end());
  auto sortedPlain = plain;
  std::sort(sortedPlain.begin(), sortedPlain.end());
  EXPECT_EQ(shuffled, sortedPlain);
}

}  // namespace
}  // namespace lumetra
