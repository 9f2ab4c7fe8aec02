// The DVD path of the converter's wizard: the destination page (disc, DVD folders, ISO image),
// the drive, speed and temporary-folder controls of the settings page, the DVD run with its
// progress, the end page's DVD captions and commands, and the log of the tools. The menu
// template browser and the menu editor (pages 8 and 9) live in their own unit, which fills the
// two host pages made here; the form's MenuChoice hands their menu to the run's job.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/window/DvdJob.h"
#include "converter/window/DvdPageRules.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

namespace lumetra {

class TQpzForm;
class TVXButton;

class TDvdPages : public QObject {
 public:
  // Makes the controls; the form places DriveBox and PathGroupBox on its settings page and
  // then calls AddPages.
  explicit TDvdPages(TQpzForm& form);
  ~TDvdPages() override;
  // Adds the pages to stack in their order (destination, templates, menu editor).
  void AddPages(QStackedWidget& stack);

  QWidget* Destination() const { return pages_[0]; }
  QWidget* Templates() const { return pages_[1]; }
  QWidget* MenuEditor() const { return pages_[2]; }

  // The form's hooks.
  void ShowingPage(int page);  // after the form has shown page
  void MenuEditorNext();       // the Next button on page 9
  void DestinationClick(int dvdTarget);
  // Checks the chosen drive; beforeStart: the check of the Convert button, which keeps the
  // speed list. Returns whether the drive is ready.
  bool DeviceDvdBoxChange(bool beforeStart);
  void DvdUpdateTimerTimer();
  // The Convert button on the settings page; false when nothing was started.
  bool Start();
  void ProgressTimerTimer();
  void RequestStop() noexcept { job_.RequestStop(); }
  bool StopRequested() const noexcept { return job_.StopRequested(); }
  void OpenFolderButtonClick();

  // What the run is made of: the pages' choice, with the menu of pages 8 and 9.
  TDvdChoice MakeDvdChoice() const;

  // The drives; the system's by default (tests put in a fake).
  void SetBurner(std::unique_ptr<IDvdBurner> burner) { burner_ = std::move(burner); }
  IDvdBurner& Burner() { return *burner_; }
  const std::vector<TDvdDrive>& DriveList() const { return drives_; }
  // The folder for DVD folders (SelectFolder by default; tests answer it). Empty: cancelled.
  std::function<std::string()> AskFolder;
  // Where the DVD authoring tools are looked for; empty: $PATH (tests).
  std::string ToolSearchPath;
  // Where mounted file systems are listed (the disc opened on the end page).
  std::string MountsFile = "/proc/mounts";
  // Tries and their spacing when the end page looks for the disc's files.
  int OpenTries = 11, OpenIntervalMs = 500;
  // The file manager that shows a path (the form's by default; tests record).
  std::function<void(const std::string&)> ShowPath;

  const TDvdConvertJob& Job() const { return job_; }
  const TDvdResult& LastResult() const { return job_.Result(); }

  // The menu the job takes from pages 8 and 9 (the form sets this); unset: Menu, the plain
  // menu of our own drawing with the project's name.
  std::function<TDvdMenu()> MenuChoice;
  TDvdMenu Menu;
  int DvdTarget = kDvdTargetFolders;

  TVXButton *DVDDiscButton, *VXButton11, *VXButton10;
  QPushButton *Label21, *Label22;
  QWidget* DriveBox;
  QLabel *DeviceDVDLabel, *SpeedDvdLabel, *DvdLabel;
  QComboBox *DeviceDvdBox, *SpeedDvdBox;
  QGroupBox* PathGroupBox;
  QLineEdit* DvdTempPathEdit;
  QPushButton* DvdTempPathEditButton;
  QTimer* DvdUpdateTimer;
  QPlainTextEdit* LogMemo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillDrives();
  void ApplyTargetView();
  void Ended();
  void LookForDisc(int triesLeft);

  TQpzForm& form_;
  std::unique_ptr<IDvdBurner> burner_;
  std::vector<TDvdDrive> drives_;
  TDvdConvertJob job_;
  TDvdTarget runTarget_ = TDvdTarget::dtFolders;
  bool runMenu_ = false;
  std::string isoFile_, device_;
  QWidget* pages_[3] = {};
};

}  // namespace lumetra
