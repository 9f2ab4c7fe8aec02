#include "platform/jpeg/JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/jpeg/TiffView.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/RegularFile.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
#include <turbojpeg.h>
// clang-format on

namespace lumetra {

namespace {

// Scans beyond this make a progressive file a decompression bomb rather than a photo.
constexpr int kMaxScans = 500;

struct TErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<TErrorManager*>(c->err);
  c->err->format_message(c, e->message);
  std::longjmp(e->jump, 1);
}

void EmitMessage(j_common_ptr c, int level) {
  // A file that ends early is damaged: refuse it instead of showing grey rows.
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) ErrorExit(c);
}

void ProgressMonitor(j_common_ptr c) {
  if (c->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxScans) {
      c->err->msg_code = JERR_UNKNOWN_MARKER;  // replaced by our text below
      auto* e = reinterpret_cast<TErrorManager*>(c->err);
      std::snprintf(e->message, sizeof e->message, "too many scans");
      std::longjmp(e->jump, 1);
    }
  }
}

void InitErrorManager(TErrorManager& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = ErrorExit;
  e.pub.emit_message = EmitMessage;
  e.message[0] = 0;
}

// Runs f with libjpeg's errors turned into a false result. f must hold no object with a
// destructor: a libjpeg error leaves it by longjmp.
template <class F>
bool Protected(TErrorManager& e, F&& f) {
  if (setjmp(e.jump)) return false;
  f();
  return true;
}

// The APPn and COM markers of a file's header are kept here, not in libjpeg's list: libjpeg-turbo
// 2.x appends each marker it saves by walking the list of those saved, so a file of tens of
// thousands of small markers took the square of their number to read (seconds for 500 KiB). Each marker is
// read as libjpeg's own saving reads it (a length under 2 keeps nothing; the end of the data is the source's
// warning), and APP0 and APP14 tell the library what they would have told it (JFIF version and density; Adobe
// marker and transform), which the colour space is chosen by. client_data: the vector kept into, or null once
// the header is read (markers between scans are only looked at, as libjpeg looks at those it does not save).

// At least one byte in the source. Ours are in memory and never suspend.
void NeedInput(j_decompress_ptr c) {
  if (c->src->bytes_in_buffer == 0 && !c->src->fill_input_buffer(c)) ERREXIT(c, JERR_CANT_SUSPEND);
}

unsigned InputByte(j_decompress_ptr c) {
  NeedInput(c);
  --c->src->bytes_in_buffer;
  return *c->src->next_input_byte++;
}

void InputBytes(j_decompress_ptr c, std::uint8_t* to, std::size_t size) {
  while (size > 0) {
    NeedInput(c);
    const std::size_t n = std::min(size, c->src->bytes_in_buffer);
    std::memcpy(to, c->src->next_input_byte, n);
    c->src->next_input_byte += n;
    c->src->bytes_in_buffer -= n;
    to += n, size -= n;
  }
}

// What libjpeg reads of a JFIF APP0 or an Adobe APP14; the first 14 bytes of the payload suffice.
void ExamineAppMarker(j_decompress_ptr c, const std::uint8_t* d, std::size_t size) {
  if (c->unread_marker == JPEG_APP0 && size >= 14 && std::memcmp(d, "JFIF", 5) == 0) {
    c->saw_JFIF_marker = TRUE;
    c->JFIF_major_version = d[5];
    c->JFIF_minor_version = d[6];
    c->density_unit = d[7];
    c->X_density = UINT16((d[8] << 8) + d[9]);
    c->Y_density = UINT16((d[10] << 8) + d[11]);
    if (c->JFIF_major_version != 1) WARNMS2(c, JWRN_JFIF_MAJOR, c->JFIF_major_version, c->JFIF_minor_version);
  } else if (c->unread_marker == JPEG_APP0 + 14 && size >= 12 && std::memcmp(d, "Adobe", 5) == 0) {
    c->saw_Adobe_marker = TRUE;
    c->Adobe_transform = d[11];
  }
}

boolean KeepMarker(j_decompress_ptr c) {
  auto* markers = static_cast<std::vector<TJpegMarker>*>(c->client_data);
  const unsigned hi = InputByte(c);
  const unsigned length = hi << 8 | InputByte(c);
  if (length < 2) return TRUE;  // a bogus length: nothing kept, the reading goes on after it
  const std::size_t size = length - 2;
  if (!markers) {
    std::uint8_t head[14];
    const std::size_t n = std::min(size, sizeof head);
    InputBytes(c, head, n);
    ExamineAppMarker(c, head, n);
    if (size > n) c->src->skip_input_data(c, long(size - n));
    return TRUE;
  }
  bool allocated = true;
  try {
    markers->push_back({c->unread_marker, std::vector<std::uint8_t>(size)});
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  std::vector<std::uint8_t>& data = markers->back().Data;
  InputBytes(c, data.data(), size);
  ExamineAppMarker(c, data.data(), size);
  return TRUE;
}

int ScaledSide(int side, int scale8) {
  return int((std::int64_t(side) * scale8 + 7) / 8);
}

}  // namespace

bool IsJpegData(const std::uint8_t* data, std::size_t size) noexcept {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

const TJpegMarker* FindExifMarker(const std::vector<TJpegMarker>& markers) noexcept {
  for (const auto& m : markers)
    if (m.Code == JPEG_APP0 + 1 && m.Data.size() >= 6 && std::memcmp(m.Data.data(), kExifHeader, 6) == 0)
      return &m;
  return nullptr;
}

struct TJpegReader::Impl {
  jpeg_decompress_struct cinfo{};
  TErrorManager err{};
  jpeg_progress_mgr progress{};
  bool created = false;
  bool decoded = false;
  TPictureLimits limits;
  std::vector<TJpegMarker> markers;
  int quality = 0;

  ~Impl() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  [[noreturn]] void Fail(const char* what) {
    throw EPictureError(std::string("JPEG: ") + (err.message[0] ? err.message : what));
  }
};

TJpegReader::TJpegReader(const std::uint8_t* data, std::size_t size, const TPictureLimits& limits)
    : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.limits = limits;
  if (!IsJpegData(data, size)) throw EPictureError("JPEG: not a JPEG file");
  InitErrorManager(s.err);
  s.cinfo.err = &s.err.pub;
  s.progress.progress_monitor = ProgressMonitor;
  const bool ok = Protected(s.err, [&] {
    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    s.cinfo.client_data = &s.markers;
    for (int m = 0; m < 16; ++m) jpeg_set_marker_processor(&s.cinfo, JPEG_APP0 + m, KeepMarker);
    jpeg_set_marker_processor(&s.cinfo, JPEG_COM, KeepMarker);
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.client_data = nullptr;
  });
  if (!ok) s.Fail("damaged header");
  // The whole-picture buffers of progressive files grow with the declared size: bound them.
  const std::uint64_t budget = limits.MaxPixels * 8;
  s.cinfo.mem->max_memory_to_use = long(std::min<std::uint64_t>(budget, std::uint64_t(1) << 40));
  if (int(s.cinfo.image_width) > limits.MaxSide || int(s.cinfo.image_height) > limits.MaxSide ||
      s.cinfo.image_width == 0 || s.cinfo.image_height == 0 ||
      std::uint64_t(s.cinfo.image_width) * s.cinfo.image_height > limits.MaxPixels * 64)
    CheckPictureSize(s.cinfo.image_width, s.cinfo.image_height, limits, "JPEG");
  // Huffman coding spends at least one bit on every 8 x 8 block, so a small file cannot hold a
  // huge picture: refuse such bombs before the caller allocates the pixels.
  if (!s.cinfo.arith_code &&
      (std::uint64_t(s.cinfo.image_width) + 7) / 8 * ((std::uint64_t(s.cinfo.image_height) + 7) / 8) >
          std::uint64_t(size) * 8)
    throw EPictureError("JPEG: the file is too short for a picture of " +
                        std::to_string(s.cinfo.image_width) + " x " + std::to_string(s.cinfo.image_height));
  if (const JQUANT_TBL* t = s.cinfo.quant_tbl_ptrs[0]) {
    // Standard luminance table (natural order); scale factor = table / standard * 100.
    static const unsigned kStd[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    double sumT = 0, sumS = 0;
    for (int i = 0; i < 64; ++i) sumT += t->quantval[i], sumS += kStd[i];
    const double scale = sumT * 100.0 / sumS;
    int q = scale <= 100.0 ? int((200.0 - scale) / 2.0 + 0.5) : int(5000.0 / scale + 0.5);
    s.quality = q < 1 ? 1 : q > 100 ? 100 : q;
  }
}

TJpegReader::~TJpegReader() = default;

int TJpegReader::Width() const noexcept {
  return int(impl_->cinfo.image_width);
}
int TJpegReader::Height() const noexcept {
  return int(impl_->cinfo.image_height);
}
int TJpegReader::Components() const noexcept {
  return impl_->cinfo.num_components;
}
bool TJpegReader::IsGrey() const noexcept {
  return impl_->cinfo.jpeg_color_space == JCS_GRAYSCALE;
}
bool TJpegReader::IsCmyk() const noexcept {
  return impl_->cinfo.jpeg_color_space == JCS_CMYK || impl_->cinfo.jpeg_color_space == JCS_YCCK;
}
const std::vector<TJpegMarker>& TJpegReader::Markers() const noexcept {
  return impl_->markers;
}
TJpegLayout TJpegReader::Layout() const {
  TJpegLayout layout;
  for (int i = 0; i < impl_->cinfo.num_components; ++i)
    layout.Sampling.emplace_back(impl_->cinfo.comp_info[i].h_samp_factor,
                                 impl_->cinfo.comp_info[i].v_samp_factor);
  layout.Progressive = impl_->cinfo.progressive_mode;
  return layout;
}
int TJpegReader::EstimateQuality() const noexcept {
  return impl_->quality;
}

int TJpegReader::ScaledWidth(int scale8) const noexcept {
  return ScaledSide(Width(), scale8);
}
int TJpegReader::ScaledHeight(int scale8) const noexcept {
  return ScaledSide(Height(), scale8);
}

int TJpegReader::ScaleFor(int wantedWidth, int wantedHeight) const noexcept {
  if (wantedWidth <= 0 && wantedHeight <= 0) return 8;
  for (int m = 1; m < 8; ++m)
    if ((wantedWidth <= 0 || ScaledWidth(m) >= wantedWidth) &&
        (wantedHeight <= 0 || ScaledHeight(m) >= wantedHeight))
      return m;
  return 8;
}

TBitmap32 TJpegReader::Decode(int scale8) {
  Impl& s = *impl_;
  if (s.decoded) throw EPictureError("JPEG: decoded twice");
  s.decoded = true;
  scale8 = scale8 < 1 ? 1 : scale8 > 8 ? 8 : scale8;
  const bool cmyk = IsCmyk();
  const bool inverted = s.cinfo.saw_Adobe_marker;
  s.cinfo.scale_num = unsigned(scale8);
  s.cinfo.scale_denom = 8;
  s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  const int w = ScaledWidth(scale8), h = ScaledHeight(scale8);
  CheckPictureSize(w, h, s.limits, "JPEG");
  // Every row is written below before the bitmap is handed out (a failure throws it away), so
  // it is not cleared first: that would be a second pass over the largest bitmap of a slide.
  TBitmap32 out;
  out.SetSizeForOverwrite(w, h);
  std::vector<std::uint8_t> cmykRow(cmyk ? std::size_t(w) * 4 : 0);
  const bool ok = Protected(s.err, [&] {
    jpeg_start_decompress(&s.cinfo);
    if (int(s.cinfo.output_width) != w || int(s.cinfo.output_height) != h) {
      std::snprintf(s.err.message, sizeof s.err.message, "unexpected scaled size");
      std::longjmp(s.err.jump, 1);
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
      const int y = int(s.cinfo.output_scanline);
      JSAMPROW row = cmyk ? cmykRow.data() : reinterpret_cast<JSAMPROW>(out.ScanLine(y));
      if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) {
        std::snprintf(s.err.message, sizeof s.err.message, "no scan line read");
        std::longjmp(s.err.jump, 1);
      }
      if (cmyk) {
        TColor32* d = out.ScanLine(y);
        const std::uint8_t* p = cmykRow.data();
        for (int x = 0; x < w; ++x, p += 4) {
          unsigned c = p[0], m = p[1], yy = p[2], k = p[3];
          if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
          d[x] = Color32(std::uint8_t((c * k + 127) / 255), std::uint8_t((m * k + 127) / 255),
                         std::uint8_t((yy * k + 127) / 255));
        }
      }
    }
    jpeg_finish_decompress(&s.cinfo);
  });
  if (!ok) s.Fail("damaged data");
  return out;
}

TGreyBitmap TJpegReader::DecodeGrey(int scale8) {
  Impl& s = *impl_;
  if (IsCmyk()) {
    const TBitmap32 colour = Decode(scale8);
    TGreyBitmap g(colour.Width(), colour.Height());
    for (int y = 0; y < g.Height(); ++y) {
      const TColor32* p = colour.ScanLine(y);
      std::uint8_t* d = g.ScanLine(y);
      for (int x = 0; x < g.Width(); ++x)
        d[x] = std::uint8_t((RedComponent(p[x]) * 19595u + GreenComponent(p[x]) * 38470u +
                             BlueComponent(p[x]) * 7471u + 32768u) >>
                            16);
    }
    return g;
  }
  if (s.decoded) throw EPictureError("JPEG: decoded twice");
  s.decoded = true;
  scale8 = scale8 < 1 ? 1 : scale8 > 8 ? 8 : scale8;
  s.cinfo.scale_num = unsigned(scale8);
  s.cinfo.scale_denom = 8;
  s.cinfo.out_color_space = JCS_GRAYSCALE;
  const int w = ScaledWidth(scale8), h = ScaledHeight(scale8);
  CheckPictureSize(w, h, s.limits, "JPEG");
  TGreyBitmap out(w, h);
  const bool ok = Protected(s.err, [&] {
    jpeg_start_decompress(&s.cinfo);
    if (int(s.cinfo.output_width) != w || int(s.cinfo.output_height) != h || s.cinfo.output_components != 1) {
      std::snprintf(s.err.message, sizeof s.err.message, "unexpected output format");
      std::longjmp(s.err.jump, 1);
    }
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
      JSAMPROW row = out.ScanLine(int(s.cinfo.output_scanline));
      if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) {
        std::snprintf(s.err.message, sizeof s.err.message, "no scan line read");
        std::longjmp(s.err.jump, 1);
      }
    }
    jpeg_finish_decompress(&s.cinfo);
  });
  if (!ok) s.Fail("damaged data");
  return out;
}

namespace {

struct TEncoder {
  jpeg_compress_struct cinfo{};
  TErrorManager err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool created = false;
  ~TEncoder() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool HasJfif(const std::vector<TJpegMarker>& markers) {
  for (const auto& m : markers)
    if (m.Code == JPEG_APP0 && m.Data.size() >= 5 && std::memcmp(m.Data.data(), "JFIF", 5) == 0) return true;
  return false;
}

std::vector<std::uint8_t> Encode(const std::uint8_t* pixels, std::size_t stride, int width, int height,
                                 bool grey, int quality, const std::vector<TJpegMarker>& markers,
                                 const TJpegLayout& layout, TJpegMarkerSet set) {
  if (width <= 0 || height <= 0 || width > 65500 || height > 65500)
    throw EPictureError("JPEG: cannot write a picture of " + std::to_string(width) + " x " +
                        std::to_string(height));
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  TEncoder e;
  InitErrorManager(e.err);
  e.cinfo.err = &e.err.pub;
  const bool ownJfif = set == TJpegMarkerSet::WithJfif && !HasJfif(markers);
  const bool ok = Protected(e.err, [&] {
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);
    e.cinfo.image_width = JDIMENSION(width);
    e.cinfo.image_height = JDIMENSION(height);
    e.cinfo.input_components = grey ? 1 : 4;
    e.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    if (!grey && quality >= 100) {
      e.cinfo.comp_info[0].h_samp_factor = 1;
      e.cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (layout.Sampling.size() == std::size_t(e.cinfo.num_components)) {
      for (int i = 0; i < e.cinfo.num_components; ++i) {
        e.cinfo.comp_info[i].h_samp_factor = layout.Sampling[std::size_t(i)].first;
        e.cinfo.comp_info[i].v_samp_factor = layout.Sampling[std::size_t(i)].second;
      }
      e.cinfo.optimize_coding = TRUE;
    }
    if (layout.Progressive) jpeg_simple_progression(&e.cinfo);
    if (!ownJfif) e.cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&e.cinfo, TRUE);
    for (const auto& m : markers)
      if (m.Data.size() <= 65533) jpeg_write_marker(&e.cinfo, m.Code, m.Data.data(), unsigned(m.Data.size()));
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * e.cinfo.next_scanline);
      jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
  });
  if (!ok) throw EPictureError(std::string("JPEG: ") + e.err.message);
  return std::vector<std::uint8_t>(e.buffer, e.buffer + e.size);
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const TBitmap32& picture, int quality,
                                     const std::vector<TJpegMarker>& markers, const TJpegLayout& layout,
                                     TJpegMarkerSet set) {
  return Encode(reinterpret_cast<const std::uint8_t*>(picture.Bits()), std::size_t(picture.Width()) * 4,
                picture.Width(), picture.Height(), false, quality, markers, layout, set);
}

std::vector<std::uint8_t> EncodeJpeg(const TGreyBitmap& picture, int quality,
                                     const std::vector<TJpegMarker>& markers, const TJpegLayout& layout,
                                     TJpegMarkerSet set) {
  return Encode(picture.Bits(), std::size_t(picture.Width()), picture.Width(), picture.Height(), true,
                quality, markers, layout, set);
}

#ifdef TJFLAG_LIMITSCANS
namespace {

struct TRecoder {
  jpeg_decompress_struct in{};
  jpeg_compress_struct out{};
  TErrorManager err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool inCreated = false, outCreated = false;
  ~TRecoder() {
    if (outCreated) jpeg_destroy_compress(&out);
    if (inCreated) jpeg_destroy_decompress(&in);
    std::free(buffer);
  }
};

// The same coefficients written again with Huffman tables fitted to them (the transform writes
// the standard ones), progressive when asked, holding the markers given and no other. Throws
// EPictureError.
std::vector<std::uint8_t> Recoded(const std::uint8_t* data, std::size_t size, bool progressive,
                                  const std::vector<TJpegMarker>& markers) {
  TRecoder r;
  InitErrorManager(r.err);
  r.in.err = &r.err.pub;
  r.out.err = &r.err.pub;
  const bool ok = Protected(r.err, [&] {
    jpeg_create_decompress(&r.in);
    r.inCreated = true;
    jpeg_mem_src(&r.in, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r.in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&r.in);
    jpeg_create_compress(&r.out);
    r.outCreated = true;
    jpeg_mem_dest(&r.out, &r.buffer, &r.size);
    jpeg_copy_critical_parameters(&r.in, &r.out);
    r.out.optimize_coding = TRUE;
    if (progressive) jpeg_simple_progression(&r.out);
    // The coefficients are the source's, so are its colour space and component identifiers:
    // its own JFIF or Adobe marker, where it had one, still tells them, and where it had none a
    // reader takes them as it took the source's. The encoder adds neither.
    r.out.write_JFIF_header = FALSE;
    r.out.write_Adobe_marker = FALSE;
    jpeg_write_coefficients(&r.out, coefficients);
    for (const TJpegMarker& m : markers)
      jpeg_write_marker(&r.out, m.Code, m.Data.data(), unsigned(m.Data.size()));
    jpeg_finish_compress(&r.out);
    jpeg_finish_decompress(&r.in);
  });
  if (!ok) throw EPictureError(std::string("JPEG: ") + r.err.message);
  return std::vector<std::uint8_t>(r.buffer, r.buffer + r.size);
}

}  // namespace
#endif

bool TransformJpegLossless(const std::uint8_t* data, std::size_t size, int orientation,
                           std::vector<std::uint8_t>& out, std::string* whyNot) {
#ifndef TJFLAG_LIMITSCANS
  // libjpeg-turbo before 2.1 (the players' Debian 11 build, which never transforms) cannot stop
  // the transformer at a scan count, so a progressive bomb would not be refused: no transform.
  (void)data, (void)size, (void)orientation, (void)out;
  if (whyNot) *whyNot = "libjpeg-turbo 2.1 or later is needed";
  return false;
#else
  static const int kOps[9] = {TJXOP_NONE,      TJXOP_NONE,  TJXOP_HFLIP,      TJXOP_ROT180, TJXOP_VFLIP,
                              TJXOP_TRANSPOSE, TJXOP_ROT90, TJXOP_TRANSVERSE, TJXOP_ROT270};
  bool progressive = false;
  std::vector<TJpegMarker> markers;
  {
    TJpegReader header(data, size);  // refuses damaged or oversized files before transforming
    progressive = header.Layout().Progressive;
    markers = header.Markers();
  }
  tjhandle h = tjInitTransform();
  if (!h) throw EPictureError(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  tjtransform xf{};
  xf.op = kOps[orientation >= 1 && orientation <= 8 ? orientation : 1];
  // The markers are the source's, written as they stand when the result is coded again.
  xf.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
  unsigned char* dst = nullptr;
  unsigned long dstSize = 0;
  const int rc = tjTransform(h, data, static_cast<unsigned long>(size), 1, &dst, &dstSize, &xf,
                             TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
  if (rc != 0) {
    if (whyNot) *whyNot = tjGetErrorStr2(h);
    tjFree(dst);
    tjDestroy(h);
    return false;
  }
  try {
    out = Recoded(dst, dstSize, progressive, markers);
  } catch (...) {
    tjFree(dst);
    tjDestroy(h);
    throw;
  }
  tjFree(dst);
  tjDestroy(h);
  return true;
#endif
}

}  // namespace lumetra

namespace lumetra {

bool ResetExifOrientation(std::uint8_t* exif, std::size_t size, bool swapSides) noexcept {
  if (size < 6 + 8 || std::memcmp(exif, kExifHeader, 6) != 0) return false;
  TTiffView t{exif + 6, size - 6, exif[6] == 'I'};
  if (!((t.p[0] == 'I' && t.p[1] == 'I') || (t.p[0] == 'M' && t.p[1] == 'M')) || t.U16(2) != 42) return false;
  std::uint32_t exifIfd = 0;
  const bool ok = ForEachEntryInside(t, t.U32(4), [&](std::size_t e, unsigned tag, unsigned type) {
    if (tag == 0x0112 && IsOrientationForm(t, e, type)) ResetOrientationValue(t, e, type);
    if (tag == 0x8769 && type == 4) exifIfd = t.U32(e + 8);
  });
  if (!ok) return false;
  if (swapSides && exifIfd) {
    std::size_t xAt = 0, yAt = 0;
    unsigned xType = 0, yType = 0;
    ForEachEntry(t, exifIfd, [&](std::size_t e, unsigned tag, unsigned type) {
      if (tag == 0xA002) xAt = e + 8, xType = type;
      if (tag == 0xA003) yAt = e + 8, yType = type;
    });
    if (xAt && yAt && xType == yType && (xType == 3 || xType == 4)) {
      std::uint8_t tmp[4];
      std::memcpy(tmp, t.p + xAt, 4);
      std::memcpy(t.p + xAt, t.p + yAt, 4);
      std::memcpy(t.p + yAt, tmp, 4);
    }
  }
  return true;
}

std::vector<TMarkerPlace> HeaderMarkers(const std::vector<std::uint8_t>& jpeg) {
  std::vector<TMarkerPlace> places;
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const int code = jpeg[i + 1];
    if (code == 0xDA || code == 0xD9) break;  // start of scan: no more headers
    const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (len < 2 || i + 2 + len > jpeg.size()) break;
    places.push_back({code, i + 4, len - 2});
    i += 2 + len;
  }
  return places;
}

bool ResetJpegExifOrientation(std::vector<std::uint8_t>& jpeg, bool swapSides) noexcept {
  try {
    for (const TMarkerPlace& m : HeaderMarkers(jpeg))
      if (m.Code == 0xE1 && ResetExifOrientation(jpeg.data() + m.At, m.Size, swapSides)) return true;
  } catch (const std::bad_alloc&) {
    // Too little memory to list the markers: the file stays as it is.
  }
  return false;
}

int ExifOrientation(const std::uint8_t* exif, std::size_t size) noexcept {
  if (size < 6 + 8 || std::memcmp(exif, kExifHeader, 6) != 0) return 1;
  TTiffView t{const_cast<std::uint8_t*>(exif) + 6, size - 6, exif[6] == 'I'};
  if (!((t.p[0] == 'I' && t.p[1] == 'I') || (t.p[0] == 'M' && t.p[1] == 'M')) || t.U16(2) != 42) return 1;
  int o = 1;
  ForEachEntryInside(t, t.U32(4), [&](std::size_t e, unsigned tag, unsigned type) {
    if (tag == 0x0112 && IsOrientationForm(t, e, type)) {
      const std::uint32_t v = OrientationValue(t, e, type);
      o = NormalOrientation(v <= 8 ? int(v) : 0);
    }
  });
  return o;
}

TBitmap32 LoadJpeg(const std::uint8_t* data, std::size_t size, int wantedWidth, int wantedHeight) {
  TJpegReader r(data, size);
  int o = 1;
  if (const TJpegMarker* exif = FindExifMarker(r.Markers()))
    o = ExifOrientation(exif->Data.data(), exif->Data.size());
  if (OrientationSwapsSides(o)) std::swap(wantedWidth, wantedHeight);
  TBitmap32 b = r.Decode(r.ScaleFor(wantedWidth, wantedHeight));
  return o == 1 ? b : ApplyOrientation(b, o);
}

TBitmap32 LoadJpegFile(const std::string& path, int wantedWidth, int wantedHeight) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes)) throw EPictureError(path + ": " + RegularFileErrorText(errno));
  return LoadJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), wantedWidth,
                  wantedHeight);
}

}  // namespace lumetra
