// The DVD pipeline: the show's title video, the menu video and its button, the DVD folder
// authored from them, and the folder kept, written as an ISO image or burned; each run in its
// own private temporary folder, removed at the end whatever happens.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter/dvd/DvdDrive.h"
#include "converter/dvd/DvdServices.h"
#include "converter/vx_video.h"
#include "platform/pixels/Bitmap32.h"

namespace lumetra {

class INotifier;
class TSlideShow;
class TTransitionList;

enum class TDvdTarget { dtFolders, dtIso, dtDisc };

// The steps of a run, in order; OnProgress names the one under way.
enum class TDvdStage : int { dsTitleVideo, dsMenuVideo, dsSubpictures, dsAuthoring, dsWriting };
inline constexpr int kDvdStageCount = 5;

// The menu of the DVD.
struct TDvdMenu {
  bool Chosen = true;  // false: the DVD is the title alone
  int Duration = 30;   // s of menu video, at most MaxDvdMenuSeconds of the preset's rate
  std::string Music;   // music file under the menu; empty: silent
  std::string Title;   // drawn on the plain menu
  std::string ButtonCaption = "Воспроизвести";
  // The menu picture from the menu editor: drawn at width x height (the preset's frame),
  // with the button caption's rectangle in it. Unset: the plain menu of our own drawing.
  std::function<TBitmap32(int width, int height, TFloatRect& caption)> Draw;
};

struct TDvdJob {
  TDvdTarget Target = TDvdTarget::dtFolders;
  TVideoOutputOptions Preset;  // a DVD preset (output type okDVD)
  TDvdMenu Menu;
  std::string OutputFolder;  // DVD folders: where the folder "DVD" (or "DVD_n") is made
  std::string IsoFile;       // ISO image: the file
  TDvdDrive Drive;           // disc: the drive
  int SpeedKBs = 0;          // disc: ParseWriteSpeed of the chosen speed; 0: the drive's best
  std::string VolumeLabel = std::string(kDefaultVolumeLabel);
  // Where the run's private temporary folder is made; empty: $TMPDIR, else /var/tmp or /tmp.
  std::string TempFolder;
};

enum class TDvdOutcome { doDone, doStopped, doFailed };

struct TDvdResult {
  TDvdOutcome Outcome = TDvdOutcome::doFailed;
  // For a failure: MSG_DVD_ERROR, a line break and what went wrong (the tool's own line).
  std::string Error;
  std::string DvdFolder;         // DVD folders: the folder made (the end page opens it)
  std::vector<std::string> Log;  // what the tools printed (the window's log)
  // Time each stage added to the run. The menu (its video, subpictures and spumux) is made
  // alongside the title video: its stage holds only the wait for it after the title.
  std::array<double, kDvdStageCount> StageSeconds{};
  double MenuWorkSeconds = 0;  // the menu's own time, alongside the title
  double TotalSeconds = 0;
};

// Whether the DVD authoring tools are installed: dvdauthor, and spumux for a menu. When one is
// missing, error says which and where it comes from.
bool DvdAuthoringAvailable(bool menu, const std::string& searchPath, std::string& error);

// The DVD preset with the frame the slides and the menu are drawn in: square pixels in the
// shape the DVD shows (DvdPictureSize), whatever frame the preset names; the encoder scales it
// to the disc's 720 pixels and marks the shape.
TVideoOutputOptions DvdFramePreset(const TVideoOutputOptions& preset, int screenProportion);

class TDvdPipeline {
 public:
  TDvdPipeline(TSlideShow& show, TTransitionList& transitions, IDvdBurner& burner);

  // Runs job on the caller's thread; the menu is made on a thread of the run's own, and the
  // encoders have their own threads. Every callback comes on the caller's thread.
  // A stage starts only when the one before succeeded; a stop or a failure removes what
  // the run made (its temporary folder, a DVD folder or image not complete).
  TDvdResult Run(const TDvdJob& job);

  // Progress: the stage under way and its share done, 0..1; called on the caller's thread.
  std::function<void(TDvdStage, double)> OnProgress;
  // The title video's sound track while it is made, percent; on the caller's thread.
  std::function<void(double)> OnAudioProgress;
  // Every frame of the title video handed to the encoder (the window's preview).
  std::function<void(const TBitmap32&)> OnFrame;
  // Called while the run waits (the window lets its events run).
  std::function<void()> OnProcessMessages;
  const std::atomic<bool>* StopConverting = nullptr;
  INotifier* Notifier = nullptr;  // warnings of the title video (missing files)
  std::string MasksFolder;        // mask pictures of the mask transition; empty: the program's
  int LookAhead = 2;
  int ToolTimeoutMs = 4 * 3600 * 1000;  // per tool run
  std::string SearchPath;               // where the tools are looked for; empty: $PATH
  // Asked while the drive holds no DVD that can be written (MSG_DVD_NOT_REC, Retry/Cancel):
  // true looks again, false gives up. Unset: the run fails at once.
  std::function<bool()> OnRetryDisc;
  // Bytes free in a folder; the default asks the file system (tests replace it).
  std::function<std::int64_t(const std::string&)> FreeSpace;

  // The DVD folder for DVD folders: folder + "DVD", else "DVD_" + n with the first free n from 1.
  static std::string MakeDvdFolder(const std::string& folder);

 private:
  struct TRun;
  bool Stopped() const { return StopConverting && StopConverting->load(); }
  void Progress(TDvdStage stage, double share);

  TSlideShow& show_;
  TTransitionList& transitions_;
  IDvdBurner& burner_;
};

}  // namespace lumetra
