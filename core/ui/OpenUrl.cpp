#include "core/ui/OpenUrl.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/ui/StartedPrograms.h"
#include "platform/ChildProcess.h"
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

// A file or folder that is there, or may be, and that we may not read or enter.
std::string AccessDenied(const std::string& path) {
  return MSG_ACCESS_DENIED + "\r\n" + OneLineName(path).toStdString();
}

// Starts the desktop's opener args (args[0] its path) for `shown`, on our display, and follows it
// to its end without anyone waiting for it: it may stay until the program it started is closed,
// or end at once with a failure when it found none (xdg-open ends with 3 where nothing is set up
// for the file). A failure is said with what it was asked to open: that no program is set up for
// it, or, where a signal ended the opener, that the opener ended abnormally. False when it could
// not be started.
bool StartWatchedOpener(const std::vector<std::string>& args, const std::string& shown) {
  const auto failed = [shown](const TChildEnd& end) {
    const std::string& what =
        end.State == TChildState::csSignalled ? MSG_OPENER_ENDED_ABNORMALLY : MSG_NO_PROGRAM_OPENS;
    ShowMessageBox(what + "\r\n" + OneLineName(shown).toStdString(), MB_ICONERROR);
  };
  return StartFollowedProgram({args, {}, {}, false}, failed, -1).empty();
}

// Hands address to the desktop: through xdg-open, watched to its end, where there is one; else
// through Qt's handler, which only says whether it handed it on.
bool OpenWithDesktop(const std::string& address, bool local) {
  const std::string xdgOpen = FindProgram("xdg-open");
  if (!xdgOpen.empty()) {
    // An absolute path: a relative name that begins with '-' is no option.
    std::error_code ec;
    const std::string argument = local ? std::filesystem::absolute(address, ec).string() : address;
    return StartWatchedOpener({xdgOpen, argument}, address);
  }
  const QString a = QString::fromUtf8(address.c_str());
  return QDesktopServices::openUrl(local ? QUrl::fromLocalFile(a) : QUrl(a, QUrl::StrictMode));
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
  const bool ok = opener ? opener(address, local) : OpenWithDesktop(address, local);
  return ok ? kOk : kRefused;
}

std::string OpenUrlFailure(const std::string& address) {
  if (OpenUrl(address) > 32) return {};
  std::error_code ec;
  if (!IsWebAddress(address) && !std::filesystem::is_regular_file(address, ec)) return MSG_FILE_NOT_FOUND;
  return NoProgramOpens(address);
}

void OpenLink(const std::string& address) {
  const std::string failure = OpenUrlFailure(address);
  if (!failure.empty()) ShowMessageBox(failure, MB_ICONERROR);
}

std::string ShowInFolderFailure(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(path, ec);
  const std::string folder = whole.parent_path().string();
  // A folder that is there but not ours to enter (or one on its way) is not said to be missing.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return errno == EACCES ? AccessDenied(folder) : MSG_FILE_NOT_FOUND;
  if (!S_ISDIR(st.st_mode)) return MSG_FILE_NOT_FOUND;
  if (::access(folder.c_str(), X_OK) != 0 && errno == EACCES) return AccessDenied(folder);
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
