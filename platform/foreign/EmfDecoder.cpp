// The decoder of enhanced metafiles: libemf2svg turns the records into an SVG drawing, which Qt
// SVG draws. A source of its own: libwmf's headers define macros that Qt's headers cannot take.
#include <emf2svg.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <cstdlib>
#include <memory>

#include "platform/foreign/ForeignDecoders.h"
#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

namespace {

std::int32_t LeInt32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}

}  // namespace

TBitmap32 DecodeEmf(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                    const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info) {
  if (!LooksLikeEmf(data, size)) throw EPictureError("EMF: the file is damaged");
  // The header's bounds: the drawing's inclusive rectangle in the pixels of the device it was
  // made on, which is its own size. Bounds of all zeros are the empty ones a writer puts when it
  // drew nothing (or did not count), not a drawing of one pixel.
  const std::int64_t left = LeInt32(data + 8), top = LeInt32(data + 12), right = LeInt32(data + 16),
                     bottom = LeInt32(data + 20);
  const std::int64_t ownWidth = right - left + 1, ownHeight = bottom - top + 1;
  const bool empty = left == 0 && top == 0 && right == 0 && bottom == 0;
  if (ownWidth <= 0 || ownHeight <= 0 || empty) throw EPictureError("EMF: the picture has no size");
  CheckPictureSize(ownWidth, ownHeight, limits, "EMF");
  if (wish && *wish) {
    wantedWidth = wantedHeight = 0;
    (*wish)(int(ownWidth), int(ownHeight), wantedWidth, wantedHeight);
  }
  unsigned w = 0, h = 0;
  MetafileDrawSize(double(ownWidth), double(ownHeight), wantedWidth, wantedHeight, w, h);
  CheckPictureSize(w, h, limits, "EMF");
  // The records become an SVG drawing in device pixels, moved to the bounds' corner.
  char noNameSpace[] = "";
  generatorOptions options{};
  options.nameSpace = noNameSpace;
  options.svgDelimiter = true;
  char* svgText = nullptr;
  std::size_t svgSize = 0;
  // The converter only reads the memory it is given; the cast is for its C interface.
  const int converted =
      emf2svg(reinterpret_cast<char*>(const_cast<std::uint8_t*>(data)), size, &svgText, &svgSize, &options);
  const std::unique_ptr<char, void (*)(void*)> svgGuard(svgText, std::free);
  if (converted != 1 || !svgText || svgSize == 0) throw EPictureError("EMF: the file is damaged");
  QSvgRenderer renderer(QByteArray::fromRawData(svgText, qsizetype(svgSize)));
  if (!renderer.isValid()) throw EPictureError("EMF: the drawing cannot be played");
  renderer.setViewBox(QRectF(0, 0, double(ownWidth), double(ownHeight)));
  // Drawn on white, as a page, straight into the picture's memory.
  TBitmap32 out{int(w), int(h)};
  QImage view(reinterpret_cast<uchar*>(out.Bits()), int(w), int(h), qsizetype(w) * 4, QImage::Format_ARGB32);
  view.fill(Qt::white);
  {
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, w, h));
  }
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  return out;
}

}  // namespace lumetra::picture_detail
