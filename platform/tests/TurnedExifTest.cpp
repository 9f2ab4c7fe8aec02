// The EXIF block of a turned picture: its orientation, its sides and its preview agree with the
// pixels, in either byte order; a preview that cannot be turned is removed, never left unturned.
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <memory>

#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Orientation.h"
#include "platform/tests/PictureTestUtil.h"
#include "platform/turn/TurnedExif.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

// Lets unique_ptr release a libexif block through exif_data_unref, so each parsed block is dropped
// when its test variable goes out of scope.
struct TExifFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};
using TExif = std::unique_ptr<ExifData, TExifFree>;

TExif Read(const std::vector<std::uint8_t>& block) {
  return TExif(exif_data_new_from_data(block.data(), unsigned(block.size())));
}

// Reads the entry as SHORT, or else as LONG, in the block's own byte order, so one check serves
// both II and MM blocks; -1 marks a missing IFD or entry, a value no tested tag holds.
long Tag(const TExif& d, ExifIfd ifd, ExifTag tag) {
  ExifEntry* e = d->ifd[ifd] ? exif_content_get_entry(d->ifd[ifd], tag) : nullptr;
  if (!e) return -1;
  const ExifByteOrder order = exif_data_get_byte_order(d.get());
  return e->format == EXIF_FORMAT_SHORT ? long(exif_get_short(e->data, order))
                                        : long(exif_get_long(e->data, order));
}

// The same block in Motorola byte order, as libexif writes it.
std::vector<std::uint8_t> BigEndianBlock(const std::vector<std::uint8_t>& block) {
  const TExif d = Read(block);
  exif_data_set_byte_order(d.get(), EXIF_BYTE_ORDER_MOTOROLA);
  unsigned char* out = nullptr;
  unsigned size = 0;
  exif_data_save_data(d.get(), &out, &size);
  std::vector<std::uint8_t> result(out, out + size);
  // The bytes are copied into result before the buffer from exif_data_save_data is released.
  free(out);
  return result;
}

// The preview's corners against a picture of the same size.
bool SameCorners(const TBitmap32& got, const TBitmap32& want) {
  if (got.Width() != want.Width() || got.Height() != want.Height()) return false;
  const int w = got.Width(), h = got.Height();
  // Samples one pixel two in from each corner, away from JPEG edge blur; for 160x120 these are
  // (2,2), (157,2), (2,117) and (157,117), and a difference above 40 at any of them fails.
  for (auto [x, y] : {std::pair{2, 2}, std::pair{w - 3, 2}, std::pair{2, h - 3}, std::pair{w - 3, h - 3}})
    if (MaxDifference(got.Copy({x, y, x + 1, y + 1}), want.Copy({x, y, x + 1, y + 1})) > 40) return false;
  return true;
}

TEST(TurnedExif, ThePreviewTurnsWithThePixelsInEitherByteOrder) {
  const TBitmap32 preview = QuadrantPicture(160, 120);
  TExifValues values;
  // The preview is 160x120 and its IFD0 orientation is 6, while the main picture's sides are
  // 640x480.
  values.Orientation = 6;
  values.PixelX = 640, values.PixelY = 480;
  const std::vector<std::uint8_t> little =
      BuildExif(values, TExifPreview{EncodeJpeg(preview, 90), 6, 160, 120});
  // The orientations stored as LONG, as some writers store them.
  TExifValues longValues = values;
  // Type code 4 is LONG in TIFF, so Tag must take its non-SHORT branch for these blocks.
  longValues.OrientationType = 4;
  const std::vector<std::uint8_t> longLittle =
      BuildExif(longValues, TExifPreview{EncodeJpeg(preview, 90), 6, 160, 120});
  longValues.Motorola = true;
  const std::vector<std::uint8_t> longBig =
      BuildExif(longValues, TExifPreview{EncodeJpeg(preview, 90), 6, 160, 120});
  const struct {
    const char* name;
    std::vector<std::uint8_t> block;
    // The orientation the pixels were turned by: 6 and 8 are quarter turns that swap the sides,
    // and 3 is the half turn that keeps them.
    int op;
  } cases[] = {{"II, quarter", little, 6},
               {"MM, quarter", BigEndianBlock(little), 6},
               {"II, half", little, 3},
               {"MM, other quarter", BigEndianBlock(little), 8},
               {"II LONG, quarter", longLittle, 6},
               {"MM LONG, other quarter", longBig, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TurnExifBlock rewrites in place, so each case works on its own copy and the shared source
    // blocks stay as built.
    std::vector<std::uint8_t> block = c.block;
    ASSERT_TRUE(TurnExifBlock(block, c.op));
    const TExif d = Read(block);
    ASSERT_TRUE(d && d->data);
    // d->data is the preview libexif found, decoded to be compared with the original preview
    // turned the same way.
    const TBitmap32 turned = LoadPictureFromMemory(d->data, d->size);
    EXPECT_TRUE(SameCorners(turned, ApplyOrientation(preview, c.op)));
    EXPECT_EQ(Tag(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
    EXPECT_EQ(Tag(d, EXIF_IFD_1, EXIF_TAG_ORIENTATION), 1);
    // The IFD1 sides must follow the decoded preview: 160x120 turned by 6 gives 120x160.
    EXPECT_EQ(Tag(d, EXIF_IFD_1, EXIF_TAG_IMAGE_WIDTH), turned.Width());
    EXPECT_EQ(Tag(d, EXIF_IFD_1, EXIF_TAG_IMAGE_LENGTH), turned.Height());
    // A side-swapping turn gives 480 and a half turn keeps 640.
    EXPECT_EQ(Tag(d, EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION), OrientationSwapsSides(c.op) ? 480 : 640);
  }
}

TEST(TurnedExif, APreviewThatCannotBeTurnedIsRemoved) {
  TExifValues values;
  values.Orientation = 6;
  std::vector<std::uint8_t> damaged = EncodeJpeg(QuadrantPicture(160, 120), 90);
  // Cutting the JPEG to 40 bytes leaves a preview that cannot be decoded and so cannot be turned.
  damaged.resize(40);
  std::vector<std::uint8_t> block = BuildExif(values, TExifPreview{damaged, 6, 160, 120});
  const std::size_t size = block.size();
  ASSERT_TRUE(TurnExifBlock(block, 6));
  // The block keeps its length: the preview is removed by clearing its bytes, not by shrinking the
  // block.
  EXPECT_EQ(block.size(), size);
  const TExif d = Read(block);
  EXPECT_FALSE(d->data);
  EXPECT_EQ(Tag(d, EXIF_IFD_1, EXIF_TAG_ORIENTATION), -1);  // IFD1 unlinked
  EXPECT_EQ(Tag(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
  // The old preview's bytes are cleared: nothing finds the picture unturned.
  EXPECT_EQ(std::search(block.begin(), block.end(), damaged.begin(), damaged.begin() + 20), block.end());
}

TEST(TurnedExif, NoTurnLeavesThePreviewAndOtherBlocksAreRefused) {
  TExifValues values;
  values.Orientation = 8;
  const std::vector<std::uint8_t> preview = EncodeJpeg(QuadrantPicture(160, 120), 90);
  std::vector<std::uint8_t> block = BuildExif(values, TExifPreview{preview, 0, 0, 0});
  // Orientation 1 moves no pixel, yet the IFD0 orientation is still reset from 8 to 1 and the
  // preview must come back byte for byte.
  ASSERT_TRUE(TurnExifBlock(block, 1));  // the pixels did not move
  const TExif d = Read(block);
  ASSERT_TRUE(d && d->data);
  EXPECT_EQ(std::vector<std::uint8_t>(d->data, d->data + d->size), preview);
  EXPECT_EQ(Tag(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION), 1);
  // Bytes that are not an EXIF block: the call must refuse them and leave them unchanged.
  std::vector<std::uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e'};
  const std::vector<std::uint8_t> before = xmp;
  EXPECT_FALSE(TurnExifBlock(xmp, 6));
  EXPECT_EQ(xmp, before);
}

}  // namespace
}  // namespace lumetra
