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

// One run of the pipeline: the job, what the steps made and the result, and the steps in the
// order Run takes them. A step that ends the run (stopped, or failed with its reason) says so in
// the result and returns false. Whatever way the run ends, the members go in this order: the
// menu's thread is stopped and joined, then the run's files are removed (Cleanup).
struct TDvdPipeline::TRun {
  TRun(TDvdPipeline& pipeline, const TDvdJob& job);

  // What is missing is said before anything is made.
  bool CheckJob();
  bool CheckShow();
  bool MakeTempFolder();
  bool CheckRoom();
  // The DVD's parts: the title, and the menu with its button.
  bool PlanDvd();
  bool DrawMenu();
  void StartMenu();
  bool MakeTitleVideo();
  bool FinishMenu();
  bool Author();
  // The DVD folder kept (DVD folders), or written as an image or burned.
  bool Deliver();
  TDvdResult Result();

 private:
  bool Fail(const std::string& what);
  bool Stop();
  void ProcessMessages();
  std::string NeedRoom(const std::string& folder, std::int64_t bytes) const;
  void MakeMenu();
  bool Write();

  TDvdPipeline& p_;
  const TDvdJob& job_;
  const TSteady::time_point start_ = TSteady::now();
  TDvdResult res_;
  bool ended_ = false;
  // The slides and the menu are drawn in the DVD's own shape, which follows the show's.
  const TVideoOutputOptions preset_;
  const bool ntsc_;
  const bool menu_;
  const int menuSeconds_;
  TAviConverter converter_;
  std::int64_t lengthMs_ = 0;

  // The run's folder is private and all it holds is the run's own: it goes whole at the end.
  // A DVD folder goes too unless it is the finished result.
  TTempFolder temp_;
  std::string dvdFolder_;
  bool keepDvdFolder_ = false;
  struct TCleanup {
    TRun& run;
    ~TCleanup() {
      if (!run.dvdFolder_.empty() && !run.keepDvdFolder_) DeleteFolderTree(run.dvdFolder_);
      if (run.temp_.Exists()) DeleteFolderTree(run.temp_.Path());
      run.temp_.Remove();
    }
  } cleanup_{*this};

  TDvdCreator creator_;
  std::string titleFile_, menuFile_;
  TBitmap32 menuPicture_;
  TRect button_;

  // The menu (its video, the button's subpictures and spumux) is made on a thread of its own
  // while the title video is encoded: it needs nothing of the title, and the title's encoder
  // leaves cores idle.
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
  } work_;
};

TDvdPipeline::TRun::TRun(TDvdPipeline& pipeline, const TDvdJob& job)
    : p_(pipeline),
      job_(job),
      preset_(job.Preset.Target == tgDVD && job.Preset.FrameWidth > 0 && job.Preset.FrameHeight > 0
                  ? DvdFramePreset(job.Preset, pipeline.show_.ScreenProportion)
                  : job.Preset),
      ntsc_(IsNtsc(preset_)),
      menu_(job.Menu.Chosen),
      // A menu longer than a video of 1 GB at the preset's rate is cut to that.
      menuSeconds_(
          std::clamp(job.Menu.Duration, 1, MaxDvdMenuSeconds(std::max(1, preset_.VideoBitrate / 1000)))),
      converter_(pipeline.show_, pipeline.transitions_) {}

bool TDvdPipeline::TRun::Fail(const std::string& what) {
  res_.Outcome = TDvdOutcome::doFailed;
  res_.Error = MSG_DVD_ERROR + "\r\n" + what;
  res_.TotalSeconds = SecondsSince(start_);
  ended_ = true;
  return false;
}

bool TDvdPipeline::TRun::Stop() {
  res_.Outcome = TDvdOutcome::doStopped;
  res_.TotalSeconds = SecondsSince(start_);
  ended_ = true;
  return false;
}

TDvdResult TDvdPipeline::TRun::Result() {
  if (!ended_) {
    res_.Outcome = TDvdOutcome::doDone;
    res_.TotalSeconds = SecondsSince(start_);
  }
  return res_;
}

void TDvdPipeline::TRun::ProcessMessages() {
  if (p_.OnProcessMessages) p_.OnProcessMessages();
}

bool TDvdPipeline::TRun::CheckJob() {
  if (preset_.Target != tgDVD || preset_.FrameWidth <= 0 || preset_.FrameHeight <= 0)
    return Fail("The chosen preset does not make DVD video.");
  std::string missing;
  if (!DvdAuthoringAvailable(menu_, p_.SearchPath, missing)) return Fail(missing);
  try {
    if (job_.Target == TDvdTarget::dtIso) DvdToolPath("genisoimage", p_.SearchPath);
    if (job_.Target == TDvdTarget::dtDisc) DvdToolPath("growisofs", p_.SearchPath);
  } catch (const EDvdError& e) {
    return Fail(e.what());
  }
  // A destination that cannot be written is said now, with its reason, not after the encoding
  // (nor as a lack of room: a read-only disk has none free).
  if (job_.Target == TDvdTarget::dtFolders) {
    if (!IsFolder(job_.OutputFolder)) return Fail(job_.OutputFolder + ": " + std::strerror(ENOENT));
    const std::string problem = CheckWritableFolder(job_.OutputFolder);
    if (!problem.empty()) return Fail(job_.OutputFolder + ": " + problem);
  }
  if (!job_.TempFolder.empty()) {
    const std::string problem = CheckWritableFolder(job_.TempFolder);
    if (!problem.empty()) return Fail(job_.TempFolder + ": " + problem);
  }
  if (job_.Target == TDvdTarget::dtIso) {
    const std::string problem = CheckReplaceableTarget(job_.IsoFile);
    if (!problem.empty()) return Fail(job_.IsoFile + ": " + problem);
  }
  if (job_.Target == TDvdTarget::dtDisc && job_.Drive.Device.empty()) return Fail(MSG_NONE_DEVICES);
  return true;
}

bool TDvdPipeline::TRun::CheckShow() {
  lengthMs_ = converter_.ShowLengthMs();
  if (lengthMs_ <= 0) return Fail(MSG_DVD_NOT_ADD);
  return true;
}

bool TDvdPipeline::TRun::MakeTempFolder() {
  try {
    temp_.Create("lumetra-dvd", job_.TempFolder);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return true;
}

std::string TDvdPipeline::TRun::NeedRoom(const std::string& folder, std::int64_t bytes) const {
  const std::int64_t free = (p_.FreeSpace ? p_.FreeSpace : FileSystemFree)(folder);
  if (free < 0 || free >= bytes) return {};
  return "Not enough free space in " + folder + ": about " + std::to_string(bytes >> 20) + " MB needed, " +
         std::to_string(free >> 20) + " MB free.";
}

// Room: the title and menu videos in the temporary folder, the DVD folder beside them or in the
// output folder, and the image.
bool TDvdPipeline::TRun::CheckRoom() {
  const double seconds = lengthMs_ / 1000.0 + (menu_ ? menuSeconds_ : 0);
  const double bitrate = double(preset_.VideoBitrate > 0 ? preset_.VideoBitrate : 6000000) +
                         (preset_.AudioBitrate > 0 ? preset_.AudioBitrate : 448000);
  const std::int64_t estimate = std::int64_t(bitrate / 8 * seconds * 1.1) + (16 << 20);
  for (const std::string& problem :
       {NeedRoom(temp_.Path(), job_.Target == TDvdTarget::dtFolders ? estimate : 2 * estimate),
        job_.Target == TDvdTarget::dtFolders ? NeedRoom(job_.OutputFolder, estimate) : std::string(),
        job_.Target == TDvdTarget::dtIso ? NeedRoom(FolderOf(job_.IsoFile), estimate) : std::string()}) {
    if (!problem.empty()) return Fail(problem);
  }
  return true;
}

bool TDvdPipeline::TRun::PlanDvd() {
  creator_.Width = kDvdWidth;
  creator_.Height = DvdHeight(ntsc_);
  creator_.Aspect = AspectOf(preset_);
  creator_.WorkFolder = temp_.Path();
  creator_.TimeoutMs = p_.ToolTimeoutMs;
  creator_.SearchPath = p_.SearchPath;
  temp_.File("spumux.xml");
  temp_.File("dvdauthor.xml");
  titleFile_ = temp_.File("DVD_VIDEO0.vob");
  if (menu_ && !DrawMenu()) return false;
  auto title = std::make_unique<TDvdTitle>();
  title->VobFile = titleFile_;
  creator_.AddTitle(std::move(title));
  return true;
}

// The menu picture is drawn here, on the caller's thread (a menu editor's view lives there).
bool TDvdPipeline::TRun::DrawMenu() {
  menuFile_ = temp_.File("DVD_MENU0.vob");
  const int w = preset_.FrameWidth, h = preset_.FrameHeight;
  TFloatRect caption;
  try {
    menuPicture_ = job_.Menu.Draw ? job_.Menu.Draw(w, h, caption)
                                  : DrawPlainMenu(w, h, job_.Menu.Title, job_.Menu.ButtonCaption, caption);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (menuPicture_.Width() != w || menuPicture_.Height() != h)
    return Fail("The menu picture has the wrong size.");
  button_ = GrowButtonRect(MenuButtonRect(caption, w, h, kDvdWidth, ntsc_), 18, ntsc_);
  creator_.MenuVideo = menuFile_;
  creator_.MenuWithButtons = temp_.File("DVD_MENU0.vob.dst");
  auto b = std::make_unique<TDvdButton>();
  b->Name = "button1";
  b->Command = "g0 = 1; jump title 1;";
  b->Left = button_.Left;
  b->Top = button_.Top;
  b->Right = button_.Right;
  b->Bottom = button_.Bottom;
  b->Image = temp_.File("button_normal.png");
  b->Highlight = temp_.File("button_highlight.png");
  b->Select = temp_.File("button_select.png");
  creator_.AddButton(std::move(b));
  return true;
}

void TDvdPipeline::TRun::StartMenu() {
  if (!menu_) return;
  creator_.Stop = &work_.Stop;
  const TRational rate = preset_.Rate;
  const int perSecond = rate.Denominator > 0 ? Round(double(rate.Numerator) / rate.Denominator) : 25;
  work_.Total = std::int64_t(perSecond) * menuSeconds_;
  work_.Thread = std::thread([this] { MakeMenu(); });
}

// On the menu's thread: one picture held for the menu's length, its music faded in and out,
// then the button's subpictures and spumux.
void TDvdPipeline::TRun::MakeMenu() {
  const auto start = TSteady::now();
  try {
    TImage2Avi encoder;
    std::string encoderError;
    encoder.OnError = [&](const std::string& text) { encoderError = text; };
    encoder.OnProcessMessages = [&] {
      if (work_.Stop) encoder.RequestStop();
    };
    encoder.FaderUp = 2000;
    encoder.FaderDown = 2000;
    std::vector<std::string> music;
    if (!job_.Menu.Music.empty()) music.push_back(job_.Menu.Music);
    TEncodeResult r = encoder.Start(music, menuFile_, preset_, std::int64_t(menuSeconds_) * 1000);
    for (std::int64_t i = 0; i < work_.Total && r == TEncodeResult::erOk && !work_.Stop; ++i) {
      r = i == 0 ? encoder.AddFrame(menuPicture_) : encoder.AddSameFrame(menuPicture_);
      work_.Frames = i + 1;
    }
    if (work_.Stop) encoder.RequestStop();
    const TEncodeResult end = encoder.Stop();
    if (r == TEncodeResult::erOk) r = end;
    if (work_.Stop || r == TEncodeResult::erStopped) {
      work_.Stopped = true;
    } else if (r != TEncodeResult::erOk) {
      work_.Error = encoderError.empty() ? MSG_VIDEO_STREAM_ERROR : encoderError;
    } else {
      const TDvdButton& b = *creator_.Buttons().front();
      WriteButtonImages({b.Image, b.Highlight, b.Select}, button_, ntsc_);
      creator_.MakeMenuWithButtons();
    }
  } catch (const EDvdStopped&) {
    work_.Stopped = true;
  } catch (const std::exception& e) {
    work_.Error = e.what();
  }
  work_.Seconds = SecondsSince(start);
  work_.Done = true;
}

bool TDvdPipeline::TRun::MakeTitleVideo() {
  const auto stageStart = TSteady::now();
  p_.Progress(TDvdStage::dsTitleVideo, 0);
  converter_.StopConverting = p_.StopConverting;
  converter_.Notifier = p_.Notifier;
  if (!p_.MasksFolder.empty()) converter_.MasksFolder = p_.MasksFolder;
  converter_.LookAhead = p_.LookAhead;
  converter_.MenuDuration = menuSeconds_;
  converter_.OnFrame = p_.OnFrame;
  converter_.CheckProjectFiles();
  TImage2Avi encoder;
  std::string encoderError;
  encoder.OnError = [&](const std::string& text) { encoderError = text; };
  encoder.OnProcessMessages = [&] {
    if (p_.Stopped()) {
      encoder.RequestStop();
      work_.Stop = true;
    }
    if (p_.OnAudioProgress && encoder.AudioConverting()) p_.OnAudioProgress(encoder.Progress());
    if (converter_.TotalVideoFrames > 0)
      p_.Progress(TDvdStage::dsTitleVideo, double(encoder.FrameAdded()) / converter_.TotalVideoFrames);
    ProcessMessages();
  };
  TPipelineResult r;
  try {
    r = converter_.ConvertSlideShow(encoder, preset_, titleFile_);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  res_.StageSeconds[int(TDvdStage::dsTitleVideo)] = SecondsSince(stageStart);
  if (r == TPipelineResult::prStopped || p_.Stopped()) return Stop();
  if (r != TPipelineResult::prDone) return Fail(encoderError.empty() ? MSG_VIDEO_STREAM_ERROR : encoderError);
  p_.Progress(TDvdStage::dsTitleVideo, 1);
  return true;
}

// What is left of the menu's work after the title: its time is what it adds to the run.
bool TDvdPipeline::TRun::FinishMenu() {
  if (!menu_) return true;
  const auto stageStart = TSteady::now();
  p_.Progress(TDvdStage::dsMenuVideo, 0);
  while (!work_.Done) {
    if (p_.Stopped()) work_.Stop = true;
    p_.Progress(TDvdStage::dsMenuVideo, double(work_.Frames) / double(work_.Total));
    ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  work_.Thread.join();
  res_.MenuWorkSeconds = work_.Seconds;
  res_.StageSeconds[int(TDvdStage::dsMenuVideo)] = SecondsSince(stageStart);
  if (p_.Stopped() || work_.Stopped) return Stop();
  if (!work_.Error.empty()) return Fail(work_.Error);
  p_.Progress(TDvdStage::dsMenuVideo, 1);
  p_.Progress(TDvdStage::dsSubpictures, 0);
  p_.Progress(TDvdStage::dsSubpictures, 1);
  if (p_.Stopped()) return Stop();
  return true;
}

bool TDvdPipeline::TRun::Author() {
  const auto stageStart = TSteady::now();
  p_.Progress(TDvdStage::dsAuthoring, 0);
  try {
    dvdFolder_ =
        job_.Target == TDvdTarget::dtFolders ? MakeDvdFolder(job_.OutputFolder) : MakeDvdFolder(temp_.Path());
    creator_.OutputFolder = dvdFolder_;
    creator_.Stop = p_.StopConverting;
    creator_.OnPoll = [this] { ProcessMessages(); };
    creator_.OnProgress = [this](double share) { p_.Progress(TDvdStage::dsAuthoring, share); };
    creator_.Author();
  } catch (const EDvdStopped&) {
    res_.Log = creator_.Log;
    return Stop();
  } catch (const std::exception& e) {
    res_.Log = creator_.Log;
    return Fail(e.what());
  }
  res_.Log = creator_.Log;
  res_.StageSeconds[int(TDvdStage::dsAuthoring)] = SecondsSince(stageStart);
  p_.Progress(TDvdStage::dsAuthoring, 1);
  // The videos are in the DVD folder now; their room is wanted for the image.
  ::unlink(titleFile_.c_str());
  if (!menuFile_.empty()) ::unlink(menuFile_.c_str());
  if (p_.Stopped()) return Stop();
  return true;
}

bool TDvdPipeline::TRun::Deliver() {
  if (job_.Target != TDvdTarget::dtFolders) return Write();
  keepDvdFolder_ = true;
  res_.DvdFolder = dvdFolder_;
  return true;
}

// The image or the disc.
bool TDvdPipeline::TRun::Write() {
  const auto stageStart = TSteady::now();
  p_.Progress(TDvdStage::dsWriting, 0);
  TBurnJob burn;
  burn.DvdFolder = dvdFolder_;
  burn.Label = job_.VolumeLabel;
  TBurnControl control;
  control.Stop = p_.StopConverting;
  control.OnPoll = [this] { ProcessMessages(); };
  control.OnProgress = [this](double share) { p_.Progress(TDvdStage::dsWriting, share); };
  control.OnLine = [this](const std::string& line) { res_.Log.push_back(line); };
  TBurnResult written;
  if (job_.Target == TDvdTarget::dtIso) {
    burn.IsoFile = job_.IsoFile;
    written = p_.burner_.WriteIso(burn, control);
  } else {
    while (!p_.burner_.Media(job_.Drive).Writable()) {
      if (p_.Stopped()) return Stop();
      if (!p_.OnRetryDisc || !p_.OnRetryDisc()) return Fail(MSG_DVD_NOT_REC);
    }
    burn.Device = job_.Drive.Device;
    burn.SpeedKBs = job_.SpeedKBs;
    written = p_.burner_.Burn(burn, control);
    if (written.Ok) p_.burner_.Eject(job_.Drive.Device);
  }
  res_.StageSeconds[int(TDvdStage::dsWriting)] = SecondsSince(stageStart);
  if (written.Stopped || p_.Stopped()) return Stop();
  if (!written.Ok) return Fail(written.Error);
  p_.Progress(TDvdStage::dsWriting, 1);
  return true;
}

TDvdResult TDvdPipeline::Run(const TDvdJob& job) {
  TRun run(*this, job);
  if (run.CheckJob() && run.CheckShow() && run.MakeTempFolder() && run.CheckRoom() && run.PlanDvd()) {
    run.StartMenu();
    if (run.MakeTitleVideo() && run.FinishMenu() && run.Author()) run.Deliver();
  }
  return run.Result();
}

}  // namespace lumetra
