// ".pxm" files are portable any-maps: the loader reads them by their content through the PNM
// reader, whatever the P-number.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/files/vx_filesystem.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra {
namespace {

TEST(PxmPicture, ReadThroughThePnmReader) {
  const test::TTempDir dir("lumetra-pxm");
  struct TCase {
    const char* Name;
    std::string Bytes;
    TColor32 First;
  };
  const TCase cases[] = {
      {"colour.pxm", std::string("P6\n2 1\n255\n") + std::string("\xFF\x00\x00\x00\x00\xFF", 6), 0xFFFF0000},
      {"grey.pxm", std::string("P5 2 1 255 ") + std::string("\x80\x10", 2), 0xFF808080},
      {"text.pxm", "P3\n1 1\n255\n0 255 0\n", 0xFF00FF00},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / c.Name;
    test::WriteFileBytes(path, c.Bytes);
    EXPECT_TRUE(IsImageFile(path));
    TPictureInfo info;
    const TBitmap32 b = LoadPicture(path, 0, 0, &info);
    EXPECT_EQ(info.Format, TPictureFormat::Pnm);
    ASSERT_FALSE(b.Empty());
    EXPECT_EQ(b.Pixel(0, 0), c.First);
  }
  // A damaged one is refused, never read past its end.
  const std::string bad = dir / "bad.pxm";
  test::WriteFileBytes(bad, "P6\n400 400\n255\n\x01\x02");
  EXPECT_ANY_THROW(LoadPicture(bad));
}

}  // namespace
}  // namespace lumetra
