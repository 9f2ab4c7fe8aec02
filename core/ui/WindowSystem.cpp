#include "core/ui/WindowSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/lang/NamedTexts.h"

namespace lumetra {

namespace {

bool Named(const char* value) {
  return value && *value;
}

// ---- The command line as the application object reads it

// How one of Qt's passes over the command line takes an option.
enum class TTakes {
  Not,            // not its option: left to the program
  Flag,           // the option alone
  Value,          // the option and the argument after it; an option at the end is dropped alone
  ValueIfNotLast  // the option and the argument after it, only where one follows
};

// One of Qt's passes over the command line: takes(option) tells how it takes each argument that
// begins with '-' (a leading "--" read as "-"); took(option, value) is told what it took. What it
// does not take stays, in order, for the passes after it and the program.
void QtPass(std::vector<std::string>& args, const std::function<TTakes(std::string_view)>& takes,
            const std::function<void(std::string_view, const std::string&)>& took) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view option(args[i]);
    if (option.empty() || option[0] != '-') {
      kept.push_back(args[i]);
      continue;
    }
    if (option.size() > 1 && option[1] == '-') option.remove_prefix(1);
    switch (takes(option)) {
      case TTakes::Not:
        kept.push_back(args[i]);
        break;
      case TTakes::Flag:
        took(option, {});
        break;
      case TTakes::Value:
        if (i + 1 < args.size()) {
          took(option, args[i + 1]);
        }
        ++i;
        break;
      case TTakes::ValueIfNotLast:
        if (i + 1 < args.size()) {
          took(option, args[i + 1]);
          ++i;
        } else {
          kept.push_back(args[i]);
        }
        break;
    }
  }
  args = std::move(kept);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The xcb platform's own options, taken when Qt makes that platform.
void XcbPass(std::vector<std::string>& args, std::optional<std::string>& display) {
  QtPass(
      args,
      [](std::string_view o) {
        if (o == "-display" || o == "-name" || o == "-visual") return TTakes::ValueIfNotLast;
        if (o == "-nograb" || o == "-dograb") return TTakes::Flag;
        return TTakes::Not;
      },
      [&display](std::string_view o, const std::string& value) {
        if (o == "-display") display = value;
      });
}

// The options the application object takes after the platform is made: the QML debugger's, then
// the interface's (plugins, session, style), then the widgets' (style sheet).
void LaterPasses(std::vector<std::string>& args) {
  const auto none = [](std::string_view, const std::string&) {};
  QtPass(
      args,
      [](std::string_view o) {
        if (StartsWith(o, "-qmljsdebugger=")) return TTakes::Flag;
        return o == "-qmljsdebugger" ? TTakes::ValueIfNotLast : TTakes::Not;
      },
      none);
  QtPass(
      args,
      [](std::string_view o) {
        if (o == "-plugin") return TTakes::Value;
        if (o == "-reverse" || o == "-testability" || StartsWith(o, "-style=")) return TTakes::Flag;
        if (o == "-session" || o == "-style") return TTakes::ValueIfNotLast;
        return TTakes::Not;
      },
      none);
  QtPass(
      args,
      [](std::string_view o) {
        if (o == "-qdevel" || o == "-qdebug" || o == "-widgetcount" || StartsWith(o, "-stylesheet="))
          return TTakes::Flag;
        return o == "-stylesheet" ? TTakes::ValueIfNotLast : TTakes::Not;
      },
      none);
}

// ---- Platform plugins

// The platforms the plugins Qt would find offer, in lower case: those in the folder "platforms"
// of each library path, and with a platform plugin path, those in it and in the library paths
// themselves; plus those linked in. Each plugin is known by the keys its metadata names, read
// without loading it, as Qt's loader matches them.
QSet<QString> PlatformKeys(const std::vector<std::string>& libraryPaths, const QString& pluginPath) {
  static const QString kIid =
      QStringLiteral("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3");
  QSet<QString> keys;
  auto add = [&keys](const QJsonObject& meta) {
    if (meta.value(QStringLiteral("IID")).toString() != kIid) return;
    const QJsonArray named =
        meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
    for (const auto& key : named) keys.insert(key.toString().toLower());
  };
  QStringList folders;
  for (const std::string& path : libraryPaths) {
    folders << QString::fromStdString(path) + QStringLiteral("/platforms");
    if (!pluginPath.isEmpty()) folders << QString::fromStdString(path);
  }
  if (!pluginPath.isEmpty()) folders << pluginPath << pluginPath + QStringLiteral("/platforms");
  for (const QString& folder : folders) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
      const QString file = dir.absoluteFilePath(name);
      if (QLibrary::isLibrary(file)) add(QPluginLoader(file).metaData());
    }
  }
  for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) add(plugin.metaData());
  return keys;
}

// ---- Displays

// How a display was reached.
enum class TReach {
  Open,    // connected, and it answered where asked
  Absent,  // nothing there, or it refused
  Silent   // it did not take the connection, or did not answer, within the deadline
};

using TClock = std::chrono::steady_clock;

int MsLeft(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A socket that closes itself.
class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(TSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TSocket& operator=(TSocket&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Fd() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A stream socket connected to address by the deadline. Open with the socket; Absent with errno
// set (ENOENT, ECONNREFUSED, ...); Silent when the listener has not taken it by then: its backlog
// full (a Unix socket then refuses at once, and is asked again until the deadline) or a TCP peer
// that does not answer.
TReach ConnectBy(const sockaddr* address, socklen_t length, TClock::time_point deadline, TSocket& connected) {
  TSocket s(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.Fd() < 0) return TReach::Absent;
  for (;;) {
    if (::connect(s.Fd(), address, length) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && address->sa_family == AF_UNIX) {
      const int left = MsLeft(deadline);
      if (left == 0) return TReach::Silent;
      ::poll(nullptr, 0, std::min(left, 20));
      continue;
    }
    if (errno != EINPROGRESS) return TReach::Absent;
    pollfd p{s.Fd(), POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, MsLeft(deadline))) < 0 && errno == EINTR) {
    }
    if (ready == 0) return TReach::Silent;
    int error = 0;
    socklen_t size = sizeof(error);
    if (ready < 0 || ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return TReach::Absent;
    if (error != 0) {
      errno = error;
      return TReach::Absent;
    }
    break;
  }
  connected = std::move(s);
  return TReach::Open;
}

TReach ConnectUnix(const std::string& path, bool abstract, TClock::time_point deadline, TSocket& connected) {
  sockaddr_un address{};
  const size_t at = abstract ? 1 : 0;  // an abstract name begins with a zero byte
  if (path.empty() || at + path.size() >= sizeof(address.sun_path)) {
    errno = ENOENT;
    return TReach::Absent;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + at, path.data(), path.size());
  const socklen_t length = abstract
                               ? static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size())
                               : static_cast<socklen_t>(sizeof(address));
  return ConnectBy(reinterpret_cast<const sockaddr*>(&address), length, deadline, connected);
}

// TCP to host (a name, an address, or one in brackets) on port, each of its addresses in turn.
TReach ConnectTcp(std::string host, const std::string& protocol, int port, TClock::time_point deadline,
                  TSocket& connected) {
  addrinfo hints{};
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  hints.ai_family = protocol == "inet" ? AF_INET : protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (host.empty()) host = "localhost";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return TReach::Absent;
  TReach reach = TReach::Absent;
  for (const addrinfo* a = found; a && reach != TReach::Open; a = a->ai_next) {
    const TReach tried = ConnectBy(a->ai_addr, a->ai_addrlen, deadline, connected);
    if (tried != TReach::Absent || reach != TReach::Silent) reach = tried;
  }
  ::freeaddrinfo(found);
  return reach;
}

// Waits until the peer says something (or closes) after request was sent: Open then, Silent when
// it says nothing by the deadline.
TReach Answers(int fd, const void* request, size_t size, TClock::time_point deadline) {
  const char* at = static_cast<const char*>(request);
  while (size > 0) {
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready == 0) return TReach::Silent;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return TReach::Absent;
    }
    const ssize_t sent = ::send(fd, at, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return TReach::Absent;
    }
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MsLeft(deadline));
    if (ready > 0) return TReach::Open;
    if (ready == 0) return TReach::Silent;
    if (errno != EINTR) return TReach::Absent;
  }
}

// Whether the X server display names takes a connection and answers its setup by the deadline,
// reached as libxcb reaches it: a host name (or a protocol other than "unix") over TCP to port
// 6000 + n; else the abstract socket of /tmp/.X11-unix/Xn, the file itself where no abstract one
// listens, and TCP on this host where neither does and no protocol was named.
TReach ReachX11(const std::string& display, TClock::time_point deadline, TSocket& s) {
  char* parsedHost = nullptr;
  int number = 0, screen = 0;
  if (!xcb_parse_display(display.c_str(), &parsedHost, &number, &screen)) return TReach::Absent;
  const std::string host = parsedHost;
  std::free(parsedHost);
  const size_t slash = display.rfind('/');
  const std::optional<std::string> protocol =
      slash == std::string::npos ? std::nullopt : std::optional<std::string>(display.substr(0, slash));
  TReach reach;
  if ((!protocol || *protocol != "unix") && !host.empty() && host != "unix") {
    if (protocol && *protocol != "tcp" && *protocol != "inet" && *protocol != "inet6") return TReach::Absent;
    reach = ConnectTcp(host, protocol.value_or(""), 6000 + number, deadline, s);
  } else {
    if (protocol && *protocol != "unix") return TReach::Absent;
    const std::string file = "/tmp/.X11-unix/X" + std::to_string(number);
    reach = ConnectUnix(file, true, deadline, s);
    if (reach == TReach::Absent && (errno == ENOENT || errno == ECONNREFUSED)) {
      reach = ConnectUnix(file, false, deadline, s);
      if (reach == TReach::Absent && !protocol && host.empty())
        reach = ConnectTcp("", "", 6000 + number, deadline, s);
    }
  }
  if (reach != TReach::Open) return reach;
  // The connection setup of the protocol, least significant byte first, with no authorization:
  // every server answers it at once (with its setup, or a refusal).
  const uint8_t setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return Answers(s.Fd(), setup, sizeof(setup), deadline);
}

// A connection to the X server display names, as Qt's xcb platform opens it, with the screen it
// names; null when it fails or the server has no such screen (Qt would ask for it and abort).
// libxcb waits without end for a server that does not answer, so it is asked only once the server
// has answered in time; the first connection stays open meanwhile, so that a server that resets
// when its last client leaves does not reset in between.
std::shared_ptr<void> ConnectX11(const std::string& display, int answerMs, TReach& reach) {
  reach = TReach::Absent;
  if (display.empty()) return nullptr;  // xcb would fall back on our own DISPLAY, not the one asked
  TSocket asked;
  reach = ReachX11(display, TClock::now() + std::chrono::milliseconds(answerMs), asked);
  if (reach != TReach::Open) return nullptr;
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  if (xcb_connection_has_error(connection) || screen < 0 ||
      screen >= xcb_setup_roots_length(xcb_get_setup(connection))) {
    xcb_disconnect(connection);
    reach = TReach::Absent;
    return nullptr;
  }
  return std::shared_ptr<void>(connection,
                               [](void* c) { xcb_disconnect(static_cast<xcb_connection_t*>(c)); });
}

// The socket a Wayland client connects to: WAYLAND_DISPLAY (by default "wayland-0") as a full
// path, else in the runtime folder; empty when there is none to try.
std::string WaylandSocket(const char* waylandDisplay, const char* runtimeDir) {
  const std::string name = waylandDisplay ? waylandDisplay : "wayland-0";
  if (name.empty()) return {};
  if (name[0] == '/') return name;
  if (!Named(runtimeDir)) return {};
  return std::string(runtimeDir) + "/" + name;
}

// A connection to the Wayland compositor's socket whose compositor answers a first request by the
// deadline (wl_display.sync, which each compositor answers with the callback's done); null when
// nothing accepts it or it does not answer.
std::shared_ptr<void> ConnectWayland(const std::string& path, int answerMs, TReach& reach) {
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(answerMs);
  TSocket s;
  reach = ConnectUnix(path, false, deadline, s);
  if (reach != TReach::Open) return nullptr;
  // Object 1 (the display), request 0 (sync) of 12 bytes, the new callback's id 2, in our byte order.
  const uint32_t sync[3] = {1, 12u << 16, 2};
  reach = Answers(s.Fd(), sync, sizeof(sync), deadline);
  if (reach != TReach::Open) return nullptr;
  return std::shared_ptr<void>(new int(s.Release()), [](void* p) {
    ::close(*static_cast<int*>(p));
    delete static_cast<int*>(p);
  });
}

// A platform as it was asked for: "QT_QPA_PLATFORM=name" or "-platform name", the name quoted
// where it is empty or holds a blank.
std::string AskedFor(const std::string& by, const std::string& name) {
  const bool quoted = name.empty() || name.find_first_of(" \t") != std::string::npos;
  return by + (quoted ? "\"" + name + "\"" : name);
}

}  // namespace

TDisplayCheck CheckWindowSystem(const TWindowSystemSetting& setting) {
  // Qt's own order on Linux: Wayland first where a session names it, then X11 (its default).
  std::string platforms =
      (setting.WaylandDisplay || (setting.SessionType && std::string_view(setting.SessionType) == "wayland"))
          ? "wayland;xcb"
          : "xcb";
  // Who named the platforms, for telling the user: nobody (Qt's own choice), or as asked for.
  std::string askedFor;
  if (Named(setting.QpaPlatform)) {
    platforms = setting.QpaPlatform;
    askedFor = AskedFor("QT_QPA_PLATFORM=", platforms);
  }
  QString pluginPath =
      QString::fromLocal8Bit(Named(setting.PlatformPluginPath) ? setting.PlatformPluginPath : "");

  // The application object's first pass: the platform and where its plugins are; X11's names for
  // its window options count only while the platform named so far begins with xcb.
  TDisplayCheck check;
  check.Arguments = setting.Arguments;
  QtPass(
      check.Arguments,
      [&platforms](std::string_view o) {
        const bool x11 = StartsWith(platforms, "xcb");
        if (o == "-platformpluginpath" || o == "-platform" || o == "-platformtheme" ||
            o == "-qwindowgeometry" || o == "-qwindowtitle" || o == "-qwindowicon" ||
            (x11 && (o == "-geometry" || o == "-title" || o == "-icon")))
          return TTakes::Value;
        return TTakes::Not;
      },
      [&platforms, &askedFor, &pluginPath](std::string_view o, const std::string& value) {
        if (o == "-platform") {
          platforms = value;
          askedFor = AskedFor("-platform ", value);
        }
        if (o == "-platformpluginpath") pluginPath = QString::fromLocal8Bit(value.c_str());
      });

  std::optional<QSet<QString>> keys;
  bool anyOffered = false;
  bool xcbMade = false;
  std::optional<std::string> displayArgument;
  std::vector<std::string> tried;
  auto triedAlso = [&tried](const std::string& what) {
    if (std::find(tried.begin(), tried.end(), what) == tried.end()) tried.push_back(what);
  };
  // Each platform of the list is tried in turn ("name:arguments;..."); the first that opens is Qt's.
  for (const QString& entry : QString::fromLocal8Bit(platforms.c_str()).split(u';', Qt::SkipEmptyParts)) {
    const QStringList parts = entry.split(u':', Qt::SkipEmptyParts);
    if (parts.isEmpty()) continue;
    const QString name = parts.first().toLower();
    if (!keys) keys = PlatformKeys(setting.LibraryPaths, pluginPath);
    const bool offered = keys->contains(name);
    anyOffered = anyOffered || offered;
    TReach reach = TReach::Absent;
    if (name == QStringLiteral("xcb")) {
      if (offered && !xcbMade) {
        XcbPass(check.Arguments, displayArgument);
        xcbMade = true;
      }
      // "-display" with an empty name leaves DISPLAY in force, as Xlib reads it.
      const bool given = displayArgument && !displayArgument->empty();
      const std::string display = given ? *displayArgument : Named(setting.Display) ? setting.Display : "";
      if (offered && (check.Held = ConnectX11(display, setting.AnswerMs, reach))) {
        check.Usable = true;
        break;
      }
      const std::string named = given ? "-display " + display : "DISPLAY=" + display;
      if (reach == TReach::Silent) {
        check.Unanswered = named;
        break;
      }
      if (!display.empty()) triedAlso(named);
    } else if (name.startsWith(QStringLiteral("wayland"))) {
      const std::string socket = WaylandSocket(setting.WaylandDisplay, setting.RuntimeDir);
      if (offered && (check.Held = ConnectWayland(socket, setting.AnswerMs, reach))) {
        check.Usable = true;
        break;
      }
      const std::string named =
          std::string("WAYLAND_DISPLAY=") + (socket.empty() ? setting.WaylandDisplay : socket);
      if (reach == TReach::Silent) {
        check.Unanswered = named;
        break;
      }
      if (offered || Named(setting.WaylandDisplay)) triedAlso(named);
    } else if (offered) {
      check.Usable = true;  // a platform of its own (offscreen, vnc, ...)
      break;
    }
  }
  LaterPasses(check.Arguments);
  if (!check.Usable) {
    for (const std::string& t : tried) check.Tried += (check.Tried.empty() ? "" : ", ") + t;
    // Qt knows none of the platforms asked for (a list of none included).
    if (!askedFor.empty() && !anyOffered) check.NotInstalled = askedFor;
  }
  return check;
}

TDisplayCheck CheckWindowSystem(int argc, char** argv) {
  TWindowSystemSetting setting;
  setting.QpaPlatform = std::getenv("QT_QPA_PLATFORM");
  setting.PlatformPluginPath = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH");
  setting.SessionType = std::getenv("XDG_SESSION_TYPE");
  setting.Display = std::getenv("DISPLAY");
  setting.WaylandDisplay = std::getenv("WAYLAND_DISPLAY");
  setting.RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
  // QT_PLUGIN_PATH and Qt's own plugin folder, and the program's folder, which Qt adds once the
  // application object exists.
  for (const QString& path : QCoreApplication::libraryPaths())
    setting.LibraryPaths.push_back(path.toStdString());
  std::error_code error;
  const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
  if (!error) setting.LibraryPaths.push_back(program.parent_path().string());
  for (int i = 1; i < argc; ++i)
    if (argv[i]) setting.Arguments.emplace_back(argv[i]);
  return CheckWindowSystem(setting);
}

std::vector<std::string> WhyNoDisplay(const TDisplayCheck& check) {
  const auto with = [](std::string text, const std::string& what) {
    const size_t at = text.find("%s");
    return at == std::string::npos ? text + " " + what : text.replace(at, 2, what);
  };
  if (!check.Unanswered.empty()) return {with(MSG_NO_ANSWER, check.Unanswered)};
  if (!check.NotInstalled.empty()) return {with(MSG_NO_PLATFORM, check.NotInstalled)};
  std::vector<std::string> lines{MSG_NO_DISPLAY};
  if (!check.Tried.empty()) lines.push_back(check.Tried);
  return lines;
}

}  // namespace lumetra
