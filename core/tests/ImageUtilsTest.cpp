#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "platform/PictureLoader.h"
#include "platform/PictureWriter.h"
#include "platform/jpeg/Orientation.h"
#include "platform/tests/PictureTestUtil.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

TEST(ImageUtils, IsJpegFileByExtension) {
  const struct {
    const char* name;
    bool jpeg;
  } cases[] = {{"a.jpg", true},      {"a.JPG", true},      {"b.jpeg", true}, {"b.JpEg", true},
               {"c.jpe", false},     {"d.png", false},     {"jpg", false},   {"dir.jpg/x", false},
               {"/p/x.y.jpg", true}, {"x.jpg.tmp", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsJpegFile(c.name), c.jpeg) << c.name;
}

// A picture whose every pixel is known in every orientation (solid quadrants).
int CornerDifference(const TBitmap32& got, const TBitmap32& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height()) return 999;
  int worst = 0;
  const int w = got.Width(), h = got.Height();
  for (auto [x, y] : {std::pair{1, 1}, std::pair{w - 2, 1}, std::pair{1, h - 2}, std::pair{w - 2, h - 2},
                      std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{w - 1, 0}, std::pair{0, h - 1}})
    worst = std::max(worst, MaxDifference(got.Copy({x, y, x + 1, y + 1}), want.Copy({x, y, x + 1, y + 1})));
  return worst;
}

TEST(ImageUtils, RotatesJpegLosslesslyAndWhole) {
  TTempDir dir;
  const struct {
    int w, h, quality, transform, orientation;
    bool lossless;
  } cases[] = {
      {32, 16, 90, 6, 1, true},  // multiple of the 16 x 16 block: exact transform
      {32, 16, 90, 7, 1, true},
      {32, 16, 90, 8, 1, true},
      {37, 21, 90, 6, 1, false},  // partial blocks at the edges: recompressed, nothing left behind
      {37, 21, 100, 8, 1, false},
      {32, 16, 90, 8, 6, true},  // shown turned by EXIF: the turn applies to what is shown
      {37, 21, 90, 6, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " t" + std::to_string(c.transform) + " o" +
                 std::to_string(c.orientation));
    const std::string path = dir / "photo.jpg";
    const TBitmap32 stored = QuadrantPicture(c.w, c.h);
    TExifValues exif;
    exif.Orientation = c.orientation;
    exif.DateTimeOriginal = "2021:05:06 07:08:09";
    WriteBytes(path, JpegWithExif(stored, exif, c.quality));
    const TBitmap32 shown = LoadPicture(path);
    std::string error = "x";
    RotateImageFile(path, c.transform, error);
    EXPECT_EQ(error, "");
    TPictureInfo info;
    const TBitmap32 turned = LoadPicture(path, 0, 0, &info);
    const int turn = c.transform == 6 ? 6 : c.transform == 7 ? 3 : 8;
    EXPECT_LE(CornerDifference(turned, ApplyOrientation(shown, turn)), 24);
    EXPECT_EQ(info.Orientation, 1);                   // the pixels carry the turn now
    EXPECT_EQ(info.DateTime, "2021:05:06 07:08:09");  // EXIF kept
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"photo.jpg"});
    if (c.lossless) {
      // Turning back restores the very coefficients: no generation loss.
      RotateImageFile(path, c.transform == 6 ? 8 : c.transform == 8 ? 6 : 7, error);
      EXPECT_EQ(error, "");
      EXPECT_LE(MaxDifference(LoadPicture(path), shown),
                c.orientation == 1 ? 0 : 3);  // a transposed IDCT rounds a little differently
    }
  }
}

TEST(ImageUtils, TemporaryNameTakesTmpAgainWhileOneExists) {
  TTempDir dir;
  const std::string path = dir / "a.jpg";
  WriteBytes(path, EncodeJpeg(QuadrantPicture(32, 16), 90));
  WriteBytes(path + ".tmp", {'k', 'e', 'e', 'p'});
  std::string error;
  RotateImageFile(path, 6, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadBytes(path + ".tmp"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jpg", "a.jpg.tmp"}));
  EXPECT_EQ(LoadPicture(path).Width(), 16);
}

// A picture reached through a symbolic link is turned where it is; the link stays.
TEST(ImageUtils, TurningThroughALinkKeepsTheLink) {
  TTempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  WriteBytes(dir / "real/a.jpg", EncodeJpeg(QuadrantPicture(32, 16), 90));
  ASSERT_EQ(::symlink("real/a.jpg", (dir / "b.jpg").c_str()), 0);
  std::string error;
  RotateImageFile(dir / "b.jpg", 6, error);
  EXPECT_EQ(error, "");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "b.jpg").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(LoadPicture(dir / "real/a.jpg").Width(), 16);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"b.jpg", "real"}));
}

TEST(ImageUtils, OtherFormatsAreRewrittenInTheirOwnFormat) {
  TTempDir dir;
  // PNG and BMP exactly; a JPEG named .jpe is not a JPEG name and is recompressed.
  const TBitmap32 p = FixturePicture(true);
  WriteBytes(dir / "a.png", EncodePng(p));
  WriteBytes(dir / "b.bmp", EncodeBmp(FixturePicture(false)));
  WriteBytes(dir / "c.jpe", EncodeJpeg(QuadrantPicture(32, 16), 95));
  ::chmod((dir / "a.png").c_str(), 0600);
  std::string error;
  RotateImageFile(dir / "a.png", 8, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(dir / "a.png"), ApplyOrientation(p, 8));
  struct stat st {};
  ::stat((dir / "a.png").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  RotateImageFile(dir / "b.bmp", 7, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(LoadPicture(dir / "b.bmp"), ApplyOrientation(FixturePicture(false), 3));
  TPictureInfo info;
  RotateImageFile(dir / "c.jpe", 6, error);
  EXPECT_EQ(error, "");
  const TBitmap32 c = LoadPicture(dir / "c.jpe", 0, 0, &info);
  EXPECT_EQ(info.Format, TPictureFormat::Jpeg);
  EXPECT_LE(CornerDifference(c, ApplyOrientation(QuadrantPicture(32, 16), 6)), 24);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.png", "b.bmp", "c.jpe"}));
}

TEST(ImageUtils, UnwritableFormatsAndFailuresAreReportedAndLeaveTheFile) {
  TTempDir dir;
  const std::string expectedStart = MSG_ERROR_WRITE + "\r\n";
  // A GIF cannot be written back; a damaged JPEG cannot be read; a missing file.
  const std::vector<std::uint8_t> gif =
      ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/colours.gif");
  ASSERT_FALSE(gif.empty());
  WriteBytes(dir / "a.gif", gif);
  auto broken = EncodeJpeg(QuadrantPicture(32, 16), 90);
  broken.resize(broken.size() / 2);
  WriteBytes(dir / "b.jpg", broken);
  for (const std::string name : {"a.gif", "b.jpg", "missing.jpg"}) {
    std::string error;
    RotateImageFile(dir / name, 6, error);
    EXPECT_EQ(error.rfind(expectedStart, 0), 0u) << name << ": " << error;
    EXPECT_GT(error.size(), expectedStart.size()) << name;
  }
  EXPECT_EQ(ReadBytes(dir / "a.gif"), gif);
  EXPECT_EQ(ReadBytes(dir / "b.jpg"), broken);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.gif", "b.jpg"}));
  // A transform that is no turn leaves the file alone, without an error.
  const auto jpeg = EncodeJpeg(QuadrantPicture(32, 16), 90);
  WriteBytes(dir / "c.jpg", jpeg);
  std::string error = "x";
  RotateImageFile(dir / "c.jpg", 5, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadBytes(dir / "c.jpg"), jpeg);
}

TEST(ImageUtils, LoadMaskBitmapGivesGreyOrLeavesTheBitmap) {
  TTempDir dir;
  TGreyBitmap mask(3, 3);
  mask.Clear(77);
  const TGreyBitmap before = mask;
  LoadMaskBitmap(dir / "missing.jpg", mask);
  EXPECT_EQ(mask, before);
  WriteBytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
  LoadMaskBitmap(dir / "bad.jpg", mask);
  EXPECT_EQ(mask, before);

  TGreyBitmap grey(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey.SetPixel(x, y, x < 8 ? 30 : 220);
  WriteBytes(dir / "1.jpg", EncodeJpeg(grey, 100));
  LoadMaskBitmap(dir / "1.jpg", mask);
  ASSERT_EQ(mask.Width(), 16);
  EXPECT_NEAR(mask.Pixel(3, 3), 30, 1);
  EXPECT_NEAR(mask.Pixel(12, 3), 220, 1);
  // A colour picture in another format becomes its luminance.
  WriteBytes(dir / "2.png", EncodePng(FixturePicture(false)));
  LoadMaskBitmap(dir / "2.png", mask);
  ASSERT_EQ(mask.Width(), 12);
  EXPECT_EQ(mask.Pixel(0, 0), 0);
  EXPECT_EQ(mask.Pixel(11, 5), 255);
  EXPECT_EQ(mask.Pixel(3, 0), 76);  // red
}

}  // namespace
}  // namespace lumetra
