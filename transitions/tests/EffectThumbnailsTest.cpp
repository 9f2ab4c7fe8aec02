// The shipped transition thumbnails and demonstration pictures: every file the editor's three
// browsers load is there, a PNG of the thumbnail size, and none that they do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ProgramPaths.h"

namespace lumetra {
namespace {

// Width and height from a PNG's header; 0 x 0 when the file is not a PNG.
std::pair<int, int> PngSize(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  unsigned char h[24] = {};
  if (!f.read(reinterpret_cast<char*>(h), 24)) return {0, 0};
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!std::equal(sig, sig + 8, h)) return {0, 0};
  auto be = [&](int at) {
    return int(h[at]) << 24 | int(h[at + 1]) << 16 | int(h[at + 2]) << 8 | int(h[at + 3]);
  };
  return {be(16), be(20)};
}

TEST(EffectThumbnails, EveryBrowserFileIsShipped) {
  const std::string dir = ProgramDataDir() + "Resources/";
  struct Set {
    const char* Folder;
    int Count;
    int Skip;
  } sets[] = {{"Standard", 46, 0}, {"Gradient", 44, 0}, {"Dual", 45, 11}};
  for (const auto& s : sets) {
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir + "Effects/" + s.Folder))
      files += e.is_regular_file();
    EXPECT_EQ(files, s.Count - (s.Skip ? 1 : 0)) << s.Folder;
    for (int n = 1; n <= s.Count; ++n) {
      const std::string path = dir + "Effects/" + s.Folder + "/" + std::to_string(n) + ".png";
      if (n == s.Skip) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        continue;
      }
      EXPECT_EQ(PngSize(path), std::make_pair(128, 100)) << path;
    }
  }
  for (const char* pic : {"A.JPG", "B.JPG"}) {
    std::ifstream f(dir + pic, std::ios::binary);
    unsigned char soi[2] = {};
    ASSERT_TRUE(f.read(reinterpret_cast<char*>(soi), 2)) << pic;
    EXPECT_EQ(soi[0], 0xFF);
    EXPECT_EQ(soi[1], 0xD8);
  }
}

}  // namespace
}  // namespace lumetra
