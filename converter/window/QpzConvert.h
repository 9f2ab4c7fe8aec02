// The converter's window: a wizard from the choice of output over the settings to the progress
// of the conversion and its end. The rules live in QpzRules; the conversion runs in TConvertJob.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converter/vx_video.h"
#include "converter/window/ConvertJob.h"
#include "converter/window/QpzRules.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "transitions/TransEff.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace lumetra {

class TDvdMenuPages;
class TDvdPages;
struct TDvdMenu;
class TExceptionForm;
class TSlideRenderer;
class TVXButton;

// What the save dialog is asked: the proposed name, the filter ("text|*.ext") and the extension.
struct TSaveRequest {
  std::string FileName;
  std::string Filter;
  std::string Extension;
};

// Shows path in the desktop's file manager, selected where it offers that; else opens its folder;
// says so, with the folder, when nothing opens it (ShowInFolderFailure).
void ShowInFileManager(const std::string& path);

class TQpzForm : public QWidget {
  friend class TDvdPages;  // the DVD path of the wizard

 public:
  // projectPath and dvd: the command line (argument 1, argument 2 == "dvd").
  TQpzForm(std::string projectPath, bool dvd, QWidget* parent = nullptr);
  ~TQpzForm() override;

  // Loads the project (the first activation); the window shows page 0, the DVD path or the error page.
  void FirstActivation();
  // The project could not be loaded: the program ends with an error when the window closes.
  bool ProjectFailed() const { return projectFailed_; }
  void ShowPage(int page);
  int Page() const;

  // The buttons of the output types.
  void OutputButtonClick(TOutputButton button);
  void ConvertButtonClick();
  void CloseButtonClick();
  void BackButtonClick();
  // A change of the preset or quality list.
  void QualityBoxChange();
  // A change of any advanced setting.
  void VideoCodecBoxChange();
  void InfoButtonClick();
  // Shows the chosen preset on the page (no change handler runs meanwhile).
  void ApplyPreset();
  TSettingsValues ReadValues() const;
  void ProgressTimerTimer();
  void OpenVideoButtonClick();
  void OpenFolderButtonClick();

  // The save dialog; tests answer it themselves. An empty answer cancels. The dialog does not
  // ask about replacing a file: ChooseOutputFile does, once the name has its extension.
  std::function<std::string(const TSaveRequest&)> AskSaveFile;
  // The file the user chose for request: the typed name with the request's extension added when
  // it lacks it, in a folder that takes a new file; when that file exists the user is asked
  // whether to replace it. Empty when the user cancelled, the folder was refused or the user
  // would not replace the file.
  std::string ChooseOutputFile(const TSaveRequest& request);
  // Called when the window has ended its conversion (tests wait for it).
  std::function<void(TPipelineResult)> OnConversionEnd;
  // Whether the conversion runs (the window waits for its end before it closes).
  bool Converting() const { return converting_; }
  TPipelineResult LastResult() const { return lastResult_; }
  const TConvertJob& Job() const { return job_; }
  TDvdPages& DvdPages() const { return *dvdPages_; }
  // The DVD menu pages (8 and 9) and the menu the DVD job takes from them.
  TDvdMenuPages* MenuPages() const { return menuPages_; }
  TDvdMenu DvdMenuChoice() const;

  int OutputKind = 0;
  std::string ProjectPath;
  std::string OutputFile;
  TSlideShow Show;
  TVideo Presets;
  bool MenuChosen = false;
  bool Dvd = false;

  QStackedWidget* PageControl1;
  QPushButton *BackButton, *ConvertButton, *CloseButton;
  TVXButton *VideoButton1, *VideoButton2, *VideoButton3, *VideoButton5, *VideoButton6;
  QComboBox *PresetBox, *QualityBox, *VideoCodecBox, *FrameRateBox, *SampleRateEdit, *AudioModeBox;
  QLabel* Label2;
  QPushButton* InfoButton;
  QPlainTextEdit* Memo1;
  QGroupBox *VideoGroupBox, *AudioGroupBox;
  QLineEdit *BitrateEdit1, *BitrateEdit2, *FrameEditW, *FrameEditH;
  std::vector<QLabel*> ConvertLabels;
  std::vector<QProgressBar*> Gauges;
  std::vector<QLabel*> StepImages;
  QLabel *Image32, *TimeLabel1, *TimeLabel2, *FpsLabel;
  QPushButton *OpenVideoButton, *OpenFolderButton;
  QLabel *EndLabel, *ImgView321;
  QPushButton *HelpLabel, *Label10;  // the two help links of the end page
  QLabel* Label14;
  QPushButton *BitBtn2, *BitBtn9, *BitBtn8, *BitBtn7, *BitBtn10;
  // The sites' marks beside their buttons (a click on one is its button's); VKontakte and Vimeo
  // share BitBtn10's row, one of them shown by the language.
  QPushButton *ImageVKontakte, *Image7, *Image8, *Image9, *ImageVimeo;
  TVXButton *VXButton6, *VXButton7, *VXButton8;
  QTimer* ProgressTimer;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPages();
  void BuildFrame();
  QWidget* AddPage(const char* name);
  void ChooseOutputOn(QPushButton* button, TOutputButton which);
  void BuildChoicePage();
  void BuildSettingsPage();
  QGroupBox* BuildPresetBox(QWidget* p);
  QGroupBox* BuildDescriptionBox(QWidget* p);
  QGroupBox* BuildVideoBox(QWidget* p);
  QGroupBox* BuildAudioBox(QWidget* p);
  void ConnectSettings();
  void BuildConversionPage();
  QGroupBox* BuildStepsBox(QWidget* p);
  void BuildEndPage();
  void BuildErrorPage();
  void BuildSitesPage();
  QPushButton* SiteMark(QWidget* p, const char* name, const char* file, QPushButton* button);
  void BuildDevicesPage();
  void BuildDvdPages();
  void SetItems(QComboBox* box, const std::vector<std::string>& items);
  std::vector<std::string> Items(const QComboBox* box) const;
  void StartConversion();
  // The check of the project's files on the encoding page: its gauge, then the missing files' box.
  void CheckProjectFiles();
  // The last run finished its video (the end page's commands open it).
  bool VideoMade() const;
  // The last run finished its video and it has gone since (deleted, moved): the end page's
  // commands say so, with its path (MSG_NO_LONGER_THERE).
  bool VideoGone() const;
  void SayVideoGone() const;
  void ConversionEnded();
  // The run has ended: a Stop question still open goes unanswered.
  void EndQuestion();
  void ShowPreview(QLabel* view, const TBitmap32& frame);
  void FocusControl(TSettingsControl control);

  bool firstActivation_ = true;
  bool projectFailed_ = false;
  bool converting_ = false;
  bool closeAfterConversion_ = false;
  bool closeAfterStop_ = false;  // the window's close asked for the Stop question now open
  // The Stop question (or the window's close question) while it is open.
  std::unique_ptr<IOpenQuestion> question_;
  TPipelineResult lastResult_ = TPipelineResult::prDone;
  std::string saveFilter_, saveExtension_;
  std::int64_t convertStartMs_ = 0;
  std::unique_ptr<TSlideRenderer> renderer_;
  TTransitionList transitions_;
  TConvertJob job_;
  std::unique_ptr<TDvdPages> dvdPages_;
  TDvdMenuPages* menuPages_ = nullptr;  // owned by page 8
  TBitmap32 lastPreview_;
};

}  // namespace lumetra
