/*
 * Compares text case-insensitively through Qt's Unicode case folding, pads numbers with zeros,
 * writes millisecond durations as hours, minutes, seconds and milliseconds, and clamps a typed
 * number into a range. SameText and IndexOfText both try plain byte equality first and fold only
 * when that fails. Both duration formats come from one formatter, and the whole-second form cuts
 * the last four characters off its text.
 */
#include "core/services/vx_utils.h"

#include <strings.h>

#include <QString>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "core/xml/XmlValues.h"

namespace lumetra {

namespace {
QString Folded(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size())).toCaseFolded();
}
}  // namespace

bool SameText(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return Folded(a) == Folded(b);
}

int IndexOfText(const std::string& text, const std::vector<std::string>* strings) {
  if (!strings) return -1;
  const QString t = Folded(text);
  for (size_t i = 0; i < strings->size(); ++i)
    if ((*strings)[i] == text || Folded((*strings)[i]) == t) return static_cast<int>(i);
  return -1;
}

std::string ZeroPad(std::int64_t number, int width) {
  std::string s = std::to_string(number);
  // ZeroPad(7, 3) gives "007"; a number already as wide as width or wider is returned unchanged.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

namespace {
std::string FormatMs(std::int64_t ms) {
  // Negative durations do not occur; they are shown as zero rather than as garbage digits.
  const std::int64_t v = ms < 0 ? 0 : ms;
  char buf[48];
  // Hours are not wrapped at 24. For example, 3723004 ms gives "1:02:03.004": 1 hour, 62 % 60 = 2
  // minutes, 3723 % 60 = 3 seconds, and 4 ms.
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(v / 3600000),
                static_cast<long long>(v / 60000 % 60), static_cast<long long>(v / 1000 % 60),
                static_cast<long long>(v % 1000));
  return buf;
}
}  // namespace

std::string FormatDurationMs(std::int32_t ms) {
  return FormatMs(ms);
}

std::string FormatDuration(std::int64_t ms) {
  // The whole 64-bit value: a long show's total must not wrap round to a short one or to zero.
  std::string s = FormatMs(ms);
  // Drops ".zzz" by cutting, not rounding, so 59999 ms gives "0:00:59".
  return s.substr(0, s.size() - 4);
}

std::string ClampFloatText(const std::string& text, double min, double max) {
  if (text.empty()) return {};
  auto shortest = [](double v) {
    char buf[64];
    // to_chars with no format gives the shortest text that reads back to the same double, so 0.1
    // becomes "0.1" and not "0.10000000000000001".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  };
  const auto v = ParseXmlFloat(text);
  // Text that does not parse as a number gives max, not min.
  if (!v) return shortest(max);
  double x = *v;
  if (x < min) x = min;
  if (x > max) x = max;
  return shortest(x);
}

}  // namespace lumetra
