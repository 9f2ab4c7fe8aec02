#include "editor/commands/ProjectCommands.h"

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <filesystem>

#include "core/files/FileNameText.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/show/vx_ExeConverter.h"
#include "core/ui/FinalSaveDlg.h"
#include "core/ui/FormKit.h"
#include "core/ui/StartedPrograms.h"
#include "editor/commands/EditorHost.h"
#include "platform/ChildProcess.h"
#include "platform/ProgramPaths.h"

namespace lumetra {

namespace {

bool IsExecutableFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Hourglass for the length of a scope.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The save dialog. With a default suffix it is Qt's own dialog, which adds the suffix to a name
// typed without one before it asks whether to replace an existing file: the question names the
// file that will be written. (A native dialog asks about the name as typed, and Qt adds the
// suffix only after it has closed.)
QString AskSaveName(QWidget* owner, const QString& suggested, const QString& filters, const QString& suffix) {
  QFileDialog dialog(owner, QString(), suggested, filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!suffix.isEmpty()) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(suffix);
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

std::string AskWithDialog(QWidget* owner, TFileKind kind, const std::string& suggested) {
  const QString all = DialogFilter(CAPTION_ALL_FILTER, QStringLiteral("*"));
  const QString projects =
      DialogFilter(CAPTION_QPZ_FILTER, QStringLiteral("*.qpz")) + QStringLiteral(";;") + all;
  QString chosen;
  switch (kind) {
    case TFileKind::OpenProject:
      chosen = QFileDialog::getOpenFileName(owner, QString(), Q(suggested), projects);
      break;
    case TFileKind::SaveProject:
      chosen = AskSaveName(owner, Q(suggested), projects, QStringLiteral("qpz"));
      break;
    // Show programs and screensavers are written under the name as typed.
    case TFileKind::SaveProgram:
      chosen = AskSaveName(owner, Q(suggested), DialogFilter(CAPTION_EXE_FILTER, QStringLiteral("*")), {});
      break;
    case TFileKind::SaveScreensaver:
      chosen = AskSaveName(owner, Q(suggested), DialogFilter(CAPTION_SCR_FILTER, QStringLiteral("*")), {});
      break;
  }
  return chosen.toStdString();
}

}  // namespace

QString DialogFilter(const std::string& caption, const QString& pattern) {
  QString text = Q(caption).trimmed();
  const qsizetype open = text.lastIndexOf(QLatin1Char('('));
  if (open > 0 && text.endsWith(QLatin1Char(')'))) text = text.left(open).trimmed();
  return text + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

std::string SuggestedSaveName(const TSlideShow& show) {
  const std::string name = show.GetProjectName();
  if (show.FileName.empty()) return name;
  return (std::filesystem::path(show.FileName).parent_path() / name).string();
}

std::vector<std::string> ConverterArguments(const std::string& projectFile, bool dvd) {
  // The converter runs in its own folder: a relative name would lead it nowhere.
  std::vector<std::string> args{WholeFilePath(projectFile)};
  if (dvd) args.emplace_back("dvd");
  return args;
}

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, std::string& error) {
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  const auto failed = [program](const TChildEnd& end) {
    ShowMessageBox(
        MSG_CONVERTER_NOT_STARTED + "\r\n" + OneLineName(program).toStdString() + "\r\n" + FailureReason(end),
        MB_ICONERROR);
  };
  error = StartFollowedProgram({command, folder, {}, true}, failed);
  return error.empty();
}

TProjectCommands::TProjectCommands(IEditorHost& host) : host_(host) {
  AskFileName = [this](TFileKind kind, const std::string& suggested) {
    return AskWithDialog(host_.Window(), kind, suggested);
  };
  OfferToOpen = [this](const std::string& file) {
    TMessageForm dialog(host_.Window());
    dialog.FileName = file;
    dialog.exec();
  };
}

bool TProjectCommands::AskSaveChanges() {
  if (!host_.Show().Modified) return true;
  const int r = ShowMessageBox(host_.Notifier(), MSG_PROJECT_CHANGE, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r == IDCANCEL) return false;
  if (r == IDYES) return host_.SaveProject(false);
  return true;
}

void TProjectCommands::SaveShow(bool screensaver) {
  host_.StopPreview(false);
  TSlideShow& show = host_.Show();
  const std::string name =
      AskFileName(screensaver ? TFileKind::SaveScreensaver : TFileKind::SaveProgram, SuggestedSaveName(show));
  if (name.empty()) return;
  // The player's own texts (title, password dialog, questions) in the interface's language.
  show.Localization.LoadCurrentTexts();
  TShowWriteEnv env;
  env.StubFolder = StubFolder;
  std::string error, leftOut;
  bool written = false;
  {
    TWaitCursor wait;
    written = screensaver ? WriteShowScreensaver(show, name, error, env, &leftOut)
                          : WriteShowExe(show, name, error, env, &leftOut);
  }
  if (!error.empty()) {
    ShowMessageBox(host_.Notifier(), error, MB_ICONERROR);
    return;
  }
  if (!written) return;
  // The music the show went without, and why, before the question whether to open it.
  if (!leftOut.empty()) ShowMessageBox(host_.Notifier(), leftOut, MB_ICONWARNING);
  if (OfferToOpen) OfferToOpen(name);
}

void TProjectCommands::SaveVideo(bool dvd) {
  host_.StopPreview(false);
  TSlideShow& show = host_.Show();
  if (show.GetSlideCount() == 0) return;
  const std::string converter = ConverterProgram.empty() ? ExecutableDir() + "vidorix" : ConverterProgram;
  // A missing converter is reported before anything is saved.
  if (!IsExecutableFile(converter)) {
    ShowMessageBox(host_.Notifier(), MSG_NOT_FOUND_QPZEXE, MB_ICONERROR);
    return;
  }
  if (!FileExists(show.FileName) &&
      ShowMessageBox(host_.Notifier(), MSG_SAVE_PROJECT, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The converter reads the project from its file: what it converts is what the user sees.
  if (!host_.SaveProject(false)) return;
  std::string error;
  const std::string folder = std::filesystem::path(converter).parent_path().string();
  if (!StartDetachedProgram(converter, ConverterArguments(show.FileName, dvd), folder, error))
    ShowMessageBox(host_.Notifier(), MSG_NOT_FOUND_QPZEXE + "\r\n" + error, MB_ICONERROR);
}

}  // namespace lumetra
