// Resetting the orientation an XMP packet states when a photo is turned, on packets far larger
// than cameras write: one description giving tiff:Orientation again and again, thousands of
// prefixes bound to the tiff namespace, each with its own value, and an attribute whose value is
// "xmlns:" over and over (each of them starts a name that runs to the value's end). Also the whole
// turn of a PNG whose compressed XMP inflates to such a packet and of a JPEG whose XMP marker is
// full of it, as the photo browser's Rotate does it. Goal: time in proportion to the packet (a
// 4 MiB packet in well under a second).
// And the turns of what cameras and the web make today: an 8000 x 6000 RGB LZW TIFF of 8 and of 16
// bits per sample, and a 200-frame 800 x 600 GIF (beside gifsicle's turn of the same file). Goal: no
// slower than tiffcrop -R 90, convert -rotate 90 and gifsicle --rotate-90 on the same files, holding
// no more than the page or frame turned plus a band for each worker besides the files.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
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

// ---------------------------------------------------------------------------------- GIF
// A 200-frame 800 x 600 animation turned a quarter clockwise in its file, as Rotate does it, and
// gifsicle's --rotate-90 on the very same file for comparison. The frames are photo-like (smooth
// light dithered with noise into 256 colours, so LZW codes them as it would a photo): full frames
// and smaller rectangles in turn. The file is read and written as the turn goes, frames turned and
// proved a few at once on threads of their own. Goal: clearly faster than gifsicle, holding no more
// than a few turned frames (one to a thread) beside the files (measure peak memory with
// /usr/bin/time -v and --benchmark_filter=BM_TurnGifAnimation$; gifsicle's is given as a counter).

int WriteGifToVector(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

std::vector<std::uint8_t> PhotoLikeGif(int width, int height, int frames) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, WriteGifToVector, &error);
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)  // a ramp of warm to cool tones, as a photo's palette might be
    colours[i] = {GifByteType(i), GifByteType((i * 3 / 4 + 40) & 255), GifByteType(255 - i)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, width, height, 8, 0, map);
  GifFreeMapObject(map);
  const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  const GifByteType loops[] = {1, 0, 0};
  EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(g, sizeof netscape, netscape);
  EGifPutExtensionBlock(g, sizeof loops, loops);
  EGifPutExtensionTrailer(g);
  std::uint32_t noise = 12345;
  std::vector<GifPixelType> row(std::size_t(width), 0);
  for (int f = 0; f < frames; ++f) {
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 4, NO_TRANSPARENT_COLOR};
    GifByteType gce[4];
    EGifGCBToExtension(&gcb, gce);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    // Every fourth frame whole, the others a rectangle of their own.
    const int w = f % 4 == 0 ? width : width / 2 + (f * 37) % (width / 2);
    const int h = f % 4 == 0 ? height : height / 2 + (f * 53) % (height / 2);
    const int left = (f * 91) % (width - w + 1), top = (f * 29) % (height - h + 1);
    EGifPutImageDesc(g, left, top, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int light = ((left + x) * 160 / width + (top + y) * 96 / height + f) % 224;
        row[std::size_t(x)] = GifPixelType(light + int(noise >> 30));  // dithered: +0..3
      }
      EGifPutLine(g, row.data(), w);
    }
  }
  EGifCloseFile(g, &error);
  return out;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const std::vector<std::uint8_t>& BenchGif() {
  static const std::vector<std::uint8_t> gif = PhotoLikeGif(800, 600, 200);
  return gif;
}

void BM_TurnGifAnimation(benchmark::State& state) {
  const std::vector<std::uint8_t>& gif = BenchGif();
  const TBenchFolder folder;
  const std::string path = (folder.Path / "animation.gif").string();
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(path, gif);
    state.ResumeTiming();
    std::string error;
    RotateImageFile(path, 6, error);
    if (!error.empty()) state.SkipWithError(error.c_str());
  }
  state.counters["file_KiB"] = double(gif.size()) / 1024;
}
BENCHMARK(BM_TurnGifAnimation)->Unit(benchmark::kMillisecond)->Iterations(3);

// gifsicle on the same file, as the yardstick (skipped where it is not installed), run under
// /usr/bin/time for its own CPU time and peak memory.
void BM_TurnGifAnimationByGifsicle(benchmark::State& state) {
  const std::vector<std::uint8_t>& gif = BenchGif();
  const TBenchFolder folder;
  const std::string in = (folder.Path / "animation.gif").string(),
                    out = (folder.Path / "turned.gif").string(), usage = (folder.Path / "usage").string();
  WriteFile(in, gif);
  const std::string command =
      "/usr/bin/time -f '%M %U %S' -o '" + usage + "' gifsicle --rotate-90 '" + in + "' -o '" + out + "'";
  double peakKiB = 0, cpu = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gifsicle did not run under /usr/bin/time");
    double kib = 0, user = 0, system = 0;
    std::ifstream(usage) >> kib >> user >> system;
    peakKiB = std::max(peakKiB, kib), cpu += user + system;
  }
  state.counters["file_KiB"] = double(gif.size()) / 1024;
  state.counters["gifsicle_peak_MiB"] = peakKiB / 1024;
  state.counters["gifsicle_cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_TurnGifAnimationByGifsicle)->Unit(benchmark::kMillisecond)->Iterations(3);

// ------------------------------------------------------------------------------ TIFF turn
// Goal: faster than tiffcrop -R 90 and convert -rotate 90 on the same files (their figures from
// the same run: BM_TurnPhotoTiffBy*, skipped where the tool is not installed), holding no more than
// the page turned plus a band for each worker (peak_MiB: the turn's child process at its peak,
// base_MiB of it the benchmark's own pages it starts with).

// An 8000 x 6000 RGB photo of bits per sample made by libtiff, LZW with the horizontal predictor
// in strips of the default size: smooth shading with grain, so LZW has a photo's work to do. Made
// once, where TURN_BENCH_TIFF_DIR names a folder (to keep it) or in one of its own; its path.
std::string PhotoTiff(int bits) {
  constexpr std::uint32_t kWidth = 8000, kHeight = 6000;
  static const TBenchFolder folder;
  const char* keep = std::getenv("TURN_BENCH_TIFF_DIR");
  const std::string path =
      ((keep ? std::filesystem::path(keep) : folder.Path) / ("photo" + std::to_string(bits) + ".tif"))
          .string();
  std::error_code ignored;
  if (std::filesystem::file_size(path, ignored) > 0 && !ignored) return path;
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
  bool written = true;
  for (std::uint32_t y = 0; y < kHeight && written; ++y) {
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
    written = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  TIFFClose(t);
  if (!written) std::filesystem::remove(path, ignored);
  return written ? path : std::string();
}

// The peak resident memory, in MiB, of a child process that runs work and ends; negative where
// it failed.
template <class Work>
double PeakOfChild(Work&& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(usage.ru_maxrss) / 1024;
}

// The whole turn of the photo a quarter clockwise, as Rotate does it: read, turned, proven and
// written in its place, in a child process so that its peak memory is its own. Arg: bits per
// sample.
void BM_TurnPhotoTiff(benchmark::State& state) {
  const std::string photo = PhotoTiff(int(state.range(0)));
  if (photo.empty()) return state.SkipWithError("the photo could not be made");
  const TBenchFolder folder;
  const std::string path = (folder.Path / "photo.tif").string();
  double peak = 0;
  const double base = PeakOfChild([] { return true; });
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(photo, path, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    const double mib = PeakOfChild([&] {
      std::string error;
      RotateImageFile(path, 6, error);
      return error.empty();
    });
    if (mib < 0) state.SkipWithError("the turn failed");
    peak = std::max(peak, mib);
  }
  state.counters["file_MiB"] = double(std::filesystem::file_size(photo)) / (1 << 20);
  state.counters["peak_MiB"] = peak;
  state.counters["base_MiB"] = base;
}
BENCHMARK(BM_TurnPhotoTiff)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);

// An outside tool's turn of the same photo, run under /usr/bin/time for its peak memory (skipped
// where it is not installed). tool: the command before the input and output files.
void TurnPhotoTiffBy(benchmark::State& state, const std::string& tool, const std::string& program) {
  if (std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
    return state.SkipWithError((program + " is not installed").c_str());
  const std::string photo = PhotoTiff(int(state.range(0)));
  if (photo.empty()) return state.SkipWithError("the photo could not be made");
  const TBenchFolder folder;
  const std::string out = (folder.Path / "turned.tif").string(), usage = (folder.Path / "usage").string();
  const std::string command =
      "/usr/bin/time -f '%M' -o '" + usage + "' " + tool + " '" + photo + "' '" + out + "' >/dev/null 2>&1";
  double peakKiB = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError((program + " failed").c_str());
    double kib = 0;
    std::ifstream(usage) >> kib;
    peakKiB = std::max(peakKiB, kib);
  }
  state.counters["peak_MiB"] = peakKiB / 1024;
}
void BM_TurnPhotoTiffByTiffcrop(benchmark::State& state) {
  TurnPhotoTiffBy(state, "tiffcrop -k 0 -R 90", "tiffcrop");  // -k 0: no limit on its memory
}
BENCHMARK(BM_TurnPhotoTiffByTiffcrop)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_TurnPhotoTiffByConvert(benchmark::State& state) {
  // ImageMagick's convert takes the output after the operation; a small script puts it there.
  TurnPhotoTiffBy(state, "sh -c 'exec convert \"$0\" -rotate 90 \"$1\"'", "convert");
}
BENCHMARK(BM_TurnPhotoTiffByConvert)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
