// A camera's EXIF preview: used when it has the picture's shape and size enough, turned by the
// file's orientation; refused otherwise.
#include <gtest/gtest.h>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/ExifThumbnail.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

TBitmap32 Halves(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, x < w / 2 ? 0xFFFF0000 : 0xFF0000FF);
  return b;
}

TEST(ExifThumbnail, UsedWhenItFitsAndTurnedByTheOrientation) {
  const test::TScratchDir dir("lumetra-exifthumb");
  auto photo = [&](const char* name, int w, int h, int tw, int th, int orientation) {
    const std::string path = dir / name;
    const std::vector<TJpegMarker> markers = {
        {0xE1, MakeExifBlock(orientation, EncodeJpeg(Halves(tw, th), 90))}};
    SavePictureJpeg(path, Halves(w, h), 90, markers);
    return path;
  };
  const TBitmap32 plain = LoadExifThumbnail(photo("plain.jpg", 640, 480, 160, 120, 1), 140, 110);
  ASSERT_EQ(plain.Width(), 160);
  EXPECT_EQ(plain.Height(), 120);
  EXPECT_GT((plain.Pixel(10, 60) >> 16) & 0xFF, 0xC0);
  EXPECT_LT(plain.Pixel(10, 60) & 0xFF, 0x40);
  // Turned a quarter clockwise: the left half (red) comes to the top.
  const TBitmap32 turned = LoadExifThumbnail(photo("turned.jpg", 640, 480, 160, 120, 6), 140, 110);
  ASSERT_EQ(turned.Width(), 120);
  EXPECT_EQ(turned.Height(), 160);
  EXPECT_GT((turned.Pixel(60, 10) >> 16) & 0xFF, 0xC0);
  EXPECT_LT(turned.Pixel(60, 10) & 0xFF, 0x40);
  // Another shape, too small a preview, none at all, not a JPEG: nothing.
  EXPECT_TRUE(LoadExifThumbnail(photo("letterbox.jpg", 640, 360, 160, 120, 1), 140, 110).Empty());
  EXPECT_TRUE(LoadExifThumbnail(photo("small.jpg", 640, 480, 80, 60, 1), 140, 110).Empty());
  SavePictureJpeg(dir / "none.jpg", Halves(64, 48), 90);
  EXPECT_TRUE(LoadExifThumbnail(dir / "none.jpg", 140, 110).Empty());
  test::WriteFileBytes(dir / "text.jpg", "not a picture");
  EXPECT_TRUE(LoadExifThumbnail(dir / "text.jpg", 140, 110).Empty());
  EXPECT_TRUE(LoadExifThumbnail(dir / "missing.jpg", 140, 110).Empty());
}

}  // namespace
}  // namespace lumetra
