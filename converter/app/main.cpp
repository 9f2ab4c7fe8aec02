// The converter program: vidorix PROJECT [dvd]. Without an argument it ends at once, without a
// window; else it loads the interface language and shows the wizard until it closes. A project
// file that cannot be read is named on standard error; one that cannot be read or loaded shows the
// wizard's error page, and the program ends with an error. Where no display can be opened it ends at
// once with an error, saying so.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "converter/window/DvdPages.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_registry.h"
#include "core/ui/ExceptonDlg.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/QtLanguage.h"
#include "core/ui/UnreadSettings.h"
#include "core/ui/WindowSystem.h"
#include "platform/FfmpegLog.h"

namespace lumetra {
namespace {

// An exception that a slot lets through is shown in the exception window; the program goes on.
class TConverterApplication : public QApplication {
 public:
  using QApplication::QApplication;
  TQpzForm* Form = nullptr;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      const std::string type = CurrentExceptionType();
      std::string message;
      try {
        throw;
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
      if (reporting_ || !Form) {
        std::fprintf(stderr, "vidorix: %s: %s\n", type.c_str(), message.c_str());
        return false;
      }
      reporting_ = true;
      TExceptionForm window(Form);
      window.FillReport(type, message, TExceptionContext{&Form->Show, false, false, true});
      window.exec();
      reporting_ = false;
    }
    return false;
  }

 private:
  bool reporting_ = false;
};

// Tests that drive the real program (under a real X server) through LUMETRA_TEST_HOOK: the
// program writes "report" once its window shows the first page; a file "convert" holding an
// output file name makes it convert to AVI with the first preset, a file "dvd" holding a
// folder makes DVD folders there (no menu, the preset shown) from the DVD path, and "result"
// then tells how it ended; a file "close" closes the window.
void StartTestHook(TQpzForm& form) {
  const QString dir = QString::fromLocal8Bit(qgetenv("LUMETRA_TEST_HOOK"));
  if (dir.isEmpty()) return;
  auto write = [dir](const QString& name, const QString& text) {
    QFile f(dir + "/" + name + ".part");
    if (f.open(QIODevice::WriteOnly)) {
      f.write(text.toUtf8());
      f.close();
      QFile::rename(dir + "/" + name + ".part", dir + "/" + name);
    }
  };
  form.OnConversionEnd = [write](TPipelineResult r) {
    write(QStringLiteral("result"), r == TPipelineResult::prDone      ? QStringLiteral("result=done\n")
                                    : r == TPipelineResult::prStopped ? QStringLiteral("result=stopped\n")
                                                                      : QStringLiteral("result=failed\n"));
  };
  auto* timer = new QTimer(&form);
  timer->setInterval(100);
  QObject::connect(timer, &QTimer::timeout, &form, [&form, dir, write] {
    if (!form.isVisible()) return;
    if (!QFile::exists(dir + "/report"))
      write(QStringLiteral("report"),
            QStringLiteral("title=%1\npage=%2\n").arg(form.windowTitle()).arg(form.Page()));
    QFile convert(dir + "/convert");
    if (convert.exists() && convert.open(QIODevice::ReadOnly)) {
      const std::string out = QString::fromUtf8(convert.readAll()).trimmed().toStdString();
      convert.close();
      convert.remove();
      form.AskSaveFile = [out](const TSaveRequest&) { return out; };
      form.OutputButtonClick(TOutputButton::Avi);
      form.ConvertButtonClick();
    }
    QFile dvd(dir + "/dvd");
    if (dvd.exists() && dvd.open(QIODevice::ReadOnly)) {
      const std::string folder = QString::fromUtf8(dvd.readAll()).trimmed().toStdString();
      dvd.close();
      dvd.remove();
      form.DvdPages().AskFolder = [folder] { return folder; };
      form.ConvertButtonClick();  // page 8: the first item, no menu
      form.DvdPages().DestinationClick(kDvdTargetFolders);
      form.ConvertButtonClick();
    }
    if (QFile::exists(dir + "/close") && !form.Converting()) {
      // A message box still open (the end of the conversion) is answered first.
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
      form.close();
    }
  });
  timer->start();
}

}  // namespace
}  // namespace lumetra

int main(int argc, char** argv) {
  using namespace lumetra;
  RouteFfmpegLog("vidorix");
  // Where no display can be opened Qt could not start at all: the program ends with the reason
  // instead, naming the displays it tried. The project is named by the arguments Qt leaves.
  TDisplayCheck display = CheckWindowSystem(argc, argv);
  const TQpzCommandLine line = ParseQpzCommandLine(display.Arguments);
  if (!line.Run) return 0;

  TSettingsFile settings;
  if (OpenSettingsKey(settings, true) != 0)
    std::fprintf(stderr, "vidorix: the settings file cannot be read; defaults are used\n");
  SetSiteHosts(ReadSiteHosts(settings));
  const std::string problem = ProjectFileProblem(line.ProjectPath);
  if (!problem.empty() || !display.Usable) LoadLanguage(GetLanguage(&settings));  // the interface language
  if (!problem.empty())
    std::fprintf(stderr, "vidorix: %s\n%s: %s\n", MSG_FILE_NOT_FOUND.c_str(), line.ProjectPath.c_str(),
                 problem.c_str());
  if (!display.Usable) {
    for (const std::string& line : WhyNoDisplay(display)) std::fprintf(stderr, "vidorix: %s\n", line.c_str());
    return 1;
  }

  TConverterApplication app(argc, argv);
  display.Held.reset();  // Qt holds its own connection now
  // Qt's own dialogs follow the language too, which needs the application object.
  LoadInterfaceLanguage(GetLanguage(&settings));
  QApplication::setApplicationName(QStringLiteral("Vidorix"));
  TMessageBoxNotifier notifier;
  SetNotifier(&notifier);
  // A settings file that cannot be read is left as it is; the user is told once, at start.
  if (settings.ReadFailed()) ShowMessageBox(UnreadSettingsText(settings), MB_ICONWARNING);
  int result = 0;
  {
    TQpzForm form(line.ProjectPath, line.Dvd);
    app.Form = &form;
    StartTestHook(form);
    // Started from the editor, the converter comes to the front and takes the focus; a window
    // manager that keeps new windows from taking the focus by themselves grants it on this
    // request of the program.
    form.show();
    form.raise();
    form.activateWindow();
    result = app.exec();
    if (result == 0 && form.ProjectFailed()) result = 1;
    app.Form = nullptr;
  }
  SetNotifier(nullptr);
  return result;
}
