// Photos of the formats written back by their own turners, turned in place by the browser's Rotate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Orientation.h"
#include "platform/tests/PictureTestUtil.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

// The bytes of s as they stand, so that a text format can be written as a string.
std::vector<std::uint8_t> Text(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A 24-bit TGA of 3 x 2 pixels, bottom row first, with a TGA 2 footer naming the areas given.
std::vector<std::uint8_t> Tga(bool developerArea) {
  // The 18-byte header: image type 2, width 3 and height 2 as little-endian 16-bit values, 24 bits
  // per pixel, and descriptor 0, so rows run bottom up.
  std::vector<std::uint8_t> b{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
  // 3 x 2 pixels of 3 bytes each: 18 distinct values (0, 14, ..., 238), so any turn shows.
  for (int i = 0; i < 18; ++i) b.push_back(std::uint8_t(i * 14));
  // 36, just after header and pixels: where the optional text starts.
  const std::uint8_t developerAt = std::uint8_t(b.size());
  if (developerArea) {
    const std::string data = "settings of a paint program";
    b.insert(b.end(), data.begin(), data.end());
  }
  // Footer: extension offset 0, then the offset of the developer area (36, or 0 for none), then
  // the signature and its NUL.
  const std::vector<std::uint8_t> footer{0, 0, 0, 0, std::uint8_t(developerArea ? developerAt : 0), 0, 0, 0};
  b.insert(b.end(), footer.begin(), footer.end());
  const std::string signature = "TRUEVISION-XFILE.";
  b.insert(b.end(), signature.begin(), signature.end());
  b.push_back(0);
  return b;
}

TEST(OwnFormatRotate, PhotosOfTheSmallFormatsTurnInTheirOwnFormat) {
  TTempDir dir;
  const struct {
    const char* Name;
    std::vector<std::uint8_t> File;
    TPictureFormat Format;
  } files[] = {
      {"a.ppm", Text("P6\n# scanned\n3 2\n255\n0123456789abcdefgh"), TPictureFormat::Pnm},
      {"b.pgm", Text("P2\n3 2\n15\n1 2 3\n4 5 15\n"), TPictureFormat::Pnm},
      {"c.wbmp", std::vector<std::uint8_t>{0, 0, 10, 2, 0xA5, 0x40, 0x3C, 0xC0}, TPictureFormat::Wbmp},
      {"d.tga", Tga(false), TPictureFormat::Tga},
  };
  for (const auto& f : files)
    for (const int transform : {6, 7, 8}) {
      SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(transform));
      const std::string path = dir / f.Name;
      // Written again on each pass, because each turn replaces the file in place and would
      // otherwise build on the last one.
      WriteBytes(path, f.File);
      std::string error;
      RotateImageFile(path, transform, error);
      EXPECT_EQ(error, "");
      TPictureInfo info;
      const TBitmap32 turned = LoadPicture(path, 0, 0, &info);
      EXPECT_EQ(info.Format, f.Format);
      // Turn 7 is checked against orientation 3; turns 6 and 8 are checked against their own
      // number.
      EXPECT_EQ(turned, ApplyOrientation(LoadPictureFromMemory(f.File.data(), f.File.size()),
                                         transform == 7 ? 3 : transform));
    }
}

TEST(OwnFormatRotate, APhotoThatWouldLoseWhatItHoldsIsLeftAsItWas) {
  TTempDir dir;
  const std::vector<std::uint8_t> tga = Tga(true);
  WriteBytes(dir / "a.tga", tga);
  std::string error;
  RotateImageFile(dir / "a.tga", 6, error);
  // rfind at 0 tests a prefix: the write error, then CR LF.
  EXPECT_EQ(error.rfind(MSG_ERROR_WRITE + "\r\n", 0), 0u) << error;
  EXPECT_EQ(ReadBytes(dir / "a.tga"), tga);
  // No temporary is left beside the photo.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.tga"});
}

}  // namespace
}  // namespace lumetra
