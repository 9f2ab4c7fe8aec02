// The TIFF turn on arbitrary bytes, the first choosing the turn: where a file is turned, every
// page of the result must hold, as libtiff decodes it, the samples of the original page turned,
// each where its pixel lands; the program aborts where it does not. A bit of the first byte has the
// file read from a file and the result written into one, as Rotate does it.
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fuzz/FuzzCommon.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/TiffTurn.h"

namespace lumetra {
namespace {

struct TBytes {
  const std::uint8_t* p;
  std::size_t n, pos = 0;
};
tmsize_t Read(thandle_t h, void* buf, tmsize_t len) {
  auto* m = static_cast<TBytes*>(h);
  const std::size_t k = m->pos >= m->n ? 0 : std::min<std::size_t>(std::size_t(len), m->n - m->pos);
  std::memcpy(buf, m->p + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t Write(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t Seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TBytes*>(h);
  const std::uint64_t to = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->n : 0) + off;
  if (to > m->n) return toff_t(-1);
  m->pos = std::size_t(to);
  return to;
}
int Close(thandle_t) {
  return 0;
}
toff_t Size(thandle_t h) {
  return static_cast<TBytes*>(h)->n;
}
int Map(thandle_t, void**, toff_t*) {
  return 0;
}
void Unmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiff = std::unique_ptr<TIFF, TClose>;

TTiff Open(TBytes& b) {
  struct TFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
  };
  std::unique_ptr<TIFFOpenOptions, TFree> opts(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), 256 << 20);
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), Quiet, nullptr);
  return TTiff(TIFFClientOpenExt("fuzz", "rm", &b, Read, Write, Seek, Close, Size, Map, Unmap, opts.get()));
}

// A sample of bits (1, 2, 4, 8, 16 or more, whole bytes) at index along a row; whole bytes compared
// as they lie.
std::uint64_t Sample(const std::uint8_t* row, std::size_t index, unsigned bits) {
  if (bits >= 8) {
    std::uint64_t v = 0;
    std::memcpy(&v, row + index * (bits / 8), std::min<std::size_t>(bits / 8, 8));
    return v;
  }
  const std::size_t bit = index * bits;
  return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}
void PutSample(std::uint8_t* row, std::size_t index, unsigned bits, std::uint64_t v) {
  if (bits >= 8) return std::memcpy(row + index * (bits / 8), &v, std::min<std::size_t>(bits / 8, 8)), void();
  const std::size_t bit = index * bits;
  row[bit / 8] |= std::uint8_t(v << (8 - bits - bit % 8));
}

// The current page's samples as libtiff decodes them, row after row of every plane, read scanline
// by strip or tile by tile; false where they cannot be read so, or hold more samples than are
// compared one by one in a fuzzer's time.
struct TPage {
  std::uint32_t Width = 0, Height = 0;
  std::uint16_t Bits = 1, Samples = 1, Planar = 1;
  std::size_t RowBytes = 0;
  std::vector<std::uint8_t> Rows;
  int Planes() const { return Planar == PLANARCONFIG_SEPARATE ? Samples : 1; }
  int PerPixel() const { return Planar == PLANARCONFIG_SEPARATE ? 1 : Samples; }
  const std::uint8_t* Row(int plane, std::uint32_t y) const {
    return Rows.data() + (std::size_t(plane) * Height + y) * RowBytes;
  }
};

bool ReadPage(TIFF* t, TPage& p) {
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.Width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.Height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.Bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.Samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &p.Planar);
  p.RowBytes = std::size_t(TIFFScanlineSize64(t));
  if (p.Width == 0 || p.Height == 0 || p.RowBytes == 0 || p.Bits == 0 || (p.Bits < 8 && 8 % p.Bits) ||
      (p.Bits > 8 && p.Bits % 8) ||
      std::uint64_t(p.RowBytes) * p.Height * std::uint64_t(p.Planes()) > (std::uint64_t(64) << 20) ||
      std::uint64_t(p.Width) * p.Height * p.Samples > (1u << 22))
    return false;
  p.Rows.assign(p.RowBytes * p.Height * std::size_t(p.Planes()), 0);
  if (!TIFFIsTiled(t)) {
    // Strip by strip: a damaged fax strip decodes otherwise row by row.
    std::uint32_t perStrip = p.Height;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &perStrip);
    perStrip = std::clamp<std::uint32_t>(perStrip, 1, p.Height);
    const std::uint32_t strips = (p.Height + perStrip - 1) / perStrip;
    for (int plane = 0; plane < p.Planes(); ++plane)
      for (std::uint32_t s = 0; s < strips; ++s) {
        const std::size_t bytes = std::size_t(std::min(perStrip, p.Height - s * perStrip)) * p.RowBytes;
        if (TIFFReadEncodedStrip(t, std::uint32_t(plane) * strips + s,
                                 p.Rows.data() + (std::size_t(plane) * p.Height + s * perStrip) * p.RowBytes,
                                 tmsize_t(bytes)) < 0)
          return false;
      }
    return true;
  }
  std::uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  const std::size_t tileRow = std::size_t(TIFFTileRowSize64(t));
  if (tw == 0 || th == 0 || tileRow == 0) return false;
  std::vector<std::uint8_t> tile(std::size_t(TIFFTileSize64(t)));
  const std::size_t perPixel = std::size_t(p.PerPixel());
  for (int plane = 0; plane < p.Planes(); ++plane)
    for (std::uint32_t ty = 0; ty < p.Height; ty += th)
      for (std::uint32_t tx = 0; tx < p.Width; tx += tw) {
        if (TIFFReadTile(t, tile.data(), tx, ty, 0, std::uint16_t(plane)) < 0) return false;
        for (std::uint32_t y = ty; y < std::min(ty + th, p.Height); ++y)
          for (std::uint32_t x = tx; x < std::min(tx + tw, p.Width); ++x)
            for (std::size_t k = 0; k < perPixel; ++k)
              PutSample(p.Rows.data() + (std::size_t(plane) * p.Height + y) * p.RowBytes, x * perPixel + k,
                        p.Bits, Sample(tile.data() + (y - ty) * tileRow, (x - tx) * perPixel + k, p.Bits));
      }
  return true;
}

// The turn read from a file a part at a time and written into another, as Rotate makes it.
std::vector<std::uint8_t> TurnedThroughFiles(const std::uint8_t* data, std::size_t size, int turn) {
  struct TFd {
    int fd = ::memfd_create("turn", MFD_CLOEXEC);
    ~TFd() { ::close(fd); }
  } in, out;
  if (in.fd < 0 || out.fd < 0 || ::write(in.fd, data, size) != ssize_t(size)) std::abort();
  TFileSink sink(out.fd);
  TurnTiff(TTurnSource::File(in.fd, size), turn, sink);
  return SinkBytes(sink);
}

}  // namespace
}  // namespace lumetra

LUMETRA_PICTURE_FUZZER({
  if (size < 2) return 0;
  const int turn = 1 + data[0] % 8;
  std::vector<std::uint8_t> turned;
  try {
    turned =
        data[0] & 0x10 ? TurnedThroughFiles(data + 1, size - 1, turn) : TurnTiff(data + 1, size - 1, turn);
  } catch (const EPictureError&) {
    return 0;
  }
  TBytes was{data + 1, size - 1}, now{turned.data(), turned.size()};
  const auto a = Open(was), b = Open(now);
  if (!a || !b || TIFFNumberOfDirectories(a.get()) != TIFFNumberOfDirectories(b.get())) std::abort();
  for (tdir_t i = 0, n = TIFFNumberOfDirectories(a.get()); i < n; ++i) {
    if (!TIFFSetDirectory(a.get(), i) || !TIFFSetDirectory(b.get(), i)) std::abort();
    std::uint16_t orientation = 1;
    TIFFGetFieldDefaulted(a.get(), TIFFTAG_ORIENTATION, &orientation);
    TPage was, now;
    if (!ReadPage(a.get(), was)) continue;  // beyond what this reader reads
    if (!ReadPage(b.get(), now) || now.Bits != was.Bits || now.Samples != was.Samples ||
        now.Planar != was.Planar)
      std::abort();
    const int op = ComposeOrientations(NormalOrientation(orientation), turn);
    const bool swap = OrientationSwapsSides(op);
    if (now.Width != (swap ? was.Height : was.Width) || now.Height != (swap ? was.Width : was.Height))
      std::abort();
    const std::size_t perPixel = std::size_t(was.PerPixel());
    for (int plane = 0; plane < was.Planes(); ++plane)
      for (std::uint32_t y = 0; y < was.Height; ++y)
        for (std::uint32_t x = 0; x < was.Width; ++x) {
          const auto [tx, ty] = TurnedPoint<std::uint32_t>(x, y, was.Width, was.Height, op);
          for (std::size_t k = 0; k < perPixel; ++k)
            if (Sample(was.Row(plane, y), x * perPixel + k, was.Bits) !=
                Sample(now.Row(plane, ty), tx * perPixel + k, was.Bits))
              std::abort();
        }
  }
})
