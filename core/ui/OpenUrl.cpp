#include "core/ui/OpenUrl.h"

#include <strings.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <mutex>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "platform/ProgramPaths.h"

namespace lumetra {

namespace {
std::mutex g_openerMutex;
std::function<bool(const std::string&, bool)> g_opener;

bool IsWebAddress(const std::string& address) {
  return strncasecmp(address.c_str(), "http://", 7) == 0 || strncasecmp(address.c_str(), "https://", 8) == 0;
}

bool HasStandInOpener() {
  std::lock_guard lock(g_openerMutex);
  return bool(g_opener);
}

// A file, folder or address that is there and that no program opened, named on one line.
std::string NoProgramOpens(const std::string& address) {
  return MSG_NO_PROGRAM_OPENS + "\r\n" + OneLineName(address).toStdString();
}
}  // namespace

void SetUrlOpener(std::function<bool(const std::string& url, bool isLocalFile)> opener) {
  std::lock_guard lock(g_openerMutex);
  g_opener = std::move(opener);
}

int OpenUrl(const std::string& address) {
  constexpr int kOk = 42, kNotFound = 2, kRefused = 0;
  bool local = false;
  if (IsWebAddress(address)) {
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

std::string OpenUrlFailure(const std::string& address) {
  if (OpenUrl(address) > 32) return {};
  std::error_code ec;
  if (!IsWebAddress(address) && !std::filesystem::is_regular_file(address, ec)) return MSG_FILE_NOT_FOUND;
  return NoProgramOpens(address);
}

std::string ShowInFolderFailure(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  const std::string folder = whole.parent_path().string();
  if (!std::filesystem::is_directory(folder, ec)) return MSG_FILE_NOT_FOUND;
  if (!HasStandInOpener()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      QDBusMessage call = QDBusMessage::createMethodCall(
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
          QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
      call << QStringList{QUrl::fromLocalFile(QFileName(whole.string())).toString()} << QString();
      if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return {};
    }
  }
  if (OpenUrl(folder) > 32) return {};
  return NoProgramOpens(folder);
}

std::string HelpFilePath() {
  return ProgramDataDir() + "Help/Lumetra.html";
}

int OpenHelp() {
  return OpenUrl(HelpFilePath());
}

}  // namespace lumetra
