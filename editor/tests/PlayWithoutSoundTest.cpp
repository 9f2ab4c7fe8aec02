// Play and the full-screen view when the music cannot be heard: no audio output can be opened,
// or the show fades music it does not have. The show goes on silently and the editor stays up:
// the music clock's fades reach a player that has nothing loaded.
#include <gtest/gtest.h>

#include <QApplication>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "editor/mainwindow/EditorApplication.h"
#include "editor/mainwindow/Main.h"
#include "editor/preview/PreviewControl.h"
#include "editor/view/ViewForm2.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/tests/AudioTestFiles.h"

namespace lumetra {
namespace {

struct TCase {
  const char* Name;
  const char* Driver;  // SDL's audio driver
  bool Music;
};

const TCase kCases[] = {
    {"a working output, music", "dummy", true},
    {"a working output, fading without music", "dummy", false},
    {"no output, music", "lumetra-no-such-driver", true},
    {"no output, fading without music", "lumetra-no-such-driver", false},
};

// Six slides of 300 ms with 200 ms wipes, music faded in and out over 400 ms.
std::string WriteFadingShow(const std::filesystem::path& dir, bool music) {
  TSlideShow show;
  test::AddShortSlides(show, 6);
  show.FaderEnabled = true;
  show.FaderIn = 400;
  show.FaderOut = 400;
  show.BeginPlayMusic = true;
  if (music) {
    const std::string wav = (dir / "tune.wav").string();
    test::WriteFile(wav, test::WavBytes(44100 * 4));
    show.AddMusicFile(wav, 4000);
  }
  const std::string path = (dir / "fading.qpz").string();
  show.SaveToFile(path);
  return path;
}

int Caught() {
  auto* app = dynamic_cast<TEditorApplication*>(QCoreApplication::instance());
  return app ? app->Caught() : 0;
}

TEST(PlayWithoutSound, ThePreviewPlaysSilently) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    test::TScopedEnvironment env{{"SDL_AUDIODRIVER", c.Driver}};
    test::TRecordingNotifier notifier;
    const auto dir = test::TempFolder(std::string("silent_preview_") + (c.Music ? "m" : "n") + c.Driver[0]);
    test::TFormFixture f(dir, true);
    ASSERT_TRUE(f.form->OpenProject(WriteFadingShow(dir, c.Music)));
    f.form->Timeline()->SelectFrame(0);
    const int caught = Caught();
    TPreviewControl& preview = *f.form->Preview();
    preview.Start();
    ASSERT_TRUE(test::WaitFor([&] { return preview.Player().State() == TPreviewPlayer::TState::Showing; }));
    // Long enough for the whole fade-in and a few slides.
    test::WaitFor([] { return false; }, 900);
    EXPECT_TRUE(preview.Playing());
    preview.Stop(true);
    EXPECT_FALSE(preview.Playing());
    EXPECT_EQ(Caught(), caught) << "no exception reached the window";
  }
}

TEST(PlayWithoutSound, TheFullScreenViewPlaysSilently) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    test::TScopedEnvironment env{{"SDL_AUDIODRIVER", c.Driver}};
    test::TRecordingNotifier notifier;
    const auto dir = test::TempFolder(std::string("silent_view_") + (c.Music ? "m" : "n") + c.Driver[0]);
    TSlideShow show;
    ASSERT_EQ(show.LoadFromFile(WriteFadingShow(dir, c.Music)), "");
    show.FullScreen = false;
    show.WindowWidth = 320;
    show.WindowHeight = 240;
    const int caught = Caught();
    {
      TViewForm2 view(show);
      EXPECT_NO_THROW(view.Start(0));
      view.show();
      test::WaitFor([] { return false; }, 900);
      EXPECT_FALSE(view.Scheduler().Closed());
      view.close();
    }
    EXPECT_EQ(Caught(), caught) << "no exception reached the window";
    EXPECT_TRUE(notifier.Messages.empty());
  }
}

}  // namespace
}  // namespace lumetra
