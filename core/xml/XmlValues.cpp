#include "core/xml/XmlValues.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumetra {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::int64_t> ParseXmlInt(std::string_view text) {
  std::string_view s = Trim(text);
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s.front() == '+' || s.front() == '-') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), mag, base);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (base == 16 && !neg) return static_cast<std::int64_t>(mag);  // hex may spell the full 64-bit pattern
  if (neg) {
    if (mag > std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - mag);
  }
  if (mag > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(mag);
}

std::optional<double> ParseXmlFloat(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty() || t.size() > 64) return std::nullopt;
  std::string s(t);
  for (char& c : s)
    if (c == ',') c = '.';
  const char* b = s.data();
  if (*b == '+') ++b;
  double v = 0;
  auto [p, ec] = std::from_chars(b, s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> ParseXmlBool(std::string_view text) {
  if (auto i = ParseXmlInt(text)) return *i != 0;
  if (auto f = ParseXmlFloat(text)) return *f != 0.0;
  const std::string_view s = Trim(text);
  if (s.size() == 4 && strncasecmp(s.data(), "true", 4) == 0) return true;
  if (s.size() == 5 && strncasecmp(s.data(), "false", 5) == 0) return false;
  return std::nullopt;
}

std::string XmlIntText(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string XmlBoolText(bool value) {
  return value ? "-1" : "0";
}

std::string XmlFloatText(float value) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general);
  return std::string(buf, r.ptr);
}

TElementDocXML* GetXmlElement(const TElementDocXML* parent, std::string_view name) {
  return parent ? parent->FindChild(name) : nullptr;
}

std::string ReadXmlString(const TElementDocXML* parent, std::string_view name, const std::string& def) {
  const TElementDocXML* e = GetXmlElement(parent, name);
  return e ? e->Text : def;
}

bool ReadXmlBool(const TElementDocXML* parent, std::string_view name, bool def) {
  const TElementDocXML* e = GetXmlElement(parent, name);
  if (!e) return def;
  return ParseXmlBool(e->Text).value_or(def);
}

std::int64_t ReadXmlInt64(const TElementDocXML* parent, std::string_view name, std::int64_t def) {
  const TElementDocXML* e = GetXmlElement(parent, name);
  if (!e) return def;
  return ParseXmlInt(e->Text).value_or(def);
}

float ReadXmlFloat(const TElementDocXML* parent, std::string_view name, float def) {
  const TElementDocXML* e = GetXmlElement(parent, name);
  if (!e) return def;
  const auto v = ParseXmlFloat(e->Text);
  if (!v || std::fabs(*v) > double(std::numeric_limits<float>::max())) return def;
  return static_cast<float>(*v);
}

namespace {
[[noreturn]] void RangeError(std::string_view name) {
  throw ERangeError("Range check error: " + std::string(name));
}
}  // namespace

std::int32_t ReadXmlInt32(const TElementDocXML* parent, std::string_view name, std::int32_t def) {
  const std::int64_t v = ReadXmlInt64(parent, name, def);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    RangeError(name);
  return static_cast<std::int32_t>(v);
}

std::uint16_t ReadXmlWord(const TElementDocXML* parent, std::string_view name, std::uint16_t def) {
  const std::int64_t v = ReadXmlInt64(parent, name, def);
  if (v < 0 || v > 65535) RangeError(name);
  return static_cast<std::uint16_t>(v);
}

std::uint8_t ReadXmlByte(const TElementDocXML* parent, std::string_view name, std::uint8_t def) {
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(ReadXmlInt64(parent, name, def)) & 0xFF);
}

std::uint32_t ReadXmlColor32(const TElementDocXML* parent, std::string_view name, std::uint32_t def) {
  const std::int64_t v = ReadXmlInt64(parent, name, def);
  if (v < 0 || v > 4294967295LL) RangeError(name);
  return static_cast<std::uint32_t>(v);
}

TElementDocXML* WriteXmlString(TElementDocXML* parent, std::string name, std::string value) {
  TElementDocXML* e = parent->AddChild(std::move(name));
  e->Text = std::move(value);
  return e;
}

TElementDocXML* WriteXmlInt(TElementDocXML* parent, std::string name, std::int64_t value) {
  return WriteXmlString(parent, std::move(name), XmlIntText(value));
}

TElementDocXML* WriteXmlBool(TElementDocXML* parent, std::string name, bool value) {
  return WriteXmlString(parent, std::move(name), XmlBoolText(value));
}

TElementDocXML* WriteXmlFloat(TElementDocXML* parent, std::string name, float value) {
  return WriteXmlString(parent, std::move(name), XmlFloatText(value));
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;  // start of the bytes not yet copied
  while (p < end) {
    const char c = *p;
    if (c != '\r' && c != '\n') {
      ++p;
      continue;
    }
    out.append(run, p);
    out += "\r\n";
    p += (c == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    run = p;
  }
  out.append(run, end);
  return out;
}

}  // namespace lumetra
