/*
 * Turns the DVD pages' state into plain values that the window applies: which destination an index
 * means, which boxes show, what the disc button and a drive check do, how a run's stage and share
 * fill the two gauges, what the end page says, and the job built from the pages' choices. No
 * function here touches a widget. MakeDvdJob calls out only to draw the menu picture, and
 * MountPointOf parses mount table text.
 */
#include "converter/window/DvdPageRules.h"

#include <algorithm>
#include <cmath>

#include "converter/window/QpzRules.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

TDvdTarget DvdTargetOf(int dvdTarget) {
  switch (dvdTarget) {
    case kDvdTargetDisc:
      return TDvdTarget::dtDisc;
    case kDvdTargetIso:
      return TDvdTarget::dtIso;
    default:
      // Any index other than disc or ISO, out-of-range ones included, means DVD folders.
      return TDvdTarget::dtFolders;
  }
}

TDvdTargetView DvdTargetView(TDvdTarget target) {
  TDvdTargetView v;
  v.DriveListsVisible = target == TDvdTarget::dtDisc;
  v.PathBoxVisible = target != TDvdTarget::dtFolders;
  return v;
}

TDriveListView DriveListView(const std::vector<TDvdDrive>& drives) {
  TDriveListView v;
  for (const TDvdDrive& d : drives) v.Items.push_back(d.Description());
  v.DiscButtonEnabled = !v.Items.empty();
  return v;
}

TDiscButtonStep DiscButtonStep(std::size_t driveCount, bool driveInterface) {
  TDiscButtonStep s;
  // The drive interface is checked first, so without it the drive count does not matter.
  if (!driveInterface) {
    s.Message = MSG_DVD_NOT_INIT;
    s.MessageFlags = MB_ICONWARNING;
  } else if (driveCount == 0) {
    s.Message = MSG_NONE_DEVICES;
    s.MessageFlags = MB_ICONINFORMATION;
  } else {
    s.ShowSettings = true;
  }
  return s;
}

TDriveView DriveView(const TDriveCheck& check, bool beforeStart) {
  TDriveView v;
  v.Ready = check.State == TDriveReady::drReady;
  v.ConvertEnabled = v.SpeedEnabled = v.Ready;
  v.LabelVisible = !v.Ready;
  v.Label = v.Ready ? std::string() : check.Text;
  v.Recheck = !v.Ready && check.Recheck;
  // The check before a start only says whether to go on; the chosen speed stays.
  if (v.Ready && !beforeStart) {
    v.FillSpeeds = true;
    v.Speeds = check.Speeds;
  }
  return v;
}

TDvdGaugeView DvdGaugeView(TDvdStage stage, double share, bool menuChosen, TDvdTarget target) {
  TDvdGaugeView v;
  // Shares outside 0..1 are clamped before they reach either gauge.
  share = std::clamp(share, 0.0, 1.0);
  v.VideoMax = menuChosen ? 120 : 100;
  v.DvdMax = target == TDvdTarget::dtFolders ? 20 : 100;
  switch (stage) {
    case TDvdStage::dsTitleVideo:
      v.Video = Round(share * 100);
      v.VideoMark = TStepMark::smRunning;
      break;
    case TDvdStage::dsMenuVideo:
    case TDvdStage::dsSubpictures:
      // The menu fills 100..120: dsMenuVideo at share 0.5 gives 110, and dsSubpictures always
      // gives the full 120.
      v.Video = 100 + Round((stage == TDvdStage::dsMenuVideo ? share : 1.0) * 20);
      v.VideoMark = TStepMark::smRunning;
      break;
    case TDvdStage::dsAuthoring:
      v.Video = v.VideoMax;
      v.VideoMark = TStepMark::smDone;
      // For DVD folders DvdMax is 20, so authoring alone fills the gauge; for a disc or an image
      // it fills only the first fifth of 100.
      v.Dvd = Round(share * 20);
      v.DvdMark = TStepMark::smRunning;
      break;
    case TDvdStage::dsWriting:
      v.Video = v.VideoMax;
      v.VideoMark = TStepMark::smDone;
      // Writing alone reaches at most 20 + 79 = 99 at share 1; the last-step check below lifts it
      // to DvdMax.
      v.Dvd = 20 + Round(share * 79);
      v.DvdMark = TStepMark::smRunning;
      break;
  }
  // The last step done fills its gauge and is marked done.
  const bool lastStep =
      target == TDvdTarget::dtFolders ? stage == TDvdStage::dsAuthoring : stage == TDvdStage::dsWriting;
  // The last step is authoring for DVD folders and writing otherwise; its gauge is full and marked
  // done only at share 1, after clamping.
  if (lastStep && share >= 1.0) {
    v.Dvd = v.DvdMax;
    v.DvdMark = TStepMark::smDone;
  }
  return v;
}

TDvdEndView DvdEndView(TDvdOutcome outcome, TDvdTarget target, const std::string& error) {
  TDvdEndView v;
  switch (target) {
    case TDvdTarget::dtDisc:
      v.OpenCaption = CAPTION_DVD_OPEN_DISC;
      break;
    case TDvdTarget::dtFolders:
      v.OpenCaption = CAPTION_DVD_OPEN_PATHS;
      break;
    case TDvdTarget::dtIso:
      v.OpenCaption = CAPTION_DVD_OPEN_ISO;
      break;
  }
  switch (outcome) {
    case TDvdOutcome::doDone:
      v.Text = MSG_DVD_COMPLETE;
      v.OpenEnabled = true;
      v.Message = MSG_DVD_COMPLETE;
      v.MessageFlags = MB_ICONINFORMATION;
      break;
    case TDvdOutcome::doStopped:
      v.Text = MSG_DVD_STOPPED;
      break;
    case TDvdOutcome::doFailed:
      // A failure without text falls back to the generic DVD error, which is also the message box
      // text.
      v.Text = error.empty() ? MSG_DVD_ERROR : error;
      v.Message = v.Text;
      v.MessageFlags = MB_ICONERROR;
      break;
  }
  return v;
}

TDvdJob MakeDvdJob(const TDvdChoice& choice) {
  TDvdJob job;
  job.Target = choice.Target;
  // The frame the run draws in: the menu is drawn here at the same.
  job.Preset = DvdFramePreset(choice.Preset, choice.ScreenProportion);
  job.Menu = choice.Menu;
  // The menu pages may have nothing to offer (a template that did not load).
  job.Menu.Chosen = choice.MenuChosen && choice.Menu.Chosen;
  switch (choice.Target) {
    case TDvdTarget::dtFolders:
      job.OutputFolder = choice.OutputFolder;
      break;
    case TDvdTarget::dtIso:
      job.IsoFile = choice.IsoFile;
      job.TempFolder = choice.TempFolder;
      break;
    case TDvdTarget::dtDisc:
      job.Drive = choice.Drive;
      job.SpeedKBs = ParseWriteSpeed(choice.SpeedText);
      job.TempFolder = choice.TempFolder;
      break;
  }
  if (job.Menu.Chosen && job.Menu.Draw) {
    // Drawn now, at the preset's frame; a picture that cannot be drawn fails the run when it
    // starts, with the reason.
    const int w = job.Preset.FrameWidth, h = job.Preset.FrameHeight;
    TFloatRect caption;
    std::string error;
    TBitmap32 picture;
    try {
      // Draw is called once here, on the caller's thread, at the preset's frame size.
      picture = job.Menu.Draw(w, h, caption);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The replacement ignores the size it is asked for and returns the picture and caption
    // rectangle drawn above, or throws the kept error text at every call.
    job.Menu.Draw = [picture = std::move(picture), caption, error](int, int, TFloatRect& rect) {
      if (!error.empty()) throw std::runtime_error(error);
      rect = caption;
      return picture;
    };
  }
  return job;
}

std::string MountPointOf(const std::string& device, const std::string& mounts) {
  // Fields are separated by blanks; blanks and backslashes inside them are octal escapes.
  const auto unescape = [](const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
      // An escape is a backslash with three octal digits, such as \040 for a blank; a backslash
      // without them is kept as it is.
      if (field[i] == '\\' && i + 3 < field.size()) {
        const std::string digits = field.substr(i + 1, 3);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
          out += char(std::stoi(digits, nullptr, 8));
          i += 3;
          continue;
        }
      }
      out += field[i];
    }
    return out;
  };
  std::size_t start = 0;
  while (start < mounts.size()) {
    std::size_t end = mounts.find('\n', start);
    if (end == std::string::npos) end = mounts.size();
    const std::string line = mounts.substr(start, end - start);
    start = end + 1;
    // The first field is the device and the second the mount point; a line without a blank is
    // skipped, and the second field runs to the line's end when no blank follows.
    const std::size_t a = line.find(' ');
    if (a == std::string::npos) continue;
    const std::size_t b = line.find(' ', a + 1);
    // The first line whose unescaped device matches wins.
    if (unescape(line.substr(0, a)) != device) continue;
    return unescape(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
  }
  return {};
}

}  // namespace lumetra
