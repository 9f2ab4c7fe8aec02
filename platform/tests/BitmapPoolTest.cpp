// Bitmap memory kept for reuse: the pool's take-and-give rules and the bitmaps' resize and move rules
// it builds on.
#include <gtest/gtest.h>

#include "platform/pixels/BitmapPool.h"

namespace lumetra {
namespace {

bool AllZero(const TBitmap32& B) {
  for (std::size_t i = 0; i < B.PixelCount(); ++i)
    if (B.Bits()[i] != 0) return false;
  return true;
}

TEST(BitmapMemory, ResizeKeepsMemoryThatFitsAndClearsUnlessAskedNotTo) {
  // Sizes below and above the point where frame buffers are mapped from the system.
  for (int w : {7, 700}) {
    for (bool frame : {false, true}) {
      TBitmap32 b;
      b.SetFrameBuffer(frame);
      b.SetSize(w, 500);
      ASSERT_TRUE(AllZero(b));
      const TColor32* bits = b.Bits();
      b.Clear(0xFF102030u);
      b.SetSize(w, 500);
      EXPECT_EQ(b.Bits(), bits);
      EXPECT_TRUE(AllZero(b)) << "SetSize clears reused memory";
      b.Clear(0xFF102030u);
      b.SetSizeForOverwrite(w, 400);
      EXPECT_EQ(b.Bits(), bits) << "a smaller size that fills most of the block keeps it";
      EXPECT_EQ(b.Pixel(w - 1, 399), 0xFF102030u);
      b.SetSize(w, 1000);
      EXPECT_TRUE(AllZero(b));
      EXPECT_EQ(b.Width(), w);
      EXPECT_EQ(b.Height(), 1000);
    }
  }
}

TEST(BitmapMemory, MovedFromIsEmptyAndCopiesAreOrdinary) {
  TBitmap32 a(5, 3);
  a.SetFrameBuffer(true);
  a.SetPixel(4, 2, 0xFFABCDEFu);
  TBitmap32 c = a;
  EXPECT_FALSE(c.IsFrameBuffer());
  EXPECT_TRUE(c == a);
  TBitmap32 m = std::move(a);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.PixelCount(), 0u);
  EXPECT_TRUE(m.IsFrameBuffer());
  EXPECT_EQ(m.Pixel(4, 2), 0xFFABCDEFu);
  TGreyBitmap g(4, 4);
  g.SetPixel(3, 3, 9);
  TGreyBitmap h = std::move(g);
  EXPECT_TRUE(g.Empty());
  EXPECT_EQ(h.Pixel(3, 3), 9);
  // Copy into a bitmap keeps its memory when the size fits.
  TBitmap32 src(8, 8), dst(8, 8);
  src.Clear(0xFF000001u);
  const TColor32* bits = dst.Bits();
  src.CopyTo(TRect{1, 2, 8, 8}, dst);
  EXPECT_EQ(dst.Bits(), bits);
  EXPECT_EQ(dst.Width(), 7);
  EXPECT_EQ(dst.Height(), 6);
  EXPECT_TRUE(dst == src.Copy(TRect{1, 2, 8, 8}));
}

TEST(BitmapPool, TakesBackWhatWasGivenBySize) {
  TBitmapPool pool;
  TBitmap32 a = pool.Take(640, 480);
  EXPECT_TRUE(a.IsFrameBuffer());
  EXPECT_TRUE(AllZero(a));
  a.Clear(0xFFFFFFFFu);
  const TColor32* bits = a.Bits();
  pool.Give(std::move(a));
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(pool.KeptBytes(), std::size_t(640) * 480 * 4);

  TBitmap32 b = pool.Take(640, 480, TPoolFill::Zeroed);
  EXPECT_EQ(b.Bits(), bits) << "the kept bitmap of that size comes back";
  EXPECT_TRUE(AllZero(b)) << "zeroed even when reused";
  EXPECT_EQ(pool.KeptBytes(), 0u);
  b.Clear(0xFF000000u);
  pool.Give(std::move(b));
  TBitmap32 c = pool.Take(640, 480, TPoolFill::ForOverwrite);
  EXPECT_EQ(c.Bits(), bits);
  EXPECT_EQ(c.Width(), 640);
  pool.Give(std::move(c));

  // Grey bitmaps are kept apart from the 32-bit ones.
  TGreyBitmap g = pool.TakeGrey(100, 10);
  EXPECT_EQ(g.Width(), 100);
  g.Clear(7);
  pool.Give(std::move(g));
  TGreyBitmap g2 = pool.TakeGrey(100, 10);
  EXPECT_EQ(g2.Pixel(99, 9), 0);
  EXPECT_EQ(pool.KeptBytes(), std::size_t(640) * 480 * 4);
}

TEST(BitmapPool, TrimReleasesSizesNoLongerAskedFor) {
  TBitmapPool pool;
  TBitmap32 big = pool.Take(64, 64), small = pool.Take(32, 16);
  pool.Give(std::move(big));
  pool.Give(std::move(small));
  pool.Trim();  // both sizes were asked for: kept
  EXPECT_EQ(pool.KeptBytes(), std::size_t(64 * 64 + 32 * 16) * 4);
  pool.Trim();  // nothing asked since: nothing known to be out of use
  EXPECT_EQ(pool.KeptBytes(), std::size_t(64 * 64 + 32 * 16) * 4);
  pool.Give(pool.Take(64, 64));
  pool.Trim();
  EXPECT_EQ(pool.KeptBytes(), std::size_t(64 * 64) * 4);
  // A different size reuses a kept bitmap's memory when it fits.
  TBitmap32 b = pool.Take(64, 60);
  EXPECT_EQ(b.Height(), 60);
  EXPECT_EQ(pool.KeptBytes(), 0u);
  pool.Give(std::move(b));
  for (int i = 0; i < int(TBitmapPool::MaxKept) + 3; ++i) pool.Give(TBitmap32(4, 4));
  EXPECT_EQ(pool.KeptBytes(), TBitmapPool::MaxKept * 4 * 4 * 4) << "the oldest go first";
  pool.Clear();
  EXPECT_EQ(pool.KeptBytes(), 0u);
}

}  // namespace
}  // namespace lumetra
