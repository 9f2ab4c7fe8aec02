#include "core/xml/TextEncoding.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace lumetra {

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p < len) return false;
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += len;
  }
  return true;
}

std::string LegacyToUtf8(std::string_view text, const char* codePage) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", codePage);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without the converter, keep ASCII and mark the rest.
    for (unsigned char c : text) out += c < 0x80 ? std::string(1, char(c)) : std::string("\xEF\xBF\xBD");
    return out;
  }
  out.reserve(text.size() * 2);
  const char* in = text.data();
  size_t inLeft = text.size();
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    const size_t r = iconv(cd, const_cast<char**>(&in), &inLeft, &o, &oLeft);
    out.append(buf, o);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the code page does not define (0x98 in CP1251, say).
      out += "\xEF\xBF\xBD";
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

namespace {
std::atomic<const char*> g_codePage{"CP1251"};
}

const char* LegacyCodePage() {
  return g_codePage.load();
}
void SetLegacyCodePage(const char* codePage) {
  g_codePage.store(codePage ? codePage : "CP1251");
}

std::string DecodeFileText(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  return LegacyToUtf8(text, LegacyCodePage());
}

}  // namespace lumetra
