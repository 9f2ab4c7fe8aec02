#include "converter/dvd/vx_DvdCreator.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "converter/ImageToAvi.h"
#include "converter/TempFolder.h"
#include "converter/dvd/DvdCreator.h"
#include "converter/dvd/DvdMenu.h"
#include "converter/vx_AviConverter.h"
#include "core/lang/NamedTexts.h"
#include "core/templates/vx_DVDTemplates.h"
#include "platform/SafeFile.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

using TSteady = std::chrono::steady_clock;

double SecondsSince(TSteady::time_point start) {
  return std::chrono::duration<double>(TSteady::now() - start).count();
}

std::int64_t FileSystemFree(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return -1;
  return std::int64_t(st.f_bavail) * std::int64_t(st.f_frsize);
}

bool IsNtsc(const TVideoOutputOptions& o) {
  // The encoder's rule: the second norm decides, else the first.
  return !(o.SecondNorm == nmPAL || (o.SecondNorm == nmAuto && o.Norm == nmPAL));
}

// The shape the encoder gives the picture on the screen.
std::string AspectOf(const TVideoOutputOptions& o) {
  const double shape = o.FrameHeight > 0 ? double(o.FrameWidth) / o.FrameHeight : 4.0 / 3.0;
  return shape >= (4.0 / 3.0 + 16.0 / 9.0) / 2 ? "16:9" : "4:3";
}

std::string FolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TVideoOutputOptions DvdFramePreset(const TVideoOutputOptions& preset, int screenProportion) {
  TVideoOutputOptions o = preset;
  DvdPictureSize(IsNtsc(preset), screenProportion, o.FrameWidth, o.FrameHeight);
  return o;
}

TDvdPipeline::TDvdPipeline(TSlideShow& show, TTransitionList& transitions, IDvdBurner& burner)
    : show_(show), transitions_(transitions), burner_(burner) {}

void TDvdPipeline::Progress(TDvdStage stage, double share) {
  if (OnProgress) OnProgress(stage, std::clamp(share, 0.0, 1.0));
}

std::string TDvdPipeline::MakeDvdFolder(const std::string& folder) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int n = 0; n < 100000; ++n) {
    const std::string path = base + (n == 0 ? std::string("DVD") : "DVD_" + std::to_string(n));
    // mkdir fails on anything that exists, so a folder of an earlier run is never reused.
    if (::mkdir(path.c_str(), 0755) == 0) return path;
    if (errno != EEXIST) throw std::system_error(errno, std::generic_category(), path);
  }
  throw std::system_error(EEXIST, std::generic_category(), base + "DVD");
}

bool DvdAuthoringAvailable(bool menu, const std::string& searchPath, std::string& error) {
  try {
    DvdToolPath("dvdauthor", searchPath);
    if (menu) DvdToolPath("spumux", searchPath);
  } catch (const EDvdError& e) {
    error = e.what();
    return false;
  }
  error.clear();
  return true;
}

TDvdResult TDvdPipeline::Run(const TDvdJob& job) {
  const auto runStart = TSteady::now();
  TDvdResult res;
  const auto fail = [&](const std::string& what) {
    res.Outcome = TDvdOutcome::doFailed;
    res.Error = MSG_DVD_ERROR + "\r\n" + what;
    res.TotalSeconds = SecondsSince(runStart);
    return res;
  };
  const auto stopped = [&] {
    res.Outcome = TDvdOutcome::doStopped;
    res.TotalSeconds = SecondsSince(runStart);
    return res;
  };
  const auto processMessages = [&] {
    if (OnProcessMessages) OnProcessMessages();
  };
  // The slides and the menu are drawn in the DVD's own shape, which follows the show's.
  const bool framed = job.Preset.Target == tgDVD && job.Preset.FrameWidth > 0 && job.Preset.FrameHeight > 0;
  const TVideoOutputOptions preset = framed ? DvdFramePreset(job.Preset, show_.ScreenProportion) : job.Preset;
  const bool ntsc = IsNtsc(preset);
  const bool menu = job.Menu.Chosen;
  // A menu longer than a video of 1 GB at the preset's rate is cut to that.
  const int menuSeconds =
      std::clamp(job.Menu.Duration, 1, MaxDvdMenuSeconds(std::max(1, preset.VideoBitrate / 1000)));

  // What is missing is said before anything is made.
  if (preset.Target != tgDVD || preset.FrameWidth <= 0 || preset.FrameHeight <= 0)
    return fail("The chosen preset does not make DVD video.");
  std::string missing;
  if (!DvdAuthoringAvailable(menu, SearchPath, missing)) return fail(missing);
  try {
    if (job.Target == TDvdTarget::dtIso) DvdToolPath("genisoimage", SearchPath);
    if (job.Target == TDvdTarget::dtDisc) DvdToolPath("growisofs", SearchPath);
  } catch (const EDvdError& e) {
    return fail(e.what());
  }
  // A destination that cannot be written is said now, with its reason, not after the encoding
  // (nor as a lack of room: a read-only disk has none free).
  if (job.Target == TDvdTarget::dtFolders) {
    if (!IsFolder(job.OutputFolder)) return fail(job.OutputFolder + ": " + std::strerror(ENOENT));
    const std::string problem = CheckWritableFolder(job.OutputFolder);
    if (!problem.empty()) return fail(job.OutputFolder + ": " + problem);
  }
  if (!job.TempFolder.empty()) {
    const std::string problem = CheckWritableFolder(job.TempFolder);
    if (!problem.empty()) return fail(job.TempFolder + ": " + problem);
  }
  if (job.Target == TDvdTarget::dtIso) {
    const std::string problem = CheckReplaceableTarget(job.IsoFile);
    if (!problem.empty()) return fail(job.IsoFile + ": " + problem);
  }
  if (job.Target == TDvdTarget::dtDisc && job.Drive.Device.empty()) return fail(MSG_NONE_DEVICES);

  TAviConverter converter(show_, transitions_);
  const std::int64_t lengthMs = converter.ShowLengthMs();
  if (lengthMs <= 0) return fail(MSG_DVD_NOT_ADD);

  TTempFolder temp;
  try {
    temp.Create("lumetra-dvd", job.TempFolder);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // The run's folder is private and all it holds is the run's own: it goes whole at the end.
  // A DVD folder goes too unless it is the finished result.
  std::string dvdFolder;
  bool keepDvdFolder = false;
  struct TCleanup {
    TTempFolder& temp;
    std::string& dvdFolder;
    bool& keep;
    ~TCleanup() {
      if (!dvdFolder.empty() && !keep) DeleteFolderTree(dvdFolder);
      DeleteFolderTree(temp.Path());
      temp.Remove();
    }
  } cleanup{temp, dvdFolder, keepDvdFolder};

  // Room: the title and menu videos in the temporary folder, the DVD folder beside them or in
  // the output folder, and the image.
  const double seconds = lengthMs / 1000.0 + (menu ? menuSeconds : 0);
  const double bitrate = double(preset.VideoBitrate > 0 ? preset.VideoBitrate : 6000000) +
                         (preset.AudioBitrate > 0 ? preset.AudioBitrate : 448000);
  const std::int64_t estimate = std::int64_t(bitrate / 8 * seconds * 1.1) + (16 << 20);
  const auto freeSpace = FreeSpace ? FreeSpace : FileSystemFree;
  const auto needRoom = [&](const std::string& folder, std::int64_t bytes) -> std::string {
    const std::int64_t free = freeSpace(folder);
    if (free < 0 || free >= bytes) return {};
    return "Not enough free space in " + folder + ": about " + std::to_string(bytes >> 20) + " MB needed, " +
           std::to_string(free >> 20) + " MB free.";
  };
  for (const std::string& problem :
       {needRoom(temp.Path(), job.Target == TDvdTarget::dtFolders ? estimate : 2 * estimate),
        job.Target == TDvdTarget::dtFolders ? needRoom(job.OutputFolder, estimate) : std::string(),
        job.Target == TDvdTarget::dtIso ? needRoom(FolderOf(job.IsoFile), estimate) : std::string()}) {
    if (!problem.empty()) return fail(problem);
  }

  // The menu picture is drawn here, on the caller's thread (a menu editor's view lives there).
  TDvdCreator creator;
  creator.Width = kDvdWidth;
  creator.Height = DvdHeight(ntsc);
  creator.Aspect = AspectOf(preset);
  creator.WorkFolder = temp.Path();
  creator.TimeoutMs = ToolTimeoutMs;
  creator.SearchPath = SearchPath;
  temp.File("spumux.xml");
  temp.File("dvdauthor.xml");
  const std::string titleFile = temp.File("DVD_VIDEO0.vob");
  std::string menuFile;
  TBitmap32 menuPicture;
  TRect button;
  if (menu) {
    menuFile = temp.File("DVD_MENU0.vob");
    const int w = preset.FrameWidth, h = preset.FrameHeight;
    TFloatRect caption;
    try {
      menuPicture = job.Menu.Draw ? job.Menu.Draw(w, h, caption)
                                  : DrawPlainMenu(w, h, job.Menu.Title, job.Menu.ButtonCaption, caption);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    if (menuPicture.Width() != w || menuPicture.Height() != h)
      return fail("The menu picture has the wrong size.");
    button = GrowButtonRect(MenuButtonRect(caption, w, h, kDvdWidth, ntsc), 18, ntsc);
    creator.MenuVideo = menuFile;
    creator.MenuWithButtons = temp.File("DVD_MENU0.vob.dst");
    auto b = std::make_unique<TDvdButton>();
    b->Name = "button1";
    b->Command = "g0 = 1; jump title 1;";
    b->Left = button.Left;
    b->Top = button.Top;
    b->Right = button.Right;
    b->Bottom = button.Bottom;
    b->Image = temp.File("button_normal.png");
    b->Highlight = temp.File("button_highlight.png");
    b->Select = temp.File("button_select.png");
    creator.AddButton(std::move(b));
  }
  auto title = std::make_unique<TDvdTitle>();
  title->VobFile = titleFile;
  creator.AddTitle(std::move(title));

  // The menu (its video, the button's subpictures and spumux) is made on a thread of its own
  // while the title video is encoded here: it needs nothing of the title, and the title's
  // encoder leaves cores idle. Whatever way the run ends, the thread is stopped and joined
  // before the files go.
  struct TMenuWork {
    std::thread Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Done{false};
    std::atomic<std::int64_t> Frames{0};
    std::int64_t Total = 1;
    std::string Error;
    bool Stopped = false;
    double Seconds = 0;
    ~TMenuWork() {
      Stop = true;
      if (Thread.joinable()) Thread.join();
    }
  } work;
  if (menu) {
    creator.Stop = &work.Stop;
    const TRational rate = FrameRateToRational(preset.FrameRate);
    const int perSecond = rate.Denominator > 0 ? Round(double(rate.Numerator) / rate.Denominator) : 25;
    work.Total = std::int64_t(perSecond) * menuSeconds;
    work.Thread = std::thread([&] {
      const auto start = TSteady::now();
      try {
        // One picture held for the menu's length, its music faded in and out.
        TImage2Avi encoder;
        std::string encoderError;
        encoder.OnError = [&](const std::string& text) { encoderError = text; };
        encoder.OnProcessMessages = [&] {
          if (work.Stop) encoder.RequestStop();
        };
        encoder.FaderUp = 2000;
        encoder.FaderDown = 2000;
        std::vector<std::string> music;
        if (!job.Menu.Music.empty()) music.push_back(job.Menu.Music);
        TEncodeResult r = encoder.Start(music, menuFile, preset, std::int64_t(menuSeconds) * 1000);
        for (std::int64_t i = 0; i < work.Total && r == TEncodeResult::erOk && !work.Stop; ++i) {
          r = i == 0 ? encoder.AddFrame(menuPicture) : encoder.AddSameFrame(menuPicture);
          work.Frames = i + 1;
        }
        if (work.Stop) encoder.RequestStop();
        const TEncodeResult end = encoder.Stop();
        if (r == TEncodeResult::erOk) r = end;
        if (work.Stop || r == TEncodeResult::erStopped) {
          work.Stopped = true;
        } else if (r != TEncodeResult::erOk) {
          work.Error = encoderError.empty() ? MSG_VIDEO_STREAM_ERROR : encoderError;
        } else {
          const TDvdButton& b = *creator.Buttons().front();
          WriteButtonImages({b.Image, b.Highlight, b.Select}, button, ntsc);
          creator.MakeMenuWithButtons();
        }
      } catch (const EDvdStopped&) {
        work.Stopped = true;
      } catch (const std::exception& e) {
        work.Error = e.what();
      }
      work.Seconds = SecondsSince(start);
      work.Done = true;
    });
  }

  // Title video.
  auto stageStart = TSteady::now();
  Progress(TDvdStage::dsTitleVideo, 0);
  {
    converter.StopConverting = StopConverting;
    converter.Notifier = Notifier;
    if (!MasksFolder.empty()) converter.MasksFolder = MasksFolder;
    converter.LookAhead = LookAhead;
    converter.MenuDuration = menuSeconds;
    converter.OnFrame = OnFrame;
    converter.CheckProjectFiles();
    TImage2Avi encoder;
    std::string encoderError;
    encoder.OnError = [&](const std::string& text) { encoderError = text; };
    encoder.OnProcessMessages = [&] {
      if (Stopped()) {
        encoder.RequestStop();
        work.Stop = true;
      }
      if (OnAudioProgress && encoder.AudioConverting()) OnAudioProgress(encoder.Progress());
      if (converter.TotalVideoFrames > 0)
        Progress(TDvdStage::dsTitleVideo, double(encoder.FrameAdded()) / converter.TotalVideoFrames);
      processMessages();
    };
    TPipelineResult r;
    try {
      r = converter.ConvertSlideShow(encoder, preset, titleFile);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    res.StageSeconds[int(TDvdStage::dsTitleVideo)] = SecondsSince(stageStart);
    if (r == TPipelineResult::prStopped || Stopped()) return stopped();
    if (r != TPipelineResult::prDone)
      return fail(encoderError.empty() ? MSG_VIDEO_STREAM_ERROR : encoderError);
  }
  Progress(TDvdStage::dsTitleVideo, 1);

  if (menu) {
    // What is left of the menu's work after the title: its time is what it adds to the run.
    stageStart = TSteady::now();
    Progress(TDvdStage::dsMenuVideo, 0);
    while (!work.Done) {
      if (Stopped()) work.Stop = true;
      Progress(TDvdStage::dsMenuVideo, double(work.Frames) / double(work.Total));
      processMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    work.Thread.join();
    res.MenuWorkSeconds = work.Seconds;
    res.StageSeconds[int(TDvdStage::dsMenuVideo)] = SecondsSince(stageStart);
    if (Stopped() || work.Stopped) return stopped();
    if (!work.Error.empty()) return fail(work.Error);
    Progress(TDvdStage::dsMenuVideo, 1);
    Progress(TDvdStage::dsSubpictures, 0);
    Progress(TDvdStage::dsSubpictures, 1);
    if (Stopped()) return stopped();
  }

  // Authoring.
  stageStart = TSteady::now();
  Progress(TDvdStage::dsAuthoring, 0);
  try {
    dvdFolder =
        job.Target == TDvdTarget::dtFolders ? MakeDvdFolder(job.OutputFolder) : MakeDvdFolder(temp.Path());
    creator.OutputFolder = dvdFolder;
    creator.Stop = StopConverting;
    creator.OnPoll = processMessages;
    creator.OnProgress = [&](double share) { Progress(TDvdStage::dsAuthoring, share); };
    creator.Author();
  } catch (const EDvdStopped&) {
    res.Log = creator.Log;
    return stopped();
  } catch (const std::exception& e) {
    res.Log = creator.Log;
    return fail(e.what());
  }
  res.Log = creator.Log;
  res.StageSeconds[int(TDvdStage::dsAuthoring)] = SecondsSince(stageStart);
  Progress(TDvdStage::dsAuthoring, 1);
  // The videos are in the DVD folder now; their room is wanted for the image.
  ::unlink(titleFile.c_str());
  if (!menuFile.empty()) ::unlink(menuFile.c_str());
  if (Stopped()) return stopped();

  if (job.Target == TDvdTarget::dtFolders) {
    keepDvdFolder = true;
    res.DvdFolder = dvdFolder;
    res.Outcome = TDvdOutcome::doDone;
    res.TotalSeconds = SecondsSince(runStart);
    return res;
  }

  // The image or the disc.
  stageStart = TSteady::now();
  Progress(TDvdStage::dsWriting, 0);
  TBurnJob burn;
  burn.DvdFolder = dvdFolder;
  burn.Label = job.VolumeLabel;
  TBurnControl control;
  control.Stop = StopConverting;
  control.OnPoll = processMessages;
  control.OnProgress = [&](double share) { Progress(TDvdStage::dsWriting, share); };
  control.OnLine = [&](const std::string& line) { res.Log.push_back(line); };
  TBurnResult written;
  if (job.Target == TDvdTarget::dtIso) {
    burn.IsoFile = job.IsoFile;
    written = burner_.WriteIso(burn, control);
  } else {
    while (!burner_.Media(job.Drive).Writable()) {
      if (Stopped()) return stopped();
      if (!OnRetryDisc || !OnRetryDisc()) return fail(MSG_DVD_NOT_REC);
    }
    burn.Device = job.Drive.Device;
    burn.SpeedKBs = job.SpeedKBs;
    written = burner_.Burn(burn, control);
    if (written.Ok) burner_.Eject(job.Drive.Device);
  }
  res.StageSeconds[int(TDvdStage::dsWriting)] = SecondsSince(stageStart);
  if (written.Stopped || Stopped()) return stopped();
  if (!written.Ok) return fail(written.Error);
  Progress(TDvdStage::dsWriting, 1);
  res.Outcome = TDvdOutcome::doDone;
  res.TotalSeconds = SecondsSince(runStart);
  return res;
}

}  // namespace lumetra
