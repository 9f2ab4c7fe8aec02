/*
 * Reads and writes 8-bit grey BMP masks, scales or tiles a mask into a grey bitmap, and plays the
 * mask transition from it. Initialize draws the stored mask once into MaskBitmap, at the padded
 * width GetBitmapsWidth gives, inverted when Reversed. Each ExecuteFrame then works from that
 * bitmap: without smoothing it copies the target pixels whose mask level lies between 255 -
 * CurrentFrame and 255 - PrevFrame, and with smoothing it blends target and source with a weight
 * that ramps over S levels. The parameter table stores the mask as hexadecimal text of its BMP
 * stream, and an empty mask makes the run a plain cut.
 */
#include "transitions/teBmpMsk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/pixels/Resample.h"

namespace lumetra {

void RegisterTeBmpMsk();
void RegisterTeBmpMsk() {
  RegisterTransitionClass<TBmpMaskTransition>();
}

namespace {

// Size limits for a loaded mask: 16384 pixels per side and 64 << 20 = 67108864 pixels in all.
const char* const kDepthError = "Transition mask should have 8 bits per pixel";
constexpr std::uint32_t kMaxMaskSide = 16384;
constexpr std::uint64_t kMaxMaskPixels = 64ull << 20;

// BMP header fields are little-endian: the low byte is written and read first.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t Get16(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
[[noreturn]] void BadMask(const char* Why) {
  throw ETransitionEffectError(std::string("Invalid transition mask: ") + Why);
}

// Returns -1 for any character that is not a hexadecimal digit, which the text reader rejects.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Writes a 14-byte file header, a 40-byte info header and a 256-entry grey palette, so the pixels
// start at byte 1078; an empty mask gives an empty stream.
std::vector<std::uint8_t> MaskToBmpStream(const TGreyBitmap& Mask) {
  std::vector<std::uint8_t> b;
  if (Mask.Empty()) return b;
  const std::uint32_t w = std::uint32_t(Mask.Width()), h = std::uint32_t(Mask.Height());
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8 and three zero
  // bytes per row.
  const std::uint32_t stride = (w + 3) & ~3u;
  const std::uint32_t offBits = 14 + 40 + 256 * 4;
  b.reserve(offBits + std::size_t(stride) * h);
  b.push_back('B');
  b.push_back('M');
  Put32(b, offBits + stride * h);
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);  // uncompressed
  Put32(b, stride * h);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 256);
  Put32(b, 0);
  // Palette entry i has blue, green and red all equal to i, so each pixel byte reads back as its
  // own grey level.
  for (std::uint32_t i = 0; i < 256; ++i) Put32(b, i | i << 8 | i << 16);
  // A positive height means bottom-up rows, so the last mask row is written first.
  for (std::uint32_t y = h; y-- > 0;) {
    const std::uint8_t* row = Mask.ScanLine(int(y));
    b.insert(b.end(), row, row + w);
    b.insert(b.end(), stride - w, 0);
  }
  return b;
}

// An empty stream gives an empty mask, so empty stored text maps back to no mask. Only the pixel
// bytes are read: they become the levels directly and the palette is skipped.
TGreyBitmap MaskFromBmpStream(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return {};
  if (Size < 14 + 40 || Data[0] != 'B' || Data[1] != 'M') BadMask("not a BMP image");
  const std::uint32_t offBits = Get32(Data + 10);
  const std::uint32_t headerSize = Get32(Data + 14);
  // Size is at least 54 here, so Size - 14 cannot wrap.
  if (headerSize < 40 || headerSize > Size - 14) BadMask("unsupported BMP header");
  const auto width = std::int32_t(Get32(Data + 18));
  const auto height = std::int32_t(Get32(Data + 22));
  const std::uint32_t planes = Get16(Data + 26), bits = Get16(Data + 28), compression = Get32(Data + 30);
  if (bits != 8) throw ETransitionEffectError(kDepthError);
  if (planes != 1 || compression != 0) BadMask("unsupported BMP encoding");
  // A negative height marks top-down rows; INT32_MIN is refused because its negation does not fit.
  if (width <= 0 || height == 0 || height == INT32_MIN) BadMask("bad picture size");
  const bool bottomUp = height > 0;
  const std::uint32_t w = std::uint32_t(width), h = std::uint32_t(bottomUp ? height : -height);
  if (w > kMaxMaskSide || h > kMaxMaskSide || std::uint64_t(w) * h > kMaxMaskPixels)
    BadMask("picture too large");
  const std::uint64_t stride = (std::uint64_t(w) + 3) & ~std::uint64_t(3);
  // The stride and total are 64-bit, and each bound compares against what remains of Size, so no
  // sum can wrap before the check.
  if (offBits < 14 + headerSize || offBits > Size || stride * h > Size - offBits)
    BadMask("truncated pixel data");
  TGreyBitmap mask(static_cast<int>(w), static_cast<int>(h));
  for (std::uint32_t y = 0; y < h; ++y) {
    // Bottom-up example: with h = 3, mask row 0 comes from file row 2.
    const std::uint8_t* src = Data + offBits + stride * (bottomUp ? h - 1 - y : y);
    std::memcpy(mask.ScanLine(int(y)), src, w);
  }
  return mask;
}

// Fills the W x H part of Dst, with W and H first clipped to Dst. Tile mode repeats the mask from
// the top-left; Zoom scales it by one factor so it covers the whole area and centres it, cropping
// the overflow. Any other mode stretches it to exactly W x H.
void DrawMask(TGreyBitmap& Dst, const TGreyBitmap& Mask, int W, int H, TFCPictureMode Mode, bool Invert) {
  W = std::min(W, Dst.Width());
  H = std::min(H, Dst.Height());
  if (W <= 0 || H <= 0 || Mask.Empty()) return;
  const int mw = Mask.Width(), mh = Mask.Height();
  if (Mode == fcpmTile) {
    for (int y = 0; y < H; ++y) {
      const std::uint8_t* s = Mask.ScanLine(y % mh);
      std::uint8_t* d = Dst.ScanLine(y);
      for (int x = 0; x < W; x += mw) std::memcpy(d + x, s, std::size_t(std::min(mw, W - x)));
    }
  } else {
    double left = 0, top = 0, width = W, height = H;
    if (Mode == fcpmZoom) {
      // Zoom example: W = 800, H = 600 and a 100 x 100 mask take this branch; sh = 800, so top =
      // -100 and 100 rows are cut at each edge.
      if (std::int64_t(W) * mh >= std::int64_t(H) * mw) {
        const int sh = int((std::int64_t(mh) * W + mw - 1) / mw);
        top = (H - sh) / 2;
        height = sh;
      } else {
        const int sw = int((std::int64_t(mw) * H + mh - 1) / mh);
        left = (W - sw) / 2;
        width = sw;
      }
    }
    StretchGrey(Dst, W, H, Mask, TFloatRect{left, top, left + width, top + height}, Invert);
    return;
  }
  // Only the tile path reaches here; the stretched paths pass Invert to StretchGrey instead.
  if (Invert)
    for (int y = 0; y < H; ++y) {
      std::uint8_t* d = Dst.ScanLine(y);
      for (int x = 0; x < W; ++x) d[x] = std::uint8_t(255 - d[x]);
    }
}

// Copies Src to Dst where the mask byte lies in [Low, High], the bounds clipped to 0..255. The
// test m - Low <= High - Low in unsigned bytes covers both bounds at once: with Low = 10 and High
// = 12, m = 9 wraps to 255 and is skipped, while m = 11 gives 1 and is copied.
void RangeCopyRun(TColor32* Dst, const TColor32* Src, const std::uint8_t* Mask, int Low, int High,
                  std::size_t Count) {
  Low = std::max(Low, 0);
  High = std::min(High, 255);
  if (Low > High) return;
  const auto lo = std::uint8_t(Low), span = std::uint8_t(High - Low);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i vlo = _mm_set1_epi8(char(lo)), vspan = _mm_set1_epi8(char(span));
  for (; i + 16 <= Count; i += 16) {
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Mask + i)), vlo);
    // min(d, span) == d exactly where d <= span, since SSE2 has no unsigned byte compare.
    const __m128i in8 = _mm_cmpeq_epi8(_mm_min_epu8(d, vspan), d);
    // Sixteen pixels with no level in range are left untouched.
    if (_mm_movemask_epi8(in8) == 0) continue;
    // Widen the byte flags to one flag per 32-bit pixel.
    const __m128i in16lo = _mm_unpacklo_epi8(in8, in8), in16hi = _mm_unpackhi_epi8(in8, in8);
    const __m128i sel[4] = {_mm_unpacklo_epi16(in16lo, in16lo), _mm_unpackhi_epi16(in16lo, in16lo),
                            _mm_unpacklo_epi16(in16hi, in16hi), _mm_unpackhi_epi16(in16hi, in16hi)};
    for (int q = 0; q < 4; ++q) {
      auto* dp = reinterpret_cast<__m128i*>(Dst + i + std::size_t(q) * 4);
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + i + std::size_t(q) * 4));
      const __m128i dv = _mm_loadu_si128(dp);
      _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(sel[q], sv), _mm_andnot_si128(sel[q], dv)));
    }
  }
#endif
  for (; i < Count; ++i)
    if (std::uint8_t(Mask[i] - lo) <= span) Dst[i] = Src[i];
}

// Dst = (A * w + B * (256 - w)) >> 8 per channel, with w = clamp(m - Level, 0, Ramp) << shift and
// shift the smallest with Ramp << shift >= 256. With Ramp = 4, shift is 6: m = Level + 2 gives w =
// 128, an even mix, and m >= Level + 4 gives A alone.
void RampBlendRun(TColor32* Dst, const TColor32* A, const TColor32* B, const std::uint8_t* Mask, int Level,
                  int Ramp, std::size_t Count) {
  int shift = 0;
  while ((Ramp << shift) < 256) ++shift;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Weights are computed, not looked up: w = clamp(m - L, 0, S) << shift, in 16-bit lanes; then
  // Dst = (A * w + B * (256 - w)) >> 8, whose sums stay below 65536.
  const __m128i zero = _mm_setzero_si128(), level = _mm_set1_epi16(short(Level));
  const __m128i ramp = _mm_set1_epi16(short(Ramp)), full = _mm_set1_epi16(256);
  const __m128i count = _mm_cvtsi32_si128(shift);
  auto mix = [&](__m128i a8, __m128i b8, __m128i w4lo, __m128i w4hi) {
    const __m128i alo = _mm_unpacklo_epi8(a8, zero), ahi = _mm_unpackhi_epi8(a8, zero);
    const __m128i blo = _mm_unpacklo_epi8(b8, zero), bhi = _mm_unpackhi_epi8(b8, zero);
    const __m128i rlo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(alo, w4lo), _mm_mullo_epi16(blo, _mm_sub_epi16(full, w4lo))), 8);
    const __m128i rhi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(ahi, w4hi), _mm_mullo_epi16(bhi, _mm_sub_epi16(full, w4hi))), 8);
    return _mm_packus_epi16(rlo, rhi);
  };
  for (; i + 8 <= Count; i += 8) {
    // Eight mask bytes widened to 16-bit lanes.
    const __m128i m = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Mask + i)), zero);
    const __m128i x = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(m, level), zero), ramp);
    const __m128i w = _mm_sll_epi16(x, count);        // w0..w7
    const __m128i w01 = _mm_unpacklo_epi16(w, w);     // w0 w0 w1 w1 w2 w2 w3 w3
    const __m128i w45 = _mm_unpackhi_epi16(w, w);     // w4 w4 w5 w5 w6 w6 w7 w7
    // Each weight fills the four lanes of its pixel's B, G, R and alpha bytes once the pixels are
    // widened.
    const __m128i p0 = _mm_unpacklo_epi32(w01, w01);  // pixel 0 x4, pixel 1 x4
    const __m128i p1 = _mm_unpackhi_epi32(w01, w01);  // pixels 2, 3
    const __m128i p2 = _mm_unpacklo_epi32(w45, w45);  // pixels 4, 5
    const __m128i p3 = _mm_unpackhi_epi32(w45, w45);  // pixels 6, 7
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i + 4));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), mix(a0, b0, p0, p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i + 4), mix(a1, b1, p2, p3));
  }
#endif
  for (; i < Count; ++i) {
    // The scalar path blends red and blue together, and alpha and green together, in 16-bit lanes
    // of one 32-bit word: each lane sum is at most 255 * 256 = 65280, so nothing carries into the
    // next lane.
    const std::uint32_t w = std::uint32_t(std::clamp(int(Mask[i]) - Level, 0, Ramp) << shift), iw = 256 - w;
    const std::uint32_t a = A[i], b = B[i];
    const std::uint32_t rb = (((a & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * iw) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag = (((a >> 8) & 0x00FF00FFu) * w + ((b >> 8) & 0x00FF00FFu) * iw) & 0xFF00FF00u;
    Dst[i] = rb | ag;
  }
}

// Smoothing needs a nonzero level, the CpuHasMMX flag and a 15, 16, 24 or 32-bit format, the
// device format being replaced by the display's when it is pfDevice.
bool TBmpMaskTransition::UsesSmoothing(TTETransitionDevice& Device) const {
  if (smoothingLevel_ == 0 || !CpuHasMMX) return false;
  TPixelFormat pf = Device.GetPixelFormat();
  if (pf == pfDevice) pf = GetDisplayPixelFormat();
  return pf == pf15bit || pf == pf16bit || pf == pf24bit || pf == pf32bit;
}

TBmpMaskTransition::TBmpMaskTransition() {
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TBmpMaskTransition::ParameterTable() {
  using T = TBmpMaskTransition;
  // The mask is stored as "0" and the hexadecimal bytes of an 8-bit grey BMP image.
  auto maskToText = [](const TTransitionEffect& t) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::vector<std::uint8_t> bmp = MaskToBmpStream(static_cast<const T&>(t).mask_);
    std::string text = "0";
    text.reserve(1 + bmp.size() * 2);
    for (std::uint8_t b : bmp) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    return text;
  };
  auto maskFromText = [](TTransitionEffect& t, const std::string& v) {
    // The first character, the "0" prefix, is skipped and pairs are read after it; text of just
    // "0" gives no bytes and so an empty mask, and an odd last digit is dropped.
    const std::size_t n = (v.size() - 1) / 2;
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
      const int hi = HexDigit(v[1 + 2 * i]), lo = HexDigit(v[2 + 2 * i]);
      if (hi < 0 || lo < 0) BadMask("not hexadecimal");
      bytes[i] = std::uint8_t(hi << 4 | lo);
    }
    static_cast<T&>(t).SetMask(MaskFromBmpStream(bytes.data(), bytes.size()));
  };
  static constexpr TTEParameter items[] = {
      TEChoice<&T::maskMode_, &T::SetMaskMode>("MaskMode", fcpmStretch, PictureModeTexts),
      TENumber<&T::smoothingLevel_, &T::SetSmoothingLevel>("SmoothingLevel", 0, 0, GetMaxSmoothingLevel(),
                                                           TTERangeRule::Ignore),
      TECustom(
          "Mask", maskToText, maskFromText,
          [](const TTransitionEffect& t) { return !static_cast<const T&>(t).mask_.Empty(); },
          [](TTransitionEffect& d, const TTransitionEffect& s) {
            static_cast<T&>(d).SetMask(static_cast<const T&>(s).mask_);
          }),
  };
  // The mask is written out only when it is not empty, and copying between transitions goes
  // through SetMask.
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

// Rounds the width up to a multiple of 8 with smoothing or a 4-bit format, and to a multiple of 4
// otherwise: 99 becomes 104 or 100.
int TBmpMaskTransition::GetBitmapsWidth(const TTETransitionData& Data) const {
  const int grain = (UsesSmoothing(Data.Device) || Data.PixelFormat == pf4bit) ? 8 : 4;
  return (std::max(Data.Width, 0) + grain - 1) / grain * grain;
}

TPixelFormat TBmpMaskTransition::GetPixelFormat(TTETransitionDevice& Device) const {
  return UsesSmoothing(Device) ? pf32bit : Device.GetPixelFormat();
}

void TBmpMaskTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  // One frame per level from 254 down; smoothing adds S - 1 frames so the last levels can finish
  // their ramp.
  Frames = 254;
  auto data = std::make_unique<TBmpMaskData>(Data);
  data->Smoothing = UsesSmoothing(Data.Device);
  if (data->Smoothing) {
    const int S = SmoothSteps(smoothingLevel_);
    Frames += S - 1;
    data->SmoothRoutine = BuildRampBlend(S, false);
    data->SmoothTailRoutine = BuildRampBlend(S, true);
  }
  data->MaskBitmap = Data.Device.Buffers().TakeGrey(GetBitmapsWidth(Data), Data.Height);
  // Reversed inverts the levels, so the order in which pixels appear is reversed.
  DrawMask(data->MaskBitmap, mask_, Data.Width, Data.Height, maskMode_, Reversed);
  Data.CustomData = std::move(data);
}

void TBmpMaskTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int /*Step*/,
                                      int PrevFrame) {
  Data.UpdateRect = {0, 0, Data.Width, Data.Height};
  auto* data = static_cast<TBmpMaskData*>(Data.CustomData.get());
  TBitmap32* work = Data.Bitmap();
  const TBitmap32* target = Data.DstBmp;
  if (!data || !work || !target) return;
  const TGreyBitmap& mask = data->MaskBitmap;
  const int W = Data.Width, H = Data.Height;
  const TBitmap32* source = Data.SrcBmp();
  // The pixels are taken as one run over the rows: the bitmaps must have the mask's shape.
  auto sameShape = [&mask](const TBitmap32* b) {
    return b && b->Width() == mask.Width() && b->Height() == mask.Height();
  };
  // With equal shapes, padding included, the bitmaps and the mask can be walked as one flat array
  // of count pixels.
  const bool oneRun = sameShape(work) && sameShape(target) && mask.Height() == H;
  const std::size_t count = std::size_t(mask.Width()) * std::size_t(mask.Height());
  if (data->Smoothing) {
    if (!source) return;
    // A pixel is fully target once its level reaches L + S and still source at L or below: with S
    // = 4 and L = 100, level 102 is an even mix.
    const int L = 255 - CurrentFrame;
    if (oneRun && sameShape(source)) {
      // The work bitmap holds the previous frame (the source at first). A pixel's weight changes
      // only while its level m passes L + 1 .. L + S - 1 of the previous frame: the others keep
      // the value they have, so only the runs holding such levels are blended again.
      const int S = data->SmoothRoutine.Ramp, prevL = 255 - PrevFrame;
      ForEachLevelRun(mask.Bits(), count, L + 1, prevL + S - 1, [&](std::size_t i, std::size_t n) {
        RampBlendRun(work->Bits() + i, target->Bits() + i, source->Bits() + i, mask.Bits() + i, L, S, n);
      });
    } else {
      RampBlendRegion(data->SmoothRoutine, data->SmoothTailRoutine, L, *work, *target, *source, mask, TRect{},
                      TRect{0, 0, W, H});
    }
    return;
  }
  // Levels from 255 - CurrentFrame to 255 - PrevFrame become target this frame: going from frame 7
  // to frame 10 copies levels 245 to 248, so high levels appear first.
  const int low = 255 - CurrentFrame, high = 255 - PrevFrame;
  if (oneRun) {
    ForEachLevelRun(mask.Bits(), count, low, high, [&](std::size_t i, std::size_t n) {
      RangeCopyRun(work->Bits() + i, target->Bits() + i, mask.Bits() + i, low, high, n);
    });
    return;
  }
  // Otherwise row by row over the area all four bitmaps share.
  const int w = std::min({W, work->Width(), target->Width(), mask.Width()});
  const int h = std::min({H, work->Height(), target->Height(), mask.Height()});
  for (int y = 0; y < h; ++y)
    RangeCopy(work->ScanLine(y), target->ScanLine(y), mask.ScanLine(y), low, high,
              std::size_t(std::max(w, 0)));
}

// Besides the timed base's capabilities, declares time stepping, whole frames, a work bitmap, the
// source taken from the screen and thread safety.
std::uint16_t TBmpMaskTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime |
                       tecDrawsWholeFrames | tecWorkBitmap | tecSourceFromScreen | tecThreadSafe);
}

std::unique_ptr<TTransitionEffect> TBmpMaskTransition::GetRunTransition(TTETransitionDevice& Device) {
  // With no mask, a TFlickerFreeTransition carrying these settings plays instead.
  if (mask_.Empty()) {
    auto cut = std::make_unique<TFlickerFreeTransition>();
    cut->Assign(*this);
    return cut;
  }
  return TTimedTransitionEffect::GetRunTransition(Device);
}

// A slash is added only when the folder is not empty and lacks one: folder "masks" and number 3
// give "masks/3.jpg", an empty folder gives "3.jpg".
std::string MaskFileName(const std::string& MasksFolder, int MaskNumber) {
  std::string path = MasksFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::to_string(MaskNumber) + ".jpg";
}

void LoadSlideMask(TBmpMaskTransition& Transition, int MaskNumber, const std::string& MasksFolder,
                   const TMaskLoader& Loader) {
  Transition.Tag = MaskNumber;
  Transition.SetSmoothingLevel(std::uint16_t(MaskSmoothingLevel(MaskNumber)));
  TGreyBitmap mask;
  // The loader runs only when it is set and the number is not negative; otherwise the mask stays
  // empty, and the run becomes a cut.
  if (Loader && MaskNumber >= 0) Loader(MaskFileName(MasksFolder, MaskNumber), mask);
  Transition.SetMask(std::move(mask));
}

}  // namespace lumetra
