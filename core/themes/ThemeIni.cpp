/*
 * Reads a frame theme's INI text. ForEachKey walks the lines of the first section with the
 * requested name and hands each key and value to a callback. ParseThemeIni uses it to fill the
 * opening L, T, R, B and the flag E, and IniValue uses it to return one value. ReadThemeIniFile
 * reads a size-bounded file before parsing. ThemeOpening turns the parsed values into a rectangle
 * clamped to the picture.
 */
#include "core/themes/ThemeIni.h"

#include <algorithm>
#include <charconv>

#include "core/xml/TextEncoding.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

namespace {

// Only spaces and tabs count as blanks; CR and LF never reach Trim because lines are split on
// them.
constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so other bytes must match exactly.
constexpr char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Integer as the profile readers take it: optional sign, decimal or hexadecimal, 32 bits.
std::optional<std::int32_t> ParseInt(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (negative) {
    // 2147483648 is allowed so that the most negative 32-bit value can be written.
    if (v > 2147483648ull) return std::nullopt;
    return std::int32_t(-std::int64_t(v));
  }
  // Hexadecimal values up to 0xFFFFFFFF wrap into the signed range: a stored value with its top bit
  // set is read, not refused.
  if (base == 16 && v <= 0xFFFFFFFFull) return std::int32_t(std::uint32_t(v));
  // Decimal values above INT32_MAX are refused rather than wrapped.
  if (v > 2147483647ull) return std::nullopt;
  return std::int32_t(v);
}

// Calls fn(key, value) for each key line of the first section named section.
template <class F>
void ForEachKey(std::string_view text, std::string_view section, F fn) {
  text = SkipUtf8Bom(text);
  bool inSection = false, seen = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // "\r\n" yields an extra empty line, which the blank-line check skips.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // A header without "]" is skipped and leaves the section state unchanged.
      if (close == std::string_view::npos) continue;
      const bool match = SameText(Trim(line.substr(1, close - 1)), section);
      // The first section ends at the next header with a different name. A later header with the
      // same name sets inSection to false because seen is already true, so only the first section
      // is read.
      if (inSection && !match) return;
      inSection = match && !seen;
      seen = seen || match;
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view value = Trim(line.substr(eq + 1));
    // Quotes are removed only when the first and last characters are the same quote mark, after
    // trimming, so blanks inside the quotes are kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    fn(Trim(line.substr(0, eq)), value);
  }
}

}  // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
  std::optional<std::string> found;
  ForEachKey(text, section, [&](std::string_view k, std::string_view v) {
    // Only the first matching key is kept; later repeats are ignored.
    if (!found && SameText(k, key)) found = std::string(v);
  });
  return found;
}

TThemeIniValues ParseThemeIni(std::string_view text) {
  TThemeIniValues out;
  // The seen flags make the first occurrence of each key final. A first value that is unreadable
  // still counts, so the field stays empty even if a later line is valid.
  bool haveE = false, seenL = false, seenT = false, seenR = false, seenB = false;
  ForEachKey(text, "Frame", [&](std::string_view k, std::string_view v) {
    auto take = [&](std::optional<std::int32_t>& field, bool& seen) {
      if (seen) return;
      seen = true;
      field = ParseInt(v);
    };
    if (SameText(k, "L"))
      take(out.L, seenL);
    else if (SameText(k, "T"))
      take(out.T, seenT);
    else if (SameText(k, "R"))
      take(out.R, seenR);
    else if (SameText(k, "B"))
      take(out.B, seenB);
    else if (SameText(k, "E") && !haveE) {
      haveE = true;
      const std::optional<std::int32_t> e = ParseInt(v);
      // E is true only for a readable non-zero integer; "yes" or "" give false.
      out.E = e.has_value() && *e != 0;
    }
  });
  return out;
}

std::optional<TThemeIniValues> ReadThemeIniFile(const std::string& path) {
  std::string text;
  // The size limit is passed to the reader, so a larger file gives nothing instead of being
  // parsed.
  if (!ReadRegularFile(path, text, MaxThemeIniSize)) return std::nullopt;
  return ParseThemeIni(text);
}

// For a 100x50 picture with L=-5 and R=500, Left is clamped to 0 and Right to 100. A missing R or
// B defaults to the full width or height. The result is refused unless Right > Left and Bottom >
// Top.
std::optional<TFloatRect> ThemeOpening(const TThemeIniValues& v, int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const auto clampTo = [](std::int32_t value, int limit) {
    return double(std::clamp<std::int64_t>(value, 0, limit));
  };
  const TFloatRect r{clampTo(v.L.value_or(0), width), clampTo(v.T.value_or(0), height),
                     clampTo(v.R.value_or(width), width), clampTo(v.B.value_or(height), height)};
  if (!(r.Right > r.Left) || !(r.Bottom > r.Top)) return std::nullopt;
  return r;
}

}  // namespace lumetra
