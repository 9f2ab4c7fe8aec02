// Loading a 24-megapixel JPEG for a 1920 x 1080 slide: DCT-scaled decode against full decode,
// and against libjpeg-turbo's own scaled decode. Goal: scaled >= 3x faster than full, and
// within 1.2x of TurboJPEG alone. Also what the picture reader program costs a DICOM picture
// against decoding it in this process.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PictureLoader.h"
#include "platform/foreign/ForeignDecoders.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/testkit/DicomFile.h"

namespace lumetra {
namespace {

constexpr int kSlideW = 1920, kSlideH = 1080;

// A photo-like 6000 x 4000 picture: smooth sky and ground gradients, soft shapes and fine
// texture, so the JPEG has the detail (and size) of a real camera file.
const std::vector<std::uint8_t>& Photo() {
  static const std::vector<std::uint8_t> jpeg = [] {
    const int w = 6000, h = 4000;
    TBitmap32 b(w, h);
    std::uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
      TColor32* row = b.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        const double fx = x / double(w), fy = y / double(h);
        const double hill = std::sin(fx * 9.0) * 0.08 + 0.55;
        int r, g, bl;
        if (fy < hill) {  // sky
          r = int(90 + 80 * fy), g = int(140 + 70 * fy), bl = int(230 - 30 * fy);
        } else {  // ground with stripes of texture
          const double t = std::sin(x * 0.05 + std::sin(y * 0.02) * 3.0);
          r = int(70 + 40 * t + 60 * fx), g = int(110 + 30 * t), bl = int(40 + 20 * fy);
        }
        const double dx = x - 4200.0, dy = y - 1200.0;
        if (dx * dx + dy * dy < 350.0 * 350.0) r = 250, g = 220, bl = 120;  // sun
        row[x] =
            Color32(std::uint8_t(std::clamp(r + noise, 0, 255)), std::uint8_t(std::clamp(g + noise, 0, 255)),
                    std::uint8_t(std::clamp(bl + noise, 0, 255)));
      }
    }
    return EncodeJpeg(b, 90);
  }();
  return jpeg;
}

// Box-average reduction to dw x dh (stand-in for the draft resampler, which shrinks the
// same way): whole rows, column sums, no per-pixel allocation.
TBitmap32 BoxDownscale(const TBitmap32& src, int dw, int dh) {
  TBitmap32 dst(dw, dh);
  const int sw = src.Width(), sh = src.Height();
  std::vector<int> x0(std::size_t(dw) + 1);
  for (int x = 0; x <= dw; ++x) x0[std::size_t(x)] = int(std::int64_t(x) * sw / dw);
  std::vector<std::uint32_t> sums(std::size_t(sw) * 4);
  // Division by the box area as a multiplication (2^24 / n), hoisted out of the pixel loop.
  const int maxArea = (sw / dw + 2) * (sh / dh + 2);
  std::vector<std::uint64_t> recip(std::size_t(maxArea) + 1, 0);
  for (int n = 1; n <= maxArea; ++n)
    recip[std::size_t(n)] = ((std::uint64_t(1) << 24) + std::uint64_t(n) - 1) / std::uint64_t(n);
  const std::uint64_t half = std::uint64_t(1) << 23;
  for (int y = 0; y < dh; ++y) {
    const int y0 = int(std::int64_t(y) * sh / dh), y1 = std::max(y0 + 1, int(std::int64_t(y + 1) * sh / dh));
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = y0; sy < y1; ++sy) {
      const auto* s = reinterpret_cast<const std::uint8_t*>(src.ScanLine(sy));
      for (int i = 0; i < sw * 4; ++i) sums[std::size_t(i)] += s[i];
    }
    TColor32* d = dst.ScanLine(y);
    for (int x = 0; x < dw; ++x) {
      const int a = x0[std::size_t(x)], bnd = std::max(a + 1, x0[std::size_t(x) + 1]);
      std::uint32_t c[4] = {0, 0, 0, 0};
      for (int sx = a; sx < bnd; ++sx)
        for (int k = 0; k < 4; ++k) c[k] += sums[std::size_t(sx) * 4 + std::size_t(k)];
      const std::uint64_t inv = recip[std::size_t((bnd - a) * (y1 - y0))];
      d[x] = Color32(std::uint8_t((c[2] * inv + half) >> 24), std::uint8_t((c[1] * inv + half) >> 24),
                     std::uint8_t((c[0] * inv + half) >> 24), std::uint8_t((c[3] * inv + half) >> 24));
    }
  }
  return dst;
}

// The slide-fitting size of a picture (aspect kept).
void FitSize(int w, int h, int& fw, int& fh) {
  if (std::int64_t(w) * kSlideH > std::int64_t(h) * kSlideW)
    fw = kSlideW, fh = int(std::int64_t(h) * kSlideW / w);
  else
    fh = kSlideH, fw = int(std::int64_t(w) * kSlideH / h);
}

void BM_ScaledDecodeAndResample(benchmark::State& state) {
  const auto& jpeg = Photo();
  int fw = 0, fh = 0;
  FitSize(6000, 4000, fw, fh);
  for (auto _ : state) {
    const TBitmap32 decoded = LoadPictureFromMemory(jpeg.data(), jpeg.size(), fw, fh);
    benchmark::DoNotOptimize(BoxDownscale(decoded, fw, fh).Bits());
  }
  TJpegReader r(jpeg.data(), jpeg.size());
  state.counters["scale8"] = r.ScaleFor(fw, fh);
  state.counters["fileMB"] = double(jpeg.size()) / 1e6;
}
BENCHMARK(BM_ScaledDecodeAndResample)->Unit(benchmark::kMillisecond);

void BM_FullDecodeAndResample(benchmark::State& state) {
  const auto& jpeg = Photo();
  int fw = 0, fh = 0;
  FitSize(6000, 4000, fw, fh);
  for (auto _ : state) {
    const TBitmap32 decoded = LoadPictureFromMemory(jpeg.data(), jpeg.size());
    benchmark::DoNotOptimize(BoxDownscale(decoded, fw, fh).Bits());
  }
}
BENCHMARK(BM_FullDecodeAndResample)->Unit(benchmark::kMillisecond);

// Our decode alone at a fixed M/8, for comparison with TurboJPEG at the same scale; 1/8
// shows the floor set by entropy decoding, which no DCT scale can skip.
void BM_OurDecodeAtScale(benchmark::State& state) {
  const auto& jpeg = Photo();
  for (auto _ : state) {
    TJpegReader r(jpeg.data(), jpeg.size());
    benchmark::DoNotOptimize(r.Decode(int(state.range(0))).Bits());
  }
}
BENCHMARK(BM_OurDecodeAtScale)->Arg(1)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_TurboJpegScaledDecode(benchmark::State& state) {
  const auto& jpeg = Photo();
  const int m = int(state.range(0));
  const int w = (6000 * m + 7) / 8, h = (4000 * m + 7) / 8;
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
  tjhandle t = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(t, jpeg.data(), jpeg.size(), out.data(), w, 0, h, TJPF_BGRA, 0) != 0)
      state.SkipWithError(tjGetErrorStr2(t));
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(t);
}
BENCHMARK(BM_TurboJpegScaledDecode)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// A 512 x 512 16-bit grey DICOM picture (a CT slice's size), uncompressed.
const std::vector<std::uint8_t>& DicomSlice() {
  static const std::vector<std::uint8_t> file = [] {
    const unsigned side = 512;
    std::vector<char> px(std::size_t(side) * side * 2);
    for (std::size_t i = 0; i < px.size() / 2; ++i) {
      const std::uint16_t v = std::uint16_t((i % side) * 3 + (i / side) * 5);
      px[2 * i] = char(v & 0xFF);
      px[2 * i + 1] = char(v >> 8);
    }
    const std::string s = test::WriteDicomFile(side, side, gdcm::PixelFormat::UINT16,
                                               gdcm::PhotometricInterpretation::MONOCHROME2, px);
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }();
  return file;
}

// Arg 0: the decoder in this process; 1: the picture loader, which starts the reader program.
void BM_DicomInAndOutOfProcess(benchmark::State& state) {
  const auto& file = DicomSlice();
  for (auto _ : state) {
    TPictureInfo info;
    const TBitmap32 b = state.range(0) == 0
                            ? picture_detail::DecodeDicom(file.data(), file.size(), PictureLimits(), info)
                            : LoadPictureFromMemory(file.data(), file.size(), 0, 0, &info);
    if (b.Width() != 512) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(BM_DicomInAndOutOfProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
