// Loading a 24-megapixel JPEG for a 1920 x 1080 slide: DCT-scaled decode against full decode,
// and against libjpeg-turbo's own scaled decode. Goal: scaled >= 3x faster than full, and
// within 1.2x of TurboJPEG alone. Also what the picture reader program costs a DICOM picture
// against decoding it in this process, and what small files that declare far more than they hold
// cost: goal, well under a millisecond and a few MiB each, in proportion to the file; and what a
// JPEG of tens of thousands of small markers costs: goal, in proportion to the file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foreign/ForeignDecoders.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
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

// ------------------------------------------------------------- files that claim too much

void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (n - 1 - i)));
}
void PutLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

void AppendPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::string& data,
                    std::uint32_t claimed) {
  const std::size_t at = png.size();
  png.resize(at + 8);
  PutBE(png, at, claimed, 4);
  std::memcpy(png.data() + at + 4, type, 4);
  png.insert(png.end(), data.begin(), data.end());
  png.resize(png.size() + 4);
  PutBE(png, png.size() - 4, std::uint32_t(crc32(0, png.data() + at + 4, uInt(data.size() + 4))), 4);
}

// A 12 x 6 PNG with chunks placed before its pixels.
std::vector<std::uint8_t> PngWith(const std::vector<std::pair<std::string, std::uint32_t>>& chunks,
                                  const char* type) {
  TBitmap32 b(12, 6);
  b.Clear(0xFF336699);
  const auto plain = EncodePng(b);
  std::vector<std::uint8_t> png(plain.begin(), plain.begin() + 33);  // the signature and IHDR
  for (const auto& [data, claimed] : chunks) AppendPngChunk(png, type, data, claimed);
  png.insert(png.end(), plain.begin() + 33, plain.end());
  return png;
}

// 0: a PNG of 586 bytes whose iTXt claims 1,426,063,742 bytes; 1: a PNG of 20 compressed text
// chunks of 7.9 MB each (155 kB); 2: a run-length TGA of 22 bytes declaring 16384 x 16384 pixels;
// 3: a run-length PCX of 144 bytes declaring 16000 x 16000; 4: an SGI file of 576 bytes declaring
// 16000 x 16000 x 3; 5: a JPEG 2000 codestream of 282 bytes declaring 9472 x 24583 x 3 in three
// tiles of 3328 x 16777223, of which one tile-part is there.
std::vector<std::uint8_t> ClaimingFile(int shape) {
  switch (shape) {
    case 0: {
      auto png = PngWith(
          {{std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + std::string(486, 'x'), 1426063742u}}, "iTXt");
      png.resize(586);
      return png;
    }
    case 1: {
      const std::string text(7900000, 'a');
      std::string zipped(compressBound(uLong(text.size())), '\0');
      uLongf n = uLongf(zipped.size());
      compress2(reinterpret_cast<Bytef*>(zipped.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
                uLong(text.size()), 9);
      zipped.resize(n);
      const std::string chunk = std::string("Comment\0\0", 9) + zipped;
      return PngWith(
          std::vector<std::pair<std::string, std::uint32_t>>(20, {chunk, std::uint32_t(chunk.size())}),
          "zTXt");
    }
    case 2: {
      std::vector<std::uint8_t> tga(22, 0);
      tga[2] = 10, tga[16] = 24, tga[17] = 0x20;
      PutLE(tga, 12, 16384, 2), PutLE(tga, 14, 16384, 2);
      tga[18] = 0xFF, tga[19] = 1, tga[20] = 2, tga[21] = 3;
      return tga;
    }
    case 3: {
      std::vector<std::uint8_t> pcx(144, 0);
      pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3, pcx[68] = 1;
      PutLE(pcx, 8, 15999, 2), PutLE(pcx, 10, 15999, 2), PutLE(pcx, 66, 16000, 2);
      for (std::size_t i = 128; i < pcx.size(); i += 2) pcx[i] = 0xFF, pcx[i + 1] = 7;
      return pcx;
    }
    case 5: {
      std::vector<std::uint8_t> j2k(282, 0);
      PutBE(j2k, 0, 0xFF4FFF51, 4), PutBE(j2k, 4, 47, 2);    // SOC, SIZ of 3 components
      PutBE(j2k, 8, 9472, 4), PutBE(j2k, 12, 24583, 4);      // the picture
      PutBE(j2k, 24, 3328, 4), PutBE(j2k, 28, 16777223, 4);  // a tile
      PutBE(j2k, 40, 3, 2);
      for (std::size_t c = 0; c < 3; ++c) PutBE(j2k, 42 + 3 * c, 0x070101, 3);  // 8 bits, unsampled
      PutBE(j2k, 51, 0xFF52000C, 4), PutBE(j2k, 57, 0x00010105, 4);             // COD: 1 layer, 5 levels
      PutBE(j2k, 61, 0x04040001, 4);                                            // 64 x 64 blocks, reversible
      PutBE(j2k, 65, 0xFF5C0013, 4);                                            // QCD, no quantisation
      for (std::size_t i = 69; i < 86; ++i) j2k[i] = 0x40;
      PutBE(j2k, 86, 0xFF90000A, 4), PutBE(j2k, 92, 282 - 86, 4), PutBE(j2k, 96, 1, 2);  // tile 0
      PutBE(j2k, 98, 0xFF93, 2);
      return j2k;
    }
    default: {
      std::vector<std::uint8_t> sgi(576, 0);
      sgi[0] = 0x01, sgi[1] = 0xDA, sgi[3] = 1;
      PutBE(sgi, 4, 3, 2), PutBE(sgi, 6, 16000, 2), PutBE(sgi, 8, 16000, 2), PutBE(sgi, 10, 3, 2);
      PutBE(sgi, 16, 255, 4);
      return sgi;
    }
  }
}

void LoadOrRefuse(const std::vector<std::uint8_t>& file) {
  try {
    const TBitmap32 b = LoadPictureFromMemory(file.data(), file.size(), 0, 0);
    benchmark::DoNotOptimize(b.Bits());
  } catch (const EPictureError&) {
  }
}

// How much the peak memory of a fresh process grows while it loads file once, in MiB.
double PeakGrowthMiB(const std::vector<std::uint8_t>& file) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const long before = u.ru_maxrss;
    LoadOrRefuse(file);
    ::getrusage(RUSAGE_SELF, &u);
    const long grown = u.ru_maxrss - before;  // KiB
    if (::write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  long grown = -1024;
  if (::read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1024;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return double(grown) / 1024;
}

void BM_FileClaimingTooMuch(benchmark::State& state) {
  const std::vector<std::uint8_t> file = ClaimingFile(int(state.range(0)));
  for (auto _ : state) LoadOrRefuse(file);
  state.counters["fileKB"] = double(file.size()) / 1000;
  state.counters["peakMiB"] = PeakGrowthMiB(file);
}
BENCHMARK(BM_FileClaimingTooMuch)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- a JPEG of many small markers

// A 32 x 16 JPEG holding count markers of 4 bytes each, APP1..APP13, APP15 and COM in turn (about
// 8 bytes of file for each): reading them must cost in proportion to the file.
std::vector<std::uint8_t> JpegOfManyMarkers(int count) {
  static const int kCodes[] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
                               0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEF, 0xFE};
  std::vector<TJpegMarker> markers;
  for (int i = 0; i < count; ++i)
    markers.push_back({kCodes[i % 15], {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 'm'}});
  TBitmap32 b(32, 16);
  b.Clear(0xFF336699);
  return EncodeJpeg(b, 90, markers);
}

// Arg: the number of markers. The header alone, as the photo browser reads it, and the whole
// picture, as a slide loads it.
void BM_JpegHeaderOfManyMarkers(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = JpegOfManyMarkers(int(state.range(0)));
  for (auto _ : state) {
    const TJpegReader r(jpeg.data(), jpeg.size());
    if (r.Markers().size() != std::size_t(state.range(0)) + 1) state.SkipWithError("markers lost");  // + JFIF
  }
  state.counters["fileKiB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_JpegHeaderOfManyMarkers)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

void BM_LoadJpegOfManyMarkers(benchmark::State& state) {
  const std::vector<std::uint8_t> jpeg = JpegOfManyMarkers(int(state.range(0)));
  for (auto _ : state) {
    const TBitmap32 b = LoadPictureFromMemory(jpeg.data(), jpeg.size(), 0, 0);
    benchmark::DoNotOptimize(b.Bits());
  }
  state.counters["fileKiB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_LoadJpegOfManyMarkers)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
