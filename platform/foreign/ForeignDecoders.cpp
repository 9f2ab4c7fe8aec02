// The decoders of camera raw files (LibRaw), Windows metafiles (libwmf) and DICOM pictures
// (GDCM). These libraries may crash on damaged files, so only the picture reader program
// lumetra-picture-decode runs them, never the programs that hold a user's work.
#include "platform/foreign/ForeignDecoders.h"

#include <gdcmImage.h>
#include <gdcmImageApplyLookupTable.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>
#include <libraw/libraw.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pictures/PictureDecoders.h"

namespace lumetra::picture_detail {

// ---------------------------------------------------------------------------------------------
// Camera raw

TBitmap32 DecodeCameraRaw(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                          const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info) {
  auto raw = std::make_unique<LibRaw>();  // large object: never on the stack
  // fail always throws EPictureError prefixed "camera raw: ". A nonzero rc adds LibRaw's own text
  // for that code in brackets. Checks of this function's own pass 0, which adds nothing.
  auto fail = [](const char* why, int rc) {
    throw EPictureError(std::string("camera raw: ") + why +
                        (rc ? std::string(" (") + libraw_strerror(rc) + ")" : ""));
  };
  // These output settings must be in place before dcraw_process and dcraw_make_mem_image read
  // them. output_bps of 8 is what lets the layout check below accept only 8-bit samples.
  libraw_output_params_t& p = raw->imgdata.params;
  p.use_camera_wb = 1;
  p.output_bps = 8;
  p.output_color = 1;  // sRGB
  // The sizes and flags used below come from this call alone, so the size check and the wish run
  // before the costly unpack. The cast is only for LibRaw's non-const buffer parameter.
  if (int rc = raw->open_buffer(const_cast<std::uint8_t*>(data), size); rc != LIBRAW_SUCCESS)
    fail("the file cannot be read", rc);
  const libraw_image_sizes_t& s = raw->imgdata.sizes;
  CheckPictureSize(s.width, s.height, limits, "camera raw");
  // Flip values 5 and 6 are the quarter turns, which swap the sensor's width and height for the
  // upright picture.
  const bool turned = s.flip == 5 || s.flip == 6;
  // The wanted size is zeroed first, so a wish that sets nothing means the picture's own size. In
  // the reader program's size mode the wish throws here, before any sensor data is unpacked.
  if (wish && *wish) {
    wantedWidth = wantedHeight = 0;
    (*wish)(turned ? s.height : s.width, turned ? s.width : s.height, wantedWidth, wantedHeight);
  }
  // A mosaic sensor's picture wanted at half its size or less is developed at half size: four
  // times less work and no loss at that scale.
  const int uprightWidth = turned ? s.height : s.width, uprightHeight = turned ? s.width : s.height;
  // filters is nonzero only for a mosaic sensor. For example, a 6000x4000 upright picture wanted
  // at 1500x1000 passes (3000 ≤ 6000, 2000 ≤ 4000) and is developed at 3000x2000. Wanted at
  // 3500x1000 it fails (7000 > 6000) and is developed at full size. A zero wanted size never
  // halves.
  if (raw->imgdata.idata.filters != 0 && wantedWidth > 0 && wantedHeight > 0 &&
      wantedWidth * 2 <= uprightWidth && wantedHeight * 2 <= uprightHeight)
    p.half_size = 1;
  if (int rc = raw->unpack(); rc != LIBRAW_SUCCESS) fail("the sensor data cannot be read", rc);
  if (int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS) fail("the picture cannot be developed", rc);
  int rc = 0;
  // The custom deleter hands the memory image back to LibRaw on every throw below as well as on
  // return.
  std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(
      raw->dcraw_make_mem_image(&rc), [](libraw_processed_image_t* i) { LibRaw::dcraw_clear_mem(i); });
  if (!img || rc != LIBRAW_SUCCESS) fail("the picture cannot be developed", rc);
  // Anything other than an 8-bit bitmap of RGB or grey is refused rather than misread.
  if (img->type != LIBRAW_IMAGE_BITMAP || img->bits != 8 || (img->colors != 3 && img->colors != 1))
    fail("the developed picture has an unexpected layout", 0);
  const int w = img->width, h = img->height, c = img->colors;
  // Rows are read as tightly packed w*c bytes. This check keeps the copy loop inside data_size,
  // e.g. 3000x2000 RGB needs 18,000,000 bytes.
  if (std::size_t(w) * h * c > img->data_size) fail("the developed picture is incomplete", 0);
  TBitmap32 out{w, h};
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = img->data + std::size_t(y) * w * c;
    TColor32* dst = out.ScanLine(y);
    if (c == 3)
      for (int x = 0; x < w; ++x, src += 3) dst[x] = Color32(src[0], src[1], src[2]);
    else
      for (int x = 0; x < w; ++x) dst[x] = Color32(src[x], src[x], src[x]);
  }
  // The developed picture is already turned upright, so the size reported is the upright one.
  info.OriginalWidth = uprightWidth;
  info.OriginalHeight = uprightHeight;
  const libraw_iparams_t& id = raw->imgdata.idata;
  const libraw_imgother_t& o = raw->imgdata.other;
  info.Make = id.make;
  info.Model = id.model;
  // A timestamp of 0 means the file gave no date. The date is written in local time in EXIF's
  // "YYYY:MM:DD HH:MM:SS" form, and HasExif is set only when that succeeds.
  if (o.timestamp > 0) {
    std::tm tm{};
    const std::time_t t = o.timestamp;
    if (localtime_r(&t, &tm)) {
      char buf[32];
      std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
      info.DateTime = buf;
      info.HasExif = true;
    }
  }
  // ISO and focal length are rounded to whole numbers, e.g. 99.6 becomes "100".
  if (o.iso_speed > 0) info.IsoSpeed = std::to_string(int(std::lround(o.iso_speed)));
  if (o.focal_len > 0) info.FocalLength = std::to_string(int(std::lround(o.focal_len)));
  info.MoreThanPixels = true;  // the sensor holds more than 8 bits per sample
  return out;
}

// ---------------------------------------------------------------------------------------------
// Windows metafiles

void MetafileDrawSize(double ownWidth, double ownHeight, int wantedWidth, int wantedHeight, unsigned& w,
                      unsigned& h) {
  // DecodeWmf only calls this after refusing a zero own size.
  const double aspect = ownWidth / ownHeight;
  double tw = ownWidth, th = ownHeight;
  // The width is the larger of the wanted width and the width the wanted height gives at the
  // drawing's aspect, so both wanted sides are covered. For example, own 800x600 wanted at 400x400
  // gives lround(533.3) = 533, so 533x400.
  if (wantedWidth > 0 && wantedHeight > 0) {
    tw = std::max(wantedWidth, int(std::lround(wantedHeight * aspect)));
    th = tw / aspect;
  }
  const double longest = std::max(tw, th);
  // For example, own 10000x5000 with no wish becomes 4096x2048.
  if (longest > 4096) {
    tw = tw * 4096 / longest;
    th = th * 4096 / longest;
  }
  // Each side is at least 1: a 10000:1 drawing capped to 4096 would otherwise round its height
  // 0.41 to 0.
  w = unsigned(std::max(1L, std::lround(tw)));
  h = unsigned(std::max(1L, std::lround(th)));
}

TBitmap32 DecodeWmf(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight,
                    const TPictureWish* wish, const TPictureLimits& limits, TPictureInfo& info) {
  wmfAPI_Options options{};
  options.function = wmf_gd_function;
  wmfAPI* api = nullptr;
  // IGNORE_NONFATAL lets a damaged but drawable metafile through. NO_ERROR and NO_DEBUG keep
  // libwmf from writing to the output streams.
  const unsigned long flags =
      WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
  // The guard does not exist yet, so a half-made api is destroyed here before throwing.
  if (wmf_api_create(&api, flags, &options) != wmf_E_None || !api) {
    if (api) wmf_api_destroy(api);
    throw EPictureError("WMF: the metafile reader cannot start");
  }
  // From here on, every exit closes the memory source and destroys the reader in that order.
  std::unique_ptr<wmfAPI, void (*)(wmfAPI*)> guard(api, [](wmfAPI* a) {
    wmf_mem_close(a);
    wmf_api_destroy(a);
  });
  wmf_gd_t* device = WMF_GD_GetData(api);
  // Drawn into a PNG handed to us in pieces: the library's in-memory picture would outlive
  // the reader (nothing public frees it).
  if (!(device->flags & WMF_GD_SUPPORTS_PNG))
    throw EPictureError("WMF: the metafile reader cannot write pictures");
  std::vector<std::uint8_t> png;
  device->type = wmf_gd_png;
  device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
  device->sink.context = &png;
  // The gd layer calls this sink with each piece of the PNG it writes. Each piece is appended to
  // png, and a non-positive length appends nothing.
  device->sink.function = [](void* context, char* buffer, int length) {
    if (length <= 0) return length;
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + length);
    return length;
  };
  // The reader only reads the memory it is given; the cast is for its C interface.
  if (wmf_mem_open(api, const_cast<std::uint8_t*>(data), long(size)) != wmf_E_None)
    throw EPictureError("WMF: the file cannot be opened");
  // wmf_scan finds the drawing's bounding box. wmf_display_size then turns it into pixels at 96
  // dots per inch.
  wmfD_Rect box{};
  if (wmf_scan(api, 0, &box) != wmf_E_None) throw EPictureError("WMF: the file is damaged");
  unsigned int w = 0, h = 0;
  if (wmf_display_size(api, &w, &h, 96.0, 96.0) != wmf_E_None || w == 0 || h == 0)
    throw EPictureError("WMF: the picture has no size");
  if (wish && *wish) {
    wantedWidth = wantedHeight = 0;
    (*wish)(int(std::min(w, 65535u)), int(std::min(h, 65535u)), wantedWidth, wantedHeight);
  }
  // The own size is passed by value, so w and h can also take the result.
  MetafileDrawSize(w, h, wantedWidth, wantedHeight, w, h);
  // The limits apply to the size actually drawn, not the metafile's own size.
  CheckPictureSize(w, h, limits, "WMF");
  // The device is given the scanned box and the drawn size so that wmf_play maps the whole drawing
  // onto w x h.
  device->bbox = box;
  device->width = w;
  device->height = h;
  if (wmf_play(api, 0, &box) != wmf_E_None) throw EPictureError("WMF: the drawing cannot be played");
  if (png.empty()) throw EPictureError("WMF: the drawing gave no picture");
  TPictureInfo pngInfo;
  // The PNG goes through the ordinary PNG reader; its info is dropped and the drawn size is
  // reported instead.
  TBitmap32 out = DecodePng(png.data(), png.size(), limits, pngInfo);
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  return out;
}

// ---------------------------------------------------------------------------------------------
// DICOM

namespace {

void QuietGdcm() {
  static std::once_flag once;
  // GDCM's warning, debug and error traces are turned off once per process, whichever thread
  // decodes first.
  std::call_once(once, [] {
    gdcm::Trace::SetWarning(false);
    gdcm::Trace::SetDebug(false);
    gdcm::Trace::SetError(false);
  });
}

template <typename T>
void ReadSamples(const char* buf, std::size_t count, std::size_t stride, std::vector<double>& out) {
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    T v;
    // memcpy reads samples at any alignment. The stride counts samples: with uint16 and stride 3,
    // sample i starts at byte 6i.
    std::memcpy(&v, buf + i * stride * sizeof(T), sizeof(T));
    out[i] = double(v);
  }
}

// The samples of one channel of the first frame as numbers.
bool Samples(const gdcm::PixelFormat& pf, const char* buf, std::size_t count, std::size_t stride,
             std::vector<double>& out) {
  // Each scalar type not listed returns false, and every caller turns that into an EPictureError.
  switch (pf.GetScalarType()) {
    case gdcm::PixelFormat::UINT8:
      ReadSamples<std::uint8_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT8:
      ReadSamples<std::int8_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::UINT16:
      ReadSamples<std::uint16_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT16:
      ReadSamples<std::int16_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::UINT32:
      ReadSamples<std::uint32_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::INT32:
      ReadSamples<std::int32_t>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::FLOAT32:
      ReadSamples<float>(buf, count, stride, out);
      return true;
    case gdcm::PixelFormat::FLOAT64:
      ReadSamples<double>(buf, count, stride, out);
      return true;
    default:
      return false;
  }
}

std::uint8_t Level(double v, double lo, double range) {
  // !(range > 0) also catches NaN. A flat picture, or one with a NaN in its range, comes out mid
  // grey.
  if (!(range > 0)) return 128;
  // Maps lo..lo+range onto 0..255, rounded. For example, lo 0, range 4095 and v 2048 give 128.03,
  // stored as 128.
  return std::uint8_t(std::clamp((v - lo) * 255.0 / range + 0.5, 0.0, 255.0));
}

}  // namespace

TBitmap32 DecodeDicom(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits,
                      TPictureInfo& info) {
  // DicomStructureProblem examines the bytes before GDCM does, and any text it returns ends the
  // decoding here.
  if (const std::string why = DicomStructureProblem(data, size); !why.empty())
    throw EPictureError("DICOM: " + why);
  QuietGdcm();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  gdcm::ImageReader reader;
  reader.SetStream(stream);
  if (!reader.Read()) throw EPictureError("DICOM: the file holds no picture that can be read");
  gdcm::Image image = reader.GetImage();
  const unsigned w = image.GetDimension(0), h = image.GetDimension(1);
  CheckPictureSize(w, h, limits, "DICOM");
  // Frames count the third dimension when there is one, and never less than 1.
  const unsigned frames = image.GetNumberOfDimensions() >= 3 ? std::max(1u, image.GetDimension(2)) : 1u;
  // A palette picture is expanded through its colour table first, so the pixel format read below
  // is that of the expanded picture.
  if (image.GetPhotometricInterpretation() == gdcm::PhotometricInterpretation::PALETTE_COLOR) {
    gdcm::ImageApplyLookupTable lut;
    lut.SetInput(image);
    if (!lut.Apply()) throw EPictureError("DICOM: the colour table cannot be applied");
    image = lut.GetOutput();
  }
  const gdcm::PixelFormat pf = image.GetPixelFormat();
  const unsigned spp = pf.GetSamplesPerPixel();
  // Fewer than 8 bits allocated gives 0 bytes and is refused.
  const unsigned bytes = pf.GetBitsAllocated() / 8;
  if ((spp != 1 && spp != 3) || bytes == 0) throw EPictureError("DICOM: the sample layout is not supported");
  const std::uint64_t frameBytes = std::uint64_t(w) * h * spp * bytes;
  const std::uint64_t length = image.GetBufferLength();
  // The buffer must hold at least one frame, at most frames + 1 frames, and no more than 2 GiB.
  // For example, 512x512 16-bit grey is 524,288 bytes a frame.
  if (length < frameBytes || length / frameBytes > frames + 1u || length > (std::uint64_t(1) << 31))
    throw EPictureError("DICOM: the picture data does not match its size");
  std::vector<char> buf(length);
  if (!image.GetBuffer(buf.data())) throw EPictureError("DICOM: the picture data cannot be decoded");
  // Only the first n pixels, the first frame, are shown.
  const std::size_t n = std::size_t(w) * h;
  TBitmap32 out{int(w), int(h)};
  TColor32* dst = out.Bits();
  const auto pi = image.GetPhotometricInterpretation();
  std::vector<double> v;
  if (spp == 1) {
    if (!Samples(pf, buf.data(), n, 1, v)) throw EPictureError("DICOM: the sample type is not supported");
    // Without a viewer's window the full range of the picture is shown.
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double low = *lo, range = *hi - *lo;
    // MONOCHROME1 shows low values as white, hence the inversion.
    const bool inverted = pi == gdcm::PhotometricInterpretation::MONOCHROME1;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t g = Level(v[i], low, range);
      if (inverted) g = std::uint8_t(255 - g);
      dst[i] = Color32(g, g, g);
    }
  } else {
    // Planar layout stores each channel whole (RRR…GGG…BBB) and is read with stride 1. Otherwise
    // samples interleave (RGBRGB…) and each channel starts c samples in, with stride 3.
    const bool planar = image.GetPlanarConfiguration() == 1;
    std::vector<double> ch[3];
    for (unsigned c = 0; c < 3; ++c) {
      const char* start = buf.data() + (planar ? c * n * bytes : c * bytes);
      if (!Samples(pf, start, n, planar ? 1 : 3, ch[c]))
        throw EPictureError("DICOM: the sample type is not supported");
    }
    // 8-bit samples use 255. Wider ones use 2^BitsStored − 1, with at most 16 bits, e.g. 12 stored
    // bits give 4095.
    const double maxValue =
        bytes == 1 ? 255.0 : double((1u << std::min(16u, unsigned(pf.GetBitsStored()))) - 1);
    const bool ybr = pi == gdcm::PhotometricInterpretation::YBR_FULL;
    for (std::size_t i = 0; i < n; ++i) {
      double r = ch[0][i], g = ch[1][i], b = ch[2][i];
      if (ybr) {
        // Cb and Cr are centred on (maxValue + 1) / 2, i.e. 128 for 8 bits. The factors are those
        // of full-range BT.601.
        const double y = r, cb = g - (maxValue + 1) / 2, cr = b - (maxValue + 1) / 2;
        r = y + 1.402 * cr;
        g = y - 0.344136 * cb - 0.714136 * cr;
        b = y + 1.772 * cb;
      }
      dst[i] = Color32(Level(r, 0, maxValue), Level(g, 0, maxValue), Level(b, 0, maxValue));
    }
  }
  info.OriginalWidth = int(w);
  info.OriginalHeight = int(h);
  // Set when samples exceed 8 bits or when there are frames beyond the first one shown.
  info.MoreThanPixels = bytes > 1 || frames > 1;
  return out;
}

}  // namespace lumetra::picture_detail
