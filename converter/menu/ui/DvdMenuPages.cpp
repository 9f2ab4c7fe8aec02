#include "converter/menu/ui/DvdMenuPages.h"

#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "converter/menu/ui/MenuDvdDlg.h"
#include "converter/menu/ui/SelectSlideDlg.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "widgets/LayerView.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {

// The selection frame's drags are the menu's drags, one for one.
TMenuDrag MenuDragOf(TDragState s) {
  static_assert(int(TDragState::Move) == int(TMenuDrag::Move) &&
                int(TDragState::BottomRight) == int(TMenuDrag::BottomRight));
  return s == TDragState::None ? TMenuDrag::Move : TMenuDrag(int(s));
}

// Puts page into host in place of what host shows.
void Host(QWidget& host, QWidget* page) {
  for (QWidget* child : host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != page) child->hide();
  auto* layout = host.layout();
  if (!layout) layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
}

bool IsFile(const std::string& file) {
  std::error_code ec;
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

}  // namespace

TDvdTemplatesPage::TDvdTemplatesPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DvdTemplatesPage"));
  auto* l = new QVBoxLayout(this);
  TemplatesLabel = Label(this, "TemplatesLabel", "Выберите шаблон меню DVD:");
  TemplatesBrowser = Named(new QListWidget(this), "TemplatesBrowser");
  TemplatesBrowser->setViewMode(QListView::IconMode);
  TemplatesBrowser->setIconSize(QSize(190, 142));
  TemplatesBrowser->setResizeMode(QListView::Adjust);
  TemplatesBrowser->setMovement(QListView::Static);
  TemplatesBrowser->setSpacing(6);
  TemplatesBrowser->setWordWrap(true);
  DeleteDvdTemplateButton = Button(this, "DeleteDvdTemplateButton", "Удалить шаблон");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DeleteDvdTemplateButton);
  buttons->addStretch(1);
  l->addWidget(TemplatesLabel);
  l->addWidget(TemplatesBrowser, 1);
  l->addLayout(buttons);
  TranslateForm(this);
}

TDvdMenuPage::TDvdMenuPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DvdMenuPage"));
  auto* l = new QVBoxLayout(this);
  MenuEdit32 = new TLayerView(this);
  MenuEdit32->setObjectName(QStringLiteral("MenuEdit32"));
  MenuEdit32->setMinimumSize(320, 200);
  l->addWidget(MenuEdit32, 1);
  auto* g = new QGridLayout;
  MenuTitleLabel = Label(this, "MenuTitleLabel", "Заголовок меню:");
  MenuTitleEdit = Named(new QLineEdit(this), "MenuTitleEdit");
  ChapterTitleLabel = Label(this, "ChapterTitleLabel", "Надпись на кнопке:");
  ChapterTitleEdit = Named(new QLineEdit(this), "ChapterTitleEdit");
  g->addWidget(MenuTitleLabel, 0, 0);
  g->addWidget(MenuTitleEdit, 0, 1);
  g->addWidget(ChapterTitleLabel, 1, 0);
  g->addWidget(ChapterTitleEdit, 1, 1);
  l->addLayout(g);
  auto* buttons = new QHBoxLayout;
  BkgndDvdButton = Button(this, "BkgndDvdButton", "Выбор фона");
  MusicDvdButton = Button(this, "MusicDvdButton", "Выбор музыки");
  FrameMenuButton = Button(this, "FrameMenuButton", "Выбор  картинки");
  SettingsMenuButton = Button(this, "SettingsMenuButton", "Настройки меню");
  AddMenuButton = Button(this, "AddMenuButton", "Сохранить шаблон");
  for (QPushButton* b : {BkgndDvdButton, MusicDvdButton, FrameMenuButton, SettingsMenuButton, AddMenuButton})
    buttons->addWidget(b);
  l->addLayout(buttons);
  TranslateForm(this);
}

TDvdMenuPages::TDvdMenuPages(QWidget& templatesHost, QWidget& menuHost, TSlideShow& show)
    : QObject(&templatesHost), show_(show) {
  Templates = new TDvdTemplatesPage(&templatesHost);
  Editor = new TDvdMenuPage(&menuHost);
  Host(templatesHost, Templates);
  Host(menuHost, Editor);
  QWidget* owner = &menuHost;

  AskPictureFile = [owner] {
    return StdFileName(QFileDialog::getOpenFileName(owner, QString(), QString(), Q(MenuPictureFilter())));
  };
  AskMusicFile = [owner](const std::string& current) {
    return StdFileName(
        QFileDialog::getOpenFileName(owner, QString(), QFileName(current), Q(MenuMusicFilter())));
  };
  AskTemplateName = [owner] {
    TEditNameForm form(owner);
    form.DvdTemplateMode = true;
    form.TemplateExists = [](const std::string& name) { return DvdTemplateExists(name); };
    form.Edit1->setText(Q(CAPTION_MY_TEMP_DVD));
    form.Edit1->selectAll();
    return form.exec() == 1 ? form.Name() : std::string();
  };
  ExecDialog = [](QDialog& d) { return d.exec(); };

  // Page 8.
  QListWidget* browser = Templates->TemplatesBrowser;
  connect(browser, &QListWidget::currentRowChanged, this, [this] { UpdateDeleteButton(); });
  connect(browser, &QListWidget::itemDoubleClicked, this, [this] { TemplatesBrowserDblClick(); });
  connect(Templates->DeleteDvdTemplateButton, &QPushButton::clicked, this,
          [this] { DeleteDvdTemplateButtonClick(); });

  // Page 9.
  TLayerView* view = Editor->MenuEdit32;
  view->Frame.KeepAspect = false;  // the menu's own rules keep it
  view->Frame.MinSize = MinMenuLayerSize;
  view->Frame.OnResizing = [this](const TFloatRect& start, TFloatRect& rect, TDragState s) {
    Menu.Resizing(Editor->MenuEdit32->Frame.Target, start, rect, MenuDragOf(s));
  };
  view->Frame.OnRelease = [this](TDragState) {
    Menu.Released(Editor->MenuEdit32->Frame.Target);
    Editor->MenuEdit32->Changed();
  };
  view->OnLayerPress = [this](TBitmapLayer* layer, QMouseEvent*) {
    Select(TDvdMenuEdit::Selectable(layer) ? layer : nullptr);
  };
  frameEditStartTimer_ = new QTimer(this);
  frameEditStartTimer_->setSingleShot(true);
  frameEditStartTimer_->setInterval(200);
  connect(frameEditStartTimer_, &QTimer::timeout, this, [this] { FrameMenuButtonClick(); });
  view->OnDoubleClick = [this](QMouseEvent*) {
    if (Menu.OpensPictureChooser(Editor->MenuEdit32->Frame.Target)) frameEditStartTimer_->start();
  };
  view->OnResized = [this] { FitScale(); };
  textUpdateTimer_ = new QTimer(this);
  textUpdateTimer_->setSingleShot(true);
  textUpdateTimer_->setInterval(55);
  connect(textUpdateTimer_, &QTimer::timeout, this, [this] { UpdateMenuLayerText(); });
  for (QLineEdit* e : {Editor->MenuTitleEdit, Editor->ChapterTitleEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { textUpdateTimer_->start(); });
  connect(Editor->BkgndDvdButton, &QPushButton::clicked, this, [this] { BkgndDvdButtonClick(); });
  connect(Editor->MusicDvdButton, &QPushButton::clicked, this, [this] { MusicDvdButtonClick(); });
  connect(Editor->FrameMenuButton, &QPushButton::clicked, this, [this] { FrameMenuButtonClick(); });
  connect(Editor->SettingsMenuButton, &QPushButton::clicked, this, [this] { SettingsMenuButtonClick(); });
  connect(Editor->AddMenuButton, &QPushButton::clicked, this, [this] { AddMenuButtonClick(); });
}

void TDvdMenuPages::FillDvdTemplates() {
  if (const std::string error = InitDvdTemplates(); !error.empty()) ShowMessageBox(error, MB_ICONINFORMATION);
  ListDvdTemplates();
  QListWidget* browser = Templates->TemplatesBrowser;
  const QSignalBlocker block(browser);
  browser->clear();
  for (const auto& [picture, caption] : DvdTemplateBrowserItems()) {
    QPixmap p(QFileName(picture));
    auto* item = new QListWidgetItem(
        p.isNull() ? QIcon() : QIcon(p.scaled(190, 142, Qt::KeepAspectRatio, Qt::SmoothTransformation)),
        Q(caption), browser);
    item->setSizeHint(QSize(206, 180));
  }
  browser->setCurrentRow(0);
  UpdateDeleteButton();
}

void TDvdMenuPages::UpdateDeleteButton() {
  Templates->DeleteDvdTemplateButton->setEnabled(
      DeleteTemplateEnabled(Templates->TemplatesBrowser->currentRow()));
}

void TDvdMenuPages::TemplatesBrowserDblClick() {
  QListWidget* browser = Templates->TemplatesBrowser;
  const int row = browser->currentRow();
  switch (TemplatesBrowserChoice(row, browser->count())) {
    case TTemplateChoice::None:
      return;
    case TTemplateChoice::NoMenu:
      MenuChosen = false;
      if (OnChosen) OnChosen(false);
      return;
    case TTemplateChoice::Template:
      if (!LoadMenuTemplate(browser->item(row)->text().toStdString())) return;
      MenuChosen = true;
      if (OnChosen) OnChosen(true);
      return;
  }
}

void TDvdMenuPages::DeleteDvdTemplateButtonClick() {
  QListWidget* browser = Templates->TemplatesBrowser;
  const int row = browser->currentRow();
  if (!DeleteTemplateEnabled(row)) return;
  if (ShowMessageBox(MSG_DELETE_TEMPLATE_1, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  if (DeleteDvdTemplate(browser->item(row)->text().toStdString(), {})) {
    delete browser->takeItem(row);
    ShowMessageBox(MSG_TEMP_DVD_DEL, MB_ICONINFORMATION);
    UpdateDeleteButton();
  } else {
    ShowMessageBox(MSG_TEMP_DVD_NOT_DEL, MB_ICONINFORMATION);
  }
}

bool TDvdMenuPages::LoadMenuTemplate(const std::string& name) {
  TLayerView* view = Editor->MenuEdit32;
  std::string error;
  // The view lets go of the old layers before they are replaced.
  view->Select(nullptr);
  if (!Menu.Load(name, show_, error)) {
    ShowMessageBox(MSG_TEMP_NO_LOAD1, MB_ICONINFORMATION);
    view->Changed();
    return false;
  }
  view->SetLayers(&Menu.View);
  {
    const QSignalBlocker b1(Editor->MenuTitleEdit), b2(Editor->ChapterTitleEdit);
    Editor->MenuTitleEdit->setText(Menu.TitleLayer ? Q(Menu.TitleLayer->Text) : QString());
    Editor->ChapterTitleEdit->setText(Menu.ChapterLayer ? Q(Menu.ChapterLayer->Text) : QString());
  }
  Editor->MenuTitleEdit->setEnabled(Menu.TitleLayer != nullptr);
  Editor->ChapterTitleEdit->setEnabled(Menu.ChapterLayer != nullptr);
  FitScale();
  return true;
}

void TDvdMenuPages::LeaveMenuEditor() {
  Select(nullptr);
}

void TDvdMenuPages::FitScale() {
  TLayerView* view = Editor->MenuEdit32;
  const TLayerCollection& l = Menu.View;
  if (l.CanvasWidth() <= 0 || l.CanvasHeight() <= 0) return;
  const int sb = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int frame = view->frameWidth() * 2;
  const double s =
      AutoScale(view->width() - frame, view->height() - frame, sb, sb, l.CanvasWidth(), l.CanvasHeight());
  if (s > 0) view->SetScale(s);
}

void TDvdMenuPages::Select(TBitmapLayer* layer) {
  TLayerView* view = Editor->MenuEdit32;
  view->Select(layer);
  view->Frame.Companions.clear();
  if (layer && layer->Tag == kMenuPictureTag)
    if (TBitmapLayer* frame = Menu.View.FindByTag(kMenuFrameTag)) view->Frame.Companions = {frame};
}

void TDvdMenuPages::UpdateMenuLayerText() {
  textUpdateTimer_->stop();
  const bool button = Menu.SetButtonText(Editor->ChapterTitleEdit->text().toStdString());
  const bool title = Menu.SetTitleText(Editor->MenuTitleEdit->text().toStdString());
  if (button || title) Editor->MenuEdit32->Changed();
}

void TDvdMenuPages::BkgndDvdButtonClick() {
  const std::string file = AskPictureFile ? AskPictureFile() : std::string();
  if (!IsFile(file)) return;
  if (!Menu.SetBackground(file)) {
    ShowMessageBox(MSG_NOT_FOUND_IMAGE_1 + "\r\n" + file, MB_ICONWARNING);
    return;
  }
  Editor->MenuEdit32->Changed();
}

void TDvdMenuPages::MusicDvdButtonClick() {
  const std::string file = AskMusicFile ? AskMusicFile(Menu.Music) : std::string();
  if (IsFile(file)) Menu.Music = file;
}

void TDvdMenuPages::FrameMenuButtonClick() {
  frameEditStartTimer_->stop();
  if (!Menu.Loaded()) return;
  const TBitmapLayer* picture = Menu.View.FindByTag(kMenuPictureTag);
  TSelectSlideForm form(show_, {Menu.PictureIndex, Menu.PictureFile}, picture ? picture->Bitmap : TBitmap32(),
                        Editor);
  if (ExecDialog(form) != QDialog::Accepted) return;
  Menu.PictureIndex = form.Choice().Index;
  if (Menu.PictureIndex < 0) Menu.PictureFile = form.Choice().File;
  Menu.SetPicture(form.Picture());
  Editor->MenuEdit32->Changed();
}

void TDvdMenuPages::SettingsMenuButtonClick() {
  if (!Menu.Loaded()) return;
  const int limit = MenuDurationLimit(show_.ScreenProportion);
  TMenuDvdForm form({std::min(Menu.Duration, limit), Menu.FrameColor, Menu.FrameWidth, Menu.FrameShown},
                    limit, Editor);
  if (ExecDialog(form) != QDialog::Accepted) return;
  const TMenuSettings s = form.Result();
  Menu.Duration = std::clamp(s.Duration, 1, limit);
  Menu.FrameColor = s.FrameColor;
  Menu.FrameWidth = s.FrameWidth;
  Menu.FrameShown = s.FrameShown;
  Menu.PlaceFrame();
  Editor->MenuEdit32->Changed();
}

void TDvdMenuPages::AddMenuButtonClick() {
  if (!Menu.Loaded()) return;
  TLayerView* view = Editor->MenuEdit32;
  view->Frame.Visible = false;
  view->Changed();
  const std::string name = AskTemplateName ? AskTemplateName() : std::string();
  view->Frame.Visible = true;
  view->Changed();
  if (name.empty()) return;
  std::string error;
  SaveDvdTemplate(name, Menu.Design(), error);
  if (!error.empty())
    ShowMessageBox(error, MB_ICONWARNING);
  else
    ShowMessageBox(MSG_TEMP_ADD, MB_ICONINFORMATION);
}

}  // namespace lumetra
