// Audio events reach the Qt UI thread through the poster, and the music player's end report
// arrives there too.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <thread>

#include "core/ui/QtUiPoster.h"
#include "platform/audio/BassPlayer.h"
#include "platform/tests/AudioTestFiles.h"

namespace lumetra {
namespace {

TEST(QtUiPoster, TasksPostedElsewhereArriveInTheContextsLoop) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);  // the program's application (QtApplication.cpp)
  auto context = std::make_unique<QObject>();
  const UiPoster post = QtUiPoster(context.get());
  std::thread::id ranOn;
  int ran = 0;
  std::thread other([&] {
    post([&] {
      ++ran;
      ranOn = std::this_thread::get_id();
    });
  });
  other.join();
  EXPECT_EQ(ran, 0);  // queued, not run by the poster
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Queued for a context that is gone: dropped.
  post([&] { ++ran; });
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

TEST(QtUiPoster, MusicEndArrivesThroughTheEventLoop) {
  ASSERT_NE(QCoreApplication::instance(), nullptr);  // the program's application (QtApplication.cpp)
  TPullAudioSink* sink = nullptr;
  TBassPlayer player(QtUiPoster(QCoreApplication::instance()), [&sink](std::string*) {
    auto s = std::make_unique<TPullAudioSink>();
    sink = s.get();
    return s;
  });
  int ends = 0;
  player.OnEndPlaying = [&](TBassPlayer* p) {
    ++ends;
    EXPECT_EQ(p->State(), bpsNoStream);
  };
  ASSERT_TRUE(player.LoadBass());
  test::TTempDir dir;
  const std::string path = dir / "track.wav";
  test::WriteFile(path, test::WavBytes(4410));
  player.FileName = path;
  ASSERT_NE(player.Open(), 0u) << player.LastError();
  EXPECT_EQ(player.GetLength(), 100);
  ASSERT_TRUE(player.Play());
  sink->Pull(5000);
  EXPECT_EQ(ends, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
}

}  // namespace
}  // namespace lumetra
