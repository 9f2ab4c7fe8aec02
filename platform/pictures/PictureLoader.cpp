/*
 * Tells a picture's format from its leading bytes, hands the bytes to that format's decoder and
 * turns the result by the picture's orientation. Every public loader reads the whole file into
 * memory and ends in Decode, which clears the caller's info, picks the decoder by format, and on
 * the info-only path stops once size and metadata are known. Camera raw, WMF, EMF and DICOM are
 * read in a child process; PCX, DCX, SGI and any other format FFmpeg recognises go through FFmpeg.
 * The info returned keeps the format detection found, even where a decoder sets another.
 */
#include "platform/pictures/PictureLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/SafeFile.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureDecodeChild.h"
#include "platform/pictures/PictureDecoders.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

using namespace picture_detail;

std::span<const TPictureExtension> PictureExtensions() noexcept {
  using F = TPictureFormat;
  static constexpr TPictureExtension kExtensions[] = {
      {".jpg", F::Jpeg},      {".jpeg", F::Jpeg},     {".png", F::Png},       {".gif", F::Gif},
      {".tif", F::Tiff},      {".tiff", F::Tiff},     {".jp2", F::Jpeg2000},  {".j2k", F::Jpeg2000},
      {".bmp", F::Bmp},       {".ico", F::Ico},       {".cur", F::Ico},       {".tga", F::Tga},
      {".pbm", F::Pnm},       {".pgm", F::Pnm},       {".ppm", F::Pnm},       {".pnm", F::Pnm},
      {".pxm", F::Pnm},       {".wbmp", F::Wbmp},     {".pcx", F::Pcx},       {".dcx", F::Dcx},
      {".psd", F::Psd},       {".sgi", F::Sgi},       {".rgb", F::Sgi},       {".crw", F::CameraRaw},
      {".cr2", F::CameraRaw}, {".dng", F::CameraRaw}, {".nef", F::CameraRaw}, {".wmf", F::Wmf},
      {".emf", F::Emf},       {".dcm", F::Dicom},     {".iev", F::Unknown},   {".lyr", F::Unknown},
      {".all", F::Unknown},
  };
  return kExtensions;
}

// Unknown, and any value outside the enumeration, falls through to the fallback name after the
// switch.
const char* PictureFormatName(TPictureFormat format) noexcept {
  switch (format) {
    case TPictureFormat::Jpeg:
      return "JPEG";
    case TPictureFormat::Png:
      return "PNG";
    case TPictureFormat::Gif:
      return "GIF";
    case TPictureFormat::Tiff:
      return "TIFF";
    case TPictureFormat::Jpeg2000:
      return "JPEG 2000";
    case TPictureFormat::Bmp:
      return "BMP";
    case TPictureFormat::Ico:
      return "ICO";
    case TPictureFormat::Tga:
      return "TGA";
    case TPictureFormat::Pnm:
      return "PNM";
    case TPictureFormat::Wbmp:
      return "WBMP";
    case TPictureFormat::Pcx:
      return "PCX";
    case TPictureFormat::Dcx:
      return "DCX";
    case TPictureFormat::Psd:
      return "PSD";
    case TPictureFormat::Sgi:
      return "SGI";
    case TPictureFormat::CameraRaw:
      return "camera raw";
    case TPictureFormat::Wmf:
      return "WMF";
    case TPictureFormat::Emf:
      return "EMF";
    case TPictureFormat::Dicom:
      return "DICOM";
    case TPictureFormat::Other:
      return "picture";
    case TPictureFormat::Unknown:
      break;
  }
  return "unknown";
}

namespace {

// The length is passed, not taken from the string, so signatures holding a zero byte, such as
// "II*\0", compare all four bytes; data shorter than the signature never matches.
bool Starts(const std::uint8_t* d, std::size_t n, const void* magic, std::size_t len) {
  return n >= len && std::memcmp(d, magic, len) == 0;
}

// Whether the file is also one of the formats told by a header that holds together.
bool LooksLikeOtherThanDicom(const std::uint8_t* d, std::size_t n) noexcept {
  return LooksLikeWmf(d, n) || LooksLikeEmf(d, n) || LooksLikeIco(d, n) || LooksLikeWbmp(d, n) ||
         LooksLikeTga(d, n);
}

// Any exception from the structure check counts as not holding together, which keeps
// DetectPictureFormat noexcept.
bool DicomHoldsTogether(const std::uint8_t* d, std::size_t n) noexcept {
  try {
    return DicomStructureProblem(d, n).empty();
  } catch (...) {
    return false;
  }
}

}  // namespace

// The tests run in order and the first match wins, so moving one changes which format an ambiguous
// file gets. Null or empty data is Unknown, which Decode reports as an empty file or an
// unsupported format.
TPictureFormat DetectPictureFormat(const std::uint8_t* d, std::size_t n) noexcept {
  if (!d || n == 0) return TPictureFormat::Unknown;
  if (IsJpegData(d, n)) return TPictureFormat::Jpeg;
  if (Starts(d, n, "\x89PNG\r\n\x1a\n", 8)) return TPictureFormat::Png;
  if (Starts(d, n, "GIF87a", 6) || Starts(d, n, "GIF89a", 6)) return TPictureFormat::Gif;
  // Before TIFF because raw files such as CR2, DNG and NEF begin with a TIFF header; after it they
  // would all go to libtiff.
  if (LooksLikeCameraRaw(d, n)) return TPictureFormat::CameraRaw;
  // Classic TIFF (42) and BigTIFF (43), each in little-endian "II" or big-endian "MM" byte order.
  if (Starts(d, n, "II*\0", 4) || Starts(d, n, "MM\0*", 4) || Starts(d, n, "II+\0", 4) ||
      Starts(d, n, "MM\0+", 4))
    return TPictureFormat::Tiff;
  // Either the JP2 signature box or a bare codestream, whose start-of-codestream marker is
  // followed at once by the size segment.
  if (Starts(d, n, "\0\0\0\x0CjP  \r\n\x87\n", 12) || Starts(d, n, "\xFF\x4F\xFF\x51", 4))
    return TPictureFormat::Jpeg2000;
  // At least 18 bytes: the 14-byte file header and the 4-byte size field of the info header that
  // follows it.
  if (Starts(d, n, "BM", 2) && n >= 18) return TPictureFormat::Bmp;
  // "P1" to "P6" must be followed by whitespace or a comment, so text merely starting with "P" and
  // a digit is not taken.
  if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' &&
      (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t' || d[2] == '#'))
    return TPictureFormat::Pnm;
  if (Starts(d, n, "8BPS", 4)) return TPictureFormat::Psd;
  if (Starts(d, n, "\xB1\x68\xDE\x3A", 4)) return TPictureFormat::Dcx;
  // The 128-byte PCX header: maker byte 0x0A, version at most 5, encoding 0 or 1, and 1, 2, 4 or 8
  // bits per pixel.
  if (n >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] <= 1 &&
      (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8))
    return TPictureFormat::Pcx;
  // The SGI magic number and a storage byte of 0 (verbatim) or 1 (run-length), within at least a
  // 512-byte header.
  if (n >= 512 && d[0] == 0x01 && d[1] == 0xDA && d[2] <= 1) return TPictureFormat::Sgi;
  // A DICOM file's 128 bytes before "DICM" may hold anything, and the bytes of a file of another
  // format may put "DICM" there by chance (a TIFF, PCX or TGA turned): the leading signatures
  // above come first. The formats below are told by a header that holds together; a DICOM file
  // wins over them only where its own structure holds together too.
  if (LooksLikeDicom(d, n) && (!LooksLikeOtherThanDicom(d, n) || DicomHoldsTogether(d, n)))
    return TPictureFormat::Dicom;
  if (LooksLikeWmf(d, n)) return TPictureFormat::Wmf;
  if (LooksLikeEmf(d, n)) return TPictureFormat::Emf;
  if (LooksLikeIco(d, n)) return TPictureFormat::Ico;
  if (LooksLikeWbmp(d, n)) return TPictureFormat::Wbmp;
  if (LooksLikeTga(d, n)) return TPictureFormat::Tga;
  if (FfmpegRecognises(d, n)) return TPictureFormat::Other;
  return TPictureFormat::Unknown;
}

namespace {

TBitmap32 Decode(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                 const TPictureWish* wish, TPictureInfo& info, bool pixels) {
  const TPictureLimits limits = PictureLimits();
  // Cleared first, so fields from an earlier call on the same info never survive into this one.
  info = {};
  const TPictureFormat format = DetectPictureFormat(data, size);
  info.Format = format;
  TBitmap32 out;
  switch (info.Format) {
    case TPictureFormat::Jpeg: {
      TJpegReader r(data, size, limits);
      info.OriginalWidth = r.Width();
      info.OriginalHeight = r.Height();
      info.JpegQuality = r.EstimateQuality();
      if (const TJpegMarker* exif = FindExifMarker(r.Markers()))
        ReadExifBlock(exif->Data.data(), exif->Data.size(), info);
      // The info-only path returns before any pixels are decoded, and so before orientation is
      // applied.
      if (!pixels) return out;
      // The wish sees the displayed size, after orientation, and writes the wanted size; starting
      // from 0 x 0 means a wish that writes nothing does not keep the caller's figures.
      if (wish && *wish) {
        wantedWidth = wantedHeight = 0;
        (*wish)(info.DisplayWidth(), info.DisplayHeight(), wantedWidth, wantedHeight);
      }
      // Wanted sizes are in displayed terms but the decoder scales the stored picture: with an
      // orientation that swaps sides, a wanted 200 x 100 asks the stored picture for 100 x 200.
      if (OrientationSwapsSides(info.Orientation)) std::swap(wantedWidth, wantedHeight);
      out = r.Decode(r.ScaleFor(wantedWidth, wantedHeight));
      break;
    }
    case TPictureFormat::Png:
      // Read as the pixels are: the same checks, the same EXIF (the one before the pixels).
      out = DecodePng(data, size, limits, info, pixels);
      break;
    case TPictureFormat::Gif:
      out = DecodeGif(data, size, limits, info);
      break;
    case TPictureFormat::Tiff:
      out = DecodeTiff(data, size, limits, info);
      break;
    case TPictureFormat::Jpeg2000:
      out = DecodeJpeg2000(data, size, limits, info);
      break;
    case TPictureFormat::Bmp:
      out = DecodeBmp(data, size, limits, info);
      break;
    case TPictureFormat::Ico:
      out = DecodeIco(data, size, limits, info);
      break;
    case TPictureFormat::Tga:
      out = DecodeTga(data, size, limits, info);
      break;
    case TPictureFormat::Pnm:
      out = DecodePnm(data, size, limits, info);
      break;
    case TPictureFormat::Wbmp:
      out = DecodeWbmp(data, size, limits, info);
      break;
    case TPictureFormat::Psd:
      out = DecodePsd(data, size, limits, info);
      break;
    case TPictureFormat::CameraRaw:
    case TPictureFormat::Wmf:
    case TPictureFormat::Emf:
    case TPictureFormat::Dicom:
      // Their libraries may crash or hang on a damaged file: read in a process of its own.
      out = DecodePictureInChild(format, data, size, wantedWidth, wantedHeight, wish, limits, info, pixels);
      break;
    case TPictureFormat::Pcx:
    case TPictureFormat::Dcx:
    case TPictureFormat::Sgi:
    case TPictureFormat::Other:
      out = DecodeWithFfmpeg(data, size, info.Format, limits, info);
      break;
    case TPictureFormat::Unknown:
      // A zero-size file is reported as empty rather than as an unsupported format.
      throw EPictureError(size == 0 ? "the file is empty" : "the picture format is not supported");
  }
  info.Format = format;  // an icon's PNG image must not rename the file's format
  // Applied after every decoder, so none of them turns pixels itself; an orientation of 1 leaves
  // the bitmap as decoded.
  if (pixels && info.Orientation != 1) out = ApplyOrientation(out, info.Orientation);
  return out;
}

}  // namespace

// With no info from the caller, a local one takes the results and is dropped.
TBitmap32 LoadPictureFromMemory(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                                TPictureInfo* info) {
  TPictureInfo local;
  return Decode(data, size, wantedWidth, wantedHeight, nullptr, info ? *info : local, true);
}

TBitmap32 LoadPictureFromMemoryFor(const std::uint8_t* data, std::size_t size, const TPictureWish& wish,
                                   TPictureInfo* info) {
  TPictureInfo local;
  return Decode(data, size, 0, 0, &wish, info ? *info : local, true);
}

TBitmap32 LoadPictureFor(const std::string& path, const TPictureWish& wish, TPictureInfo* info) {
  const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(path);
  return LoadPictureFromMemoryFor(bytes.data(), bytes.size(), wish, info);
}

TBitmap32 LoadPicture(const std::string& path, int wantedWidth, int wantedHeight, TPictureInfo* info) {
  const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(path);
  return LoadPictureFromMemory(bytes.data(), bytes.size(), wantedWidth, wantedHeight, info);
}

TPictureInfo ReadPictureInfoFromMemory(const std::uint8_t* data, std::size_t size) {
  TPictureInfo info;
  // The bitmap is empty here and ignored; a damaged header still throws as a full load would.
  Decode(data, size, 0, 0, nullptr, info, false);
  return info;
}

TPictureInfo ReadPictureInfo(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(path);
  return ReadPictureInfoFromMemory(bytes.data(), bytes.size());
}

// Displayed sizes, so a picture stored 3000 x 2000 with a side-swapping orientation reports 2000 x
// 3000.
void ReadPictureSize(const std::string& path, int& width, int& height) {
  const TPictureInfo info = ReadPictureInfo(path);
  width = info.DisplayWidth();
  height = info.DisplayHeight();
}

namespace {

// st: the status of the file read, from its descriptor as it was opened.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path, std::size_t maxBytes, struct stat& st) {
  // The status comes from the opened descriptor, so the size checked and the identity taken
  // describe the file actually read.
  const int fd = OpenRegularFile(path, &st);
  if (fd < 0) throw EPictureError(path + ": " + RegularFileErrorText(errno));
  struct TCloser {
    int fd;
    ~TCloser() { ::close(fd); }
  } closer{fd};
  // Checked before allocating, so a huge file fails without reserving memory for it.
  if (std::uint64_t(st.st_size) > maxBytes) throw EPictureError(path + ": the file is too large");
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is retried rather than reported as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EPictureError(path + ": " + std::strerror(errno));
    if (n == 0) break;  // the file shrank while we read it
    got += std::size_t(n);
  }
  // Trimmed to what was read, so a file that shrank yields fewer bytes; growth past the size found
  // at open is not read.
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadPictureFileBytes(const std::string& path, std::size_t maxBytes) {
  struct stat st {};
  return ReadFileBytes(path, maxBytes, st);
}

std::vector<std::uint8_t> ReadPictureFileBytes(const std::string& path, TFileIdentity& identity) {
  struct stat st {};
  std::vector<std::uint8_t> bytes = ReadFileBytes(path, kMaxPictureFileBytes, st);
  // Taken from the same status as the size, so it matches the bytes returned even if the path was
  // replaced meanwhile.
  identity = IdentityOf(st);
  return bytes;
}

}  // namespace lumetra
