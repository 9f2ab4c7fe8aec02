#include "core/ui/WindowSystem.h"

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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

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

// A connection to the X server display names, as Qt's xcb platform opens it, with the screen it
// names; null when it fails or the server has no such screen (Qt would ask for it and abort).
std::shared_ptr<void> ConnectX11(const std::string& display) {
  if (display.empty()) return nullptr;  // xcb would fall back on our own DISPLAY, not the one asked
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  if (xcb_connection_has_error(connection) || screen < 0 ||
      screen >= xcb_setup_roots_length(xcb_get_setup(connection))) {
    xcb_disconnect(connection);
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

// A connection to the Wayland compositor's socket; null when nothing accepts it.
std::shared_ptr<void> ConnectWayland(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<void>(new int(fd), [](void* p) {
    ::close(*static_cast<int*>(p));
    delete static_cast<int*>(p);
  });
}

}  // namespace

TDisplayCheck CheckWindowSystem(const TWindowSystemSetting& setting) {
  // Qt's own order on Linux: Wayland first where a session names it, then X11 (its default).
  std::string platforms =
      (setting.WaylandDisplay || (setting.SessionType && std::string_view(setting.SessionType) == "wayland"))
          ? "wayland;xcb"
          : "xcb";
  if (Named(setting.QpaPlatform)) platforms = setting.QpaPlatform;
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
      [&platforms, &pluginPath](std::string_view o, const std::string& value) {
        if (o == "-platform") platforms = value;
        if (o == "-platformpluginpath") pluginPath = QString::fromLocal8Bit(value.c_str());
      });

  std::optional<QSet<QString>> keys;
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
    if (name == QStringLiteral("xcb")) {
      if (offered && !xcbMade) {
        XcbPass(check.Arguments, displayArgument);
        xcbMade = true;
      }
      // "-display" with an empty name leaves DISPLAY in force, as Xlib reads it.
      const bool given = displayArgument && !displayArgument->empty();
      const std::string display = given ? *displayArgument : Named(setting.Display) ? setting.Display : "";
      if (offered && (check.Held = ConnectX11(display))) {
        check.Usable = true;
        break;
      }
      if (!display.empty()) triedAlso(given ? "-display " + display : "DISPLAY=" + display);
    } else if (name.startsWith(QStringLiteral("wayland"))) {
      const std::string socket = WaylandSocket(setting.WaylandDisplay, setting.RuntimeDir);
      if (offered && (check.Held = ConnectWayland(socket))) {
        check.Usable = true;
        break;
      }
      if (offered || Named(setting.WaylandDisplay))
        triedAlso(std::string("WAYLAND_DISPLAY=") + (socket.empty() ? setting.WaylandDisplay : socket));
    } else if (offered) {
      check.Usable = true;  // a platform of its own (offscreen, vnc, ...)
      break;
    }
  }
  LaterPasses(check.Arguments);
  if (!check.Usable)
    for (const std::string& t : tried) check.Tried += (check.Tried.empty() ? "" : ", ") + t;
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

}  // namespace lumetra
