/*
 * Builds and drives the DVD part of the converter window: the destination page, the drive, speed
 * and temporary-folder boxes on the settings page, the log under the end page's picture, and a
 * TDvdConvertJob that does the run. The form calls ShowingPage on page changes, Start from the
 * Convert button, and ProgressTimerTimer from its timer. The job's end comes back as Ended,
 * through OnFinished posted to this object's thread. Decisions come from the DvdPageRules
 * functions and are applied to the widgets here; the drive list, the run's target, menu choice,
 * ISO file and device are kept between those calls.
 */
#include "converter/window/DvdPages.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/dvd/DvdServices.h"
#include "converter/service/vx_ConverterService.h"
#include "converter/vx_AviConverter.h"
#include "converter/window/QpzConvert.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/Notifier.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/QtUiPoster.h"
#include "core/ui/VXButton.h"

namespace lumetra {
namespace {

// The step mark shown as text: a running mark, a done mark, or nothing for smNone.
const char* MarkText(TStepMark mark) {
  switch (mark) {
    case TStepMark::smRunning:
      return "\u25BA";
    case TStepMark::smDone:
      return "\u2714";
    case TStepMark::smNone:
      break;
  }
  return "";
}

// Steady-clock milliseconds, used only for elapsed times, so changes to the system clock do not
// affect them.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads a whole file as bytes into one string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TDvdPages::TDvdPages(TQpzForm& form)
    : QObject(&form), form_(form), burner_(std::make_unique<TSystemDvdBurner>()) {
  // AskFolder and ShowPath are members so another folder prompt or path display can replace these;
  // Start and the open button call them only when set.
  AskFolder = [this] { return SelectFolder(&form_); };
  ShowPath = [](const std::string& path) { ShowInFileManager(path); };

  // Page 7: the destination.
  pages_[0] = Named(new QWidget(&form_), "TabSheet8");
  {
    auto* l = new QVBoxLayout(pages_[0]);
    l->addWidget(Label(pages_[0], "Label20", "Выберите, как сохранить DVD:"));
    DVDDiscButton =
        BigButton(pages_[0], "DVDDiscButton", "Записать на диск", "Запись DVD на чистый диск DVD±R/RW");
    VXButton11 = BigButton(pages_[0], "VXButton11", "Создать DVD папки",
                           "Папки AUDIO_TS и VIDEO_TS для записи на диск позже");
    VXButton10 = BigButton(pages_[0], "VXButton10", "Создать ISO образ", "Образ диска в одном файле");
    for (auto* b : {DVDDiscButton, VXButton11, VXButton10}) l->addWidget(b);
    Label21 = Link(pages_[0], "Label21", "Что такое DVD папки?");
    Label22 = Link(pages_[0], "Label22", "Что такое ISO образ?");
    l->addStretch(1);
    l->addWidget(Label21);
    l->addWidget(Label22);
    // Each destination button stores its target and goes on through DestinationClick.
    connect(DVDDiscButton, &QPushButton::clicked, this, [this] { DestinationClick(kDvdTargetDisc); });
    connect(VXButton11, &QPushButton::clicked, this, [this] { DestinationClick(kDvdTargetFolders); });
    connect(VXButton10, &QPushButton::clicked, this, [this] { DestinationClick(kDvdTargetIso); });
    connect(Label21, &QPushButton::clicked, this, [] { OpenLink(URL_DVD_FOLDERS); });
    connect(Label22, &QPushButton::clicked, this, [] { OpenLink(URL_DVD_ISO); });
  }
  // Pages 8 and 9: the hosts of the menu template browser and the menu editor, which their own
  // unit fills.
  pages_[1] = Named(new QWidget(&form_), "TabSheet9");
  pages_[2] = Named(new QWidget(&form_), "TabSheet10");

  // The settings page's drive and speed lists.
  DriveBox = Named(new QWidget(&form_), "DvdDriveBox");
  {
    auto* g = new QGridLayout(DriveBox);
    g->setContentsMargins(0, 0, 0, 0);
    DeviceDVDLabel = Label(DriveBox, "DeviceDVDLabel", "Устройство записи:");
    SpeedDvdLabel = Label(DriveBox, "SpeedDvdLabel", "Скорость записи:");
    DeviceDvdBox = Combo(DriveBox, "DeviceDvdBox");
    SpeedDvdBox = Combo(DriveBox, "SpeedDvdBox");
    DvdLabel = Label(DriveBox, "DvdLabel", "");
    DvdLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    g->addWidget(DeviceDVDLabel, 0, 0);
    g->addWidget(DeviceDvdBox, 0, 1);
    g->addWidget(SpeedDvdLabel, 1, 0);
    g->addWidget(SpeedDvdBox, 1, 1);
    g->addWidget(DvdLabel, 2, 0, 1, 2);
    g->setColumnStretch(1, 1);
    // Picking another drive checks it at once and refills the speed list.
    connect(DeviceDvdBox, &QComboBox::currentIndexChanged, this, [this] { DeviceDvdBoxChange(false); });
  }
  // The temporary-files folder of a disc or an image.
  PathGroupBox = Named(new QGroupBox(QStringLiteral("Папка для временных файлов"), &form_), "PathGroupBox");
  {
    auto* h = new QHBoxLayout(PathGroupBox);
    DvdTempPathEdit = Named(new QLineEdit(PathGroupBox), "DvdTempPathEdit");
    DvdTempPathEditButton = Button(PathGroupBox, "DvdTempPathEditButton", "...");
    h->addWidget(DvdTempPathEdit, 1);
    h->addWidget(DvdTempPathEditButton);
    connect(DvdTempPathEditButton, &QPushButton::clicked, this, [this] {
      const std::string chosen = SelectFolder(&form_, StdFileName(DvdTempPathEdit->text()));
      if (!chosen.empty()) DvdTempPathEdit->setText(QFileName(chosen));
    });
  }
  DriveBox->setVisible(false);
  PathGroupBox->setVisible(false);

  DvdUpdateTimer = Named(new QTimer(this), "DvdUpdateTimer");
  // Single shot: only a drive check that asks for a recheck restarts it, so checks repeat every 2
  // s only while that state lasts.
  DvdUpdateTimer->setInterval(2000);
  DvdUpdateTimer->setSingleShot(true);
  connect(DvdUpdateTimer, &QTimer::timeout, this, [this] { DvdUpdateTimerTimer(); });

  // What the tools printed, shown on the end page by a double click on its picture.
  LogMemo = Named(new QPlainTextEdit(&form_), "LogMemo");
  LogMemo->setReadOnly(true);
  LogMemo->setVisible(false);

  // The job's end is handed to this object's event loop; Ended then runs on the window's thread.
  job_.OnFinished = [this] { PostToContext(this, [this] { Ended(); }); };
  // The retry question is asked on the window's thread while the job's thread waits; a stop
  // request ends the wait with false, so the run does not retry.
  job_.OnRetryDisc = [this] {
    return AskOnOwnerThread(
        this, [] { return ShowMessageBox(MSG_DVD_NOT_REC, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY; },
        job_.StopFlag(), false);
  };
}

TDvdPages::~TDvdPages() {
  // The run has unwound before the project, the table and the drive it uses go.
  job_.RequestStop();
  job_.Wait();
}

void TDvdPages::AddPages(QStackedWidget& stack) {
  for (QWidget* page : pages_) stack.addWidget(page);
  // The log goes under the end page's picture.
  if (QLayout* end = form_.ImgView321->parentWidget()->layout()) end->addWidget(LogMemo);
  form_.ImgView321->installEventFilter(this);
}

bool TDvdPages::eventFilter(QObject* watched, QEvent* event) {
  // The double click is consumed only for DVD output with a log to show; other clicks and events
  // reach the picture as usual.
  if (watched == form_.ImgView321 && event->type() == QEvent::MouseButtonDblClick &&
      form_.OutputKind == okDVD && !LogMemo->toPlainText().isEmpty()) {
    LogMemo->setVisible(!LogMemo->isVisible());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TDvdPages::FillDrives() {
  drives_ = burner_->Drives();
  const TDriveListView v = DriveListView(drives_);
  {
    // Blocks currentIndexChanged while the list is refilled, so no drive check runs for each item;
    // the check comes when the disc button is clicked.
    const QSignalBlocker block(DeviceDvdBox);
    DeviceDvdBox->clear();
    for (const auto& item : v.Items) DeviceDvdBox->addItem(Q(item));
    if (!v.Items.empty()) DeviceDvdBox->setCurrentIndex(0);
  }
  // The speeds belong to the previous check and are refilled by the next one.
  SpeedDvdBox->clear();
  DVDDiscButton->setEnabled(v.DiscButtonEnabled);
}

void TDvdPages::ShowingPage(int page) {
  switch (page) {
    case qpDvdTarget:
      DvdUpdateTimer->stop();
      FillDrives();
      break;
    case qpSettings:
      if (form_.OutputKind == okDVD) {
        ApplyTargetView();
      } else {
        DriveBox->setVisible(false);
        PathGroupBox->setVisible(false);
      }
      break;
    case qpEnd:
      if (form_.OutputKind == okDVD) {
        const TDvdEndView v = DvdEndView(job_.Result().Outcome, runTarget_, job_.Result().Error);
        form_.OpenVideoButton->setVisible(false);
        form_.OpenFolderButton->setText(Q(v.OpenCaption));
        form_.OpenFolderButton->setEnabled(v.OpenEnabled);
      }
      break;
    default:
      break;
  }
  // The recheck timer runs only on the settings page; leaving it for any other page stops it.
  if (page != qpSettings) DvdUpdateTimer->stop();
}

void TDvdPages::MenuEditorNext() {
  form_.ShowPage(qpDvdTarget);
}

void TDvdPages::ApplyTargetView() {
  const TDvdTargetView v = DvdTargetView(DvdTargetOf(DvdTarget));
  DriveBox->setVisible(v.DriveListsVisible);
  PathGroupBox->setVisible(v.PathBoxVisible);
}

void TDvdPages::DestinationClick(int dvdTarget) {
  DvdUpdateTimer->stop();
  DvdTarget = dvdTarget;
  // Every destination click resets the temporary folder to the system's.
  DvdTempPathEdit->setText(QFileName(GetTempFolderLong()));
  if (DvdTargetOf(dvdTarget) == TDvdTarget::dtDisc) {
    // Uses the drives listed when the destination page was last shown.
    const TDiscButtonStep step = DiscButtonStep(drives_.size(), burner_->Available());
    if (!step.ShowSettings) {
      ShowMessageBox(step.Message, step.MessageFlags);
      return;
    }
  }
  form_.ShowPage(qpSettings);
  // A disc destination checks the selected drive once the settings page shows, filling the speeds
  // and enabling Convert only when the drive is ready.
  if (DvdTargetOf(dvdTarget) == TDvdTarget::dtDisc) DeviceDvdBoxChange(false);
}

bool TDvdPages::DeviceDvdBoxChange(bool beforeStart) {
  const int i = DeviceDvdBox->currentIndex();
  // With no selected drive, or an index past the list, nothing is checked and the result is not
  // ready.
  if (i < 0 || std::size_t(i) >= drives_.size()) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDriveCheck check;
  try {
    check = CheckDrive(*burner_, drives_[std::size_t(i)]);
  } catch (...) {
    // The wait cursor is restored before the check's exception goes on, so a failed check does not
    // leave it set.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  const TDriveView v = DriveView(check, beforeStart);
  if (v.FillSpeeds) {
    SpeedDvdBox->clear();
    for (const auto& s : v.Speeds) SpeedDvdBox->addItem(Q(s));
    SpeedDvdBox->setCurrentIndex(0);
  }
  form_.ConvertButton->setEnabled(v.ConvertEnabled);
  SpeedDvdBox->setEnabled(v.SpeedEnabled);
  DvdLabel->setVisible(v.LabelVisible);
  DvdLabel->setText(Q(v.Label));
  if (v.Recheck) DvdUpdateTimer->start();
  return v.Ready;
}

void TDvdPages::DvdUpdateTimerTimer() {
  DvdUpdateTimer->stop();
  // The timer may fire after the user left the page or the disc target; then nothing is checked.
  if (form_.Page() == qpSettings && form_.OutputKind == okDVD && DvdTargetOf(DvdTarget) == TDvdTarget::dtDisc)
    DeviceDvdBoxChange(false);
}

TDvdChoice TDvdPages::MakeDvdChoice() const {
  TDvdChoice c;
  c.Target = DvdTargetOf(DvdTarget);
  const TSettingsValues v = form_.ReadValues();
  // Negative preset or quality indexes from the settings read as 0.
  const int index = PresetIndex(okDVD, std::max(v.Preset, 0), std::max(v.Quality, 0));
  c.Preset = form_.Presets.GetPreset(okDVD, index);
  c.ScreenProportion = form_.Show.ScreenProportion;
  c.MenuChosen = form_.MenuChosen;
  // MenuChoice, when set, supplies the current menu in place of the stored Menu; an empty title
  // becomes the project's name.
  c.Menu = MenuChoice ? MenuChoice() : Menu;
  if (c.Menu.Title.empty()) c.Menu.Title = form_.Show.GetProjectName();
  c.TempFolder = StdFileName(DvdTempPathEdit->text());
  const int drive = DeviceDvdBox->currentIndex();
  if (drive >= 0 && std::size_t(drive) < drives_.size()) c.Drive = drives_[std::size_t(drive)];
  c.SpeedText = SpeedDvdBox->currentText().toStdString();
  return c;
}

bool TDvdPages::Start() {
  if (job_.Running()) return false;
  TDvdChoice choice = MakeDvdChoice();
  // A disc is checked again: it may have gone since the page showed it.
  if (choice.Target == TDvdTarget::dtDisc && (!DeviceDvdBoxChange(true) || !SpeedDvdBox->isEnabled()))
    return false;
  // Without the authoring tools no DVD can be made: said before any folder is asked for. The
  // button stays off until the page is shown again.
  std::string missing;
  if (!DvdAuthoringAvailable(choice.MenuChosen, ToolSearchPath, missing)) {
    form_.ConvertButton->setEnabled(false);
    ShowMessageBox(MSG_DVD_OCX_NONE + "\r\n" + missing, MB_ICONWARNING);
    return false;
  }
  switch (choice.Target) {
    case TDvdTarget::dtFolders: {
      choice.OutputFolder = AskFolder ? AskFolder() : std::string();
      if (choice.OutputFolder.empty()) return false;
      break;
    }
    case TDvdTarget::dtIso: {
      // The offered name is the project's folder plus the project name with .iso; without a folder
      // only the name is offered.
      std::string folder = std::filesystem::path(form_.ProjectPath).parent_path().string();
      if (!folder.empty()) folder += "/";
      choice.IsoFile = form_.ChooseOutputFile(
          {folder + form_.Show.GetProjectName() + ".iso", CAPTION_FILTER_ISO + "|*.iso", "iso"});
      if (choice.IsoFile.empty()) return false;
      break;
    }
    case TDvdTarget::dtDisc:
      break;
  }
  // Kept for the gauges, the end page and the open button, which outlive the choice.
  runTarget_ = choice.Target;
  runMenu_ = choice.MenuChosen;
  isoFile_ = choice.IsoFile;
  device_ = choice.Drive.Device;
  // The menu picture is drawn here, on the window's thread.
  TDvdJob job = MakeDvdJob(choice);

  // The encoding page with its DVD step.
  for (QWidget* w : {static_cast<QWidget*>(form_.Gauges[3]), static_cast<QWidget*>(form_.StepImages[3]),
                     static_cast<QWidget*>(form_.ConvertLabels[3])})
    w->setVisible(true);
  // The start view supplies only the gauge maximums: 120 for the video with a menu, and 20 for the
  // DVD gauge of DVD folders.
  const TDvdGaugeView start = DvdGaugeView(TDvdStage::dsTitleVideo, 0, runMenu_, runTarget_);
  for (auto* g : form_.Gauges) g->setValue(0);
  form_.Gauges[2]->setMaximum(start.VideoMax);
  form_.Gauges[3]->setMaximum(start.DvdMax);
  for (auto* i : form_.StepImages) i->clear();
  form_.Image32->clear();
  form_.lastPreview_ = TBitmap32();
  LogMemo->clear();
  LogMemo->setVisible(false);
  form_.StepImages[0]->setText(QString::fromUtf8(MarkText(TStepMark::smRunning)));
  form_.ShowPage(qpEncoding);
  // Missing files are listed here; the run goes on with the placeholders.
  form_.CheckProjectFiles();
  form_.StepImages[0]->setText(QString::fromUtf8(MarkText(TStepMark::smDone)));
  form_.convertStartMs_ = NowMs();
  form_.converting_ = true;
  form_.ProgressTimer->start();
  // Start does nothing if the previous thread has not been joined; Ended joins it.
  job_.Start(form_.Show, form_.transitions_, *burner_, std::move(job));
  return true;
}

void TDvdPages::ProgressTimerTimer() {
  const TDvdJobProgress p = job_.Progress();
  if (p.AudioConverting) {
    form_.Gauges[1]->setValue(std::clamp(int(p.AudioProgress + 0.5), 0, 100));
    form_.StepImages[1]->setText(QString::fromUtf8(MarkText(TStepMark::smRunning)));
  }
  // Until a stage reports, only the audio gauge moves.
  if (!p.Started) return;
  // Title frames have come once the title stage has a share above 0 or a later stage runs; the
  // audio step is then shown done unless audio is still reported.
  const bool titleFrames = p.Stage != TDvdStage::dsTitleVideo || p.Share > 0;
  if (titleFrames && !p.AudioConverting) {
    form_.Gauges[1]->setValue(100);
    form_.StepImages[1]->setText(QString::fromUtf8(MarkText(TStepMark::smDone)));
  }
  const TDvdGaugeView v = DvdGaugeView(p.Stage, p.Share, runMenu_, runTarget_);
  form_.Gauges[2]->setMaximum(v.VideoMax);
  form_.Gauges[2]->setValue(v.Video);
  form_.Gauges[3]->setMaximum(v.DvdMax);
  form_.Gauges[3]->setValue(v.Dvd);
  if (titleFrames) form_.StepImages[2]->setText(QString::fromUtf8(MarkText(v.VideoMark)));
  form_.StepImages[3]->setText(QString::fromUtf8(MarkText(v.DvdMark)));
  const std::int64_t elapsed = NowMs() - form_.convertStartMs_;
  form_.TimeLabel1->setText(Q(CAPTION_ELAPS_TIME + " " + FormatDuration(elapsed)));
  // The remaining time is estimated on the gauge scales: the video gauge counts as frames of 100
  // title plus 20 menu, and the DVD gauge as itself.
  TProgressState s;
  s.Dvd = true;
  s.MenuChosen = runMenu_;
  s.TaskCount = 1;
  s.EncodeFrameNumber = v.Video;
  s.TotalVideoFrames = 100;
  s.TotalMenuFrames = 20;
  s.DvdGauge = v.Dvd;
  s.DvdGaugeMax = v.DvdMax;
  form_.TimeLabel2->setText(Q(TimeLeftText(RemainingTime(s, double(elapsed)), v.Video >= v.VideoMax)));
  TBitmap32 frame;
  // A preview is taken only when the job kept a newer frame; the last one is kept for the end
  // page.
  if (job_.TakePreview(frame)) {
    form_.lastPreview_ = std::move(frame);
    form_.ShowPreview(form_.Image32, form_.lastPreview_);
  }
}

void TDvdPages::Ended() {
  form_.EndQuestion();
  // Joins the ended thread so a new run can start and the result is final before it is read.
  job_.Wait();
  // One last refresh shows the gauges at their final state.
  ProgressTimerTimer();
  form_.converting_ = false;
  form_.ProgressTimer->stop();
  const TDvdResult& r = job_.Result();
  QStringList log;
  for (const auto& line : r.Log) log << Q(line);
  LogMemo->setPlainText(log.join(QLatin1Char('\n')));
  const TDvdEndView v = DvdEndView(r.Outcome, runTarget_, r.Error);
  form_.EndLabel->setText(Q(v.Text));
  // Any outcome other than done or stopped counts as an encoder failure for the form.
  form_.lastResult_ = r.Outcome == TDvdOutcome::doDone      ? TPipelineResult::prDone
                      : r.Outcome == TDvdOutcome::doStopped ? TPipelineResult::prStopped
                                                            : TPipelineResult::prEncoderFailed;
  form_.ShowPage(qpEnd);
  form_.ShowPreview(form_.ImgView321, form_.lastPreview_);
  if (form_.OnConversionEnd) form_.OnConversionEnd(form_.lastResult_);
  // A window that closes after the conversion shows no end message.
  if (form_.closeAfterConversion_) {
    form_.close();
    return;
  }
  if (!v.Message.empty()) ShowMessageBox(v.Message, v.MessageFlags);
}

void TDvdPages::OpenFolderButtonClick() {
  const TDvdResult& r = job_.Result();
  // Only a finished run has anything to open.
  if (r.Outcome != TDvdOutcome::doDone) return;
  switch (runTarget_) {
    case TDvdTarget::dtFolders:
      if (ShowPath) ShowPath(r.DvdFolder);
      break;
    case TDvdTarget::dtIso:
      if (ShowPath) ShowPath(isoFile_);
      break;
    case TDvdTarget::dtDisc:
      // The disc was ejected after writing: the tray closes, and its files show once the
      // system has mounted it.
      burner_->LoadMedium(device_);
      LookForDisc(OpenTries);
      break;
  }
}

void TDvdPages::LookForDisc(int triesLeft) {
  // Each try waits OpenIntervalMs and rereads MountsFile. A VIDEO_TS folder at the disc's mount
  // point ends the search; otherwise the next try is queued until triesLeft runs out, so 3 gives
  // three tries and then the not-found message.
  QTimer::singleShot(OpenIntervalMs, this, [this, triesLeft] {
    const std::string mount = MountPointOf(device_, ReadFile(MountsFile));
    std::error_code ec;
    if (!mount.empty() && std::filesystem::is_directory(mount + "/VIDEO_TS", ec)) {
      if (ShowPath) ShowPath(mount + "/VIDEO_TS");
      return;
    }
    if (triesLeft > 1) {
      LookForDisc(triesLeft - 1);
      return;
    }
    ShowMessageBox(MSG_DVD_NOT_FOUND, MB_ICONINFORMATION);
  });
}

}  // namespace lumetra
