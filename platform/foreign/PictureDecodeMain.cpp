// lumetra-picture-decode: decodes one camera raw, WMF, EMF or DICOM file for the programs of the
// suite, in a process of its own, so that a library that crashes or hangs on a damaged file costs
// only that picture (see PictureDecodeChild.h).
//
//   lumetra-picture-decode <raw|wmf|emf|dicom> <pixels|size|info> <wanted width> <wanted height>
//                          <largest side> <most pixels>
//
// The file comes on the standard input, the answer goes to the standard output; a file that
// cannot be read ends with "error: <why>" on the error output and exit status 2.
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/foreign/ForeignDecoders.h"
#include "platform/pictures/PictureAnswer.h"

namespace {

using namespace lumetra;

// The size of the picture, known once the wish is asked: the run ends there.
struct TSizeKnown {
  int Width, Height;
};

bool ParseNumber(const char* s, std::uint64_t max, std::uint64_t& out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(s, &end, 10);
  if (errno != 0 || *end != '\0' || s[0] == '-' || v > max) return false;
  out = v;
  return true;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "error: %s\n", why.c_str());
  return 2;
}

// Memory for the input, a few working copies of the largest picture allowed and the libraries
// themselves; a damaged file that asks for more ends the reader instead of the machine's memory.
void LimitResources(std::uint64_t inputBytes, const TPictureLimits& limits) {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const std::uint64_t budget = (std::uint64_t(1) << 30) + 8 * inputBytes + 48 * limits.MaxPixels;
  rlimit as{rlim_t(budget), rlim_t(budget)};
  ::setrlimit(RLIMIT_AS, &as);
#else
  (void)inputBytes;
  (void)limits;  // the sanitizers reserve far more address space than any limit would allow
#endif
}

std::vector<std::uint8_t> ReadInput() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EPictureError(std::string("the file cannot be read: ") + std::strerror(errno));
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buf, buf + n);
  }
}

int Run(int argc, char** argv) {
  if (argc != 7) return Fail("usage: lumetra-picture-decode KIND MODE WIDTH HEIGHT MAXSIDE MAXPIXELS");
  const std::string kind = argv[1], mode = argv[2];
  std::uint64_t wantW = 0, wantH = 0, maxSide = 0, maxPixels = 0;
  if ((kind != "raw" && kind != "wmf" && kind != "emf" && kind != "dicom") ||
      (mode != "pixels" && mode != "size" && mode != "info") || !ParseNumber(argv[3], 65535, wantW) ||
      !ParseNumber(argv[4], 65535, wantH) || !ParseNumber(argv[5], 1u << 30, maxSide) ||
      !ParseNumber(argv[6], std::uint64_t(1) << 40, maxPixels))
    return Fail("bad arguments");
  const char* name = kind == "raw" ? "camera raw" : kind == "wmf" ? "WMF" : kind == "emf" ? "EMF" : "DICOM";
  const TPictureLimits limits{int(maxSide), maxPixels};
  SetPictureLimits(limits);
  std::vector<std::uint8_t> data;
  // Qt draws an enhanced metafile's SVG, its texts with the fonts an application finds; no display.
  int guiArgc = 1;  // outlives the application, as Qt asks
  std::optional<QGuiApplication> gui;
  TBitmap32 picture;
  TPictureInfo info;
  try {
    data = ReadInput();
    LimitResources(data.size(), limits);
    const TPictureWish stopAtSize = [](int w, int h, int&, int&) { throw TSizeKnown{w, h}; };
    const TPictureWish* wish = mode == "size" ? &stopAtSize : nullptr;
    using namespace picture_detail;
    if (kind == "raw")
      picture = DecodeCameraRaw(data.data(), data.size(), int(wantW), int(wantH), wish, limits, info);
    else if (kind == "wmf")
      picture = DecodeWmf(data.data(), data.size(), int(wantW), int(wantH), wish, limits, info);
    else if (kind == "emf") {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      gui.emplace(guiArgc, argv);
      picture = DecodeEmf(data.data(), data.size(), int(wantW), int(wantH), wish, limits, info);
    } else
      picture = DecodeDicom(data.data(), data.size(), limits, info);
  } catch (const TSizeKnown& size) {
    info.OriginalWidth = size.Width;
    info.OriginalHeight = size.Height;
  } catch (const EPictureError& e) {
    return Fail(e.what());
  } catch (const std::bad_alloc&) {
    return Fail(std::string(name) + ": the picture needs more memory than it may have");
  } catch (const std::exception&) {
    return Fail(std::string(name) + ": the picture is damaged and cannot be decoded");
  }
  if (mode != "pixels") picture = TBitmap32();
  if (!WritePictureAnswer(1, picture, info)) return Fail("the answer cannot be written");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return Run(argc, argv);
}
