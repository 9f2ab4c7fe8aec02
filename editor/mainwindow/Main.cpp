#include "editor/mainwindow/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QProcess>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_utils.h"
#include "core/ui/ExceptonDlg.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/ProgressDlg.h"
#include "core/ui/VXButton.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/browsers/PhotoThumbnails.h"
#include "editor/commands/ProjectCommands.h"
#include "editor/commands/SlideClipboard.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/mainwindow/ButtonRowsLayout.h"
#include "editor/mainwindow/FavoritesDlg.h"
#include "editor/mainwindow/VXControls.h"
#include "editor/preview/PreviewControl.h"
#include "editor/settings/SettingsCommand.h"
#include "editor/update/UpdateCommands.h"
#include "editor/view/ViewForm2.h"
#include "platform/ProgramPaths.h"
#include "platform/pixels/Rounding.h"
#include "transitions/qt/teImage.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {
using C = TCommand;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A panel that reports its resizes to the main window's layout rule.
class TResizePanel : public QWidget {
 public:
  std::function<void()> OnResize;
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (OnResize) OnResize();
  }
};

// The slide-duration box: at most five characters, two decimals while they fit.
class TDurationBox : public QDoubleSpinBox {
 public:
  explicit TDurationBox(QWidget* parent) : QDoubleSpinBox(parent) {
    lineEdit()->setMaxLength(DurationBoxMaxLength);
  }

 protected:
  QString textFromValue(double value) const override {
    const QString point = locale().decimalPoint();
    const char c = point.size() == 1 && point.at(0).unicode() < 128 ? char(point.at(0).unicode()) : '.';
    return QString::fromStdString(DurationBoxText(value, c));
  }
};
}  // namespace

QImage CreateButtonGlyph(int index) {
  constexpr int kSize = 48;
  QImage glyph(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(45, 85, 140), light(120, 170, 225), warm(240, 180, 60);
  p.setPen(QPen(ink, 2));
  switch (index) {
    case 0: {  // video: a film strip with a play sign
      p.setBrush(light);
      p.drawRoundedRect(QRectF(4, 10, 40, 28), 3, 3);
      p.setBrush(ink);
      for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(7 + i * 8, 12, 4, 3));
        p.drawRect(QRectF(7 + i * 8, 33, 4, 3));
      }
      p.setBrush(warm);
      p.drawPolygon(QPolygonF({QPointF(19, 18), QPointF(31, 24), QPointF(19, 30)}));
      break;
    }
    case 1: {  // DVD: a disc
      QRadialGradient shine(QPointF(18, 18), 26);
      shine.setColorAt(0, Qt::white);
      shine.setColorAt(1, light);
      p.setBrush(shine);
      p.drawEllipse(QPointF(24, 24), 20, 20);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(24, 24), 5, 5);
      break;
    }
    case 2: {  // screensaver: a monitor with stars
      p.setBrush(QColor(20, 30, 60));
      p.drawRoundedRect(QRectF(4, 6, 40, 28), 2, 2);
      p.setBrush(ink);
      p.drawRect(QRectF(18, 34, 12, 4));
      p.drawRect(QRectF(12, 38, 24, 3));
      p.setPen(Qt::NoPen);
      p.setBrush(warm);
      for (const QPointF& c : {QPointF(14, 14), QPointF(30, 12), QPointF(24, 24), QPointF(36, 27)})
        p.drawEllipse(c, 2, 2);
      break;
    }
    default: {  // show program: a window with a play sign
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(4, 8, 40, 32), 3, 3);
      p.setBrush(light);
      p.drawRect(QRectF(4, 8, 40, 7));
      p.setBrush(warm);
      p.drawPolygon(QPolygonF({QPointF(19, 20), QPointF(31, 27), QPointF(19, 34)}));
      break;
    }
  }
  return glyph;
}

TMainForm::TMainForm(TSlideShow& show, TSettingsFile& settings, QWidget* parent)
    : QMainWindow(parent), show_(show), settings_(settings) {
  setObjectName(QStringLiteral("MainForm"));
  setProperty("Tag", MainWindowTag);
  setWindowTitle(QStringLiteral("Lumetra"));

  CreateActions();
  CreateMenus();

  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* splitter = new QSplitter(Qt::Horizontal, central);
  splitter->setObjectName(QStringLiteral("LeftSplitter"));
  splitter->setHandleWidth(2);
  splitter->setChildrenCollapsible(false);
  MainPanel = CreatePages();
  MainPanel->setMinimumWidth(315);
  splitter->addWidget(MainPanel);
  RightPanel = CreateRightPanel();
  splitter->addWidget(RightPanel);
  splitter->setStretchFactor(1, 1);
  v->addWidget(splitter, 1);

  VideoLine = new TVideoLine(central);
  VideoLine->setFixedHeight(159);
  VideoLine->SetEffectWidth(65);
  VideoLine->SetEffectHeight(50);
  VideoLine->SetFrameWidth(130);
  InfoLabel = new QLabel(
      QStringLiteral(
          "Для добавления слайда дважды кликните по фотографии мышью или перетащите на эту панель."),
      VideoLine->viewport());
  InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  VideoLine->viewport()->installEventFilter(this);
  v->addWidget(VideoLine);
  for (C c : {C::DeleteSelection, C::CutSlide, C::CopySlide, C::PasteSlide, C::DuplicateSlide})
    VideoLine->addAction(Action(c));
  v->addWidget(CreateBottomPanel());
  setCentralWidget(central);

  StatusPanel0 = new QLabel(statusBar());
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setProperty("untranslated", true);
  StatusPanel0->setMinimumWidth(170);
  StatusPanel1 = new QLabel(statusBar());
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1);

  selectTimer_ = new QTimer(this);
  selectTimer_->setSingleShot(true);
  selectTimer_->setInterval(100);
  connect(selectTimer_, &QTimer::timeout, this, [this] { SelectionChanged(); });
  VideoLine->OnSelectFrame = [this](int) { selectTimer_->start(); };
  VideoLine->OnSelectEffect = [this](int) { selectTimer_->start(); };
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
  const int panelW = std::max(315, layout.PanelW.value_or(609));
  splitter->setSizes({panelW, 1000});
  leftWidth_ = panelW;
  // While a transition plays in the preview the left panel keeps a width of 250 at least.
  connect(splitter, &QSplitter::splitterMoved, this, [this, splitter](int, int) {
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2) return;
    const bool playing = preview_ && preview_->Picture() && preview_->Picture()->IsExecuting();
    if (LeftSplitterAccepts(sizes[0], playing)) {
      leftWidth_ = sizes[0];
      return;
    }
    splitter->setSizes({leftWidth_, sizes[0] + sizes[1] - leftWidth_});
  });
  if (auto* shellSplit = findChild<QSplitter*>(QStringLiteral("Splitter1")))
    shellSplit->setSizes({std::max(150, layout.ShellW.value_or(185)), 400});
  if (!LoadFavorites(settings_, favorites_)) ShowMessageBox(MSG_NOT_READ_FAVORITES, MB_ICONERROR);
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

  preview_ = std::make_unique<TPreviewControl>(*this);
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
  const auto* splitter = findChild<QSplitter*>(QStringLiteral("LeftSplitter"));
  const auto* shell = findChild<QWidget*>(QStringLiteral("ShellPanel"));
  SaveBrowserLayout(settings_, browserPath_, splitter ? splitter->sizes().value(0) : MainPanel->width(),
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
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
  if (!tool.isEmpty()) QProcess::startDetached(tool, {QString::fromStdString(mime.string())});
}

void TMainForm::CreateActions() {
  for (const TCommandInfo& info : CommandTable()) {
    auto* a = new QAction(Q(info.Caption), this);
    a->setObjectName(Q(info.Name));
    if (!info.Shortcut.empty()) a->setShortcut(QKeySequence(Q(info.Shortcut)));
    const TCommand id = info.Id;
    connect(a, &QAction::triggered, this, [this, id] { Run(id); });
    actions_[static_cast<std::size_t>(id)] = a;
  }
  Action(C::ShowTheme)->setCheckable(true);
  // Slide commands act on the timeline: their keys work only while it has the focus, so that
  // Del, Ctrl+C and the like keep their meaning in text fields.
  for (C c : {C::DeleteSelection, C::CutSlide, C::CopySlide, C::PasteSlide, C::DuplicateSlide})
    Action(c)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [this, bar](const char* name, const char* title) {
    QMenu* m = bar->addMenu(QString::fromUtf8(title));
    m->setObjectName(QString::fromUtf8(name));
    m->menuAction()->setObjectName(QString::fromUtf8(name) + QStringLiteral("Action"));
    return m;
  };
  QMenu* file = menu("FileMenu", "&Файл");
  for (C c : {C::NewProject, C::OpenProject, C::SaveProject, C::SaveProjectAs}) file->addAction(Action(c));
  file->addSeparator();
  for (C c : {C::SaveVideo, C::SaveDvd, C::SaveScr, C::SaveExe}) file->addAction(Action(c));
  file->addSeparator();
  QMenu* recent = new QMenu(Action(C::RecentProjects)->text(), this);
  recent->setObjectName(QStringLiteral("OldProjectsMenu"));
  Action(C::RecentProjects)->setMenu(recent);
  file->addAction(Action(C::RecentProjects));
  for (int i = 0; i < 10; ++i) {
    auto* a = recent->addAction(QString::number(i + 1));
    a->setObjectName(QStringLiteral("OldProjectItem%1").arg(i + 1));
    a->setProperty("untranslated", true);  // the recent files' names
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, a] { OpenRecent(a->data().toInt()); });
    RecentItems[std::size_t(i)] = a;
  }
  file->addSeparator();
  file->addAction(Action(C::Exit));
  addAction(Action(C::Exit));

  QMenu* edit = menu("EditMenu", "Пра&вка");
  for (C c : {C::CutSlide, C::CopySlide, C::PasteSlide}) edit->addAction(Action(c));
  edit->addSeparator();
  for (C c : {C::DeleteSelection, C::ClearSlides, C::DuplicateSlide}) edit->addAction(Action(c));

  QMenu* project = menu("ProjectMenu", "&Проект");
  for (C c : {C::Preview, C::PreviewFromSelected}) project->addAction(Action(c));
  project->addSeparator();
  for (C c : {C::ChooseTheme, C::RemoveTheme}) project->addAction(Action(c));
  project->addSeparator();
  for (C c : {C::StretchAll, C::FitAll}) project->addAction(Action(c));
  project->addSeparator();
  for (C c :
       {C::SettingsMain, C::SettingsScreen, C::SettingsMusic, C::SettingsAutoText, C::SettingsProtection})
    project->addAction(Action(c));

  QMenu* slide = menu("SlideMenu", "&Слайд");
  for (C c : {C::AddImages, C::EditSlide, C::StretchPicture, C::CenterPicture}) slide->addAction(Action(c));
  slide->addSeparator();
  for (C c : {C::MoveToBeginning, C::MoveToEnd}) slide->addAction(Action(c));
  slide->addSeparator();
  for (C c : {C::DisplayTime, C::EffectTime}) {
    QMenu* times = new QMenu(Action(c)->text(), this);
    times->setObjectName(Action(c)->objectName() + QStringLiteral("Menu"));
    for (int s = 1; s <= 5; ++s) {
      QAction* t = times->addAction(QStringLiteral("&%1 сек.").arg(s));
      t->setObjectName(Action(c)->objectName() + QString::number(s));
      t->setData(s);
      connect(t, &QAction::triggered, this, [this, c, s] {
        if (browsers_) browsers_->SetTime(c, s);
      });
    }
    Action(c)->setMenu(times);
    slide->addAction(Action(c));
  }
  slide->addAction(Action(C::ShowTheme));

  QMenu* settingsMenu = menu("SettingsMenu", "&Настройки");
  settingsMenu->addAction(Action(C::ProjectSettings));
  settingsMenu->addAction(Action(C::FavoritesEditor));
  LanguageSeparator = settingsMenu->addSeparator();
  LanguageMenu = settingsMenu->addMenu(QStringLiteral("Язык интерфейса"));
  LanguageMenu->setObjectName(QStringLiteral("LanguageMenu"));
  auto* group = new QActionGroup(this);
  const char* names[7] = {"English", "French", "German", "Italian", "Polish", "Russian", "Spanish"};
  for (int i = 0; i < 7; ++i) {
    QAction* a = LanguageMenu->addAction(QString::fromUtf8(names[i]));
    a->setObjectName(QStringLiteral("LangItem%1").arg(i));
    a->setCheckable(true);
    a->setData(i);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] { LanguageClick(i); });
    LanguageItems[std::size_t(i)] = a;
  }

  QMenu* help = menu("HelpMenu", "Спр&авка");
  help->addAction(Action(C::HelpFile));
  help->addSeparator();
  for (C c : {C::Tutorial, C::Codecs, C::Site, C::Support, C::Samples}) help->addAction(Action(c));
  help->addSeparator();
  for (C c : {C::CheckUpdate, C::About}) help->addAction(Action(c));

  // The timeline's popup menu.
  QMenu* popup = new QMenu(this);
  popup->setObjectName(QStringLiteral("VideoLinePopup"));
  for (C c : {C::EditSlide, C::StretchPicture, C::CenterPicture}) popup->addAction(Action(c));
  QMenu* editSub = new QMenu(Action(C::EditSubmenu)->text(), this);
  editSub->setObjectName(QStringLiteral("EditSubMenu"));
  for (C c :
       {C::CutSlide, C::CopySlide, C::PasteSlide, C::DeleteSelection, C::ClearSlides, C::DuplicateSlide})
    editSub->addAction(Action(c));
  Action(C::EditSubmenu)->setMenu(editSub);
  popup->addAction(Action(C::EditSubmenu));
  popup->addSeparator();
  for (C c : {C::MoveToBeginning, C::MoveToEnd, C::DisplayTime, C::EffectTime, C::RemoveEffect,
              C::DissolveEffect, C::ShowTheme, C::PreviewFromSelected, C::AddImages})
    popup->addAction(Action(c));
  popup->setProperty("role", QStringLiteral("timeline"));
}

QToolButton* TMainForm::CommandButton(TCommand c, QWidget* parent) {
  auto* b = new QToolButton(parent);
  // The button shows its command's action; it has a name of its own for the language file.
  b->setObjectName(Q(CommandInfo(c).Name) + QStringLiteral("Btn"));
  b->setDefaultAction(Action(c));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumHeight(27);
  return b;
}

QWidget* TMainForm::CreatePages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setIconSize(QSize(32, 32));

  // Photos: folder tree, photo browser and its buttons.
  auto* photos = new QWidget;
  photos->setObjectName(QStringLiteral("PhotosPage"));
  auto* ph = new QHBoxLayout(photos);
  auto* shellSplit = new QSplitter(Qt::Horizontal, photos);
  shellSplit->setObjectName(QStringLiteral("Splitter1"));
  auto* shellPanel = new QWidget;
  shellPanel->setObjectName(QStringLiteral("ShellPanel"));
  shellPanel->setMinimumWidth(150);
  auto* sv = new QVBoxLayout(shellPanel);
  sv->setContentsMargins(0, 0, 0, 0);
  auto* tree = new QTreeView(shellPanel);
  tree->setObjectName(QStringLiteral("ShellTreeView1"));
  sv->addWidget(tree, 1);
  auto* favorites = CommandButton(C::FavoritesMenu, shellPanel);
  favorites->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // never narrower than its caption
  sv->addWidget(favorites);
  shellSplit->addWidget(shellPanel);
  auto* panel1 = new QWidget;
  panel1->setObjectName(QStringLiteral("Panel1"));
  auto* pv = new QVBoxLayout(panel1);
  pv->setContentsMargins(0, 0, 0, 0);
  auto* browser = new QListWidget(panel1);
  browser->setObjectName(QStringLiteral("ImageBrowser"));
  browser->setViewMode(QListView::IconMode);
  browser->setSelectionMode(QAbstractItemView::ExtendedSelection);
  pv->addWidget(browser, 1);
  auto* browserPanel = new QWidget(panel1);
  browserPanel->setObjectName(QStringLiteral("ImageBrowserPanel"));
  // Three groups (history, photos and slides, rotation) on rows that wrap when the captions of
  // the interface language need more room than the panel has: no caption is ever cut.
  auto* bh = new TButtonRowsLayout(browserPanel);
  bh->setContentsMargins(8, 8, 8, 8);
  bh->setSpacing(6);
  const std::pair<C, int> browserButtons[] = {
      {C::HistoryBack, 0},  {C::HistoryForward, 0},  {C::AddPhoto, 1},   {C::DeleteSlideButton, 1},
      {C::AddAllPhotos, 1}, {C::DeleteAllSlides, 1}, {C::RotateLeft, 2}, {C::RotateRight, 2}};
  for (const auto& [c, group] : browserButtons) bh->AddWidget(CommandButton(c, browserPanel), group);
  pv->addWidget(browserPanel);
  shellSplit->addWidget(panel1);
  shellSplit->setSizes({185, 400});
  ph->addWidget(shellSplit);
  PageControl1->addTab(photos, QStringLiteral("Фотографии"));

  // Transitions: three browser groups and "apply to all".
  auto* transitions = new QWidget;
  transitions->setObjectName(QStringLiteral("EffectsPage"));
  auto* tv = new QHBoxLayout(transitions);
  auto* kinds = new QVBoxLayout;
  auto* kindGroup = new QActionGroup(this);
  auto* effectPages = new QStackedWidget(transitions);
  effectPages->setObjectName(QStringLiteral("EffectsPageControl"));
  const char* kindNames[3] = {"StandardButton", "GradientButton", "DoubleButton"};
  const char* kindCaptions[3] = {"Стандартные", "Градиенты", "Двойные"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(transitions);
    b->setObjectName(QString::fromUtf8(kindNames[i]));
    b->setText(QString::fromUtf8(kindCaptions[i]));
    b->setCheckable(true);
    b->setChecked(i == 0);
    b->setAutoExclusive(true);
    connect(b, &QToolButton::clicked, effectPages, [effectPages, i] { effectPages->setCurrentIndex(i); });
    kinds->addWidget(b);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("EffectsBrowser%1").arg(i + 1));
    list->setToolTip(QStringLiteral("Щелкните 2 раза для применения эффекта"));
    effectPages->addWidget(list);
  }
  (void)kindGroup;
  kinds->addStretch(1);
  tv->addLayout(kinds);
  auto* ev = new QVBoxLayout;
  ev->addWidget(effectPages, 1);
  ev->addWidget(CommandButton(C::ApplyEffectToAll, transitions));
  tv->addLayout(ev, 1);
  PageControl1->addTab(transitions, QStringLiteral("Переходы"));

  // Templates.
  auto* templates = new QWidget;
  templates->setObjectName(QStringLiteral("TemplatesPage"));
  auto* tmv = new QVBoxLayout(templates);
  auto* tbrowser = new QListWidget(templates);
  tbrowser->setObjectName(QStringLiteral("TemplatesBrowser"));
  tmv->addWidget(tbrowser, 1);
  auto* tmh = new QHBoxLayout;
  tmh->addWidget(CommandButton(C::TemplateAdd, templates));
  tmh->addStretch(1);
  for (C c : {C::TemplateCreate, C::TemplateEdit, C::TemplateDelete})
    tmh->addWidget(CommandButton(c, templates));
  tmv->addLayout(tmh);
  PageControl1->addTab(templates, QStringLiteral("Шаблоны"));

  // Themes.
  auto* themes = new QWidget;
  themes->setObjectName(QStringLiteral("ThemesPage"));
  auto* thv = new QVBoxLayout(themes);
  auto* themesLabel = new QLabel(QStringLiteral("Темы оформлений:"), themes);
  themesLabel->setObjectName(QStringLiteral("ThemesLabel"));
  thv->addWidget(themesLabel);
  auto* themesBrowser = new QListWidget(themes);
  themesBrowser->setObjectName(QStringLiteral("ThemesBrowser"));
  thv->addWidget(themesBrowser, 1);
  auto* thh = new QHBoxLayout;
  thh->addWidget(CommandButton(C::ApplyTheme, themes));
  thh->addStretch(1);
  auto* removeTheme = CommandButton(C::RemoveTheme, themes);
  removeTheme->setObjectName(QStringLiteral("RemoveThemeButton"));
  thh->addWidget(removeTheme);
  thv->addLayout(thh);
  PageControl1->addTab(themes, QStringLiteral("Оформление"));

  // Create: the four outputs as large buttons, centred.
  auto* create = new TResizePanel;
  create->setObjectName(QStringLiteral("CreatePage"));
  const std::array<std::pair<const char*, const char*>, 4> texts{{
      {"Создать видео слайд-шоу", "Создание видеофайла для ПК, мобильных телефонов и Интернет"},
      {"Создать DVD слайд-шоу", "Создание видео слайд-шоу для просмотра на DVD"},
      {"Создать экранную заставку", "Создание из слайд-шоу экранной заставки для ПК"},
      {"Создать EXE слайд-шоу", "Создание исполняемого EXE файла для ПК"},
  }};
  const std::array<C, 4> commands{C::SaveVideo, C::SaveDvd, C::SaveScr, C::SaveExe};
  const char* buttonNames[4] = {"SaveVideoButton", "SaveDvdButton", "SaveScrButton", "SaveExeButton"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* b = new TVXButton(create);
    b->setObjectName(QString::fromUtf8(buttonNames[i]));
    b->setText(QString::fromUtf8(texts[i].first));
    b->SetCaption2(QString::fromUtf8(texts[i].second));
    b->SetGlyph(CreateButtonGlyph(int(i)));
    b->resize(529, 65);
    const C c = commands[i];
    connect(b, &QPushButton::clicked, this, [this, c] { Action(c)->trigger(); });
    CreateButtons[i] = b;
  }
  create->OnResize = [this, create] { LayoutCreatePageNow(create); };
  PageControl1->addTab(create, QStringLiteral("Создать"));

  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    StopPreview(true);
    UpdateControls();
  });
  return PageControl1;
}

QWidget* TMainForm::CreateRightPanel() {
  auto* panel = new TResizePanel;
  panel->setObjectName(QStringLiteral("RightPanel"));
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
  panel->setPalette(pal);
  PreviewImage = new QLabel(panel);
  PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
  PreviewImage->setAlignment(Qt::AlignCenter);
  PreviewImage->setCursor(Qt::PointingHandCursor);
  PreviewImage->setStyleSheet(QStringLiteral("background: black"));

  PlayerPanel = new QWidget(panel);
  PlayerPanel->setObjectName(QStringLiteral("PlayerPanel"));
  PlayerPanel->resize(281, 52);
  auto* ph = new QHBoxLayout(PlayerPanel);
  ph->setContentsMargins(4, 0, 4, 0);
  PositionLabel = new QLabel(QStringLiteral("0:00:00"), PlayerPanel);
  PositionLabel->setObjectName(QStringLiteral("PositionLabel"));
  PositionLabel->setProperty("untranslated", true);
  auto* player = new TVXImage(PlayerPanel);
  player->setObjectName(QStringLiteral("PlayerImage"));
  player->setFixedSize(109, 46);
  DurationLabel = new QLabel(QStringLiteral("0:00:00"), PlayerPanel);
  DurationLabel->setObjectName(QStringLiteral("DurationLabel"));
  DurationLabel->setProperty("untranslated", true);
  ph->addWidget(PositionLabel);
  ph->addStretch(1);
  ph->addWidget(player);
  ph->addStretch(1);
  ph->addWidget(DurationLabel);

  Panel5 = new QWidget(panel);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  auto* p5 = new QHBoxLayout(Panel5);
  DelayLabel = new QLabel(Q(CAPTION_DELAY_SLIDE), Panel5);
  DelayLabel->setObjectName(QStringLiteral("DelayLabel"));
  DelayEdit = new TDurationBox(Panel5);
  DelayEdit->setObjectName(QStringLiteral("DelayEdit"));
  DelayEdit->setRange(0.3, 65000);
  DelayEdit->setSingleStep(0.5);
  DelayEdit->setDecimals(2);
  DelayEdit->setValue(0.3);
  SecLabel1 = new QLabel(QStringLiteral("сек."), Panel5);
  SecLabel1->setObjectName(QStringLiteral("SecLabel1"));
  EditSlideButton = CommandButton(C::EditSlide, Panel5);
  EditSlideButton->setObjectName(QStringLiteral("EditSlideButton"));
  p5->addWidget(DelayLabel);
  p5->addWidget(DelayEdit);
  p5->addWidget(SecLabel1);
  p5->addStretch(1);
  p5->addWidget(EditSlideButton);
  connect(DelayEdit, &QDoubleSpinBox::valueChanged, this, [this](double v) { DelayEditChange(v); });

  panel->OnResize = [this] { LayoutRightPanelNow(); };
  return panel;
}

QWidget* TMainForm::CreateBottomPanel() {
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomPanel"));
  bottom->setFixedHeight(45);
  auto* h = new QHBoxLayout(bottom);
  auto button = [this, bottom, h](const char* name, const char* caption, std::function<void()> click) {
    auto* b = new QToolButton(bottom);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QString::fromUtf8(caption));
    b->setMinimumHeight(27);
    connect(b, &QToolButton::clicked, this, std::move(click));
    h->addWidget(b);
    return b;
  };
  auto* view = button("ViewButton", "Просмотр", [this] { Action(C::Preview)->trigger(); });
  button("SettingsButton", "Настройки проекта", [this] { Action(C::ProjectSettings)->trigger(); });
  button("MusicButton", "Музыка проекта", [this] { Action(C::SettingsMusic)->trigger(); });
  h->addStretch(1);
  auto* stretch = button("StretchButton", "Растянуть все", [this] { Action(C::StretchAll)->trigger(); });
  auto* fit = button("FitButton", "Уместить все", [this] { Action(C::FitAll)->trigger(); });
  // These follow the enabled state of their commands.
  for (auto [b, c] :
       {std::pair{view, C::Preview}, std::pair{stretch, C::StretchAll}, std::pair{fit, C::FitAll}})
    connect(Action(c), &QAction::changed, b, [b, a = Action(c)] { b->setEnabled(a->isEnabled()); });
  return bottom;
}

void TMainForm::LayoutRightPanelNow() {
  const TRightPanelLayout l = LayoutRightPanel(RightPanel->width(), RightPanel->height(),
                                               show_.ScreenProportion, EditSlideButton->width());
  auto place = [](QWidget* w, const TCellRect& r) { w->setGeometry(r.Left, r.Top, r.Width, r.Height); };
  place(Panel5, l.Panel5);
  place(PlayerPanel, l.Player);
  place(PreviewImage, l.Screen);
  // The still picture is drawn again at the new size by what it shows.
  switch (previewTag_) {
    case 1:
      ShowPreviewPhoto(previewPhoto_);
      break;
    case 2:
      ShowSlide(VideoLine->Model().SelectedFrame(), false);
      break;
    case 3:
      ShowSlide(VideoLine->GetSelectedIndex() + 1, false);
      break;
    default:
      break;
  }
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
  const std::string title =
      show_.GetProjectName() + " - " + (CAPTION_MAIN.empty() ? "Lumetra" : CAPTION_MAIN);
  QApplication::setApplicationDisplayName(QString());
  setWindowTitle(Q(title));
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
    const int value = s->EffectInterval == -1 ? show_.DefaultEffectInterval : s->EffectInterval;
    if (setValue) {
      if (s->Effect == CutEffectIndex)
        DelayEdit->clear();
      else
        DelayEdit->setValue(value / 1000.0);
    }
    DelayLabel->setText(Q(CAPTION_DELAY_EFFECT));
    EditSlideButton->defaultAction()->setText(Q(CAPTION_EDIT_EFFECT));
  } else if (const TSlide* f = show_.GetSlide(m.SelectedFrame()); f && m.SelectedFrame() != -1) {
    const int value = f->TimeInterval == -1 ? show_.DefaultInterval : f->TimeInterval;
    if (setValue) DelayEdit->setValue(value / 1000.0);
  }
  settingDelay_ = false;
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
  if (browsers_) browsers_->Photos().FillPlaces();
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
  LoadLanguage(language);
  LocalizeMainWindow();
}

void TMainForm::UpdateRecentProjectsMenu() {
  for (QAction* a : RecentItems) a->setVisible(false);
  const auto items = recent_.MenuItems(FileExists);
  for (std::size_t i = 0; i < items.size() && i < RecentItems.size(); ++i) {
    RecentItems[i]->setText(Q(items[i].Caption));
    RecentItems[i]->setData(items[i].Tag);
    RecentItems[i]->setVisible(true);
  }
  Action(C::RecentProjects)->setEnabled(!items.empty());
}

void TMainForm::OpenRecent(int tag) {
  if (tag < 0 || tag >= int(recent_.Items().size())) return;
  const std::string path = recent_.Items()[std::size_t(tag)];
  // The project already open is not read again.
  if (path != show_.FileName) {
    if (!FileExists(path)) {
      // The file is gone: only now, when the user picks it, the entry leaves the list.
      recent_.Remove(path);
      ShowMessageBox(MSG_FILE_NOT_FOUND, MB_ICONERROR);
    } else if (projectCommands_->AskSaveChanges()) {
      OpenProject(path);
    }
  }
  UpdateRecentProjectsMenu();
}

void TMainForm::StopPreview(bool reselect) {
  if (preview_) preview_->Stop(reselect);
}

bool TMainForm::OpenProject(const std::string& fileName) {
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
    try {
      show_.LoadFromXmlText(kept, xmProject);
    } catch (const std::exception&) {
      // What the project itself wrote reads back; should it not, the window shows what is left.
    }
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
    std::string suggested = show_.GetProjectName();
    if (!show_.FileName.empty())
      suggested = (std::filesystem::path(show_.FileName).parent_path() / suggested).string();
    name = projectCommands_->AskFileName(TFileKind::SaveProject, suggested);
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
  if (OpenUrl(url) <= 32) ShowMessageBox(MSG_FILE_NOT_FOUND, MB_ICONERROR);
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
  if (!SaveFavorites(settings_, favorites_)) ShowMessageBox(MSG_NOT_WRITE_FAVORITES, MB_ICONERROR);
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
  // starts the preview, "view" opens the full-screen view; each is taken away when done; the
  // report is written again once the test removes it.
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
        f.write(QStringLiteral("preview=%1\nmodal=%2\n")
                    .arg(preview_ && preview_->Playing() ? 1 : 0)
                    .arg(modal ? modal->objectName() : QString())
                    .toUtf8());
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
