// Writes a small real show file (three slides, a mask transition, two tones: MP3 and Ogg Vorbis,
// each kept as it is by the writer) from a player stub, for trying the players on other systems:
// make_test_show STUB TARGET [screensaver].
#include <cstdio>
#include <string>

#include "../tests/PlayerTestKit.h"
#include "../tests/ShowFixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s STUB TARGET [screensaver]\n", argv[0]);
    return 2;
  }
  lumetra::test::TTempDir dir;
  lumetra::test::MakeTone(dir.File("tone.mp3"), "libmp3lame", 440, 1.0);
  lumetra::test::MakeTone(dir.File("tone.ogg"), "libvorbis", 660, 1.0);
  lumetra::test::TTestShow testShow;
  testShow.Stub = argv[1];
  testShow.Screensaver = argc > 3;
  testShow.Slides = {{0x0000FF, 46, 3, 500, 500}, {0x00FF00, 0, -1, 500, 500}, {0xFF0000, 45, -1, 500, 0}};
  testShow.Tracks = {dir.File("tone.mp3"), dir.File("tone.ogg")};
  testShow.Settings = [](lumetra::TSlideShow& s) {
    s.FullScreen = false;
    s.WindowWidth = 320;
    s.WindowHeight = 240;
    s.EventEndShow = 0;
  };
  const std::string written = lumetra::test::WriteTestShow(dir, testShow);
  const std::string target = argv[2];
  std::filesystem::copy_file(written, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target,
                               std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);
  return testing::Test::HasFailure() ? 1 : 0;
}
