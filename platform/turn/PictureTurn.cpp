#include "platform/turn/PictureTurn.h"

#include <algorithm>
#include <cstring>

#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/pixels/Orientation.h"
#include "platform/turn/GifTurn.h"
#include "platform/turn/MultiPicture.h"
#include "platform/turn/OwnFormatTurn.h"
#include "platform/turn/PngTurn.h"
#include "platform/turn/TiffTurn.h"
#include "platform/turn/TurnProof.h"
#include "platform/turn/TurnedExif.h"
#include "platform/turn/XmpOrientation.h"

namespace lumetra {

namespace {

// A decoded JPEG written back: the pixels as shown, turned by op, at the file's own quality,
// sampling and progression, with every APPn and COM marker kept but an Adobe APP14 (left out: its
// colour transform would no longer say how the pixels coded again are stored), none added, and
// the EXIF and XMP blocks made to agree (the pixels now carry the orientation; its preview is
// turned with them).
std::vector<std::uint8_t> RecompressJpeg(const std::uint8_t* data, std::size_t size, int op) {
  TJpegReader reader(data, size);
  if (reader.IsCmyk())
    throw EPictureWouldLose(TPictureLoss::Inks,
                            "JPEG: a CMYK picture cannot be turned without losing its inks");
  std::vector<TJpegMarker> markers = reader.Markers();
  // The pixels are coded again as YCbCr or grey, which is what a reader takes them for without
  // a colour-space marker: an old Adobe one might say otherwise.
  std::erase_if(markers, [](const TJpegMarker& m) {
    return m.Code == 0xEE && m.Data.size() >= 5 && std::memcmp(m.Data.data(), "Adobe", 5) == 0;
  });
  const int quality = reader.EstimateQuality() ? reader.EstimateQuality() : 95;
  const bool grey = reader.IsGrey();
  for (auto& m : markers)
    if (m.Code == 0xE1 && !TurnExifBlock(m.Data, op)) TurnXmpBlock(m.Data, OrientationSwapsSides(op));
  // Each component keeps its share of the samples, laid on its side as the picture is.
  TJpegLayout layout = reader.Layout();
  if (OrientationSwapsSides(op))
    for (auto& f : layout.Sampling) std::swap(f.first, f.second);
  if (grey)
    return EncodeJpeg(ApplyOrientation(reader.DecodeGrey(), op), quality, markers, layout,
                      TJpegMarkerSet::AsGiven);
  return EncodeJpeg(ApplyOrientation(reader.Decode(), op), quality, markers, layout, TJpegMarkerSet::AsGiven);
}

// One JPEG picture turned by op: exactly when asked and its blocks allow it, else recompressed
// so that the whole picture turns (a partial block at an edge would stay behind).
std::vector<std::uint8_t> TurnedJpeg(const std::uint8_t* data, std::size_t size, int op, bool exact) {
  std::vector<std::uint8_t> out;
  if (exact && TransformJpegLossless(data, size, op, out)) {
    TurnJpegExif(out, op);
    return out;
  }
  return RecompressJpeg(data, size, op);
}

// Whether a Photoshop document holds layers (its layer section is not empty), which the merged
// picture alone would lose.
bool PsdHasLayers(const std::vector<std::uint8_t>& bytes) {
  const auto big = [&bytes](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + std::size_t(i)];
    return v;
  };
  if (bytes.size() < 26) return false;
  const bool large = big(4, 2) == 2;  // PSB: the layer section's lengths take 8 bytes
  std::uint64_t at = 26;
  for (int section = 0; section < 2; ++section) {  // colour mode data, image resources
    if (bytes.size() - at < 4) return false;
    at += 4 + big(std::size_t(at), 4);
    if (at > bytes.size()) return false;
  }
  const int n = large ? 8 : 4;
  if (bytes.size() - at < std::uint64_t(2 * n)) return false;
  return big(std::size_t(at), n) > 0 && big(std::size_t(at) + std::size_t(n), n) > 0;
}

[[noreturn]] void RefuseFormat(TPictureFormat format, TPictureLoss loss, const char* what) {
  throw EPictureWouldLose(loss, std::string(PictureFormatName(format)) + ": " + what);
}

// A BMP turned through the pixels it shows, which are all it holds.
std::vector<std::uint8_t> TurnedBmp(const std::vector<std::uint8_t>& bytes, int turn) {
  TPictureInfo info;
  TBitmap32 picture = LoadPictureFromMemory(bytes.data(), bytes.size(), 0, 0, &info);
  if (info.MoreThanPixels)
    RefuseFormat(TPictureFormat::Bmp, TPictureLoss::Depth,
                 "the picture holds more than 8 bits per sample and would lose them");
  return ProvenTurn(bytes.data(), bytes.size(), EncodeBmp(ApplyOrientation(picture, turn)),
                    TPictureFormat::Bmp, turn);
}

}  // namespace

std::vector<std::uint8_t> TurnPictureFile(const std::vector<std::uint8_t>& bytes, int turn, bool jpegExact) {
  const TPictureFormat format = DetectPictureFormat(bytes.data(), bytes.size());
  switch (format) {
    case TPictureFormat::Jpeg: {
      // The stored picture turned by the shown orientation and the turn; the pictures that
      // follow it (a preview, a gain map) are stored as it is, so turn alike. Exact for a JPEG's
      // name.
      TJpegReader reader(bytes.data(), bytes.size());
      int orientation = 1;
      if (FindExifMarker(reader.Markers()))
        orientation = ReadPictureInfoFromMemory(bytes.data(), bytes.size()).Orientation;
      const int op = ComposeOrientations(orientation, turn);
      return TurnJpegPictures(bytes, [op, jpegExact](const std::uint8_t* data, std::size_t size) {
        return TurnedJpeg(data, size, op, jpegExact);
      });
    }
    // These are turned as they stand, with what else they hold.
    case TPictureFormat::Png:
      return ProvenTurn(bytes.data(), bytes.size(), TurnPng(bytes.data(), bytes.size(), turn), format, turn);
    case TPictureFormat::Tiff:
      return TurnTiff(bytes.data(), bytes.size(), turn);
    case TPictureFormat::Gif:
      return TurnGif(bytes.data(), bytes.size(), turn);
    case TPictureFormat::Bmp:
      return TurnedBmp(bytes, turn);
    case TPictureFormat::Psd:
      if (PsdHasLayers(bytes)) RefuseFormat(format, TPictureLoss::Layers, "its layers would be merged");
      break;
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf:
      RefuseFormat(format, TPictureLoss::Drawing, "a drawing would become pixels");
    case TPictureFormat::CameraRaw:
      RefuseFormat(format, TPictureLoss::CameraData, "the camera's raw data would be lost");
    default:
      // TGA, PCX, icons, PNM, WBMP, JPEG 2000: written again as they were, turned.
      if (IsOwnFormatTurned(format)) return TurnOwnFormat(bytes.data(), bytes.size(), format, turn);
      break;
  }
  RefuseFormat(format, TPictureLoss::Format, "pictures of this format cannot be written back");
}

void TurnPictureFile(const TTurnSource& in, int turn, bool jpegExact, TTurnSink& out) {
  // Told by the start of the file: TIFF and GIF by their signatures. A DNG whose directory lies
  // further on is taken for a TIFF here; the TIFF turner refuses its raw data.
  std::vector<std::uint8_t> head;
  const std::size_t headSize = std::size_t(std::min<std::uint64_t>(in.Size(), 4096));
  switch (DetectPictureFormat(in.View(0, headSize, head), headSize)) {
    case TPictureFormat::Tiff:
      return TurnTiff(in, turn, out);
    case TPictureFormat::Gif:
      return TurnGif(in, turn, out);
    default:
      break;
  }
  std::vector<std::uint8_t> bytes(std::size_t(in.Size()));
  in.Read(0, bytes.data(), bytes.size());
  const std::vector<std::uint8_t> turned = TurnPictureFile(bytes, turn, jpegExact);
  out.Append(turned.data(), turned.size());
}

}  // namespace lumetra
