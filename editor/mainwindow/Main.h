// The editor's main window: page control with the browsers, preview area, timeline, bottom
// buttons, menus and status bar; the command table as shared actions and the rules that
// enable them.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_registry.h"
#include "core/ui/ExceptonDlg.h"
#include "editor/commands/CommandRules.h"
#include "editor/commands/EditorHost.h"
#include "editor/commands/RememberedSettings.h"
#include "editor/mainwindow/MainLayout.h"
#include "editor/timeline/VideoLine.h"

class QDoubleSpinBox;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;

namespace lumetra {

class TBrowsers;
class TDragDropForm;
class TPreviewControl;
class TProgressForm;
class TProjectCommands;
class TSlideClipboard;
class TVXButton;

// The glyphs of the create page's four buttons: video, DVD, screensaver, show program
// (MainPages.cpp).
QImage CreateButtonGlyph(int index);

class TMainForm : public QMainWindow, public IBrowserHost {
 public:
  // show exists before the window and outlives it; settings is the open settings file.
  TMainForm(TSlideShow& show, TSettingsFile& settings, QWidget* parent = nullptr);
  ~TMainForm() override;

  // What the commands, the browsers and the preview see of the window.
  QWidget* Window() override { return this; }
  // The program's notifier: the message box installed at its start.
  INotifier* Notifier() override;
  TSlideShow& Show() override { return show_; }
  TVideoLine* Timeline() override { return VideoLine; }
  QAction* Action(TCommand c) override { return actions_[static_cast<std::size_t>(c)]; }
  void StopPreview(bool reselect) override;
  void ShowSlide(int index, bool select) override;
  void UpdateControls() override;
  void UpdateTimeLabels(bool setValue) override;
  void UpdateStatusBar() override;
  void UpdateTitle() override;
  void ApplyScreenProportion() override;
  bool SaveProject(bool askName) override;
  QLabel* PreviewPicture() override { return PreviewImage; }
  int PreviewTag() const override { return previewTag_; }
  void SetPreviewTag(int tag) override { previewTag_ = tag; }
  void ShowPreviewPhoto(const std::string& path) override;
  const std::string& PreviewPhoto() const override { return previewPhoto_; }
  void ClearPreviewPicture() override;
  void SetPositionText(const std::string& text) override;
  QTabWidget* Pages() override { return PageControl1; }
  // What the enabling rule sees now.
  TControlState CurrentState() const override;
  TFavorites& Favorites() override { return favorites_; }
  void SaveFavoritesToSettings() override;
  void ShowStatusPath(const std::string& path) override;
  void HideTimelineHint() override;

  // The window's own operations.
  void LocalizeMainWindow();
  void UpdateRecentProjectsMenu();
  // Opens a project file; on failure the message is shown and the project is empty.
  bool OpenProject(const std::string& fileName);
  TBrowsers* Browsers() { return browsers_.get(); }
  TRecentProjects& RecentProjects() { return recent_; }
  // The command-line project opened at the first activation ("" for none).
  void SetStartProject(std::string fileName) { startProject_ = std::move(fileName); }
  // The first activation has run to its end (the photo folder and the standard transitions are
  // loaded, the command-line project is open).
  bool StartupDone() const { return startupDone_; }
  // The exception window for an exception that no command handled.
  void ShowException(const std::string& type, const std::string& message);
  // What the exception report says about the window: the project, whether the preview plays and
  // whether the full-screen view is open.
  TExceptionContext ExceptionContext() const;
  // The preview in the preview picture; every command stops it first.
  TPreviewControl* Preview() const { return preview_.get(); }
  TProjectCommands& ProjectCommands() { return *projectCommands_; }
  TSlideClipboard& SlideClipboard() { return *slideClipboard_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The widgets, built in MainPages.cpp.
  void CreateActions();
  void CreateMenus();
  // The splitter of the pages and the preview area over the timeline and the bottom buttons; the
  // status bar's panels.
  QSplitter* CreateCentralWidget();
  QWidget* CreatePages();
  QWidget* CreateRightPanel();
  QWidget* CreateBottomPanel();
  QToolButton* CommandButton(TCommand c, QWidget* parent);
  void Run(TCommand c);
  void LayoutRightPanelNow();
  // The left panel takes the width the user gave it as far as the preview area keeps its minimum.
  void ShareLeftSplitterNow();
  // The preview area's minimum: its player strip and its duration row, whichever caption the
  // row shows.
  void UpdatePreviewMinWidth();
  void LayoutCreatePageNow(QWidget* page);
  void FirstActivation();
  void SelectionChanged();
  // Draws the slide the still preview shows (tag 2 or 3) again at the picture's size.
  void RedrawPreviewSlide();
  // The pictures of these slides changed with their number or the slide count.
  void SlidePicturesChanged(const std::vector<int>& slides);
  void DelayEditChange(double value);
  void LanguageClick(int language);
  void OpenLink(const std::string& url);
  void NewProject();
  void OpenProjectDialog();
  void OpenRecent(int tag);
  void StartTestHook();
  void RegisterFileType();

  // Components (tests find them by their object names).
  QSplitter* LeftSplitter = nullptr;
  QWidget* MainPanel = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* RightPanel = nullptr;
  QLabel* PreviewImage = nullptr;
  QWidget* PlayerPanel = nullptr;
  QLabel* PositionLabel = nullptr;
  QLabel* DurationLabel = nullptr;
  QWidget* Panel5 = nullptr;
  QLabel* DelayLabel = nullptr;
  QDoubleSpinBox* DelayEdit = nullptr;
  QLabel* SecLabel1 = nullptr;
  QToolButton* EditSlideButton = nullptr;
  TVideoLine* VideoLine = nullptr;
  QLabel* InfoLabel = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  std::array<TVXButton*, 4> CreateButtons{};
  QMenu* LanguageMenu = nullptr;
  QAction* LanguageSeparator = nullptr;
  std::array<QAction*, 7> LanguageItems{};
  std::array<QAction*, 10> RecentItems{};

  TSlideShow& show_;
  TSettingsFile& settings_;
  TSlideRenderer renderer_;
  std::array<QAction*, CommandCount> actions_{};
  std::unique_ptr<TDragDropForm> dragDrop_;
  std::unique_ptr<TProgressForm> progress_;
  std::unique_ptr<TBrowsers> browsers_;  // the left-hand pages and the timeline's commands
  TRecentProjects recent_;
  TFavorites favorites_;
  // The favourites as last loaded or saved: what a save tells this editor's changes by.
  TFavorites storedFavorites_;
  std::string startProject_;
  std::string browserPath_;
  int lastProportion_ = -1;
  // The left panel's width as the user last set it; the panel is narrower only while the window
  // leaves the preview area too little room.
  int leftWidth_ = LeftPanelMinWidth;
  int previewTag_ = 0;
  std::string previewPhoto_;
  bool firstActivation_ = true;
  bool firstActivationQueued_ = false;
  bool startupDone_ = false;  // the first activation has run to its end
  bool settingDelay_ = false;
  bool previewRedrawQueued_ = false;
  bool showingException_ = false;
  bool fullScreenView_ = false;  // the full-screen view is open
  QTimer* selectTimer_ = nullptr;
  std::unique_ptr<TPreviewControl> preview_;
  std::unique_ptr<TProjectCommands> projectCommands_;
  std::unique_ptr<TSlideClipboard> slideClipboard_;
};

}  // namespace lumetra
