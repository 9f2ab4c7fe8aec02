#include "core/services/vx_utils.h"

#include <strings.h>

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>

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
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

std::string FormatDurationMs(std::int32_t ms) {
  // Negative durations do not occur; they are shown as zero rather than as garbage digits.
  const std::int64_t v = ms < 0 ? 0 : ms;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(v / 3600000),
                static_cast<long long>(v / 60000 % 60), static_cast<long long>(v / 1000 % 60),
                static_cast<long long>(v % 1000));
  return buf;
}

std::string FormatDuration(std::int64_t ms) {
  std::string s = FormatDurationMs(static_cast<std::int32_t>(static_cast<std::uint32_t>(ms & 0xFFFFFFFF)));
  return s.substr(0, s.size() - 4);
}

namespace {
std::mutex g_openerMutex;
std::function<bool(const std::string&, bool)> g_opener;
}  // namespace

void SetUrlOpener(std::function<bool(const std::string& url, bool isLocalFile)> opener) {
  std::lock_guard lock(g_openerMutex);
  g_opener = std::move(opener);
}

int OpenUrl(const std::string& address) {
  constexpr int kOk = 42, kNotFound = 2, kRefused = 0;
  bool local = false;
  if (strncasecmp(address.c_str(), "http://", 7) == 0 || strncasecmp(address.c_str(), "https://", 8) == 0) {
    local = false;
  } else {
    std::error_code ec;
    if (address.empty() || !std::filesystem::exists(address, ec)) return kNotFound;
    local = true;
  }
  std::function<bool(const std::string&, bool)> opener;
  {
    std::lock_guard lock(g_openerMutex);
    opener = g_opener;
  }
  bool ok;
  if (opener) {
    ok = opener(address, local);
  } else {
    const QString a = QString::fromUtf8(address.c_str());
    ok = QDesktopServices::openUrl(local ? QUrl::fromLocalFile(a) : QUrl(a, QUrl::StrictMode));
  }
  return ok ? kOk : kRefused;
}

std::string ClampFloatText(const std::string& text, double min, double max) {
  if (text.empty()) return {};
  auto shortest = [](double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  };
  const auto v = ParseXmlFloat(text);
  if (!v) return shortest(max);
  double x = *v;
  if (x < min) x = min;
  if (x > max) x = max;
  return shortest(x);
}

}  // namespace lumetra
