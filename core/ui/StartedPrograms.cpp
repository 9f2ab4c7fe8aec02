#include "core/ui/StartedPrograms.h"

#include <QtGui/qguiapplication_platform.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/lang/NamedTexts.h"
#include "core/ui/QtUiPoster.h"

// Xlib's own header would clash with Qt's declaration of Display; the display's name is all we
// ask of it.
extern "C" char* XDisplayString(Display* display);

namespace lumetra {

namespace {

// A followed program's end, handed from the thread that follows it to the GUI thread. It belongs
// to the application, not to the window that started the program, which may close first.
class TFollowedProgram : public QObject {
 public:
  TFollowedProgram(std::function<void(const TChildEnd&)> failed, int startMs)
      : QObject(QCoreApplication::instance()), failed_(std::move(failed)), startMs_(startMs) {
    started_.start();
  }
  ~TFollowedProgram() override {
    // Told nothing from here on; a hand-off under way is finished first.
    watch_.reset();
  }
  TFollowedProgram(const TFollowedProgram&) = delete;
  TFollowedProgram& operator=(const TFollowedProgram&) = delete;

  // "" when the program started, else why not (the object is then deleted).
  std::string Start(const TDetachedChild& child) {
    watch_ = std::make_unique<TChildWatch>(child, [this](const TChildEnd& end) {
      // Measured when it ended, not when the GUI thread gets to it.
      const bool early = startMs_ < 0 || started_.elapsed() < startMs_;
      PostToContext(this, [this, end, early] { Ended(end, early); });
    });
    if (watch_->Pid() > 0) return {};
    const std::string error = watch_->Error();
    delete this;
    return error;
  }

 private:
  void Ended(const TChildEnd& end, bool early) {
    deleteLater();
    if (early && !end.Succeeded() && failed_) failed_(end);
  }

  std::function<void(const TChildEnd&)> failed_;
  int startMs_;
  QElapsedTimer started_;
  std::unique_ptr<TChildWatch> watch_;
};

}  // namespace

std::vector<std::string> DisplayEnvironment() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  const QString platform = QGuiApplication::platformName();
  if (platform == QStringLiteral("xcb")) {
    // The display Qt opened, which -display may have named where DISPLAY names none or another.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display()) return {std::string("DISPLAY=") + XDisplayString(x11->display())};
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return {std::string("DISPLAY=") + display};
    return {};
  }
  if (platform.startsWith(QStringLiteral("wayland"))) {
    // Qt's compositor is the one WAYLAND_DISPLAY names, by default wayland-0.
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    return {std::string("WAYLAND_DISPLAY=") + (socket && *socket ? socket : "wayland-0")};
  }
  return {};
}

std::string FailureReason(const TChildEnd& end) {
  if (!end.LastLine.empty()) return end.LastLine;
  // The language file's text is not a format: only its first mark is replaced.
  const auto with = [](std::string text, const char* mark, const std::string& value) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
  };
  if (end.State == TChildState::csSignalled) {
    const char* name = ::sigabbrev_np(end.Code);
    const std::string named = name ? " (SIG" + std::string(name) + ")" : std::string();
    return with(MSG_ENDED_BY_SIGNAL, "%s", std::to_string(end.Code) + named);
  }
  return with(MSG_EXIT_STATUS, "%d", std::to_string(end.Code));
}

std::string StartFollowedProgram(TDetachedChild child, std::function<void(const TChildEnd&)> failed,
                                 int startMs) {
  for (std::string& entry : DisplayEnvironment()) child.Env.push_back(std::move(entry));
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    const TChildWatch reaped(child, nullptr);
    return reaped.Error();
  }
  return (new TFollowedProgram(std::move(failed), startMs))->Start(child);
}

}  // namespace lumetra
