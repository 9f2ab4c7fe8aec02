#include "platform/pictures/PictureWriter.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/SafeFile.h"
#include "platform/pictures/PngSupport.h"

namespace lumetra {

namespace {

bool Opaque(const TBitmap32& p) {
  for (std::size_t i = 0, n = p.PixelCount(); i < n; ++i)
    if (AlphaComponent(p.Bits()[i]) != 255) return false;
  return true;
}

struct TPngWriteState {
  std::vector<std::uint8_t>* out;
  TPngMessage message;  // libpng's error pointer
};

void PngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* s = static_cast<TPngWriteState*>(png_get_io_ptr(png));
  s->out->insert(s->out->end(), data, data + len);
}
void PngFlush(png_structp) {}

struct TPngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TPngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

[[noreturn]] void SystemFail(const std::string& path) {
  throw EPictureError(path + ": " + std::strerror(errno));
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SystemFail(path);
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0) SystemFail(path);
}

void PutLE(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TBitmap32& picture) {
  if (picture.Empty()) throw EPictureError("PNG: cannot write an empty picture");
  const bool alpha = !Opaque(picture);
  std::vector<std::uint8_t> out;
  TPngWriteState state{&out, {}};
  TPngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state.message, PngError, PngWarning);
  if (!w.png) throw EPictureError("PNG: out of memory");
  w.info = png_create_info_struct(w.png);
  if (!w.info) throw EPictureError("PNG: out of memory");
  std::vector<png_bytep> rows(std::size_t(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    rows[std::size_t(y)] = reinterpret_cast<png_bytep>(const_cast<TColor32*>(picture.ScanLine(y)));
  if (!PngProtected(w.png, [&] {
        png_set_write_fn(w.png, &state, PngWrite, PngFlush);
        png_set_IHDR(w.png, w.info, png_uint_32(picture.Width()), png_uint_32(picture.Height()), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(w.png, w.info);
        png_set_bgr(w.png);
        if (!alpha) png_set_filler(w.png, 0, PNG_FILLER_AFTER);  // drop the fourth byte
        png_write_image(w.png, rows.data());
        png_write_end(w.png, nullptr);
      }))
    throw EPictureError(std::string("PNG: ") + state.message.Text);
  return out;
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap32& picture) {
  if (picture.Empty()) throw EPictureError("BMP: cannot write an empty picture");
  const bool alpha = !Opaque(picture);
  const std::size_t w = std::size_t(picture.Width()), h = std::size_t(picture.Height());
  const std::size_t stride = alpha ? w * 4 : (w * 3 + 3) & ~std::size_t(3);
  const std::size_t bytes = 54 + stride * h;
  if (bytes > 0xFFFFFFFFu) throw EPictureError("BMP: the picture is too large for a BMP file");
  std::vector<std::uint8_t> out(bytes, 0);
  out[0] = 'B', out[1] = 'M';
  PutLE(out, 2, std::uint32_t(bytes), 4);
  PutLE(out, 10, 54, 4);
  PutLE(out, 14, 40, 4);
  PutLE(out, 18, std::uint32_t(w), 4);
  PutLE(out, 22, std::uint32_t(h), 4);
  PutLE(out, 26, 1, 2);
  PutLE(out, 28, alpha ? 32 : 24, 2);
  PutLE(out, 34, std::uint32_t(stride * h), 4);
  PutLE(out, 38, 2835, 4);  // 72 dpi
  PutLE(out, 42, 2835, 4);
  for (std::size_t y = 0; y < h; ++y) {
    const TColor32* s = picture.ScanLine(int(h - 1 - y));
    std::uint8_t* d = out.data() + 54 + y * stride;
    if (alpha) {
      std::memcpy(d, s, w * 4);
    } else {
      for (std::size_t x = 0; x < w; ++x, d += 3)
        d[0] = BlueComponent(s[x]), d[1] = GreenComponent(s[x]), d[2] = RedComponent(s[x]);
    }
  }
  return out;
}

void WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) SystemFail(path);
  try {
    if (::fchmod(fd, mode_t(mode)) != 0) SystemFail(path);  // exactly, not masked by the umask
    WriteAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(path.c_str());
    errno = e;
    SystemFail(path);
  }
}

void SaveFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        const TFileIdentity* expected) {
  try {
    TSafeFile file(path);
    if (expected) file.ReplaceOnly(*expected);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
  } catch (const ETargetChanged&) {
    throw;
  } catch (const std::system_error& e) {
    errno = e.code().value();
    SystemFail(path);
  }
}

void SavePictureJpeg(const std::string& path, const TBitmap32& picture, int quality,
                     const std::vector<TJpegMarker>& markers) {
  SaveFileAtomically(path, EncodeJpeg(picture, quality, markers));
}
void SavePicturePng(const std::string& path, const TBitmap32& picture) {
  SaveFileAtomically(path, EncodePng(picture));
}
void SavePictureBmp(const std::string& path, const TBitmap32& picture) {
  SaveFileAtomically(path, EncodeBmp(picture));
}

}  // namespace lumetra
