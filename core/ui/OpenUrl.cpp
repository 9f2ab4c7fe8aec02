#include "core/ui/OpenUrl.h"

#include <strings.h>

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <mutex>

#include "platform/ProgramPaths.h"

namespace lumetra {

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

std::string HelpFilePath() {
  return ProgramDataDir() + "Help/Lumetra.html";
}

int OpenHelp() {
  return OpenUrl(HelpFilePath());
}

}  // namespace lumetra
