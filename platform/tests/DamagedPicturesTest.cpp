// Damaged, truncated and hostile picture files: every one gives EPictureError or a picture,
// never a crash, an out-of-bounds access (the sanitizers watch) or another exception.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/tests/PictureTestUtil.h"
#include "platform/turn/PngTurn.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

enum class TOutcome { Picture, PictureError, OtherError };

TOutcome Load(const std::vector<std::uint8_t>& bytes) {
  try {
    const TBitmap32 b = LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0);
    return b.Empty() ? TOutcome::OtherError : TOutcome::Picture;
  } catch (const EPictureError&) {
    return TOutcome::PictureError;
  } catch (...) {
    return TOutcome::OtherError;
  }
}

struct TSample {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<TSample> Samples() {
  std::vector<TSample> s;
  s.push_back({"jpeg", EncodeJpeg(QuadrantPicture(40, 24), 90)});
  s.push_back({"jpeg+exif", JpegWithExif(QuadrantPicture(16, 16),
                                         TExifValues{6, "2020:01:01 10:00:00", {}, "x", {}, 16, 16})});
  s.push_back({"png", EncodePng(FixturePicture(true))});
  s.push_back({"bmp", EncodeBmp(FixturePicture(false))});
  s.push_back({"wbmp", {0, 0, 10, 2, 0x00, 0xC0, 0xFF, 0xC0}});
  const std::string p6 = std::string("P6 2 2 255\n") + std::string(12, '\x7f');
  s.push_back({"ppm", std::vector<std::uint8_t>(p6.begin(), p6.end())});
  for (const char* f :
       {"colours.gif", "colours.tif", "alpha.tif", "colours.j2k", "colours.jp2", "colours8.bmp",
        "alpha32.bmp", "colours.ico", "alpha-png.ico", "colours.tga", "alpha-rle.tga", "colours16bit.png",
        "colours-palette.png", "grey-alpha.png", "grey.pgm", "colours.pcx", "colours.sgi", "colours.ras"})
    s.push_back({f, Fixture(f)});
  return s;
}

TEST(DamagedPictures, TruncatedFilesAreErrors) {
  for (const auto& sample : Samples()) {
    ASSERT_EQ(Load(sample.bytes), TOutcome::Picture) << sample.name;
    const std::size_t n = sample.bytes.size();
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(8), std::size_t(16),
                            n / 3, n / 2, n - 8, n - 1}) {
      if (cut >= n) continue;
      const std::vector<std::uint8_t> part(sample.bytes.begin(), sample.bytes.begin() + std::ptrdiff_t(cut));
      const TOutcome got = Load(part);
      auto is = [&](const char* ext) { return sample.name.find(ext) != std::string::npos; };
      // A file that lost only its trailer, footer or end padding still holds every pixel;
      // FFmpeg's Sun raster decoder shows what it has of a cut file.
      const bool tail =
          (cut >= n - 8 && (is(".gif") || is(".tga") || is(".ico") || is(".pcx") || is(".sgi"))) ||
          (cut == n - 1 && is(".tif")) || (cut >= 16 && is(".ras"));
      if (tail)
        EXPECT_NE(got, TOutcome::OtherError) << sample.name << " cut at " << cut;
      else
        EXPECT_EQ(got, TOutcome::PictureError) << sample.name << " cut at " << cut;
    }
  }
}

TEST(DamagedPictures, CorruptedBytesNeverCrash) {
  std::mt19937 random(12345);
  for (const auto& sample : Samples()) {
    const std::size_t n = sample.bytes.size();
    // Every header byte set to 0x00 and to 0xFF, then random bytes anywhere.
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 64); ++i)
      for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0xFF)}) {
        auto bad = sample.bytes;
        bad[i] = v;
        EXPECT_NE(Load(bad), TOutcome::OtherError) << sample.name << " byte " << i << " = " << int(v);
      }
    for (int k = 0; k < 60; ++k) {
      auto bad = sample.bytes;
      for (int j = 0; j < 1 + k % 4; ++j) bad[random() % n] = std::uint8_t(random());
      EXPECT_NE(Load(bad), TOutcome::OtherError) << sample.name << " random " << k;
    }
  }
}

std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code) {
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  return 0;
}

void PutBE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (n - 1 - i)));
}
void PutLE(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::vector<std::uint8_t> PngWithSize(std::uint32_t w, std::uint32_t h) {
  auto png = EncodePng(FixturePicture(false));
  PutBE(png, 16, w, 4);
  PutBE(png, 20, h, 4);
  PutBE(png, 29, std::uint32_t(crc32(0, png.data() + 12, 17)), 4);  // keep the chunk valid
  return png;
}

std::size_t GifImageDescriptor(const std::vector<std::uint8_t>& g) {
  std::size_t i = 13;
  if (g[10] & 0x80) i += 3u << ((g[10] & 7) + 1);
  while (i < g.size() && g[i] == 0x21) {
    i += 2;
    while (i < g.size() && g[i]) i += g[i] + 1u;
    ++i;
  }
  return i;
}

TEST(DamagedPictures, HostileAndEmptySizesAreRefusedBeforeAllocation) {
  std::vector<TSample> cases;
  auto jpeg = EncodeJpeg(QuadrantPicture(16, 16), 90);
  const std::size_t sof = FindMarker(jpeg, 0xC0);
  ASSERT_NE(sof, 0u);
  for (auto [w, h] :
       {std::pair{65535u, 65535u}, std::pair{0u, 16u}, std::pair{16u, 0u}, std::pair{8000u, 8000u}}) {
    auto j = jpeg;
    PutBE(j, sof + 5, h, 2);
    PutBE(j, sof + 7, w, 2);
    cases.push_back({"jpeg " + std::to_string(w) + "x" + std::to_string(h), j});
  }
  cases.push_back({"png huge", PngWithSize(1000000, 1000000)});
  cases.push_back({"png wide", PngWithSize(0x7FFFFFFF, 1)});
  cases.push_back({"png zero", PngWithSize(0, 6)});
  cases.push_back({"png bomb", PngWithSize(8000, 8000)});  // within the caps, but no file this short holds it
  auto bmp = EncodeBmp(FixturePicture(false));
  for (auto [w, h] : {std::pair{0x7FFFFFFFu, 6u}, std::pair{12u, 0x80000000u}, std::pair{0u, 6u},
                      std::pair{60000u, 60000u}}) {
    auto b = bmp;
    PutLE(b, 18, w, 4);
    PutLE(b, 22, h, 4);
    cases.push_back({"bmp " + std::to_string(w) + "x" + std::to_string(h), b});
  }
  auto gif = Fixture("colours.gif");
  const std::size_t desc = GifImageDescriptor(gif);
  ASSERT_EQ(gif[desc], 0x2C);
  for (auto [w, h] : {std::pair{65535u, 65535u}, std::pair{0u, 0u}}) {
    auto g = gif;
    PutLE(g, 6, w, 2), PutLE(g, 8, h, 2), PutLE(g, desc + 5, w, 2), PutLE(g, desc + 7, h, 2);
    cases.push_back({"gif " + std::to_string(w), g});
  }
  auto tga = Fixture("alpha-rle.tga");
  PutLE(tga, 12, 65535, 2), PutLE(tga, 14, 65535, 2);
  cases.push_back({"tga huge", tga});
  auto tif = Fixture("colours.tif");
  cases.push_back({"tiff", tif});  // control: unchanged
  for (const char* text : {"P6 60000 60000 255\n", "P6 0 5 255\n", "P5 3 3 0\n", "P2 99999999999 1 255\n",
                           "P3 2 2 255 1 2 3", "P1 65535 65535 0"})
    cases.push_back({text, std::vector<std::uint8_t>(text, text + std::strlen(text))});
  // WBMP whose varint never ends.
  cases.push_back({"wbmp varint", {0, 0, 0x81, 0x81, 0x81, 0x81, 0x81, 1, 0}});
  // An icon pointing far outside the file.
  std::vector<std::uint8_t> ico = {0, 0,  1, 0,    1,    0,    0,    0,  0, 0, 1,
                                   0, 32, 0, 0xFF, 0xFF, 0xFF, 0x7F, 22, 0, 0, 0};
  cases.push_back({"ico", ico});
  auto ico2 = ico;
  PutLE(ico2, 18, 0xFFFFFF00u, 4);
  cases.push_back({"ico offset", ico2});
  cases.push_back({"empty", {}});
  cases.push_back({"text", {'h', 'e', 'l', 'l', 'o'}});

  for (const auto& c : cases) {
    const TOutcome got = Load(c.bytes);
    if (c.name == "tiff")
      EXPECT_EQ(got, TOutcome::Picture);
    else
      EXPECT_EQ(got, TOutcome::PictureError) << c.name;
  }
}

// The most memory this process has held, in bytes.
std::int64_t PeakMemory() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return std::int64_t(u.ru_maxrss) * 1024;
}

// What loading did in a process of its own, which has held nothing big before: the error's
// text ("" when a picture came) and how much the process's peak memory grew, in MiB.
struct TLoadInChild {
  bool refused = false;
  std::string message;
  std::int64_t grownMiB = -1;
};

template <class F>
TLoadInChild LoadInChild(F&& load) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::int64_t before = PeakMemory();
    std::string said;
    try {
      load();
      said = "+";
    } catch (const EPictureError& e) {
      said = std::string("-") + e.what();
    } catch (...) {
      said = "?";
    }
    said = std::to_string((PeakMemory() - before) >> 20) + " " + said;
    if (::write(fds[1], said.data(), said.size()) < 0) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(buf, std::size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  TLoadInChild r;
  const std::size_t space = got.find(' ');
  if (space == std::string::npos || space + 1 >= got.size()) return r;
  r.grownMiB = std::stoll(got.substr(0, space));
  r.refused = got[space + 1] == '-';
  r.message = got.substr(space + 2);
  if (got[space + 1] == '?') r.message = "another exception";
  return r;
}

// A chunk as a file holds it, its length field saying claimed.
void AppendPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data,
                    std::uint32_t claimed) {
  const std::size_t at = png.size();
  png.resize(at + 8);
  PutBE(png, at, claimed, 4);
  std::memcpy(png.data() + at + 4, type, 4);
  png.insert(png.end(), data.begin(), data.end());
  const std::uint32_t crc = std::uint32_t(crc32(0, png.data() + at + 4, uInt(data.size() + 4)));
  png.resize(png.size() + 4);
  PutBE(png, png.size() - 4, crc, 4);
}

// The fixture picture as a PNG file with the chunk given placed before its pixels, or after them
// in place of its end (where a file cut short leaves it), the chunk's length field saying claimed.
std::vector<std::uint8_t> PngWithChunk(const char* type, const std::vector<std::uint8_t>& data,
                                       std::uint32_t claimed, bool beforePixels) {
  const auto plain = EncodePng(FixturePicture(false));
  constexpr std::size_t kHeader = 8 + 25;  // the signature and IHDR
  std::vector<std::uint8_t> png(plain.begin(), plain.begin() + kHeader);
  if (beforePixels) {
    AppendPngChunk(png, type, data, claimed);
    png.insert(png.end(), plain.begin() + kHeader, plain.end());
  } else {
    png.insert(png.end(), plain.begin() + kHeader, plain.end() - 12);  // all but IEND
    AppendPngChunk(png, type, data, claimed);
  }
  return png;
}

std::vector<std::uint8_t> Bytes(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A length field that claims gigabytes in a file of a few hundred bytes: libpng made and cleared
// a buffer of that length before it read the chunk, 1.4 GB and many seconds before the read found
// the file ends. Every reader refuses such a file at once, saying which chunk, with its memory
// in proportion to the file.
TEST(DamagedPictures, ChunksClaimingMoreThanTheFileHoldsAreRefusedBeforeAllocation) {
  constexpr std::uint32_t kClaimed = 1426063742;
  const auto xmp = Bytes(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + std::string(469, 'x'));
  struct TCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool headerOnly = false;
  };
  std::vector<TCase> cases = {
      {"iTXt after the pixels", PngWithChunk("iTXt", xmp, kClaimed, false)},
      {"iTXt before the pixels", PngWithChunk("iTXt", xmp, kClaimed, true)},
      {"iTXt before the pixels, header", PngWithChunk("iTXt", xmp, kClaimed, true), true},
      {"tEXt", PngWithChunk("tEXt", Bytes(std::string("Comment\0text", 12)), kClaimed, true)},
      {"zTXt", PngWithChunk("zTXt", Bytes(std::string("Comment\0\0x", 10)), kClaimed, true)},
      {"sCAL", PngWithChunk("sCAL",
                            Bytes(std::string("\x01"
                                              "1\0"
                                              "1",
                                              4)),
                            kClaimed, true)},
      {"pCAL", PngWithChunk("pCAL", Bytes(std::string("x\0", 2)), kClaimed, true)},
      {"sPLT", PngWithChunk("sPLT", Bytes(std::string("x\0\x08", 3)), kClaimed, true)},
  };
  ASSERT_EQ(cases.front().bytes.size(), 586u);  // the shape of the file that was reported
  // An icon holding such a PNG.
  const auto inner = PngWithChunk("iTXt", xmp, kClaimed, true);
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 12, 6, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  PutLE(ico, 14, std::uint32_t(inner.size()), 4);
  ico.insert(ico.end(), inner.begin(), inner.end());
  cases.push_back({"icon", ico});

  for (const auto& c : cases) {
    const TLoadInChild got = LoadInChild([&] {
      if (c.headerOnly)
        ReadPictureInfoFromMemory(c.bytes.data(), c.bytes.size());
      else
        LoadPictureFromMemory(c.bytes.data(), c.bytes.size(), 0, 0);
    });
    EXPECT_TRUE(got.refused) << c.name;
    EXPECT_NE(got.message.find("claims " + std::to_string(kClaimed) + " bytes, more than the file holds"),
              std::string::npos)
        << c.name << ": " << got.message;
    EXPECT_LT(got.grownMiB, 16) << c.name;
    EXPECT_GE(got.grownMiB, 0) << c.name;
  }
}

// Compressed text chunks are inflated to 8 MB each by libpng, and kept: a file of a few hundred
// kilobytes of them cost gigabytes and minutes. No reader uses them: the picture loads, and the
// turn keeps them as they stand, with memory in proportion to the file.
TEST(DamagedPictures, CompressedTextThatInflatesToGigabytesIsNotInflated) {
  const std::string text = std::string("Comment\0\0", 9);
  std::vector<std::uint8_t> zipped(compressBound(7900000));
  uLongf n = uLongf(zipped.size());
  ASSERT_EQ(compress2(zipped.data(), &n, reinterpret_cast<const Bytef*>(std::string(7900000, 'a').data()),
                      7900000, 9),
            Z_OK);
  zipped.resize(n);
  std::vector<std::uint8_t> zTXt(text.begin(), text.end());
  zTXt.insert(zTXt.end(), zipped.begin(), zipped.end());
  std::vector<std::uint8_t> iTXt = Bytes(std::string("Comment\0\1\0\0\0", 12));
  iTXt.insert(iTXt.end(), zipped.begin(), zipped.end());
  const auto plain = EncodePng(FixturePicture(false));
  std::vector<std::uint8_t> png(plain.begin(), plain.begin() + 33);
  for (int i = 0; i < 20; ++i)
    AppendPngChunk(png, i % 2 ? "zTXt" : "iTXt", i % 2 ? zTXt : iTXt,
                   std::uint32_t((i % 2 ? zTXt : iTXt).size()));
  png.insert(png.end(), plain.begin() + 33, plain.end());
  ASSERT_LT(png.size(), 200000u);

  const TBitmap32 picture = LoadPictureFromMemory(png.data(), png.size(), 0, 0);
  EXPECT_EQ(MaxDifference(picture, FixturePicture(false)), 0);
  const std::vector<std::uint8_t> turned = TurnPng(png.data(), png.size(), 6);
  EXPECT_NE(std::search(turned.begin(), turned.end(), zTXt.begin(), zTXt.end()), turned.end());
  for (const auto& [name, load] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"load", [&] { LoadPictureFromMemory(png.data(), png.size(), 0, 0); }},
           {"turn", [&] { TurnPng(png.data(), png.size(), 6); }}}) {
    const TLoadInChild got = LoadInChild(load);
    EXPECT_FALSE(got.refused) << name << ": " << got.message;
    EXPECT_LT(got.grownMiB, 16) << name;
    EXPECT_GE(got.grownMiB, 0) << name;
  }
}

// A header of a few bytes declaring 16000 x 16000 pixels, with what follows far too short for
// them: the frame was made (and cleared) before the data was read, most of a gigabyte for a file
// of a hundred bytes. Refused first, with memory in proportion to the file.
TEST(DamagedPictures, SmallFilesDeclaringHugePicturesAreRefusedBeforeTheirPixelsAreMade) {
  std::vector<TSample> cases;
  std::vector<std::uint8_t> tga(18 + 4, 0);  // run-length coded, one packet of 128 pixels
  tga[2] = 10, tga[16] = 24, tga[17] = 0x20;
  PutLE(tga, 12, 16384, 2), PutLE(tga, 14, 16384, 2);
  tga[18] = 0xFF, tga[19] = 1, tga[20] = 2, tga[21] = 3;
  cases.push_back({"tga", tga});
  for (std::uint8_t coded : {0, 1}) {
    std::vector<std::uint8_t> pcx(128 + 16, 0);
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = coded, pcx[3] = 8, pcx[65] = 3, pcx[68] = 1;
    PutLE(pcx, 8, 15999, 2), PutLE(pcx, 10, 15999, 2), PutLE(pcx, 66, 16000, 2);
    for (std::size_t i = 128; i < pcx.size(); i += 2) pcx[i] = 0xFF, pcx[i + 1] = 7;
    cases.push_back({coded ? "pcx run-length" : "pcx", pcx});
    if (coded) {
      std::vector<std::uint8_t> dcx = {0xB1, 0x68, 0xDE, 0x3A, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      dcx.insert(dcx.end(), pcx.begin(), pcx.end());
      cases.push_back({"dcx", dcx});
    }
    std::vector<std::uint8_t> sgi(512 + 64, 0);
    sgi[0] = 0x01, sgi[1] = 0xDA, sgi[2] = coded, sgi[3] = 1;
    PutBE(sgi, 4, 3, 2), PutBE(sgi, 6, 16000, 2), PutBE(sgi, 8, 16000, 2), PutBE(sgi, 10, 3, 2);
    PutBE(sgi, 16, 255, 4);
    cases.push_back({coded ? "sgi run-length" : "sgi", sgi});
  }
  for (const auto& c : cases) {
    const TLoadInChild got =
        LoadInChild([&] { LoadPictureFromMemory(c.bytes.data(), c.bytes.size(), 0, 0); });
    EXPECT_TRUE(got.refused) << c.name << ": " << got.message;
    EXPECT_LT(got.grownMiB, 16) << c.name << ": " << got.message;
    EXPECT_GE(got.grownMiB, 0) << c.name;
  }
}

// A JPEG 2000 file of a few hundred bytes whose size or tile size is damaged declares tens of
// thousands of tiles: it is refused before the decoder sets each of them up, which took most of
// a gigabyte and seconds, also for a picture within the size limits.
TEST(DamagedPictures, Jpeg2000WithTensOfThousandsOfTilesIsRefusedBeforeTheyAreMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<TSample> cases;
  for (const char* name : {"colours.j2k", "colours.jp2"}) {
    const auto file = Fixture(name);
    const std::uint8_t start[] = {0xFF, 0x4F, 0xFF, 0x51};  // the codestream and its size segment
    const std::size_t siz =
        std::size_t(std::search(file.begin(), file.end(), std::begin(start), std::end(start)) -
                    file.begin()) +
        8;
    ASSERT_LT(siz + 34, file.size()) << name;
    ASSERT_EQ(file[siz + 3], 12) << name;  // 12 x 6 pixels in tiles of 256 x 256
    auto wide = file;
    wide[siz + 1] = 0xFF;  // 16711692 pixels wide: 65281 tiles
    cases.push_back({name + std::string(" wide"), wide});
    auto tall = file;
    tall[siz + 5] = 0xFF;
    cases.push_back({name + std::string(" tall"), tall});
    auto tiny = file;  // 255 x 255 pixels in 65025 tiles of one pixel
    PutBE(tiny, siz, 255, 4), PutBE(tiny, siz + 4, 255, 4), PutBE(tiny, siz + 16, 1, 4),
        PutBE(tiny, siz + 20, 1, 4);
    cases.push_back({name + std::string(" tiny tiles"), tiny});
    // 1020 x 1020 pixels in 65025 tiles of 4 x 4, padded to the size that many tile-parts take.
    auto padded = file;
    PutBE(padded, siz, 1020, 4), PutBE(padded, siz + 4, 1020, 4), PutBE(padded, siz + 16, 4, 4),
        PutBE(padded, siz + 20, 4, 4);
    padded.resize(padded.size() + 65025 * 14);
    cases.push_back({name + std::string(" padded tiny tiles"), padded});
  }
  // Measured in a process of its own, which has held nothing big before.
  EXPECT_EXIT(
      {
        const std::int64_t before = PeakMemory();
        bool refused = true;
        for (const auto& c : cases)
          if (Load(c.bytes) != TOutcome::PictureError) {
            std::fprintf(stderr, "%s not refused\n", c.name.c_str());
            refused = false;
          }
        const std::int64_t grown = PeakMemory() - before;
        std::fprintf(stderr, "%lld MiB more\n", static_cast<long long>(grown >> 20));
        std::exit(refused && grown < (std::int64_t(64) << 20) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// picture as a lossless JPEG 2000 codestream in tiles of tileW x tileH pixels, with two
// resolution levels (or resolutions) and code blocks of 16 x 16 (or block x block, or the tile's
// size when smaller).
std::vector<std::uint8_t> EncodeJpeg2000InTiles(const TBitmap32& picture, int tileW, int tileH,
                                                int resolutions = 2, int block = 16) {
  const int w = picture.Width(), h = picture.Height();
  opj_image_cmptparm_t parts[3] = {};
  for (auto& p : parts) {
    p.dx = p.dy = 1;
    p.w = OPJ_UINT32(w), p.h = OPJ_UINT32(h);
    p.prec = 8;
  }
  std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(opj_image_create(3, parts, OPJ_CLRSPC_SRGB),
                                                             opj_image_destroy);
  if (!image) return {};
  image->x1 = OPJ_UINT32(w), image->y1 = OPJ_UINT32(h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor32 c = picture.Pixel(x, y);
      for (int k = 0; k < 3; ++k) image->comps[k].data[y * w + x] = OPJ_INT32((c >> (16 - 8 * k)) & 255);
    }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  params.tcp_numlayers = 1;
  params.tcp_rates[0] = 0;  // lossless
  params.cp_disto_alloc = 1;
  params.tile_size_on = OPJ_TRUE;
  params.cp_tdx = tileW, params.cp_tdy = tileH;
  params.numresolution = resolutions;
  params.cblockw_init = params.cblockh_init = block;
  std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(OPJ_CODEC_J2K),
                                                             opj_destroy_codec);
  std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_FALSE),
                                                                opj_stream_destroy);
  std::vector<std::uint8_t> out;
  opj_stream_set_user_data(stream.get(), &out, nullptr);
  opj_stream_set_write_function(stream.get(), [](void* buf, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
    auto* o = static_cast<std::vector<std::uint8_t>*>(user);
    o->insert(o->end(), static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + n);
    return n;
  });
  opj_stream_set_skip_function(stream.get(), [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
    auto* o = static_cast<std::vector<std::uint8_t>*>(user);
    o->resize(o->size() + std::size_t(n));
    return n;
  });
  opj_stream_set_seek_function(stream.get(), [](OPJ_OFF_T, void*) -> OPJ_BOOL { return OPJ_FALSE; });
  if (!opj_setup_encoder(codec.get(), &params, image.get()) ||
      !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
      !opj_end_compress(codec.get(), stream.get()))
    return {};
  return out;
}

// Small tiles are no sign of damage: a picture of thousands of them loads, pixel for pixel,
// while a damaged file of a few hundred bytes declaring as many is refused above.
TEST(DamagedPictures, Jpeg2000OfThousandsOfSmallTilesLoads) {
  const struct {
    int width, height, tileW, tileH;
  } cases[] = {
      {520, 520, 8, 8},  // 4225 tiles
      {264, 264, 4, 4},  // 4356 tiles
      {512, 512, 4, 4},  // 16384 tiles, as many as 2048 x 2048 pixels in tiles of 16 x 16
  };
  for (const auto& c : cases) {
    const TBitmap32 picture = QuadrantPicture(c.width, c.height);
    const auto file = EncodeJpeg2000InTiles(picture, c.tileW, c.tileH);
    ASSERT_FALSE(file.empty()) << c.width << "x" << c.height;
    try {
      const TBitmap32 got = LoadPictureFromMemory(file.data(), file.size(), 0, 0);
      EXPECT_EQ(MaxDifference(got, picture), 0) << c.width << "x" << c.height;
    } catch (const EPictureError& e) {
      ADD_FAILURE() << c.width << "x" << c.height << " in tiles of " << c.tileW << "x" << c.tileH << ": "
                    << e.what();
    }
  }
}

// A codestream of three 8-bit components of w x h pixels in tiles of tileW x tileH, coded
// reversibly in five levels, whose first tile-part (of tile 0) claims psot bytes: zero bytes
// follow its start of data, up to size bytes in all.
std::vector<std::uint8_t> Jpeg2000Claiming(std::uint32_t w, std::uint32_t h, std::uint32_t tileW,
                                           std::uint32_t tileH, std::uint32_t psot, std::size_t size) {
  std::vector<std::uint8_t> b;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
  };
  put(0xFF4F, 2), put(0xFF51, 2), put(47, 2), put(0, 2);
  for (const std::uint32_t v : {w, h, 0u, 0u, tileW, tileH, 0u, 0u}) put(v, 4);
  put(3, 2);
  for (int c = 0; c < 3; ++c) put(7, 1), put(1, 1), put(1, 1);
  put(0xFF52, 2), put(12, 2), put(0, 1), put(0, 1), put(1, 2), put(1, 1);
  put(5, 1), put(4, 1), put(4, 1), put(0, 1), put(1, 1);
  put(0xFF5C, 2), put(19, 2);
  for (int i = 0; i < 17; ++i) put(0x40, 1);
  put(0xFF90, 2), put(10, 2), put(0, 2), put(psot, 4), put(0, 1), put(1, 1), put(0xFF93, 2);
  b.resize(std::max(size, b.size()));
  return b;
}

// A codestream whose tiles are not all there, or whose tile-part reaches past its end, is refused
// before the decoder sets up the tiles it claims: a file of 282 bytes declaring 9472 x 24583
// pixels in three tiles, with one truncated tile-part, took a gigabyte and many seconds.
// Pictures coded whole still load, also a large flat one of a few hundred bytes.
TEST(DamagedPictures, Jpeg2000ClaimingTilesItDoesNotHoldIsRefusedBeforeTheyAreMade) {
  const TBitmap32 picture = QuadrantPicture(96, 64);
  const std::vector<std::uint8_t> tiled = EncodeJpeg2000InTiles(picture, 32, 32);
  ASSERT_FALSE(tiled.empty());
  const std::uint8_t sot[] = {0xFF, 0x90};
  const std::size_t lastTile =
      std::size_t(std::find_end(tiled.begin(), tiled.end(), std::begin(sot), std::end(sot)) - tiled.begin());
  std::vector<std::uint8_t> withoutLast(tiled.begin(), tiled.begin() + std::ptrdiff_t(lastTile));
  withoutLast.push_back(0xFF), withoutLast.push_back(0xD9);
  const std::vector<std::uint8_t> jp2 = Fixture("colours.jp2");
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"282 bytes, a truncated tile-part of three tiles",
       Jpeg2000Claiming(9472, 24583, 3328, 16777223, 100000, 282)},
      {"one whole tile-part of three tiles", Jpeg2000Claiming(9472, 24583, 3328, 16777223, 282 - 86, 282)},
      {"one tile-part to the end of three tiles", Jpeg2000Claiming(9472, 24583, 3328, 16777223, 0, 282)},
      {"one tile-part reaching past the end", Jpeg2000Claiming(9472, 9472, 9472, 9472, 100000, 282)},
      {"tiles cut short", std::vector<std::uint8_t>(tiled.begin(), tiled.end() - 40)},
      {"the last tile left out", withoutLast},
      {"a JP2 file cut short", std::vector<std::uint8_t>(jp2.begin(), jp2.end() - 20)},
  };
  for (const auto& c : cases) {
    const TLoadInChild got =
        LoadInChild([&] { LoadPictureFromMemory(c.bytes.data(), c.bytes.size(), 0, 0); });
    EXPECT_TRUE(got.refused) << c.name << ": " << got.message;
    EXPECT_LT(got.grownMiB, 16) << c.name << ": " << got.message;
    EXPECT_GE(got.grownMiB, 0) << c.name;
  }
  TBitmap32 flat(1024, 1024);
  flat.Clear(0xFF808080);
  for (const auto& [name, file] : std::initializer_list<std::pair<const char*, std::vector<std::uint8_t>>>{
           {"tiles", tiled}, {"flat", EncodeJpeg2000InTiles(flat, 1024, 1024, 6, 64)}}) {
    ASSERT_FALSE(file.empty()) << name;
    try {
      EXPECT_EQ(MaxDifference(LoadPictureFromMemory(file.data(), file.size(), 0, 0),
                              name[0] == 'f' ? flat : picture),
                0)
          << name;
    } catch (const EPictureError& e) {
      ADD_FAILURE() << name << " (" << file.size() << " bytes): " << e.what();
    }
  }
}

TEST(DamagedPictures, WrongContentWithAGoodExtensionAndEmptyFiles) {
  TTempDir dir;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {{"empty.jpg", ""}, {"text.jpg", "not a picture"},  {"text.png", "\x89PNG but not"},
               {"bmp.gif", "BM"}, {"x.tga", "random bytes here"}, {"x.wbmp", std::string("\0\0", 2)},
               {"x.dcm", "DICM"}, {"x.wmf", "\xD7\xCD\xC6\x9A"},  {"x.all", "whatever"}};
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, std::vector<std::uint8_t>(c.content.begin(), c.content.end()));
    try {
      LoadPicture(dir / c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const EPictureError& e) {
      EXPECT_STRNE(e.what(), "") << c.name;
    }
  }
}

}  // namespace
}  // namespace lumetra
