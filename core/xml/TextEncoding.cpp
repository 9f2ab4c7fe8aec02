#include "core/xml/TextEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lumetra {

namespace {

// The length of the valid UTF-8 character at p (1 for ASCII), 0 when the bytes there are not one:
// a stray continuation byte, a lead byte not followed by its continuations, an overlong form, a
// surrogate or a code point past U+10FFFF.
int Utf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c < 0x80) return 1;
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
    return 0;
  }
  if (end - p < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

// The code points U+EF80..U+EFFF stand for the bytes 0x80..0xFF; in UTF-8 they are EE BE 80 ..
// EE BF BF.
constexpr unsigned char kEscapeLead = 0xEE;
bool IsEscape(const unsigned char* p, const unsigned char* end) {
  return end - p >= 3 && p[0] == kEscapeLead && (p[1] == 0xBE || p[1] == 0xBF) && (p[2] & 0xC0) == 0x80;
}
void AppendEscape(std::string& out, unsigned char byte) {
  out += char(kEscapeLead);
  out += char(0xBE | (byte >> 6 & 1));
  out += char(0x80 | (byte & 0x3F));
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  const unsigned char* p = Bytes(s);
  const unsigned char* const end = p + s.size();
  while (p < end) {
    const int len = Utf8Length(p, end);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

std::size_t Utf8PrefixSize(std::string_view text, std::size_t chars) {
  const unsigned char* const begin = Bytes(text);
  const unsigned char* p = begin;
  const unsigned char* const end = p + text.size();
  for (; chars > 0 && p < end; --chars) {
    const int len = Utf8Length(p, end);
    p += len > 0 ? len : 1;
  }
  return std::size_t(p - begin);
}

std::string EscapeStrayBytes(std::string_view bytes) {
  const unsigned char* p = Bytes(bytes);
  const unsigned char* const end = p + bytes.size();
  // Plain ASCII, the common case, is copied at once.
  if (std::find_if(p, end, [](unsigned char c) { return c >= 0x80; }) == end) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  while (p < end) {
    const int len = Utf8Length(p, end);
    if (len > 0 && !IsEscape(p, end)) {
      out.append(reinterpret_cast<const char*>(p), std::size_t(len));
      p += len;
    } else {
      // A byte that is not part of a character, or one of an escape's own three bytes.
      AppendEscape(out, *p++);
    }
  }
  return out;
}

std::string UnescapeStrayBytes(std::string_view text) {
  if (text.find(char(kEscapeLead)) == std::string_view::npos) return std::string(text);
  const unsigned char* p = Bytes(text);
  const unsigned char* const end = p + text.size();
  std::string out;
  out.reserve(text.size());
  while (p < end) {
    if (IsEscape(p, end)) {
      out += char((p[1] & 1) << 6 | (p[2] & 0x3F) | 0x80);
      p += 3;
    } else {
      out += char(*p++);
    }
  }
  return out;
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

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}

bool HasUtf8Bom(std::string_view text) {
  return text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
}

std::string_view SkipUtf8Bom(std::string_view text) {
  if (HasUtf8Bom(text)) text.remove_prefix(kUtf8Bom.size());
  return text;
}

std::string DecodeFileText(std::string text, const char* codePage) {
  if (HasUtf8Bom(text)) {
    text.erase(0, kUtf8Bom.size());
    if (IsValidUtf8(text)) return text;
    return EscapeStrayBytes(text);
  }
  if (IsValidUtf8(text)) return text;
  return LegacyToUtf8(text, codePage);
}

std::string DecodeFileText(std::string text) {
  return DecodeFileText(std::move(text), LegacyCodePage());
}

}  // namespace lumetra
