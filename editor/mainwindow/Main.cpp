#include "editor/mainwindow/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <exception>
#include <filesystem>

#include "core/files/vx_filesystem.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/Notifier.h"
#include "core/services/vx_utils.h"
#include "core/ui/ExceptonDlg.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/ProgressDlg.h"
#include "core/ui/QtLanguage.h"
#include "core/ui/UnreadSettings.h"
#include "core/ui/VXButton.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/commands/ProjectCommands.h"
#include "editor/commands/SlideClipboard.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/mainwindow/FavoritesDlg.h"
#include "editor/preview/PreviewControl.h"
#include "editor/settings/SettingsCommand.h"
#include "editor/thumbnails/PhotoThumbnails.h"
#include "editor/update/UpdateCommands.h"
#include "editor/view/ViewForm2.h"
#include "platform/ChildProcess.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"
#include "transitions/qt/teImage.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {
using C = TCommand;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TMainForm::TMainForm(TSlideShow& show, TSettingsFile& settings, QWidget* parent)
    : QMainWindow(parent), show_(show), settings_(settings) {
  setObjectName(QStringLiteral("MainForm"));
  setProperty("Tag", MainWindowTag);
  setWindowTitle(QStringLiteral("Lumetra"));

  // The widgets (MainPages.cpp), then what follows their changes.
  CreateActions();
  CreateMenus();
  QSplitter* splitter = CreateCentralWidget();
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    StopPreview(true);
    UpdateControls();
  });
  connect(DelayEdit, &QDoubleSpinBox::valueChanged, this, [this](double v) { DelayEditChange(v); });

  selectTimer_ = new QTimer(this);
  selectTimer_->setSingleShot(true);
  selectTimer_->setInterval(100);
  connect(selectTimer_, &QTimer::timeout, this, [this] { SelectionChanged(); });
  VideoLine->OnSelectFrame = [this](int) { selectTimer_->start(); };
  VideoLine->OnSelectEffect = [this](int) { selectTimer_->start(); };
  // A slide's number or the slide count changed: the preview of such a slide is drawn again.
  VideoLine->OnFramesOutOfDate = [this](const std::vector<int>& frames) { SlidePicturesChanged(frames); };
  // On the empty timeline the double-click lands on the hint, which asks for pictures.
  VideoLine->OnDoubleClick = [this](QMouseEvent*) {
    Run(VideoLine->FrameCount() == 0 ? C::AddImages : C::EditSlide);
  };
  VideoLine->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(VideoLine, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateControls();
    if (auto* popup = findChild<QMenu*>(QStringLiteral("VideoLinePopup")))
      popup->exec(VideoLine->mapToGlobal(pos));
  });

  // Creation, in the order the rest of the editor relies on.
  LocalizeMainWindow();
  const TBrowserLayout layout = LoadBrowserLayout(settings_);
  if (layout.Path) browserPath_ = *layout.Path;
  leftWidth_ = std::max(LeftPanelMinWidth, layout.PanelW.value_or(609));
  splitter->setSizes({leftWidth_, 1000});
  // While a transition plays in the preview the left panel keeps a width of 250 at least.
  connect(splitter, &QSplitter::splitterMoved, this, [this, splitter](int, int) {
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) return;
    const bool playing = preview_ && preview_->Picture() && preview_->Picture()->IsExecuting();
    if (LeftSplitterAccepts(sizes[0], playing))
      leftWidth_ = sizes[0];
    else
      ShareLeftSplitterNow();
  });
  if (auto* shellSplit = findChild<QSplitter*>(QStringLiteral("Splitter1")))
    shellSplit->setSizes({std::max(150, layout.ShellW.value_or(185)), 400});
  if (!LoadFavorites(settings_, favorites_)) ShowMessageBox(MSG_NOT_READ_FAVORITES, MB_ICONERROR);
  storedFavorites_ = favorites_;
  dragDrop_ = std::make_unique<TDragDropForm>(this);
  progress_ = std::make_unique<TProgressForm>(this);
  progress_->Prepare(this, false);
  browsers_ = std::make_unique<TBrowsers>(*this, browserPath_);
  TranslateForm(this);  // the pages' own controls and menus, made just now

  show_.Renderer = &renderer_;
  show_.VideoLine = VideoLine;
  show_.ProgressForm = progress_.get();
  show_.NewProject();
  ClearPreviewPicture();
  PageControl1->setCurrentIndex(0);
  ApplyScreenProportion();
  UpdateTimeLabels(true);
  UpdateControls();

  preview_ = std::make_unique<TPreviewControl>(*this, *this);
  projectCommands_ = std::make_unique<TProjectCommands>(*this);
  slideClipboard_ = std::make_unique<TSlideClipboard>();

  RegisterFileType();
  recent_.Load(settings_);
  UpdateRecentProjectsMenu();
  StartTestHook();
  StartScheduledUpdateCheck(this, settings_);
}

TMainForm::~TMainForm() {
  preview_.reset();
  selectTimer_->stop();
  const auto* shell = findChild<QWidget*>(QStringLiteral("ShellPanel"));
  SaveBrowserLayout(settings_, browserPath_, LeftSplitter->sizes().value(0, MainPanel->width()),
                    shell ? shell->width() : 185);
  recent_.Save(settings_);
  settings_.Flush();
  show_.VideoLine = nullptr;
  show_.ProgressForm = nullptr;
  show_.Renderer = nullptr;
}

void TMainForm::RegisterFileType() {
  const std::string dataHome = XdgDataHome();
  if (!RegisterProjectFileType(dataHome, ExecutableDir() + "lumetra", ProgramDataDir() + "Resources/doc.png"))
    return;
  // The desktop reads file types from the MIME cache: rebuild it when the package is newer.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path mime = fs::path(dataHome) / "mime";
  const auto package = fs::last_write_time(mime / "packages" / "lumetra-project.xml", ec);
  const auto cache = fs::last_write_time(mime / "mime.cache", ec);
  if (!ec && cache >= package) return;
  const std::string tool = FindProgram("update-mime-database");
  std::string error;
  if (!tool.empty()) StartDetachedChild({tool, mime.string()}, {}, error);
}

void TMainForm::LayoutRightPanelNow() {
  const TRightPanelLayout l = LayoutRightPanel(RightPanel->width(), RightPanel->height(),
                                               show_.ScreenProportion, EditSlideButton->width());
  auto place = [](QWidget* w, const TCellRect& r) { w->setGeometry(r.Left, r.Top, r.Width, r.Height); };
  place(Panel5, l.Panel5);
  place(PlayerPanel, l.Player);
  place(PreviewImage, l.Screen);
  // The still picture is drawn again at the new size by what it shows.
  if (previewTag_ == 1)
    ShowPreviewPhoto(previewPhoto_);
  else
    RedrawPreviewSlide();
}

void TMainForm::ShareLeftSplitterNow() {
  const QList<int> sizes = LeftSplitter->sizes();
  if (sizes.size() < 2) return;
  const TSplitWidths w =
      ShareLeftSplitter(sizes[0] + sizes[1], leftWidth_, LeftPanelMinWidth, RightPanel->minimumWidth());
  if (w.Left != sizes[0]) LeftSplitter->setSizes({w.Left, w.Right});
}

void TMainForm::UpdatePreviewMinWidth() {
  // Measured with the wider caption of each pair, so that selecting a transition cell instead of a
  // slide does not move the splitter.
  const auto widest = [](const QWidget* w, const std::string& a, const std::string& b, const QString& shown) {
    const QFontMetrics fm = w->fontMetrics();
    return std::max(fm.horizontalAdvance(Q(a)), fm.horizontalAdvance(Q(b))) - fm.horizontalAdvance(shown);
  };
  const int row = Panel5->layout()->minimumSize().width() +
                  widest(DelayLabel, CAPTION_DELAY_SLIDE, CAPTION_DELAY_EFFECT, DelayLabel->text()) +
                  widest(EditSlideButton, CAPTION_EDIT_SLIDE, CAPTION_EDIT_EFFECT, EditSlideButton->text());
  const int minWidth = std::max(PlayerPanel->width(), row);
  if (minWidth == RightPanel->minimumWidth()) return;
  RightPanel->setMinimumWidth(minWidth);
  ShareLeftSplitterNow();
}

void TMainForm::RedrawPreviewSlide() {
  const TVideoLineModel& m = VideoLine->Model();
  ShowSlide(PreviewSlideOfTag(previewTag_, m.SelectedFrame(), m.GetSelectedIndex()), false);
}

void TMainForm::SlidePicturesChanged(const std::vector<int>& slides) {
  const TVideoLineModel& m = VideoLine->Model();
  if (previewRedrawQueued_ ||
      !PreviewShowsChangedSlide(previewTag_, m.SelectedFrame(), m.GetSelectedIndex(), slides))
    return;
  // Once after the command: adding a thousand photos draws the preview once, not for each.
  previewRedrawQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    previewRedrawQueued_ = false;
    if (!(preview_ && preview_->Playing())) RedrawPreviewSlide();
  });
}

void TMainForm::ShowPreviewPhoto(const std::string& path) {
  const QImage image = path.empty() ? QImage()
                                    : LoadPhotoThumbnail(path, std::max(1, PreviewImage->width()),
                                                         std::max(1, PreviewImage->height()));
  if (image.isNull()) {
    ClearPreviewPicture();
    return;
  }
  PreviewImage->setPixmap(QPixmap::fromImage(image));
  previewPhoto_ = path;
  previewTag_ = 1;
}

void TMainForm::ClearPreviewPicture() {
  PreviewImage->clear();
  previewTag_ = 0;
}

void TMainForm::SetPositionText(const std::string& text) {
  PositionLabel->setText(Q(text));
}

void TMainForm::ShowStatusPath(const std::string& path) {
  if (StatusPanel1) StatusPanel1->setText(OneLineName(path));
}

void TMainForm::HideTimelineHint() {
  InfoLabel->hide();
}

INotifier* TMainForm::Notifier() {
  return CurrentNotifier();
}

void TMainForm::LayoutCreatePageNow(QWidget* page) {
  const TCreatePageLayout l = LayoutCreatePage(page->width(), page->height());
  for (std::size_t i = 0; i < 4; ++i) CreateButtons[i]->move(l.Left, l.Tops[i]);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == VideoLine->viewport() && e->type() == QEvent::Resize)
    InfoLabel->setGeometry(VideoLine->viewport()->rect());
  return QMainWindow::eventFilter(watched, e);
}

TControlState TMainForm::CurrentState() const {
  TControlState s;
  const TVideoLineModel& m = VideoLine->Model();
  s.Slides = show_.GetSlideCount();
  s.Selection = m.GetSelectedIndex();
  s.TransitionCellSelected = m.SelectedEffect() != -1;
  if (s.TransitionCellSelected)
    if (const TSlide* slide = show_.GetSlide(m.SelectedEffect()))
      s.SelectedTransitionIsCut = slide->Effect == CutEffectIndex;
  s.HasTheme = !show_.GetThemeName().empty();
  if (const TSlide* slide = show_.GetSlide(s.Selection)) s.SelectedShowTheme = slide->Enabled;
  s.ClipboardHasSlide = slideClipboard_ && slideClipboard_->HasClipboardSlide();
  if (browsers_) browsers_->FillState(s);
  return s;
}

void TMainForm::UpdateControls() {
  const TControlSet set = lumetra::UpdateControls(CurrentState());
  for (std::size_t i = 0; i < CommandCount; ++i) actions_[i]->setEnabled(set.Enabled[i]);
  Action(C::ShowTheme)->setChecked(set.ShowThemeChecked);
  for (std::size_t i = 0; i < 4; ++i)
    CreateButtons[i]->setEnabled(set.Enabled[std::size_t(C::SaveVideo) + i]);
  InfoLabel->setVisible(set.InfoLabelVisible);
  EditSlideButton->setEnabled(set.EditSlideButtonEnabled);
  DelayEdit->setEnabled(set.DelayEditEnabled);
  DelayLabel->setEnabled(set.DelayEditEnabled);
  SecLabel1->setEnabled(set.DelayEditEnabled);
  UpdateStatusBar();
}

void TMainForm::UpdateStatusBar() {
  const int n = show_.GetSlideCount();
  if (n == 0) {
    StatusPanel0->setText(Q(CAPTION_COUNT_NULL));
    return;
  }
  const int sel = VideoLine->GetSelectedIndex();
  QString text = Q(CAPTION_STATUS_SLIDE);
  // The format has two %d: the selected slide's number and the count.
  text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(sel + 1));
  const int second = text.indexOf(QStringLiteral("%d"));
  if (second >= 0) text.replace(second, 2, QString::number(n));
  StatusPanel0->setText(text);
}

void TMainForm::UpdateTitle() {
  QApplication::setApplicationDisplayName(QString());
  setWindowTitle(OneLineName(show_.GetProjectName()) + QStringLiteral(" - ") +
                 Q(CAPTION_MAIN.empty() ? "Lumetra" : CAPTION_MAIN));
  SetApplicationTitle(S(windowTitle()));  // the caption of every message box, on one line as well
}

void TMainForm::UpdateTimeLabels(bool setValue) {
  const TVideoLineModel& m = VideoLine->Model();
  DurationLabel->setText(Q(FormatDuration(show_.GetSlideStartTime(-1))));
  const int sel = m.GetSelectedIndex();
  PositionLabel->setText(Q(sel >= 0 && show_.GetSlideCount() > 0
                               ? FormatDuration(show_.GetSlideStartTime(sel))
                               : std::string("0:00:00")));
  DelayLabel->setText(Q(CAPTION_DELAY_SLIDE));
  EditSlideButton->defaultAction()->setText(Q(CAPTION_EDIT_SLIDE));
  settingDelay_ = true;
  if (const TSlide* s = show_.GetSlide(m.SelectedEffect()); s && m.SelectedEffect() != -1) {
    const int value = show_.SlideEffectTime(*s);
    if (setValue) {
      if (s->Effect == CutEffectIndex)
        DelayEdit->clear();
      else
        DelayEdit->setValue(value / 1000.0);
    }
    DelayLabel->setText(Q(CAPTION_DELAY_EFFECT));
    EditSlideButton->defaultAction()->setText(Q(CAPTION_EDIT_EFFECT));
  } else if (const TSlide* f = show_.GetSlide(m.SelectedFrame()); f && m.SelectedFrame() != -1) {
    const int value = show_.SlideDisplayTime(*f);
    if (setValue) DelayEdit->setValue(value / 1000.0);
  } else if (setValue) {
    // Nothing selected (a new or emptied project): the box shows the value it starts with.
    DelayEdit->setValue(DurationBoxMinSeconds);
  }
  settingDelay_ = false;
  UpdatePreviewMinWidth();
}

void TMainForm::DelayEditChange(double value) {
  if (settingDelay_) return;
  StopPreview(false);
  const TVideoLineModel& m = VideoLine->Model();
  const int v = Round(value * 1000.0);
  if (TSlide* s = show_.GetSlide(m.SelectedEffect()); s && m.SelectedEffect() != -1)
    s->EffectInterval = v;
  else if (TSlide* f = show_.GetSlide(m.SelectedFrame()); f && m.SelectedFrame() != -1)
    f->TimeInterval = v;
  else
    return;
  show_.Modified = true;
  UpdateTimeLabels(false);
}

void TMainForm::ShowSlide(int index, bool select) {
  if (index < 0 || index >= show_.GetSlideCount()) return;
  PreviewImage->clear();
  const QSize size = PreviewImage->size();
  if (size.width() > 0 && size.height() > 0) {
    TBitmap32 bitmap;
    if (show_.RenderSlide(bitmap, index, size.width(), size.height(), true))
      PreviewImage->setPixmap(QPixmap::fromImage(ToQImage(bitmap)));
  }
  if (select) {
    VideoLine->SelectFrame(index);
    previewTag_ = 2;
  }
  UpdateTimeLabels(true);
  UpdateStatusBar();
}

void TMainForm::SelectionChanged() {
  StopPreview(false);
  const TVideoLineModel& m = VideoLine->Model();
  if (m.SelectedFrame() != -1) ShowSlide(m.SelectedFrame(), true);
  if (browsers_) browsers_->TimelineSelectionChanged();
  UpdateTimeLabels(true);
  UpdateControls();
}

void TMainForm::ApplyScreenProportion() {
  if (show_.ScreenProportion == lastProportion_) return;
  lastProportion_ = show_.ScreenProportion;
  LayoutRightPanelNow();
  const int w = TimelineFrameWidth(lastProportion_);
  if (w > 0) VideoLine->SetFrameWidth(w);
}

void TMainForm::LocalizeMainWindow() {
  TranslateForm(this);
  if (progress_) TranslateForm(progress_.get());
  if (browsers_) {
    browsers_->Photos().FillPlaces();
    browsers_->Content().CaptionThemeGroups();
  }
  UpdateStatusBar();
  UpdateTimeLabels(true);
  UpdateTitle();
  const TLanguageMenu rule = LanguageMenuRule(LoadedLanguage(), [](int language) {
    return FileExists(ProgramDataDir() + "Lang/" + LanguageFileName(language));
  });
  LanguageSeparator->setVisible(rule.SubmenuVisible);
  LanguageMenu->menuAction()->setVisible(rule.SubmenuVisible);
  for (std::size_t i = 0; i < 7; ++i) {
    LanguageItems[i]->setVisible(rule.ItemVisible[i]);
    LanguageItems[i]->setChecked(int(i) == rule.Checked);
  }
}

void TMainForm::LanguageClick(int language) {
  settings_.WriteInteger("Language", LanguageToLangId(language));
  settings_.Flush();
  LoadInterfaceLanguage(language);
  LocalizeMainWindow();
}

void TMainForm::UpdateRecentProjectsMenu() {
  for (QAction* a : RecentItems) a->setVisible(false);
  const auto items = recent_.MenuItems(FileExists);
  for (std::size_t i = 0; i < items.size() && i < RecentItems.size(); ++i) {
    RecentItems[i]->setText(OneLineName(items[i].Caption));
    RecentItems[i]->setData(items[i].Tag);
    RecentItems[i]->setVisible(true);
  }
  Action(C::RecentProjects)->setEnabled(!items.empty());
}

void TMainForm::OpenRecent(int tag) {
  if (tag < 0 || tag >= int(recent_.Items().size())) return;
  const std::string path = recent_.Items()[std::size_t(tag)];
  // The project already open is not read again.
  if (WholeFilePath(path) != show_.FileName) {
    if (!FileExists(path)) {
      // The file is gone: only now, when the user picks it, the entry leaves the list.
      recent_.Remove(path);
      ShowMessageBox(MSG_FILE_NOT_FOUND, MB_ICONERROR);
    } else if (projectCommands_->AskSaveChanges() && OpenProject(path) && WholeFilePath(path) != path) {
      // An entry an earlier version stored relative gives way to the whole path it opened.
      recent_.Remove(path);
    }
  }
  UpdateRecentProjectsMenu();
}

void TMainForm::StopPreview(bool reselect) {
  if (preview_) preview_->Stop(reselect);
}

bool TMainForm::OpenProject(const std::string& givenName) {
  // The project keeps its whole path: the converter, the recent list and the save dialogs find it
  // from any working folder.
  const std::string fileName = WholeFilePath(givenName);
  StopPreview(false);
  // The strip is filled once the whole project is read, its thumbnails drawn by the worker.
  show_.VideoLine = nullptr;
  // A load that fails part way (a file that is not a project, a value out of range, the user's
  // cancel) has already cleared the project: the open one comes back as it was.
  const std::string kept = show_.SaveToXmlText(xmProject);
  const std::string keptName = show_.FileName;
  const bool keptModified = show_.Modified;
  std::string error;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    error = FileExists(fileName) ? show_.LoadFromFile(fileName) : MSG_FILE_NOT_FOUND;
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    IProgress* progress = show_.ProgressForm;
    show_.ProgressForm = nullptr;
    // The project's own text reads back whatever its size: one built beyond what a file may hold
    // (which no save writes) is still the user's work.
    const TProjectFileBounds bounds = show_.FileBounds;
    show_.FileBounds = {SIZE_MAX, SIZE_MAX};
    try {
      show_.LoadFromXmlText(kept, xmProject);
    } catch (const std::exception&) {
      // What the project itself wrote reads back; should it not, the window shows what is left.
    }
    show_.FileBounds = bounds;
    show_.ProgressForm = progress;
    show_.FileName = keptName;
    show_.Modified = keptModified;
  }
  QApplication::restoreOverrideCursor();
  show_.VideoLine = VideoLine;
  if (!error.empty()) {
    ShowMessageBox(error, MB_ICONERROR);
  } else {
    recent_.Add(fileName);
    UpdateRecentProjectsMenu();
  }
  lastProportion_ = -1;
  ApplyScreenProportion();
  VideoLine->Rebuild(show_);
  if (show_.GetSlideCount() > 0) VideoLine->SelectFrame(0);
  ClearPreviewPicture();
  if (show_.GetSlideCount() > 0) ShowSlide(0, true);
  if (browsers_) browsers_->ProjectChanged();
  UpdateTitle();
  UpdateTimeLabels(true);
  UpdateControls();
  return error.empty();
}

bool TMainForm::SaveProject(bool askName) {
  StopPreview(false);
  std::string name = show_.FileName;
  if (askName || name.empty()) {
    name = WholeFilePath(projectCommands_->AskFileName(TFileKind::SaveProject, SuggestedSaveName(show_)));
    if (name.empty()) return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The model writes the file beside the target and renames it over, and reports a failure
  // itself; the project stays modified then.
  const bool saved = show_.SaveToFile(name);
  QApplication::restoreOverrideCursor();
  if (saved) {
    recent_.Add(name);
    UpdateRecentProjectsMenu();
  }
  UpdateTitle();
  return saved;
}

void TMainForm::NewProject() {
  StopPreview(false);
  if (!projectCommands_->AskSaveChanges()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  show_.NewProject();
  ClearPreviewPicture();
  PageControl1->setCurrentIndex(0);
  if (browsers_) browsers_->ProjectChanged();
  ApplyScreenProportion();
  UpdateTimeLabels(true);
  UpdateControls();
  UpdateTitle();
  QApplication::restoreOverrideCursor();
}

void TMainForm::OpenProjectDialog() {
  StopPreview(false);
  if (!projectCommands_->AskSaveChanges()) return;
  const std::string chosen = projectCommands_->AskFileName(TFileKind::OpenProject, {});
  if (!chosen.empty()) OpenProject(chosen);
}

void TMainForm::OpenLink(const std::string& url) {
  const std::string failure = OpenUrlFailure(url);
  if (!failure.empty()) ShowMessageBox(failure, MB_ICONERROR);
}

void TMainForm::Run(TCommand c) {
  // The help file and the web pages of the chosen language.
  const std::pair<TCommand, const std::string*> links[] = {
      {C::Tutorial, &URL_HELP},   {C::Codecs, &URL_CODECS},   {C::Site, &URL_MAIN},
      {C::Support, &URL_SUPPORT}, {C::Samples, &URL_SAMPLES},
  };
  if (c == C::HelpFile) {
    OpenLink(HelpFilePath());
    return;
  }
  for (const auto& [command, url] : links)
    if (command == c) {
      OpenLink(*url);
      return;
    }
  // Every command begins by ending a preview that is playing.
  StopPreview(false);
  switch (c) {
    case C::Exit:
      close();
      return;
    case C::SaveVideo:
    case C::SaveDvd:
      projectCommands_->SaveVideo(c == C::SaveDvd);
      return;
    case C::SaveScr:
    case C::SaveExe:
      projectCommands_->SaveShow(c == C::SaveScr);
      return;
    case C::CutSlide:
    case C::CopySlide:
      CopySlideCommand(*this, *slideClipboard_, c == C::CutSlide);
      return;
    case C::PasteSlide:
      PasteSlideCommand(*this, *slideClipboard_);
      return;
    case C::DuplicateSlide:
      DuplicateSlideCommand(*this);
      return;
    case C::NewProject:
      NewProject();
      return;
    case C::OpenProject:
      OpenProjectDialog();
      return;
    case C::SaveProject:
      SaveProject(false);
      return;
    case C::SaveProjectAs:
      SaveProject(true);
      return;
    case C::ChooseTheme:
      PageControl1->setCurrentIndex(3);
      return;
    case C::EditSlide:
      // A transition cell, or nothing, is edited on the transitions page.
      if (!EditSelectedSlide(*this)) PageControl1->setCurrentIndex(1);
      return;
    case C::FavoritesEditor: {
      StopPreview(false);
      TFavoritesForm form(favorites_, this);
      if (form.exec() == QDialog::Accepted) {
        favorites_ = form.Result();
        SaveFavoritesToSettings();
      }
      return;
    }
    case C::Preview:
    case C::PreviewFromSelected: {
      if (show_.HasPassword()) {
        TPasswordForm password(this);
        password.Password = show_.Password;
        if (password.exec() != 1) return;
      }
      // The exception report tells whether the view was open.
      struct TViewOpen {
        bool& Flag;
        explicit TViewOpen(bool& flag) : Flag(flag) { Flag = true; }
        ~TViewOpen() { Flag = false; }
      } open(fullScreenView_);
      ShowFullScreenView(show_, c == C::Preview ? -1 : VideoLine->GetSelectedIndex(), this);
      return;
    }
    case C::CheckUpdate:
      RunUpdateCheckDialog(this);
      return;
    case C::HistoryBack:
    case C::HistoryForward:
    case C::AddPhoto:
    case C::OpenPhoto:
    case C::EditPhoto:
    case C::RotateLeft:
    case C::RotateRight:
    case C::AddAllPhotos:
    case C::SelectAllPhotos:
    case C::DeselectPhotos:
    case C::DeletePhoto:
    case C::FavoritesMenu:
    case C::ApplyEffectToAll:
    case C::TemplateAdd:
    case C::TemplateCreate:
    case C::TemplateEdit:
    case C::TemplateDelete:
    case C::ApplyTheme:
    case C::RemoveTheme:
    case C::DeleteSelection:
    case C::DeleteSlideButton:
    case C::ClearSlides:
    case C::DeleteAllSlides:
    case C::StretchPicture:
    case C::CenterPicture:
    case C::MoveToBeginning:
    case C::MoveToEnd:
    case C::RemoveEffect:
    case C::DissolveEffect:
    case C::ShowTheme:
    case C::StretchAll:
    case C::FitAll:
    case C::AddImages:
      if (browsers_) browsers_->Run(c);
      return;
    case C::ProjectSettings:
    case C::SettingsMain:
      RunSettingsDialog(*this, spMain);
      return;
    case C::SettingsScreen:
      RunSettingsDialog(*this, spScreen);
      return;
    case C::SettingsMusic:
      RunSettingsDialog(*this, spMusic);
      return;
    case C::SettingsAutoText:
      RunSettingsDialog(*this, spAutoText);
      return;
    case C::SettingsProtection:
      RunSettingsDialog(*this, spProtection);
      return;
    case C::About: {
      TAboutForm about(this);
      about.exec();
      return;
    }
    default:
      // The submenus (recent projects, edit, the two time lists) have no command of their own.
      return;
  }
}

void TMainForm::SaveFavoritesToSettings() {
  if (SaveFavorites(settings_, favorites_, storedFavorites_)) return;
  std::string text = MSG_NOT_WRITE_FAVORITES;
  // A settings file that could not be read is never written: that is the reason, with its name.
  if (settings_.ReadFailed()) text += "\n" + UnreadSettingsText(settings_);
  ShowMessageBox(text, MB_ICONERROR);
}

void TMainForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  UpdateTitle();
  if (firstActivation_ && !firstActivationQueued_) {
    firstActivationQueued_ = true;
    QTimer::singleShot(200, this, [this] { FirstActivation(); });
  }
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Without a window manager the window may never be activated; its first showing then counts.
  if (firstActivation_ && !firstActivationQueued_) {
    firstActivationQueued_ = true;
    QTimer::singleShot(200, this, [this] { FirstActivation(); });
  }
}

void TMainForm::FirstActivation() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  if (browsers_) browsers_->Start();
  // A missing file or no argument opens nothing and says nothing.
  if (FileExists(startProject_)) OpenProject(startProject_);
  startupDone_ = true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (progress_ && progress_->isVisible()) {
    e->ignore();
    return;
  }
  StopPreview(false);
  if (!projectCommands_->AskSaveChanges()) {
    e->ignore();
    return;
  }
  e->accept();
}

TExceptionContext TMainForm::ExceptionContext() const {
  return {&show_, preview_ && preview_->Playing(), fullScreenView_};
}

void TMainForm::ShowException(const std::string& type, const std::string& message) {
  if (showingException_) return;
  showingException_ = true;
  TExceptionForm form(this);
  form.FillReport(type, message, ExceptionContext());
  form.SetSaveAs([this] { SaveProject(true); });
  form.exec();
  showingException_ = false;
}

void TMainForm::StartTestHook() {
  // Tests that drive the real program (under a real X server) read the window's state from a
  // report file and ask it to close by creating a file, both in LUMETRA_TEST_HOOK. A file "play"
  // starts the preview, "view" opens the full-screen view, "settings" the project settings on
  // their screen page, "save-video" starts the video maker as F9 does (the program the file names,
  // where it names one, in place of ours); each is taken away when done; the report is written
  // again once the test removes it.
  const QByteArray dir = qgetenv("LUMETRA_TEST_HOOK");
  if (dir.isEmpty()) return;
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, [this, dir = QString::fromLocal8Bit(dir)] {
    if (!startupDone_ || !isVisible()) return;
    const QString report = dir + QStringLiteral("/report");
    if (!QFile::exists(report)) {
      QFile f(report + QStringLiteral(".part"));
      if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("title=%1\nslides=%2\ntimeline=%3\n")
                    .arg(windowTitle())
                    .arg(show_.GetSlideCount())
                    .arg(VideoLine->FrameCount())
                    .toUtf8());
        const QWidget* modal = QApplication::activeModalWidget();
        f.write(QStringLiteral("preview=%1\nmodal=%2\nproportion=%3\n")
                    .arg(preview_ && preview_->Playing() ? 1 : 0)
                    .arg(modal ? modal->objectName() : QString())
                    .arg(show_.ScreenProportion)
                    .toUtf8());
        // The text of an open message box, its lines joined by " | ".
        if (const auto* text = modal ? modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr)
          f.write(QStringLiteral("box=%1\n")
                      .arg(text->text()
                               .remove(QLatin1Char('\r'))
                               .split(QLatin1Char('\n'))
                               .join(QStringLiteral(" | ")))
                      .toUtf8());
        // The proportion entry of an open settings dialog that is marked as the screen's own.
        if (const auto* box =
                modal ? modal->findChild<QComboBox*>(QStringLiteral("ProportionModeBox")) : nullptr)
          for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).endsWith(Q(CAPTION_SCREEN_PROPORTION)))
              f.write(QStringLiteral("note=%1\n").arg(i).toUtf8());
        f.close();
        QFile::rename(report + QStringLiteral(".part"), report);
      }
    }
    // A double-click on the first transition cell, as the mouse gives it; then what it showed.
    const QString doubleClick = dir + QStringLiteral("/double-click-transition");
    if (QFile::exists(doubleClick) && VideoLine->FrameCount() > 0) {
      QFile::remove(doubleClick);
      const TCellRect cell = VideoLine->Model().EffectRect(0);
      const QPointF at(cell.Left + cell.Width / 2 - VideoLine->Model().Scroll(), cell.Top + cell.Height / 2);
      QWidget* viewport = VideoLine->viewport();
      const QPointF global = viewport->mapToGlobal(at);
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
      }
      QFile f(dir + QStringLiteral("/after-double-click.part"));
      if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringLiteral("page=%1\neffect=%2\n")
                    .arg(PageControl1->currentWidget()->objectName())
                    .arg(VideoLine->Model().SelectedEffect())
                    .toUtf8());
        f.close();
        QFile::rename(dir + QStringLiteral("/after-double-click.part"),
                      dir + QStringLiteral("/after-double-click"));
      }
    }
    if (QFile::remove(dir + QStringLiteral("/play")) && preview_) preview_->Start();
    // The view is modal: it opens after this call has returned.
    if (QFile::remove(dir + QStringLiteral("/view")))
      QTimer::singleShot(0, this, [this] { Action(TCommand::Preview)->trigger(); });
    QFile saveVideo(dir + QStringLiteral("/save-video"));
    if (saveVideo.open(QIODevice::ReadOnly)) {
      const QString converter = QString::fromUtf8(saveVideo.readAll()).trimmed();
      saveVideo.close();
      saveVideo.remove();
      if (!converter.isEmpty()) ProjectCommands().ConverterProgram = converter.toStdString();
      QTimer::singleShot(0, this, [this] { Action(TCommand::SaveVideo)->trigger(); });
    }
    if (QFile::remove(dir + QStringLiteral("/settings")))
      QTimer::singleShot(0, this, [this] { Action(TCommand::SettingsScreen)->trigger(); });
    if (QFile::exists(dir + QStringLiteral("/close"))) {
      if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
      else
        close();
    }
  });
  timer->start();
}

}  // namespace lumetra
