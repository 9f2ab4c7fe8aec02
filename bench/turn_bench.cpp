// Resetting the orientation an XMP packet states when a photo is turned, on packets far larger
// than cameras write: one description giving tiff:Orientation again and again, and thousands of
// prefixes bound to the tiff namespace, each with its own value. Also the whole turn of a PNG
// whose compressed XMP inflates to such a packet, as the photo browser's Rotate does it. Goal:
// time in proportion to the packet (a 4 MiB packet in well under a second).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PictureWriter.h"
#include "platform/PngTurn.h"
#include "platform/jpeg/XmpOrientation.h"
#include "platform/pixels/Bitmap32.h"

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

// A 64 x 48 PNG whose compressed iTXt holds a packet of Arg MiB, turned a quarter clockwise.
void BM_TurnPngWithLargeXmp(benchmark::State& state) {
  const std::string packet = RepeatedValues(std::size_t(state.range(0)) << 20);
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
  for (auto _ : state) {
    const std::vector<std::uint8_t> turned = TurnPng(png.data(), png.size(), 6);
    benchmark::DoNotOptimize(turned.data());
  }
  state.counters["file_KiB"] = double(png.size()) / 1024;
}
BENCHMARK(BM_TurnPngWithLargeXmp)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumetra

BENCHMARK_MAIN();
