// The main window's widgets as they are built: the command actions and the menus, the left-hand
// pages (photos, transitions, templates, themes, create), the preview area with the player strip
// and the duration box, the bottom buttons, the timeline with its hint and the status bar. The
// window's wiring (what a command does, what follows a change) stays in Main.cpp; the geometry
// rules live in MainLayout.
#include <QAction>
#include <QActionGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPolygonF>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/ui/FormKit.h"
#include "core/ui/VXButton.h"
#include "editor/browsers/Browsers.h"
#include "editor/controls/VXControls.h"
#include "editor/mainwindow/ButtonRowsLayout.h"
#include "editor/mainwindow/Main.h"

namespace lumetra {

namespace {
using C = TCommand;

// Converts by explicit length, so the string_view needs no terminating null.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A widget that reports its resizes, after its own handling of them, to the main window's layout
// rules: the preview area and the create page (a panel), the left splitter.
template <class TBase>
class TResizeReporter : public TBase {
 public:
  // Runs after every resize, and does nothing while empty.
  std::function<void()> OnResize;
  using TBase::TBase;

 protected:
  // The base class handles the resize first, so the callback sees the new size and, for the
  // splitter, the children it has already redistributed.
  void resizeEvent(QResizeEvent* e) override {
    TBase::resizeEvent(e);
    if (OnResize) OnResize();
  }
};
using TResizePanel = TResizeReporter<QWidget>;
using TResizeSplitter = TResizeReporter<QSplitter>;

// The slide-duration box: at most five characters, two decimals while they fit.
class TDurationBox : public QDoubleSpinBox {
 public:
  // Limits what can be typed into the line edit to DurationBoxMaxLength characters.
  explicit TDurationBox(QWidget* parent) : QDoubleSpinBox(parent) {
    lineEdit()->setMaxLength(DurationBoxMaxLength);
  }

 protected:
  // DurationBoxText takes a single char as its separator, so a locale whose decimal point is not
  // one ASCII character falls back to '.'.
  QString textFromValue(double value) const override {
    const QString point = locale().decimalPoint();
    const char c = point.size() == 1 && point.at(0).unicode() < 128 ? char(point.at(0).unicode()) : '.';
    return QString::fromStdString(DurationBoxText(value, c));
  }
};
}  // namespace

// Draws a transparent 48-pixel icon: index 0 is a film strip, 1 is a disc and 2 is a monitor, and
// any other index, such as 3 for the EXE button, draws the window picture.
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
      // The gradient centre lies up and to the left of the disc centre, which puts the highlight
      // towards the top left.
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
      // The stars are filled dots with no outline.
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
// Builds the central area from top to bottom (the splitter with the pages and the preview, then
// the timeline, then the bottom buttons) and then adds the two status-bar labels. It returns the
// splitter, which is also stored in LeftSplitter.
QSplitter* TMainForm::CreateCentralWidget() {
  auto* central = new QWidget(this);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* splitter = new TResizeSplitter(Qt::Horizontal, central);
  splitter->setObjectName(QStringLiteral("LeftSplitter"));
  splitter->setHandleWidth(2);
  // Neither side can be dragged down to zero width.
  splitter->setChildrenCollapsible(false);
  // Each resize of the splitter calls ShareLeftSplitterNow after QSplitter has done its own
  // sharing.
  splitter->OnResize = [this] { ShareLeftSplitterNow(); };
  LeftSplitter = splitter;
  MainPanel = CreatePages();
  // The same constant that MainLayout.h gives as the narrowest left panel.
  MainPanel->setMinimumWidth(LeftPanelMinWidth);
  splitter->addWidget(MainPanel);
  RightPanel = CreateRightPanel();
  splitter->addWidget(RightPanel);
  // Width gained when the window grows goes to the preview side, unless the resize callback shares
  // it differently.
  splitter->setStretchFactor(1, 1);
  v->addWidget(splitter, 1);

  VideoLine = new TVideoLine(central);
  VideoLine->setFixedHeight(159);
  VideoLine->SetEffectWidth(65);
  VideoLine->SetEffectHeight(50);
  VideoLine->SetFrameWidth(130);
  // The hint is a child of the timeline's viewport, so it lies over the visible slide area.
  InfoLabel = new QLabel(
      QStringLiteral(
          "Для добавления слайда дважды кликните по фотографии мышью или перетащите на эту панель."),
      VideoLine->viewport());
  InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  InfoLabel->setAlignment(Qt::AlignCenter);
  // Mouse events pass through the hint to the viewport, so clicks on the timeline still reach it.
  InfoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The form's own event filter receives the viewport's events.
  VideoLine->viewport()->installEventFilter(this);
  v->addWidget(VideoLine);
  // These actions sit on the timeline so that, with the widget-with-children shortcut context set
  // in CreateActions, their keys fire only while the focus is inside it.
  for (C c : {C::DeleteSelection, C::CutSlide, C::CopySlide, C::PasteSlide, C::DuplicateSlide})
    VideoLine->addAction(Action(c));
  v->addWidget(CreateBottomPanel());
  setCentralWidget(central);

  StatusPanel0 = new QLabel(statusBar());
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  // Marked untranslated, like the recent-project items and the two time labels.
  StatusPanel0->setProperty("untranslated", true);
  StatusPanel0->setMinimumWidth(170);
  StatusPanel1 = new QLabel(statusBar());
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setMinimumWidth(50);
  statusBar()->addWidget(StatusPanel0);
  statusBar()->addWidget(StatusPanel1);
  return splitter;
}

// Makes one QAction per CommandTable entry, with its caption, object name and optional shortcut,
// and stores it in actions_ at the index of its command id. Triggering the action calls Run with
// that id.
void TMainForm::CreateActions() {
  for (const TCommandInfo& info : CommandTable()) {
    auto* a = new QAction(Q(info.Caption), this);
    a->setObjectName(Q(info.Name));
    // An entry with an empty shortcut gets no key sequence.
    if (!info.Shortcut.empty()) a->setShortcut(QKeySequence(Q(info.Shortcut)));
    const TCommand id = info.Id;
    // The id is captured by value, so each action runs its own command.
    connect(a, &QAction::triggered, this, [this, id] { Run(id); });
    actions_[static_cast<std::size_t>(id)] = a;
  }
  // ShowTheme becomes checkable, and the same action appears in the slide menu and in the timeline
  // popup.
  Action(C::ShowTheme)->setCheckable(true);
  // Slide commands act on the timeline: their keys work only while it has the focus, so that
  // Del, Ctrl+C and the like keep their meaning in text fields.
  for (C c : {C::DeleteSelection, C::CutSlide, C::CopySlide, C::PasteSlide, C::DuplicateSlide})
    Action(c)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

// Every menu holds the shared actions, so a command that shows up in several menus, buttons and
// the popup keeps one enabled and checked state.
void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  // Each top-level menu gets an object name, and its menu action gets the same name plus "Action".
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
  // The recent submenu takes its title from the action's text as it is at this moment, and it is
  // hung on the RecentProjects action.
  QMenu* recent = new QMenu(Action(C::RecentProjects)->text(), this);
  recent->setObjectName(QStringLiteral("OldProjectsMenu"));
  Action(C::RecentProjects)->setMenu(recent);
  file->addAction(Action(C::RecentProjects));
  // Ten fixed slots named OldProjectItem1 to OldProjectItem10 start hidden. A click passes the
  // item's data, read at click time, to OpenRecent.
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
  // DisplayTime and EffectTime each get a 1-to-5-second submenu whose items are named after the
  // action plus the digit. A click passes the command and the seconds to browsers_->SetTime and
  // does nothing while browsers_ is null.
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
  // The separator, the submenu and the seven items below are kept in members that match
  // TLanguageMenu's submenu flag, item flags and checked index.
  LanguageSeparator = settingsMenu->addSeparator();
  LanguageMenu = settingsMenu->addMenu(QStringLiteral("Язык интерфейса"));
  LanguageMenu->setObjectName(QStringLiteral("LanguageMenu"));
  // The group is exclusive by default, so checking one language unchecks the one before it.
  auto* group = new QActionGroup(this);
  const char* names[7] = {"English", "French", "German", "Italian", "Polish", "Russian", "Spanish"};
  // Index i is the language number stored as the item's data and passed to LanguageClick, in the
  // same 0..6 order that LanguageMenuRule uses.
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
  // Through its default action, the button takes its caption and enabled state from the command
  // and triggers it when clicked.
  b->setDefaultAction(Action(c));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setMinimumHeight(27);
  return b;
}

// Builds the left panel's five tabs in order: photos, transitions, templates, themes and create.
// The tab widget is returned and also kept in PageControl1.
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
  // Group numbers 0, 1 and 2 tag consecutive buttons, and AddWidget receives each button together
  // with its group.
  const std::pair<C, int> browserButtons[] = {
      {C::HistoryBack, 0},  {C::HistoryForward, 0},  {C::AddPhoto, 1},   {C::DeleteSlideButton, 1},
      {C::AddAllPhotos, 1}, {C::DeleteAllSlides, 1}, {C::RotateLeft, 2}, {C::RotateRight, 2}};
  for (const auto& [c, group] : browserButtons) bh->AddWidget(CommandButton(c, browserPanel), group);
  pv->addWidget(browserPanel);
  shellSplit->addWidget(panel1);
  // Starting sizes of the folder tree and the browser; QSplitter scales them in proportion when
  // its width differs.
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
  // Each pass pairs kind button i with list i, which is page i of the stacked widget, so the click
  // switches pages by that same index.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(transitions);
    b->setObjectName(QString::fromUtf8(kindNames[i]));
    b->setText(QString::fromUtf8(kindCaptions[i]));
    b->setCheckable(true);
    b->setChecked(i == 0);
    // Auto-exclusive checkable buttons under one parent behave as a radio set. The first is
    // checked to match the stacked widget's first page, which is current by default.
    b->setAutoExclusive(true);
    // With the stacked widget as the context, the connection ends when that widget is destroyed.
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
  // The stretch keeps Add at the left and the other template buttons at the right.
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
  // Replaces the name CommandButton gave, so this button's name differs from the one built from
  // RemoveTheme's command name.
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
    // 529 by 65 is the button size LayoutCreatePage assumes by default when it computes the common
    // left and the four tops.
    b->resize(529, 65);
    const C c = commands[i];
    // A click triggers the same action as the matching File menu entry, so the command still goes
    // through Run.
    connect(b, &QPushButton::clicked, this, [this, c] { Action(c)->trigger(); });
    CreateButtons[i] = b;
  }
  create->OnResize = [this, create] { LayoutCreatePageNow(create); };
  PageControl1->addTab(create, QStringLiteral("Создать"));

  return PageControl1;
}

// Builds the preview panel: the preview image, the player strip and Panel5 with the slide-duration
// box. None of them is in a layout, and LayoutRightPanelNow places them on each resize of the
// panel.
QWidget* TMainForm::CreateRightPanel() {
  auto* panel = new TResizePanel;
  panel->setObjectName(QStringLiteral("RightPanel"));
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  // The panel fills its background with the palette's Dark colour.
  pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
  panel->setPalette(pal);
  PreviewImage = new QLabel(panel);
  PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
  PreviewImage->setAlignment(Qt::AlignCenter);
  PreviewImage->setCursor(Qt::PointingHandCursor);
  PreviewImage->setStyleSheet(QStringLiteral("background: black"));

  PlayerPanel = new QWidget(panel);
  PlayerPanel->setObjectName(QStringLiteral("PlayerPanel"));
  // 281 by 52 is the player size that LayoutRightPanel assumes by default, just as 49 is its
  // default height for Panel5.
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
  // The box runs from DurationBoxMinSeconds to DurationBoxMaxSeconds in half-second steps with two
  // decimals, and starts at the minimum.
  DelayEdit->setRange(DurationBoxMinSeconds, DurationBoxMaxSeconds);
  DelayEdit->setSingleStep(0.5);
  DelayEdit->setDecimals(2);
  DelayEdit->setValue(DurationBoxMinSeconds);
  SecLabel1 = new QLabel(QStringLiteral("сек."), Panel5);
  SecLabel1->setObjectName(QStringLiteral("SecLabel1"));
  EditSlideButton = CommandButton(C::EditSlide, Panel5);
  EditSlideButton->setObjectName(QStringLiteral("EditSlideButton"));
  p5->addWidget(DelayLabel);
  p5->addWidget(DelayEdit);
  p5->addWidget(SecLabel1);
  p5->addStretch(1);
  p5->addWidget(EditSlideButton);

  panel->OnResize = [this] { LayoutRightPanelNow(); };
  return panel;
}

// The bottom buttons have captions of their own rather than default actions, and each click
// triggers its command's action.
QWidget* TMainForm::CreateBottomPanel() {
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("BottomPanel"));
  bottom->setFixedHeight(45);
  auto* h = new QHBoxLayout(bottom);
  // Creates a named button, connects its click with the form as context, adds it to the row and
  // returns it.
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
  // The stretch puts view, settings and music at the left and stretch and fit at the right.
  h->addStretch(1);
  auto* stretch = button("StretchButton", "Растянуть все", [this] { Action(C::StretchAll)->trigger(); });
  auto* fit = button("FitButton", "Уместить все", [this] { Action(C::FitAll)->trigger(); });
  // These follow the enabled state of their commands.
  for (auto [b, c] :
       {std::pair{view, C::Preview}, std::pair{stretch, C::StretchAll}, std::pair{fit, C::FitAll}})
    connect(Action(c), &QAction::changed, b, [b, a = Action(c)] { b->setEnabled(a->isEnabled()); });
  return bottom;
}
}  // namespace lumetra
