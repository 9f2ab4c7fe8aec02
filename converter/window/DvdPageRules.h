// The rules of the converter window's DVD path as plain functions: the destination choices, the
// drive and speed lists, the progress of a DVD run on the gauges, the end page, and the DVD job
// built from what the pages chose.
#pragma once

#include <string>
#include <vector>

#include "converter/dvd/vx_DvdCreator.h"

namespace lumetra {

// The destination as the window keeps it (0 disc, 1 DVD folders, 2 ISO image).
enum : int { kDvdTargetDisc = 0, kDvdTargetFolders = 1, kDvdTargetIso = 2 };
TDvdTarget DvdTargetOf(int dvdTarget);

// What the settings page shows for a destination.
struct TDvdTargetView {
  bool DriveListsVisible = false;  // DeviceDvdBox, SpeedDvdBox and their labels
  bool PathBoxVisible = false;     // the temporary-files folder (disc and ISO image)
};
TDvdTargetView DvdTargetView(TDvdTarget target);

// The drive list of the destination page: one item per drive; the disc button is enabled
// only when there is one.
struct TDriveListView {
  std::vector<std::string> Items;
  bool DiscButtonEnabled = false;
};
TDriveListView DriveListView(const std::vector<TDvdDrive>& drives);

// What a click on the disc button does: the message shown instead of the settings page
// (MSG_DVD_NOT_INIT, a warning, when discs cannot be written here; MSG_NONE_DEVICES without
// drives), else the settings page with the drive checked.
struct TDiscButtonStep {
  bool ShowSettings = false;
  std::string Message;
  int MessageFlags = 0;
};
TDiscButtonStep DiscButtonStep(std::size_t driveCount, bool driveInterface = true);

// The settings page for the drive check's result. Ready: the Convert button and the speed list
// enabled and the state text hidden; else both disabled and the text shown. beforeStart: the
// check the Convert button makes, which leaves the speed list as it is.
struct TDriveView {
  bool Ready = false;
  bool ConvertEnabled = false;
  bool SpeedEnabled = false;
  bool LabelVisible = true;
  std::string Label;
  bool FillSpeeds = false;  // replace the speed list with Speeds, the first selected
  std::vector<std::string> Speeds;
  bool Recheck = false;  // check again in 2 s
};
TDriveView DriveView(const TDriveCheck& check, bool beforeStart);

// The encoding page during a DVD run.
enum class TStepMark { smNone, smRunning, smDone };
struct TDvdGaugeView {
  int Video = 0, VideoMax = 100;  // Gauge3: the title 0..100, then the menu 100..120
  int Dvd = 0, DvdMax = 100;      // Gauge4: authoring 0..20, then writing 20..100
  TStepMark VideoMark = TStepMark::smNone, DvdMark = TStepMark::smNone;
};
TDvdGaugeView DvdGaugeView(TDvdStage stage, double share, bool menuChosen, TDvdTarget target);

// The end page of a DVD run: the text, the open button's caption and state, and the message
// box shown (MSG_DVD_COMPLETE, or the error with the error icon; none after a stop).
struct TDvdEndView {
  std::string Text;
  std::string OpenCaption;
  bool OpenEnabled = false;
  std::string Message;
  int MessageFlags = 0;
};
TDvdEndView DvdEndView(TDvdOutcome outcome, TDvdTarget target, const std::string& error);

// What the DVD pages chose, for the job.
struct TDvdChoice {
  TDvdTarget Target = TDvdTarget::dtFolders;
  TVideoOutputOptions Preset;
  int ScreenProportion = 0;  // the show's: the DVD's shape follows it
  bool MenuChosen = false;
  TDvdMenu Menu;             // duration, music, title, and the menu editor's picture (Draw)
  std::string OutputFolder;  // DVD folders
  std::string IsoFile;       // ISO image
  std::string TempFolder;    // disc and ISO image: the temporary-files folder
  TDvdDrive Drive;           // disc
  std::string SpeedText;     // disc: the chosen item of the speed list
};
// The job of a run. The menu picture is drawn here, on the caller's thread (the window's: the
// menu editor's view lives there); the job then carries the finished picture, so the run may
// go on any thread.
TDvdJob MakeDvdJob(const TDvdChoice& choice);

// The folder a disc's file system is mounted on, from the text of /proc/mounts; empty when
// the device is not mounted.
std::string MountPointOf(const std::string& device, const std::string& mounts);

}  // namespace lumetra
