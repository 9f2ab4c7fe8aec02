// Resetting the orientation an XMP packet states when a photo is turned, on packets far larger
// than cameras write: one description giving tiff:Orientation again and again, thousands of
// prefixes bound to the tiff namespace, each with its own value, and an attribute whose value is
// "xmlns:" over and over (each of them starts a name that runs to the value's end). Also the whole
// turn of a PNG whose compressed XMP inflates to such a packet and of a JPEG whose XMP marker is
// full of it, as the photo browser's Rotate does it. Goal: time in proportion to the packet (a
// 4 MiB packet in well under a second).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/vx_ImageUtils.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/turn/PngTurn.h"
#include "platform/turn/TurnedExif.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {
namespace {

std::string Packet(const std::string& descriptions) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
         descriptions + "\n</rdf:RDF></x:xmpmeta>\n" + std::string(2000, ' ') + "\n<?xpacket end=\"w\"?>";
}

// About size bytes: one description with tiff:Orientation="06" repeated.
std::string RepeatedValues(std::size_t size) {
  std::string d = "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
  while (d.size() < size) d += " tiff:Orientation=\"06\"";
  return Packet(d + "/>");
}

// count descriptions, each binding a prefix of its own to the tiff namespace and giving its value.
std::string DistinctPrefixes(int count) {
  std::string d;
  for (int i = 0; i < count; ++i) {
    const std::string p = "t" + std::to_string(i);
    d += "<rdf:Description rdf:about=\"\" xmlns:" + p + "=\"http://ns.adobe.com/tiff/1.0/\" " + p +
         ":Orientation=\"6\"/>\n";
  }
  return Packet(d);
}

// About size bytes: a description giving tiff:Orientation once and a label whose value is
// "xmlns:" repeated.
std::string RepeatedXmlns(std::size_t size) {
  const std::string head =
      "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Label=\"";
  const std::string tail = "\"/>";
  const std::size_t around = Packet(head + tail).size();
  std::string run;
  while (around + run.size() + 6 <= size) run += "xmlns:";
  return Packet(head + run + tail);
}

void Reset(benchmark::State& state, const std::string& packet) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string p = packet;
    state.ResumeTiming();
    TurnXmpPacket(p, true);
    benchmark::DoNotOptimize(p.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(packet.size()));
}

// Arg: the packet's size in KiB.
void BM_ResetRepeatedValues(benchmark::State& state) {
  Reset(state, RepeatedValues(std::size_t(state.range(0)) << 10));
}
BENCHMARK(BM_ResetRepeatedValues)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Arg: the number of prefixes.
void BM_ResetDistinctPrefixes(benchmark::State& state) {
  Reset(state, DistinctPrefixes(int(state.range(0))));
}
BENCHMARK(BM_ResetDistinctPrefixes)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// Arg: the packet's size in KiB.
void BM_ResetRepeatedXmlns(benchmark::State& state) {
  Reset(state, RepeatedXmlns(std::size_t(state.range(0)) << 10));
}
BENCHMARK(BM_ResetRepeatedXmlns)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// A 64 x 48 PNG whose compressed iTXt holds the packet.
std::vector<std::uint8_t> PngWithPacket(const std::string& packet) {
  std::vector<std::uint8_t> packed(compressBound(uLong(packet.size())));
  uLongf n = uLongf(packed.size());
  compress2(packed.data(), &n, reinterpret_cast<const Bytef*>(packet.data()), uLong(packet.size()), 9);
  packed.resize(n);
  const std::string_view keyword{"XML:com.adobe.xmp\0\1\0\0\0", 22};
  std::vector<std::uint8_t> text(keyword.begin(), keyword.end());
  text.insert(text.end(), packed.begin(), packed.end());
  // The chunk goes after IHDR: the first chunk begins at 8, IHDR's 25 bytes after.
  std::vector<std::uint8_t> png = EncodePng(TBitmap32(64, 48));
  std::vector<std::uint8_t> chunk(4);
  const std::uint32_t length = std::uint32_t(text.size());
  for (int i = 0; i < 4; ++i) chunk[std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
  chunk.insert(chunk.end(), {'i', 'T', 'X', 't'});
  chunk.insert(chunk.end(), text.begin(), text.end());
  const std::uint32_t crc = std::uint32_t(crc32(0, chunk.data() + 4, uInt(chunk.size() - 4)));
  for (int i = 0; i < 4; ++i) chunk.push_back(std::uint8_t(crc >> (24 - 8 * i)));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

void TurnPngBench(benchmark::State& state, const std::string& packet) {
  const std::vector<std::uint8_t> png = PngWithPacket(packet);
  for (auto _ : state) {
    const std::vector<std::uint8_t> turned = TurnPng(png.data(), png.size(), 6);
    benchmark::DoNotOptimize(turned.data());
  }
  state.counters["file_KiB"] = double(png.size()) / 1024;
  state.counters["packet_KiB"] = double(packet.size()) / 1024;
}

// The PNG turned a quarter clockwise, its packet of Arg MiB.
void BM_TurnPngWithLargeXmp(benchmark::State& state) {
  TurnPngBench(state, RepeatedValues(std::size_t(state.range(0)) << 20));
}
BENCHMARK(BM_TurnPngWithLargeXmp)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);

// The same with a label of "xmlns:" repeated, the packet of Arg bytes: from a file of 1 KB to
// one just under what a compressed packet may inflate to.
void BM_TurnPngWithRepeatedXmlns(benchmark::State& state) {
  TurnPngBench(state, RepeatedXmlns(std::size_t(state.range(0))));
}
BENCHMARK(BM_TurnPngWithRepeatedXmlns)->Arg(242000)->Arg(16700000)->Unit(benchmark::kMillisecond);

// A folder of its own under the temporary folder, gone with it.
struct TBenchFolder {
  std::filesystem::path Path;
  TBenchFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "turn_bench.XXXXXX").string();
    if (mkdtemp(name.data())) Path = name;
  }
  ~TBenchFolder() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
};

// A 32 x 16 JPEG whose XMP marker is as full as it can be of the label of "xmlns:" repeated,
// turned in its file a quarter clockwise, as Rotate does it.
void BM_TurnJpegWithRepeatedXmlns(benchmark::State& state) {
  const std::string_view header{"http://ns.adobe.com/xap/1.0/\0", 29};
  const std::string packet = RepeatedXmlns(65533 - header.size());
  std::vector<std::uint8_t> marker(header.begin(), header.end());
  marker.insert(marker.end(), packet.begin(), packet.end());
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(TBitmap32(32, 16), 90, {{0xE1, marker}});
  const TBenchFolder folder;
  const std::string path = (folder.Path / "photo.jpg").string();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    state.ResumeTiming();
    std::string error;
    RotateImageFile(path, 6, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["file_KiB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_TurnJpegWithRepeatedXmlns)->Unit(benchmark::kMillisecond);

// The markers of a turned JPEG made to agree with its pixels, the JPEG holding Arg XMP markers
// of a small packet each: the file is made anew once, not once for each marker.
void BM_TurnJpegMarkersOfManyPackets(benchmark::State& state) {
  const std::string_view header{"http://ns.adobe.com/xap/1.0/\0", 29};
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\"/>"
      "</rdf:RDF></x:xmpmeta>" +
      std::string(40, ' ') + "<?xpacket end=\"w\"?>";
  std::vector<std::uint8_t> marker(header.begin(), header.end());
  marker.insert(marker.end(), packet.begin(), packet.end());
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(
      TBitmap32(32, 16), 90, std::vector<TJpegMarker>(std::size_t(state.range(0)), {0xE1, marker}));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> turned = jpeg;
    state.ResumeTiming();
    TurnJpegExif(turned, 6);
    benchmark::DoNotOptimize(turned.data());
  }
  state.counters["file_KiB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_TurnJpegMarkersOfManyPackets)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A 32 x 16 JPEG holding Arg markers of 4 bytes each (APP1..APP13, APP15 and COM in turn), turned
// in its file a quarter clockwise, as Rotate does it: every marker kept, in time in proportion to
// the file.
void BM_TurnJpegOfManyMarkers(benchmark::State& state) {
  static const int kCodes[] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8,
                               0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEF, 0xFE};
  std::vector<TJpegMarker> markers;
  for (int i = 0; i < int(state.range(0)); ++i)
    markers.push_back({kCodes[i % 15], {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 'm'}});
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(TBitmap32(32, 16), 90, markers);
  const TBenchFolder folder;
  const std::string path = (folder.Path / "photo.jpg").string();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    state.ResumeTiming();
    std::string error;
    RotateImageFile(path, 6, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["file_KiB"] = double(jpeg.size()) / 1024;
}
BENCHMARK(BM_TurnJpegOfManyMarkers)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------ TIFF turn

// An 8000 x 6000 RGB photo of bits per sample made by libtiff, LZW with the horizontal predictor
// in strips of the default size: smooth shading with grain, so LZW has a photo's work to do. Kept
// where TURN_BENCH_TIFF_DIR names a folder, for the outside tools to turn the same files.
std::vector<std::uint8_t> PhotoTiff(int bits) {
  constexpr std::uint32_t kWidth = 8000, kHeight = 6000;
  const TBenchFolder folder;
  const char* keep = std::getenv("TURN_BENCH_TIFF_DIR");
  const std::string path =
      ((keep ? std::filesystem::path(keep) : folder.Path) / ("photo" + std::to_string(bits) + ".tif"))
          .string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  std::vector<std::uint16_t> row(std::size_t(kWidth) * 3);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double shade = 0.5 + 0.25 * std::sin((x * (c + 1)) / 700.0) * std::cos((y + c * 900) / 500.0) +
                             0.2 * double(x + y) / (kWidth + kHeight);
        const int grain = int(seed >> 28) - 8;  // a few levels of noise, as a sensor gives
        const int v = int(shade * 60000) + grain * 64;
        row[x * 3 + c] = std::uint16_t(std::clamp(v, 0, 65535));
      }
    if (bits == 8) {
      auto* b = reinterpret_cast<std::uint8_t*>(row.data());
      for (std::size_t i = 0; i < row.size(); ++i) b[i] = std::uint8_t(row[i] >> 8);
    }
    if (TIFFWriteScanline(t, row.data(), y, 0) != 1) break;
  }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The whole turn of the photo a quarter clockwise, as Rotate does it: read, turned, proven and
// written in its place. Arg: bits per sample.
void BM_TurnPhotoTiff(benchmark::State& state) {
  const std::vector<std::uint8_t> tiff = PhotoTiff(int(state.range(0)));
  if (tiff.empty()) return state.SkipWithError("the photo could not be made");
  const TBenchFolder folder;
  const std::string path = (folder.Path / "photo.tif").string();
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    state.ResumeTiming();
    std::string error;
    RotateImageFile(path, 6, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["file_MiB"] = double(tiff.size()) / (1 << 20);
}
BENCHMARK(BM_TurnPhotoTiff)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
