// The preview with the real slide server program, on a fake host for the window: a short show
// plays to its end and gives the selection back; a server killed mid-preview stops it with the
// user told; the player strip's pictures.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>
#include <QTimer>
#include <memory>

#include "EditorTestKit.h"
#include "FakeEditorHost.h"
#include "editor/preview/PreviewControl.h"
#include "slideserver/client/vx_StorageSlides.h"

namespace lumetra {
namespace {

// The preview over the fake window's picture and player strip, the window shown.
struct TFixture {
  test::TFakeEditorHost host;
  TPreviewControl preview{host, host};
  TFixture() { host.window.show(); }
};

// The real server for the first run; it cannot be started again.
class TOnceLauncher : public ISlideServerLauncher {
 public:
  explicit TOnceLauncher(pid_t& pid) : pid_(pid) {}
  int Launch(std::string& error) override {
    if (launches_++ > 0) {
      error = "the server program is gone";
      return -1;
    }
    const int fd = real_.Launch(error);
    pid_ = real_.Pid();
    return fd;
  }
  void Reap() override { real_.Reap(); }

 private:
  TChildServerLauncher real_;
  pid_t& pid_;
  int launches_ = 0;
};

TEST(PreviewWidget, AShortShowPlaysToItsEndAndGivesTheSelectionBack) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("preview_play");
  TFixture f;
  ASSERT_TRUE(f.host.Open(test::WriteShortShow(dir, 3)));
  f.host.timeline->SelectFrame(0);
  TPreviewControl& preview = f.preview;
  preview.Start();
  ASSERT_TRUE(test::WaitFor([&] { return preview.Player().State() == TPreviewPlayer::TState::Showing; }));
  EXPECT_TRUE(preview.Picture()->isVisible());
  // Frames come at the preview's own size.
  EXPECT_EQ(preview.Picture()->Picture().Width(), f.host.picture->width());
  EXPECT_EQ(preview.PlayerPictureIndex(), 4);
  bool sawLast = false;
  ASSERT_TRUE(test::WaitFor([&] {
    sawLast = sawLast || f.host.timeline->GetSelectedIndex() == 2;
    return !preview.Playing();
  }));
  EXPECT_TRUE(sawLast);
  EXPECT_EQ(f.host.timeline->GetSelectedIndex(), 0);
  EXPECT_FALSE(preview.Picture()->isVisible());
  EXPECT_FALSE(preview.DurationTimer()->isActive());
  EXPECT_EQ(preview.PlayerPictureIndex(), 0);
  EXPECT_TRUE(notifier.Messages.empty());
  EXPECT_TRUE(f.host.notes.Messages.empty());
}

TEST(PreviewWidget, AServerKilledMidPreviewStopsItAndTellsTheUser) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("preview_kill");
  TFixture f;
  ASSERT_TRUE(f.host.Open(test::WriteShortShow(dir, 40)));
  f.host.timeline->SelectFrame(1);
  TPreviewControl& preview = f.preview;
  pid_t pid = -1;
  preview.MakeLauncher = [&pid] { return std::make_unique<TOnceLauncher>(pid); };
  preview.Start();
  ASSERT_TRUE(test::WaitFor([&] { return preview.Player().State() == TPreviewPlayer::TState::Showing; }));
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(test::WaitFor([&] { return !preview.Playing(); }));
  ASSERT_EQ(notifier.Messages.size(), 1u);
  EXPECT_NE(notifier.Messages[0].find("Slidomat module not found."), std::string::npos);
  EXPECT_EQ(f.host.timeline->GetSelectedIndex(), 1);
  EXPECT_FALSE(preview.Picture()->isVisible());
  // Any command works again, and a new preview starts a new server.
  preview.MakeLauncher = nullptr;
  preview.Start();
  EXPECT_TRUE(preview.Playing());
  preview.Stop(true);
  EXPECT_FALSE(preview.Playing());
}

TEST(PreviewWidget, PlayerStripPictures) {
  struct TCase {
    int zone;
    bool held, playing;
    int current, picture;
  };
  const TCase cases[] = {
      {0, false, false, 0, 1},  {1, false, false, 0, 2}, {2, false, false, 0, 3}, {0, false, true, 4, 4},
      {1, false, true, 4, 7},   {2, false, true, 4, 8},  {0, true, false, 0, 4},  {1, true, false, 0, 5},
      {2, true, false, 0, 6},   {0, true, true, 9, 9},   {1, true, true, 4, 9},   {2, true, true, 4, 10},
      {-1, false, false, 3, 0}, {-1, true, true, 10, 4},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PlayerButtonPicture(c.zone, c.held, c.playing, c.current), c.picture)
        << c.zone << c.held << c.playing;
  EXPECT_EQ(PlayerButtonZone(0, 0), 0);
  EXPECT_EQ(PlayerButtonZone(31, 46), 0);
  EXPECT_EQ(PlayerButtonZone(32, 10), 1);
  EXPECT_EQ(PlayerButtonZone(64, 10), 2);
  EXPECT_EQ(PlayerButtonZone(109, 10), 2);
  EXPECT_EQ(PlayerButtonZone(110, 10), -1);
  EXPECT_EQ(PlayerButtonZone(10, 47), -1);
}

}  // namespace
}  // namespace lumetra
