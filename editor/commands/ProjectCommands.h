// The commands that act on the project as a whole and make its outputs: the save question, the
// file dialogs of projects, show programs and screensavers, writing the show program and the
// screensaver, and starting the converter for a video or a DVD.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace lumetra {

class IEditorHost;
class TSlideShow;

// The file dialogs of the project commands.
enum class TFileKind { OpenProject, SaveProject, SaveProgram, SaveScreensaver };

// A dialog filter from a caption of the language file ("Files (*.ext)"): its text with the
// pattern given here. Linux names need no extension, so programs and screensavers offer "*".
QString DialogFilter(const std::string& caption, const QString& pattern);

// The name the save dialogs of the project and its outputs suggest: the project's name in the
// project's folder, so that they open there (the bare name for a project never saved).
std::string SuggestedSaveName(const TSlideShow& show);

// The converter's argument vector after its program name: the project file's whole path, then "dvd"
// for a DVD.
std::vector<std::string> ConverterArguments(const std::string& projectFile, bool dvd);

// Starts program with args (no shell, not waited for) in folder, on the display the editor runs
// on, with only the standard descriptors of ours; false with the reason. When it ends with a
// failure before its window comes up (StartFollowedProgram), the user is told so
// (MSG_CONVERTER_NOT_STARTED), with the program and why.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, std::string& error);

class TProjectCommands {
 public:
  explicit TProjectCommands(IEditorHost& host);

  // Asks for a file name of a kind, suggesting a name; "" when cancelled. Tests replace it.
  std::function<std::string(TFileKind kind, const std::string& suggested)> AskFileName;
  // Offers to open a written show program or screensaver. Tests replace it.
  std::function<void(const std::string& file)> OfferToOpen;
  // The converter program (empty: "vidorix" beside the editor).
  std::string ConverterProgram;
  // The folder of the player stubs (empty: beside the editor).
  std::string StubFolder;

  // The save question of new, open and close: true when the command may go on (no changes, saved,
  // or the user chose not to save).
  bool AskSaveChanges();
  // The show program (screensaver false) or the screensaver.
  void SaveShow(bool screensaver);
  // Saves the project and starts the converter for a video or a DVD.
  void SaveVideo(bool dvd);

 private:
  IEditorHost& host_;
};

}  // namespace lumetra
