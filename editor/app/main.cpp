// The editor program: loads the interface language, creates the project and the main window,
// and runs until the window closes. Where no display can be opened it ends at once with an error,
// saying so.
#include "editor/mainwindow/Main.h"

#include <QTimer>
#include <cstdio>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_registry.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/QtLanguage.h"
#include "core/ui/ScreenProportion.h"
#include "core/ui/UnreadSettings.h"
#include "core/ui/WindowSystem.h"
#include "editor/mainwindow/EditorApplication.h"
#include "platform/FfmpegLog.h"

int main(int argc, char** argv) {
  using namespace lumetra;
  RouteFfmpegLog("lumetra");
  TSettingsFile settings;
  // A settings folder that cannot be made or read leaves the defaults; the editor still runs.
  if (OpenSettingsKey(settings, true) != 0)
    std::fprintf(stderr, "lumetra: the settings file cannot be read; defaults are used\n");
  // Where no display can be opened Qt could not start at all: the editor ends with the reason
  // instead, naming the displays it tried.
  TDisplayCheck display = CheckWindowSystem(argc, argv);
  if (!display.Usable) {
    LoadLanguage(GetLanguage(&settings));
    for (const std::string& line : WhyNoDisplay(display)) std::fprintf(stderr, "lumetra: %s\n", line.c_str());
    return 1;
  }
  TEditorApplication app(argc, argv);
  display.Held.reset();  // Qt holds its own connection now
  QApplication::setApplicationName(QStringLiteral("Lumetra"));

  SetSiteHosts(ReadSiteHosts(settings));
  LoadInterfaceLanguage(GetLanguage(&settings));

  TMessageBoxNotifier notifier;
  SetNotifier(&notifier);
  // A settings file that cannot be read is left as it is; the user is told once, at start.
  if (settings.ReadFailed()) ShowMessageBox(UnreadSettingsText(settings), MB_ICONWARNING);

  // New projects take the proportion of the screen the editor runs on.
  TSlideShow show(DetectScreenProportion());
  int result = 0;
  {
    TMainForm form(show, settings);
    app.OnException = [&form](const std::string& type, const std::string& message) {
      form.ShowException(type, message);
    };
    if (argc > 1) form.SetStartProject(argv[1]);
    form.showMaximized();
    result = app.exec();
    app.OnException = nullptr;
  }
  SetNotifier(nullptr);
  if (!settings.Flush() && !settings.ReadFailed())
    std::fprintf(stderr, "lumetra: the settings file cannot be written\n");
  return result;
}
