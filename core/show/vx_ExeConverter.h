// The show file writer: a copy of a player program with the project appended (icon, music,
// slide pictures and masks, the project in show mode, and the trailer with the project's offset).
#pragma once

#include <string>

#include "core/show/ShowFileOutput.h"

namespace lumetra {

class IProgress;
class TSlideShow;

// Where the writer takes its inputs from, and the size of the slide pictures.
struct TShowWriteEnv {
  // The folder of "Playvane1.dat" and "Playvane2.dat" (empty: beside the running program).
  std::string StubFolder;
  // The folder holding "Resources/Masks/" (empty: the program's data folder).
  std::string DataFolder;
  // Progress and cancel (nullptr: the project's ProgressForm, or none).
  IProgress* Progress = nullptr;
  // The slide pictures' size (0: 1600 x the project's ProportionHeight).
  int ExportWidth = 0;
  int ExportHeight = 0;
};

// Write the show program (from "Playvane1.dat") or the screensaver (from "Playvane2.dat") as
// fileName. `error` is empty on success, else a localised prefix, CR LF and the reason. True
// when the file was written (not cancelled, no error): the caller then tells `leftOut`, when it
// is not empty, and offers to open the file.
// leftOut (when given) receives the warning that names the files the show went without, and why,
// as the converter names them for a video (CheckProjectFiles, LeftOutFilesText): the project's
// files that are not there (pictures, theme, music), those that cannot be read or whose folder
// cannot be entered (MSG_ACCESS_DENIED), tracks that are no regular file (MSG_MUSIC_NOT_IN_SHOW:
// a FIFO, a device, a folder) and tracks whose reading or transcoding failed, each with the
// reason (MSG_ERROR_READ); each once. "" when nothing was left out.
bool WriteShowExe(TSlideShow& show, const std::string& fileName, std::string& error,
                  const TShowWriteEnv& env = {}, std::string* leftOut = nullptr);
bool WriteShowScreensaver(TSlideShow& show, const std::string& fileName, std::string& error,
                          const TShowWriteEnv& env = {}, std::string* leftOut = nullptr);

// The pieces after the stub into `out`; false when the user cancelled (no project, no trailer).
// Every byte range of the project is reset to -1 first, so that a piece left out never points at
// old bytes. Throws EShowFileError when the output cannot be written. leftOut as for WriteShowExe.
bool WriteShowContainer(TSlideShow& show, TShowFileOutput& out, const std::string& stubFile,
                        const TShowWriteEnv& env, std::string* leftOut = nullptr);

// One piece each, recording its byte range. Tracks and masks that cannot be read are left out
// and answer the error text; nothing of them is written.
std::string WriteMusicTrack(TSlideShow& show, int index, TShowFileOutput& out);
void WriteSlideJpeg(TSlideShow& show, int index, TShowFileOutput& out, int width, int height);
std::string WriteSlideMask(TSlideShow& show, int index, TShowFileOutput& out, const std::string& dataFolder);

// The project's icon after the stub, when it names a valid icon file of at most 1 MB; its byte
// range, or -1 and -1 when it was left out.
void WriteShowIcon(const std::string& iconFile, TShowFileOutput& out, std::int64_t& startPos,
                   std::int64_t& endPos);

}  // namespace lumetra
