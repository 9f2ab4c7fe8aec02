/*
 * The converter's wizard window: a stack of pages under Back, Next and Close, whose states
 * ShowPage takes from WizardButtons for each page. The project loads on first show. An output
 * button fills the settings lists from OutputTypeSetup, ApplyPreset writes a preset into the
 * controls, and user edits become the kind's user preset. ConvertButtonClick checks the settings
 * and asks for a file; StartConversion checks the project's files on this thread and then starts
 * job_, which ProgressTimerTimer polls and whose end is posted back to ConversionEnded. DVD runs
 * go through dvdPages_ and menuPages_, and a close during a run becomes a stop that closes the
 * window once the job has unwound.
 */
#include "converter/window/QpzConvert.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "converter/menu/ui/DvdMenuPages.h"
#include "converter/vx_AviConverter.h"
#include "converter/window/DvdPages.h"
#include "converter/window/InfoVideoDlg.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/MessageBoxForm.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/QtUiPoster.h"
#include "core/ui/VXButton.h"
#include "platform/ProgramPaths.h"
#include "transitions/TransitionTable.h"

namespace lumetra {
namespace {

// steady_clock does not jump when the wall clock is changed, so only the difference between two
// calls means anything; convertStartMs_ relies on that.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The step marks of the encoding page.
constexpr const char* kStepDone = "\u2714";
// Both marks are UTF-8 text and reach the labels through QString::fromUtf8.
constexpr const char* kStepRunning = "\u25BA";

// Where a frame of the video shows, as large as the page lets it.
QLabel* PreviewLabel(QWidget* parent, const char* name) {
  QLabel* view = Label(parent, name, "");
  // Centred and expanding both ways, the view takes the page's spare room; the 160×120 minimum
  // keeps it visible in a small window.
  view->setAlignment(Qt::AlignCenter);
  view->setMinimumSize(160, 120);
  view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  return view;
}

// A list of the settings page (most take new items with each output type) stays, closed, as wide as its
// longest item needs: the text's advance and the style's frame and arrow. (Left to itself a Qt list measures
// its items once, when first shown, and by their ink, which cut the longer names of a later type.)
void FitToItems(QComboBox* box) {
  // Takes the widest item by advance, then lets the style add its frame and arrow around that text
  // size. For example, a longest item 180 px wide gets 180 plus the style's frame and arrow room
  // as the box's minimum width.
  const auto fit = [box] {
    const QFontMetrics fm(box->font());
    int text = 0;
    for (int i = 0; i < box->count(); ++i) text = std::max(text, fm.horizontalAdvance(box->itemText(i)));
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    const QSize needed =
        box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, fm.height()), box);
    box->setMinimumWidth(needed.width());
  };
  // Every kind of model change measures again. That covers a list refilled by SetItems (clear,
  // then addItem) and the single H.263 item added or removed in QualityBoxChange. With box as the
  // context object, the connections go away with the box.
  const QAbstractItemModel* items = box->model();
  QObject::connect(items, &QAbstractItemModel::rowsInserted, box, fit);
  QObject::connect(items, &QAbstractItemModel::rowsRemoved, box, fit);
  QObject::connect(items, &QAbstractItemModel::dataChanged, box, fit);
  QObject::connect(items, &QAbstractItemModel::modelReset, box, fit);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Measures the items already present, such as those passed to Combo when it was made.
  fit();
}

std::string DefaultSaveDialog(QWidget* owner, const TSaveRequest& r) {
  // The name may still lack its extension here; the window asks about replacing once it has it.
  return StdFileName(QFileDialog::getSaveFileName(owner, QString(), QFileName(r.FileName),
                                                  Q(SaveDialogFilter(r.Filter)), nullptr,
                                                  QFileDialog::DontConfirmOverwrite));
}

}  // namespace

TQpzForm::TQpzForm(std::string projectPath, bool dvd, QWidget* parent)
    : QWidget(parent), ProjectPath(std::move(projectPath)), Dvd(dvd) {
  setObjectName(QStringLiteral("QpzForm"));
  setProperty("Tag", MainWindowTag);
  setWindowTitle(QStringLiteral("Lumetra - Создание видео"));
  // The form owns the renderer and only lends it to Show, so it lives as long as the form.
  renderer_ = std::make_unique<TSlideRenderer>();
  Show.Renderer = renderer_.get();
  CreateTransitionTable(transitions_, TTransitionTableKind::Editor);
  // The pages are built before TranslateForm so that it finds every named control; the caption is
  // read only after the translation.
  BuildPages();
  TranslateForm(this);
  // Every message box of the converter carries the window's caption.
  SetApplicationTitle(windowTitle().toStdString());
  ProgressTimer = new QTimer(this);
  ProgressTimer->setInterval(500);
  // Polls the job twice a second; nothing is pushed from the job's thread except its end.
  connect(ProgressTimer, &QTimer::timeout, this, [this] { ProgressTimerTimer(); });
  // The job ends on its own thread; the window hears of it on its own.
  job_.OnFinished = [this] { PostToContext(this, [this] { ConversionEnded(); }); };
  // ChooseOutputFile calls AskSaveFile only when it is set, so it can be replaced after
  // construction.
  AskSaveFile = [this](const TSaveRequest& r) { return DefaultSaveDialog(this, r); };
  TimeLabel1->clear();
  TimeLabel2->clear();
  // The project is not loaded yet; FirstActivation loads it once the window is first shown.
  ShowPage(qpChoice);
  resize(640, 520);
}

TQpzForm::~TQpzForm() {
  // The conversion has unwound before the project and the table it uses go.
  job_.RequestStop();
  // Joins the job's thread, so it no longer touches Show or transitions_ when the members are
  // destroyed after this body.
  job_.Wait();
}

void TQpzForm::BuildPages() {
  // The frame comes first because AddPage puts every page into PageControl1. The pages that follow
  // are added in the order of their numbers, 0 to 9.
  BuildFrame();
  // Made before the settings page, which places the DvdPages' DriveBox and PathGroupBox.
  dvdPages_ = std::make_unique<TDvdPages>(*this);
  BuildChoicePage();
  BuildSettingsPage();
  BuildConversionPage();
  BuildEndPage();
  BuildErrorPage();
  BuildSitesPage();
  BuildDevicesPage();
  BuildDvdPages();
}

// The page stack over the wizard's three buttons.
void TQpzForm::BuildFrame() {
  auto* root = new QVBoxLayout(this);
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");
  root->addWidget(PageControl1, 1);
  auto* buttons = new QHBoxLayout;
  BackButton = Button(this, "BackButton", "<< Назад");
  ConvertButton = Button(this, "ConvertButton", "Далее >>");
  CloseButton = Button(this, "CloseButton", "Отмена");
  buttons->addStretch(1);
  buttons->addWidget(BackButton);
  buttons->addWidget(ConvertButton);
  buttons->addWidget(CloseButton);
  root->addLayout(buttons);
  connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
  connect(ConvertButton, &QPushButton::clicked, this, [this] { ConvertButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
}

QWidget* TQpzForm::AddPage(const char* name) {
  // The stack index of a page is its place in the call order, which is what Page and ShowPage use.
  auto* w = Named(new QWidget(PageControl1), name);
  PageControl1->addWidget(w);
  return w;
}

void TQpzForm::ChooseOutputOn(QPushButton* button, TOutputButton which) {
  // Every output and site button ends in OutputButtonClick with its own TOutputButton.
  connect(button, &QPushButton::clicked, this, [this, which] { OutputButtonClick(which); });
}

// 0: the choice of output.
void TQpzForm::BuildChoicePage() {
  QWidget* p = AddPage("TabSheet1");
  auto* l = new QVBoxLayout(p);
  l->addWidget(Label(p, "Label1", "Выберите, что вы хотите создать:"));
  VideoButton1 = BigButton(p, "VideoButton1", "Видео AVI", "Для компьютера, DVD-плеера с поддержкой DivX");
  VideoButton2 =
      BigButton(p, "VideoButton2", "Видео высокой четкости (HD)", "Для HD-телевизоров и компьютера");
  VideoButton3 = BigButton(p, "VideoButton3", "Видео для устройств", "iPod, iPhone, iPad, PSP, телефоны");
  VideoButton5 = BigButton(p, "VideoButton5", "Видео для сайтов", "YouTube, Facebook и другие");
  VideoButton6 = BigButton(p, "VideoButton6", "DVD", "DVD-диск с меню");
  // Hidden on this page; the Dvd flag takes the DVD path instead, through FirstActivation.
  VideoButton6->setVisible(false);
  for (auto* b : {VideoButton1, VideoButton2, VideoButton3, VideoButton5, VideoButton6}) l->addWidget(b);
  l->addStretch(1);
  ChooseOutputOn(VideoButton1, TOutputButton::Avi);
  ChooseOutputOn(VideoButton2, TOutputButton::HD);
  ChooseOutputOn(VideoButton3, TOutputButton::Devices);
  ChooseOutputOn(VideoButton5, TOutputButton::WebSites);
  ChooseOutputOn(VideoButton6, TOutputButton::Dvd);
}

// 1: the settings.
void TQpzForm::BuildSettingsPage() {
  QWidget* p = AddPage("TabSheet2");
  auto* l = new QVBoxLayout(p);
  l->addWidget(BuildPresetBox(p));
  l->addWidget(BuildDescriptionBox(p));
  // The box was made by dvdPages_; adding it to this layout puts it on this page.
  l->addWidget(dvdPages_->PathGroupBox);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(BuildVideoBox(p));
  boxes->addWidget(BuildAudioBox(p));
  l->addLayout(boxes);
  l->addStretch(1);
  ConnectSettings();
}

// The preset, its quality and the DVD drive.
QGroupBox* TQpzForm::BuildPresetBox(QWidget* p) {
  auto* params = Named(new QGroupBox(QStringLiteral("Параметры"), p), "VideoParamsBox");
  auto* g = new QGridLayout(params);
  PresetBox = Combo(params, "PresetBox");
  Label2 = Label(params, "Label2", "Качество:");
  QualityBox = Combo(params, "QualityBox", {"Высокое", "Среднее", "Низкое"});
  // These lists take new items with each output type, so they are kept wide enough for their
  // longest item.
  FitToItems(PresetBox);
  FitToItems(QualityBox);
  InfoButton = Button(params, "InfoButton", "Дополнительно");
  // Checkable: its checked state is what InfoButtonClick reads to show or hide the video and audio
  // boxes.
  InfoButton->setCheckable(true);
  g->addWidget(Label(params, "Label3", "Формат:"), 0, 0);
  g->addWidget(PresetBox, 0, 1);
  g->addWidget(Label2, 1, 0);
  g->addWidget(QualityBox, 1, 1);
  g->addWidget(InfoButton, 1, 2);
  // The DVD drive row spans all three columns under the quality row.
  g->addWidget(dvdPages_->DriveBox, 2, 0, 1, 3);
  return params;
}

QGroupBox* TQpzForm::BuildDescriptionBox(QWidget* p) {
  auto* info = Named(new QGroupBox(QStringLiteral("Описание"), p), "InfoGroupBox");
  auto* il = new QVBoxLayout(info);
  Memo1 = Named(new QPlainTextEdit(info), "Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(70);
  il->addWidget(Memo1);
  return info;
}

QGroupBox* TQpzForm::BuildVideoBox(QWidget* p) {
  VideoGroupBox = Named(new QGroupBox(QStringLiteral("Видео"), p), "VideoGroupBox");
  auto* vg = new QGridLayout(VideoGroupBox);
  VideoCodecBox = Combo(VideoGroupBox, "VideoCodecBox");
  FrameRateBox = Combo(VideoGroupBox, "FrameRateBox");
  FitToItems(VideoCodecBox);
  FitToItems(FrameRateBox);
  BitrateEdit1 = Named(new QLineEdit(VideoGroupBox), "BitrateEdit1");
  FrameEditW = Named(new QLineEdit(VideoGroupBox), "FrameEditW");
  FrameEditH = Named(new QLineEdit(VideoGroupBox), "FrameEditH");
  AddRows(*vg, VideoGroupBox,
          {{"Label4", "Кодек:", VideoCodecBox},
           {"Label5", "Частота кадров:", FrameRateBox},
           {"Label6", "Битрейт (кбит/с):", BitrateEdit1},
           {"Label7", "Ширина кадра:", FrameEditW},
           {"Label8", "Высота кадра:", FrameEditH}});
  return VideoGroupBox;
}

QGroupBox* TQpzForm::BuildAudioBox(QWidget* p) {
  AudioGroupBox = Named(new QGroupBox(QStringLiteral("Аудио"), p), "AudioGroupBox");
  auto* ag = new QGridLayout(AudioGroupBox);
  BitrateEdit2 = Named(new QLineEdit(AudioGroupBox), "BitrateEdit2");
  SampleRateEdit = Combo(AudioGroupBox, "SampleRateEdit");
  AudioModeBox = Combo(AudioGroupBox, "AudioModeBox", {"Mono", "Stereo"});
  FitToItems(SampleRateEdit);
  FitToItems(AudioModeBox);
  AddRows(*ag, AudioGroupBox,
          {{"Label9", "Битрейт (кбит/с):", BitrateEdit2},
           {"Label11", "Частота (Гц):", SampleRateEdit},
           {"Label12", "Каналы:", AudioModeBox}});
  return AudioGroupBox;
}

void TQpzForm::ConnectSettings() {
  // Digits only; the range is checked when the conversion starts.
  for (QLineEdit* e : {BitrateEdit1, BitrateEdit2, FrameEditW, FrameEditH}) {
    // The validator bounds typed digits, and textEdited fires only for the user's typing. The
    // setText calls of ApplyPreset therefore do not come back here.
    e->setValidator(new QIntValidator(0, 999999999, e));
    connect(e, &QLineEdit::textEdited, this, [this] { VideoCodecBoxChange(); });
  }
  // A user's change to these lists turns the settings into a user preset. SetItems and ApplyPreset
  // block signals, so their own changes do not trigger this.
  for (QComboBox* b : {VideoCodecBox, FrameRateBox, SampleRateEdit, AudioModeBox})
    connect(b, &QComboBox::currentIndexChanged, this, [this] { VideoCodecBoxChange(); });
  // Preset and quality changes go to QualityBoxChange, which applies the chosen preset instead of
  // saving the controls.
  for (QComboBox* b : {PresetBox, QualityBox})
    connect(b, &QComboBox::currentIndexChanged, this, [this] { QualityBoxChange(); });
  connect(InfoButton, &QPushButton::clicked, this, [this] { InfoButtonClick(); });
  // Run once, so the video and audio boxes start out matching the unchecked button.
  InfoButtonClick();
}

// 2: the conversion.
void TQpzForm::BuildConversionPage() {
  QWidget* p = AddPage("TabSheet3");
  auto* l = new QVBoxLayout(p);
  l->addWidget(BuildStepsBox(p));
  Image32 = PreviewLabel(p, "Image32");
  l->addWidget(Image32, 1);
  TimeLabel1 = Label(p, "TimeLabel1", "");
  TimeLabel2 = Label(p, "TimeLabel2", "");
  FpsLabel = Label(p, "FpsLabel", "");
  l->addWidget(TimeLabel1);
  l->addWidget(TimeLabel2);
  l->addWidget(FpsLabel);
}

// The four steps of a conversion, each with its caption, gauge and mark.
QGroupBox* TQpzForm::BuildStepsBox(QWidget* p) {
  auto* box = Named(new QGroupBox(p), "ProgressGroupBox1");
  auto* g = new QGridLayout(box);
  static constexpr const char* kSteps[] = {
      "Подготовка файлов:", "Создание аудио-потока:", "Создание видео-потока:", "Создание DVD:"};
  // Index i is the same step in ConvertLabels, Gauges and StepImages; for example, index 3 is the
  // DVD step that StartConversion hides.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    auto* label = Label(box, ("ConvertLabel" + n).c_str(), kSteps[i]);
    auto* gauge = Named(new QProgressBar(box), ("Gauge" + n).c_str());
    // A percent range; CheckProjectFiles sets Gauges[0]'s maximum to the check's own count.
    gauge->setRange(0, 100);
    gauge->setValue(0);
    auto* image = Label(box, ("Image" + n).c_str(), "");
    image->setMinimumWidth(20);
    g->addWidget(label, i, 0);
    g->addWidget(gauge, i, 1);
    g->addWidget(image, i, 2);
    ConvertLabels.push_back(label);
    Gauges.push_back(gauge);
    StepImages.push_back(image);
  }
  return box;
}

// 3: the end.
void TQpzForm::BuildEndPage() {
  QWidget* p = AddPage("TabSheet4");
  auto* l = new QVBoxLayout(p);
  EndLabel = Label(p, "EndLabel", "");
  EndLabel->setWordWrap(true);
  l->addWidget(EndLabel);
  ImgView321 = PreviewLabel(p, "ImgView321");
  l->addWidget(ImgView321, 1);
  OpenVideoButton = Button(p, "OpenVideoButton", "Открыть видео");
  OpenFolderButton = Button(p, "OpenFolderButton", "Открыть папку с видео");
  l->addWidget(OpenVideoButton);
  l->addWidget(OpenFolderButton);
  HelpLabel = Link(p, "HelpLabel", "Что делать, если файл не открывается?");
  Label10 = Link(p, "Label10", "Как убрать черные полосы по краям видео?");
  l->addWidget(HelpLabel);
  l->addWidget(Label10);
  connect(HelpLabel, &QPushButton::clicked, this, [this] {
    // A modal dialog on the stack: exec blocks until it closes, and the dialog is destroyed when
    // the lambda returns.
    TInfoForm info(this);
    info.exec();
  });
  connect(Label10, &QPushButton::clicked, this, [this] {
    TInfoForm info(this);
    // The same dialog, switched to the black-bars text before it is shown.
    info.ShowBordersText();
    info.exec();
  });
  connect(OpenVideoButton, &QPushButton::clicked, this, [this] { OpenVideoButtonClick(); });
  connect(OpenFolderButton, &QPushButton::clicked, this, [this] { OpenFolderButtonClick(); });
}

// 4: the error.
void TQpzForm::BuildErrorPage() {
  QWidget* p = AddPage("TabSheet5");
  auto* l = new QVBoxLayout(p);
  Label14 = Label(p, "Label14", "");
  Label14->setWordWrap(true);
  // Selectable, so the error and the project's path can be copied.
  Label14->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->addWidget(Label14);
  l->addStretch(1);
}

// 5: web sites, each button with the marks of its sites before it.
void TQpzForm::BuildSitesPage() {
  QWidget* p = AddPage("TabSheet6");
  auto* l = new QVBoxLayout(p);
  BitBtn2 = Button(p, "BitBtn2", "YouTube");
  BitBtn9 = Button(p, "BitBtn9", "Facebook");
  BitBtn8 = Button(p, "BitBtn8", "MySpace");
  BitBtn7 = Button(p, "BitBtn7", "Yahoo! Video");
  BitBtn10 = Button(p, "BitBtn10", "Vimeo");
  Image9 = SiteMark(p, "Image9", "Facebook.png", BitBtn9);
  Image8 = SiteMark(p, "Image8", "MySpace.png", BitBtn8);
  Image7 = SiteMark(p, "Image7", "Yahoo.png", BitBtn7);
  ImageVKontakte = SiteMark(p, "ImageVKontakte", "VKontakte.png", BitBtn10);
  // Both marks click BitBtn10; OutputButtonClick shows only the one that matches the language.
  ImageVimeo = SiteMark(p, "ImageVimeo", "Vimeo.png", BitBtn10);
  // Each row pairs a button with the marks placed before it; a button without marks gets spacing
  // instead.
  const std::pair<QPushButton*, std::vector<QPushButton*>> rows[] = {
      {BitBtn2, {}},
      {BitBtn9, {Image9}},
      {BitBtn8, {Image8}},
      {BitBtn7, {Image7}},
      {BitBtn10, {ImageVKontakte, ImageVimeo}}};
  for (const auto& [button, marks] : rows) {
    auto* row = new QHBoxLayout;
    if (marks.empty()) row->addSpacing(54);  // where a mark and its gap would be
    for (QPushButton* m : marks) row->addWidget(m);
    row->addWidget(button, 1);
    l->addLayout(row);
  }
  l->addStretch(1);
  ChooseOutputOn(BitBtn2, TOutputButton::YouTube);
  ChooseOutputOn(BitBtn9, TOutputButton::Facebook);
  ChooseOutputOn(BitBtn8, TOutputButton::MySpace);
  ChooseOutputOn(BitBtn7, TOutputButton::Yahoo);
  ChooseOutputOn(BitBtn10, TOutputButton::SocialNet);
}

// A site's mark, the picture file of Resources/Sites; a click on it is button's.
QPushButton* TQpzForm::SiteMark(QWidget* p, const char* name, const char* file, QPushButton* button) {
  auto* m = Link(p, name, "");
  m->setIcon(QIcon(QFileName(ProgramDataDir() + "Resources/Sites/" + file)));
  m->setIconSize(QSize(40, 40));
  m->setFixedSize(48, 48);
  // The mark's click calls the button's click(), which emits clicked, so the mark chooses the same
  // output as the button.
  connect(m, &QPushButton::clicked, button, &QPushButton::click);
  return m;
}

// 6: devices.
void TQpzForm::BuildDevicesPage() {
  QWidget* p = AddPage("TabSheet7");
  auto* l = new QVBoxLayout(p);
  VXButton6 = BigButton(p, "VXButton6", "PSP", "Видео для Sony PSP");
  VXButton7 = BigButton(p, "VXButton7", "iPod, iPhone, iPad", "Видео для плееров Apple");
  VXButton8 = BigButton(p, "VXButton8", "Мобильные телефоны", "Видео MP4 и 3GP");
  for (auto* b : {VXButton6, VXButton7, VXButton8}) l->addWidget(b);
  l->addStretch(1);
  ChooseOutputOn(VXButton6, TOutputButton::PSP);
  ChooseOutputOn(VXButton7, TOutputButton::Apple);
  ChooseOutputOn(VXButton8, TOutputButton::Mobile);
}

// 7, 8, 9: the DVD pages.
void TQpzForm::BuildDvdPages() {
  // AddPages adds pages 7, 8 and 9 after the seven built above, so qpDvdTemplates and qpDvdMenu
  // find the two host pages.
  dvdPages_->AddPages(*PageControl1);
  menuPages_ =
      new TDvdMenuPages(*PageControl1->widget(qpDvdTemplates), *PageControl1->widget(qpDvdMenu), Show);
  // Choosing a menu leads to the menu editor, and going without one leads to the destination page.
  // MenuChosen is kept for BackPage and DvdMenuChoice.
  menuPages_->OnChosen = [this](bool menu) {
    MenuChosen = menu;
    ShowPage(menu ? qpDvdMenu : qpDvdTarget);
  };
  // The DVD job asks for the menu only when it starts, so it gets the editor's state at that
  // moment.
  dvdPages_->MenuChoice = [this] { return DvdMenuChoice(); };
}

int TQpzForm::Page() const {
  return PageControl1->currentIndex();
}

void TQpzForm::ShowPage(int page) {
  PageControl1->setCurrentIndex(page);
  // The index is set first, then each button follows WizardButtons for this page and output kind.
  const TWizardButtons b = WizardButtons(page, OutputKind);
  auto apply = [](QPushButton* button, const TWizardButton& s) {
    button->setVisible(s.Visible);
    button->setEnabled(s.Enabled);
    QFont f = button->font();
    f.setBold(s.Bold);
    button->setFont(f);
    // An empty caption leaves the button's current text.
    if (!s.Caption.empty()) button->setText(Q(s.Caption));
  };
  apply(BackButton, b.Back);
  apply(ConvertButton, b.Convert);
  // When CloseUnchanged is set, the Close button keeps its current caption and state.
  if (!b.CloseUnchanged) apply(CloseButton, b.Close);
  if (page == qpSettings) {
    Label2->setVisible(b.QualityVisible);
    QualityBox->setVisible(b.QualityVisible);
    // The quality goes back to its first item without a signal, so QualityBoxChange does not run
    // here.
    const QSignalBlocker block(QualityBox);
    QualityBox->setCurrentIndex(0);
  }
  if (page == qpEnd) {
    // A DVD run leaves no single video file to open.
    OpenVideoButton->setVisible(OutputKind != okDVD);
    // Enabled only when VideoMade holds: the run finished and its file is there now.
    OpenVideoButton->setEnabled(VideoMade());
    OpenFolderButton->setEnabled(VideoMade());
  }
  // dvdPages_ hears of the page after the form has done its own work on it.
  dvdPages_->ShowingPage(page);
}

void TQpzForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Deferred through a zero-delay timer so the window paints before the load blocks. The flag is
  // tested again inside because several show events can come before the timer fires.
  if (firstActivation_ && Page() != qpError)
    QTimer::singleShot(0, this, [this] {
      if (firstActivation_) FirstActivation();
    });
}

void TQpzForm::FirstActivation() {
  // Cleared first, so any later queued call does nothing.
  firstActivation_ = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  try {
    error = Show.LoadFromFile(ProjectPath);
  } catch (...) {
    // The wait cursor is restored on the exception path too before the exception goes on.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  if (!error.empty()) {
    // The project's path on a line of its own: the user sees which file it is.
    Label14->setText(Q(error) + QStringLiteral("\n") + OneLineName(ProjectPath));
    projectFailed_ = true;
    ShowPage(qpError);
    return;
  }
  if (!Dvd) ShowPage(qpChoice);
  // Loaded after the project because the presets depend on its ScreenProportion.
  Presets.LoadPresets(Show.ScreenProportion);
  // A DVD start goes straight into the DVD path, as if its button had been clicked, once the
  // presets exist.
  if (Dvd) OutputButtonClick(TOutputButton::Dvd);
}

void TQpzForm::SetItems(QComboBox* box, const std::vector<std::string>& items) {
  // Signals stay blocked through the refill, so currentIndexChanged does not make a user preset. A
  // QComboBox takes the first item added to an empty list as current.
  const QSignalBlocker block(box);
  box->clear();
  for (const auto& i : items) box->addItem(Q(i));
}

std::vector<std::string> TQpzForm::Items(const QComboBox* box) const {
  std::vector<std::string> items;
  // Texts in list order; PresetValues maps a preset's values to indexes of these lists.
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

void TQpzForm::OutputButtonClick(TOutputButton button) {
  const bool russian = LoadedLanguage() == LANG_RUSSIAN;
  const TOutputTypeSetup s = OutputTypeSetup(button, russian);
  // Kind 0 means the button only leads to a further page of choices, and nothing is set up. Web
  // sites also switch the last button and its mark to the language.
  if (s.Kind == 0) {
    if (button == TOutputButton::WebSites) {
      BitBtn10->setText(Q(russian ? CAPTION_VIDEO_KONTAKT : CAPTION_VIDEO_VIMEO));
      ImageVKontakte->setVisible(russian);
      ImageVimeo->setVisible(!russian);
    }
    ShowPage(s.NextPage);
    return;
  }
  OutputKind = s.Kind;
  saveFilter_ = s.Filter;
  saveExtension_ = s.Extension;
  SetItems(PresetBox, s.PresetItems);
  {
    const QSignalBlocker block(PresetBox);
    // The preset the type starts on is chosen without a signal, so it is not saved as a user
    // preset.
    PresetBox->setCurrentIndex(s.PresetSelected);
  }
  SetItems(VideoCodecBox, s.CodecItems);
  VideoCodecBox->setEnabled(s.CodecEnabled);
  InfoButton->setVisible(s.InfoButtonVisible);
  SetItems(FrameRateBox, s.FrameRates);
  SetItems(SampleRateEdit, s.SampleRates);
  // These types skip the settings page: the preset is applied and the conversion started at once.
  if (s.StartAtOnce) {
    ApplyPreset();
    ConvertButtonClick();
    return;
  }
  // The template list is filled before its page is shown.
  if (s.NextPage == qpDvdTemplates) menuPages_->FillDvdTemplates();
  ShowPage(s.NextPage);
  // When the next page is the settings page, ShowPage has already put the quality on its first
  // item, and ApplyPreset uses that.
  ApplyPreset();
  // For phones, QualityBoxChange sets the codec list, the file filter and the extension that match
  // the chosen preset.
  if (button == TOutputButton::Mobile) QualityBoxChange();
}

void TQpzForm::ApplyPreset() {
  for (QComboBox* b : {PresetBox, VideoCodecBox, QualityBox})
    if (b->count() > 0 && b->currentIndex() < 0) {
      const QSignalBlocker block(b);
      b->setCurrentIndex(0);
    }
  // All ten controls stay blocked while the preset fills them, so none of their signals reach
  // VideoCodecBoxChange or QualityBoxChange.
  const QSignalBlocker b1(PresetBox), b2(QualityBox), b3(VideoCodecBox), b4(FrameRateBox), b5(SampleRateEdit),
      b6(AudioModeBox), b7(BitrateEdit1), b8(BitrateEdit2), b9(FrameEditW), b10(FrameEditH);
  if (OutputKind != okDVD) {
    const bool quality = QualityEnabled(OutputKind, PresetBox->currentIndex(), PresetBox->count());
    QualityBox->setEnabled(quality);
    // Without a quality choice, the quality goes to its first item and the detail boxes open,
    // since the settings can only be changed there.
    if (!quality) {
      QualityBox->setCurrentIndex(0);
      InfoButton->setChecked(true);
      InfoButtonClick();
    }
  }
  TSettingsValues current;
  current.Preset = PresetBox->currentIndex();
  current.Quality = QualityBox->currentIndex();
  // A quality of -1 counts as 0. For example, preset 1 with no quality selected takes the same
  // preset as preset 1 with quality 0.
  const int index = PresetIndex(OutputKind, current.Preset, std::max(current.Quality, 0));
  // Returns with the controls unchanged when no type is chosen or the index lies outside the
  // kind's presets.
  if (OutputKind == 0 || index < 0 || index >= Presets.PresetCount(OutputKind)) return;
  const TSettingsValues v = PresetValues(Presets.GetPreset(OutputKind, index), current, Items(VideoCodecBox),
                                         Items(FrameRateBox), Items(SampleRateEdit));
  VideoCodecBox->setCurrentIndex(v.VideoCodec);
  Memo1->setPlainText(Q(v.Description));
  BitrateEdit1->setText(Q(v.VideoBitrate));
  FrameEditW->setText(Q(v.Width));
  FrameEditH->setText(Q(v.Height));
  FrameRateBox->setCurrentIndex(v.FrameRateIndex);
  BitrateEdit2->setText(Q(v.AudioBitrate));
  SampleRateEdit->setCurrentIndex(v.SampleRateIndex);
  AudioModeBox->setCurrentIndex(v.AudioMode);
  // The audio controls are enabled or disabled together, according to the codec's text.
  const bool audio = AudioControlsEnabled(v.VideoCodecText);
  for (QWidget* w : {static_cast<QWidget*>(BitrateEdit2), static_cast<QWidget*>(SampleRateEdit),
                     static_cast<QWidget*>(AudioModeBox)})
    w->setEnabled(audio);
}

TSettingsValues TQpzForm::ReadValues() const {
  // A snapshot of every control, with both the index and the text of each list, taken before
  // anything is rewritten.
  TSettingsValues v;
  v.Preset = PresetBox->currentIndex();
  v.Quality = QualityBox->currentIndex();
  v.VideoCodec = VideoCodecBox->currentIndex();
  v.VideoCodecText = VideoCodecBox->currentText().toStdString();
  v.FrameRate = FrameRateBox->currentText().toStdString();
  v.FrameRateIndex = FrameRateBox->currentIndex();
  v.VideoBitrate = BitrateEdit1->text().toStdString();
  v.AudioBitrate = BitrateEdit2->text().toStdString();
  v.Width = FrameEditW->text().toStdString();
  v.Height = FrameEditH->text().toStdString();
  v.SampleRate = SampleRateEdit->currentText().toStdString();
  v.SampleRateIndex = SampleRateEdit->currentIndex();
  v.AudioMode = AudioModeBox->currentIndex();
  v.Description = Memo1->toPlainText().toStdString();
  return v;
}

void TQpzForm::VideoCodecBoxChange() {
  if (OutputKind == 0) return;
  const TSettingsValues typed = ReadValues();
  // The current values become the kind's user preset, which is the last item of PresetBox.
  Presets.SetUserPreset(OutputKind, ReadOptions(OutputKind, typed));
  {
    const QSignalBlocker block(PresetBox);
    // Selecting the user preset without a signal, so ApplyPreset reloads the controls from it.
    PresetBox->setCurrentIndex(PresetBox->count() - 1);
  }
  ApplyPreset();
  // What the user typed stays as typed (the checks judge it when the conversion starts).
  const std::pair<QLineEdit*, const std::string*> edits[] = {{BitrateEdit1, &typed.VideoBitrate},
                                                             {BitrateEdit2, &typed.AudioBitrate},
                                                             {FrameEditW, &typed.Width},
                                                             {FrameEditH, &typed.Height}};
  for (const auto& [edit, text] : edits)
    if (edit->text() != Q(*text) && edit->isEnabled()) {
      const QSignalBlocker block(edit);
      edit->setText(Q(*text));
    }
}

void TQpzForm::QualityBoxChange() {
  // Only phones switch between 3GP and MP4. With a 3GP preset, a two-item codec list gets H.263 as
  // its third item; with MP4, a three-item list loses it again (index 2).
  if (OutputKind == okMobile) {
    if (Is3gpPreset(OutputKind, PresetBox->currentIndex(), PresetBox->count())) {
      if (VideoCodecBox->count() < 3) {
        const QSignalBlocker block(VideoCodecBox);
        VideoCodecBox->addItem(QStringLiteral("H.263"));
      }
      // setChecked does not emit clicked, so InfoButtonClick is called directly to hide the boxes.
      InfoButton->setChecked(false);
      InfoButtonClick();
      InfoButton->setVisible(false);
      // Later save dialogs use these for 3GP files; the MP4 branch sets them back.
      saveFilter_ = CAPTION_3GP_FILTER + "|*.3gp";
      saveExtension_ = "3gp";
      ApplyPreset();
    } else {
      if (VideoCodecBox->count() == 3) {
        const QSignalBlocker block(VideoCodecBox);
        VideoCodecBox->removeItem(2);
      }
      InfoButton->setVisible(true);
      saveFilter_ = CAPTION_MP4_FILTER + "|*.mp4";
      saveExtension_ = "mp4";
    }
  }
  ApplyPreset();
}

void TQpzForm::InfoButtonClick() {
  // One checked state drives both boxes, so they are always shown or hidden together.
  VideoGroupBox->setVisible(InfoButton->isChecked());
  AudioGroupBox->setVisible(InfoButton->isChecked());
}

void TQpzForm::FocusControl(TSettingsControl control) {
  QWidget* w = nullptr;
  switch (control) {
    case TSettingsControl::VideoCodec:
      w = VideoCodecBox;
      break;
    case TSettingsControl::FrameRate:
      w = FrameRateBox;
      break;
    case TSettingsControl::VideoBitrate:
      w = BitrateEdit1;
      break;
    case TSettingsControl::AudioBitrate:
      w = BitrateEdit2;
      break;
    case TSettingsControl::Width:
      w = FrameEditW;
      break;
    case TSettingsControl::Height:
      w = FrameEditH;
      break;
    case TSettingsControl::None:
      break;
  }
  // Focus moves only when the control's group box is shown, that is, when the details are open.
  if (w && w->parentWidget() && w->parentWidget()->isVisible()) w->setFocus();
}

void TQpzForm::ConvertButtonClick() {
  const int page = Page();
  // On the template page Next acts as choosing the selected template; on the menu page it leaves
  // the editor and passes on to dvdPages_.
  if (page == qpDvdTemplates) {
    menuPages_->TemplatesBrowserDblClick();
    return;
  }
  if (page == qpDvdMenu) {
    menuPages_->LeaveMenuEditor();
    dvdPages_->MenuEditorNext();
    return;
  }
  // Next does nothing on the destination page.
  if (page == qpDvdTarget) return;
  // Ignored during a run or before an output type is chosen.
  if (converting_ || OutputKind == 0) return;
  const TSettingsCheck check = CheckSettings(ReadValues());
  if (!check.Ok) {
    ShowMessageBox(check.Message, MB_ICONWARNING);
    // After the warning, the focus goes to the control the check found wrong.
    FocusControl(check.Control);
    return;
  }
  if (OutputKind == okDVD) {
    dvdPages_->Start();
    return;
  }
  std::string folder = std::filesystem::path(ProjectPath).parent_path().string();
  // A project path with no folder leaves folder empty, and the suggested name is then bare.
  if (!folder.empty()) folder += "/";
  const std::string name =
      ChooseOutputFile({folder + Show.GetProjectName() + "." + saveExtension_, saveFilter_, saveExtension_});
  if (name.empty()) return;
  OutputFile = name;
  StartConversion();
}

std::string TQpzForm::ChooseOutputFile(const TSaveRequest& request) {
  const std::string typed = AskSaveFile ? AskSaveFile(request) : std::string();
  if (typed.empty()) return {};
  // The extension is added before the folder check and the replace question, so both see the final
  // name.
  const std::string name = OutputFileName(typed, request.Extension);
  const TSettingsCheck place = CheckOutputFolder(name);
  if (!place.Ok) {
    ShowMessageBox(place.Message + "\r\n" + name, MB_ICONWARNING);
    return {};
  }
  std::error_code ec;
  // With the error_code overload, an unreadable path counts as not there instead of throwing.
  if (std::filesystem::exists(name, ec) &&
      ShowMessageBox(MSG_FILE_REPLACE + "\r\n" + name, MB_REPLACE_QUESTION) != IDYES)
    return {};
  return name;
}

TDvdMenu TQpzForm::DvdMenuChoice() const {
  return DvdJobMenu(menuPages_->Menu, MenuChosen);
}

void TQpzForm::StartConversion() {
  const TSettingsValues v = ReadValues();
  // Negative selections count as 0 when the preset is looked up.
  const int index = PresetIndex(OutputKind, std::max(v.Preset, 0), std::max(v.Quality, 0));
  const TVideoOutputOptions preset = Presets.GetPreset(OutputKind, index);
  // The DVD step belongs to the DVD path only.
  for (QWidget* w : {static_cast<QWidget*>(Gauges[3]), static_cast<QWidget*>(StepImages[3]),
                     static_cast<QWidget*>(ConvertLabels[3])})
    w->setVisible(false);
  for (auto* g : Gauges) g->setValue(0);
  for (auto* i : StepImages) i->clear();
  Image32->clear();
  // Cleared so that a resize does not redraw the previous run's frame.
  lastPreview_ = TBitmap32();
  StepImages[0]->setText(QString::fromUtf8(kStepRunning));
  // The encoding page is shown before the file check, so the check's progress appears on that
  // page.
  ShowPage(qpEncoding);
  // Runs on this thread and blocks until every file is checked.
  CheckProjectFiles();
  StepImages[0]->setText(QString::fromUtf8(kStepDone));
  convertStartMs_ = NowMs();
  // Set before the job starts, since the job's end may be posted at any time after Start.
  converting_ = true;
  ProgressTimer->start();
  job_.Start(Show, transitions_, preset, OutputFile);
}

void TQpzForm::CheckProjectFiles() {
  // Missing files are listed; the conversion goes on with the placeholders.
  TAviConverter check(Show, transitions_);
  // A checker of its own, used only for CheckProjectFiles; its messages go through the current
  // notifier.
  check.Notifier = CurrentNotifier();
  // shown starts at -1, so the first call always paints. With 10000 photos, at most 101 distinct
  // percents are painted.
  check.OnCheckStep = [this, shown = -1](int position, int maximum) mutable {
    // Painted at once, without taking the user's input meanwhile, each time its percent changes:
    // a step per photo would paint ten thousand times for as many photos.
    const int percent = GaugePercent(position, maximum);
    if (percent == shown) return;
    shown = percent;
    Gauges[0]->setMaximum(maximum);
    Gauges[0]->setValue(position);
    // repaint paints at once, which update would not do while the check holds this thread.
    Gauges[0]->repaint();
  };
  check.CheckProjectFiles();
}

void TQpzForm::ProgressTimerTimer() {
  // ConversionEnded makes one last call before clearing converting_, so the final figures are
  // still shown.
  if (!converting_) return;
  if (OutputKind == okDVD) {
    dvdPages_->ProgressTimerTimer();
    return;
  }
  const TConvertJobProgress p = job_.Progress();
  TProgressState s;
  s.AudioConverting = p.AudioConverting;
  s.AudioProgress = p.AudioProgress;
  s.TaskCount = p.TaskCount;
  s.EncodeFrameNumber = p.EncodeFrameNumber;
  s.TotalVideoFrames = p.TotalVideoFrames;
  const TGauges g = ProgressGauges(s);
  // A negative gauge value from ProgressGauges leaves that gauge as it is; the video value is
  // capped at 100.
  if (g.Audio >= 0) Gauges[1]->setValue(g.Audio);
  if (g.Video >= 0) Gauges[2]->setValue(std::min(g.Video, 100));
  // The audio mark shows as running while audio converts and as done once video frames have
  // started.
  StepImages[1]->setText(QString::fromUtf8(p.AudioConverting         ? kStepRunning
                                           : p.EncodeFrameNumber > 0 ? kStepDone
                                                                     : ""));
  // The audio gauge is set full once video frames have started.
  if (!p.AudioConverting && p.EncodeFrameNumber > 0) Gauges[1]->setValue(100);
  StepImages[2]->setText(QString::fromUtf8(Gauges[2]->value() >= 100 ? kStepDone
                                           : p.EncodeFrameNumber > 0 ? kStepRunning
                                                                     : ""));
  // The times show only after a start time was recorded.
  if (convertStartMs_ > 0) {
    TimeLabel1->setText(Q(CAPTION_ELAPS_TIME + " " + FormatDuration(NowMs() - convertStartMs_)));
    const double r = RemainingTime(s, p.SinceEncodeStartMs);
    // TimeLeftText is told whether the video gauge is full.
    TimeLabel2->setText(Q(TimeLeftText(r, Gauges[2]->value() >= 100)));
  }
  if (p.EncodeFps > 0) {
    char text[64];
    // One decimal place; for example, 29.97 shows as "30.0 fps".
    std::snprintf(text, sizeof text, "%.1f fps", p.EncodeFps);
    FpsLabel->setText(QString::fromLatin1(text));
  }
  TBitmap32 frame;
  // TakePreview yields a frame only when a new one is ready. The frame is kept for resizes and for
  // the end page.
  if (job_.TakePreview(frame)) {
    lastPreview_ = std::move(frame);
    ShowPreview(Image32, lastPreview_);
  }
}

void TQpzForm::ShowPreview(QLabel* view, const TBitmap32& frame) {
  if (frame.Empty()) {
    view->clear();
    return;
  }
  // The QImage wraps the frame's pixels without copying them, as 32-bit rows of width*4 bytes. The
  // scaled image made below is a copy, so the pixmap does not depend on frame.
  const QImage image(reinterpret_cast<const uchar*>(frame.Bits()), frame.Width(), frame.Height(),
                     frame.Width() * 4, QImage::Format_RGB32);
  // Fitted into the view with the aspect kept.
  const QSize size = view->size().boundedTo(QSize(frame.Width() * 2, frame.Height() * 2));
  view->setPixmap(QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TQpzForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Redrawn on whichever page shows the frame, the end page or the encoding page.
  if (!lastPreview_.Empty()) ShowPreview(Page() == qpEnd ? ImgView321 : Image32, lastPreview_);
}

void TQpzForm::ConversionEnded() {
  // Runs on the window's thread, posted by OnFinished. Any stop question still open goes first.
  EndQuestion();
  // The job's thread is joined before its result and text are read.
  job_.Wait();
  ProgressTimerTimer();
  // Cleared after the last progress update. From here closeEvent accepts, so the close() below
  // succeeds.
  converting_ = false;
  ProgressTimer->stop();
  lastResult_ = job_.Result();
  switch (lastResult_) {
    case TPipelineResult::prDone:
      Gauges[2]->setValue(100);
      EndLabel->setText(Q(MSG_VID_CONVERT_FINAL));
      ShowPage(qpEnd);
      ShowPreview(ImgView321, lastPreview_);
      break;
    case TPipelineResult::prStopped:
      EndLabel->setText(Q(MSG_VIDEO_STOPPED));
      ShowPage(qpEnd);
      ShowPreview(ImgView321, lastPreview_);
      break;
    case TPipelineResult::prEncoderFailed:
    case TPipelineResult::prOutOfMemory:
    case TPipelineResult::prNothingToShow:
      Label14->setText(Q(job_.ErrorText()));
      ShowPage(qpError);
      break;
  }
  // The hook hears the result before the window may close.
  if (OnConversionEnd) OnConversionEnd(lastResult_);
  if (closeAfterConversion_) {
    close();
    return;
  }
  // The success box comes only when the window stays open.
  if (lastResult_ == TPipelineResult::prDone) ShowMessageBox(MSG_VID_CONVERT_FINAL, MB_ICONINFORMATION);
}

void TQpzForm::CloseButtonClick() {
  // Outside a running encoding the button just closes the window.
  if (Page() != qpEncoding || !converting_) {
    close();
    return;
  }
  if (question_) return;  // asked already
  // The timer pauses while the question is open and resumes in the answer only if the run goes on.
  ProgressTimer->stop();
  // Left open, the question does not hold the run up; the run's end takes it away.
  question_ = AskOpenQuestion(MSG_STOP_VIDEO, MB_YESNO | MB_ICONQUESTION, [this](int answer) {
    const bool closing = closeAfterStop_;
    closeAfterStop_ = false;
    // A Yes that comes after the run has ended changes nothing. Otherwise both the video job and
    // the DVD job are asked to stop.
    if (answer == IDYES && converting_) {
      CloseButton->setText(Q(CAPTION_STOPED));
      CloseButton->setEnabled(false);
      job_.RequestStop();
      dvdPages_->RequestStop();
      // A Yes given for a close request arranges for ConversionEnded to close the window.
      if (closing) closeAfterConversion_ = true;
    }
    if (converting_) ProgressTimer->start();
    // The box goes once this answer has returned.
    question_.reset();
  });
}

void TQpzForm::EndQuestion() {
  // The run's end makes any open stop question and any pending close request moot.
  question_.reset();
  closeAfterStop_ = false;
}

void TQpzForm::BackButtonClick() {
  // BackPage gives a negative page when there is nowhere to go back to.
  const int to = BackPage(Page(), OutputKind, MenuChosen);
  if (to >= 0) ShowPage(to);
}

void TQpzForm::closeEvent(QCloseEvent* event) {
  if (!converting_) {
    event->accept();
    return;
  }
  // The window goes only after the conversion has unwound.
  event->ignore();
  // Does nothing more when a close is already arranged or a question is open.
  if (closeAfterConversion_ || question_) return;
  question_ = AskOpenQuestion(MSG_STOP_VIDEO, MB_YESNO | MB_ICONQUESTION, [this](int answer) {
    // Reset first, so that the "asked already" test in CloseButtonClick lets its own question
    // open.
    question_.reset();
    if (answer != IDYES || !converting_) return;
    // The Stop button's own question follows; its Yes closes the window once the run has unwound.
    closeAfterStop_ = true;
    CloseButtonClick();
  });
}

bool TQpzForm::VideoMade() const {
  // A stopped run left an older file of that name, if any: that is not what this run made.
  std::error_code ec;
  return lastResult_ == TPipelineResult::prDone && !OutputFile.empty() &&
         std::filesystem::is_regular_file(OutputFile, ec);
}

bool TQpzForm::VideoGone() const {
  // True when the run finished but its file is no longer there. Neither VideoGone nor VideoMade
  // holds when no video was made.
  std::error_code ec;
  return lastResult_ == TPipelineResult::prDone && !OutputFile.empty() &&
         !std::filesystem::is_regular_file(OutputFile, ec);
}

void TQpzForm::SayVideoGone() const {
  ShowMessageBox(MSG_NO_LONGER_THERE + "\r\n" + OneLineName(OutputFile).toStdString(), MB_ICONERROR);
}

void TQpzForm::OpenVideoButtonClick() {
  // A vanished file is reported first, so the user learns why nothing opens.
  if (VideoGone()) return SayVideoGone();
  if (!VideoMade()) return;
  const std::string failure = OpenUrlFailure(OutputFile);
  if (!failure.empty()) ShowMessageBox(failure, MB_ICONERROR);
}

void TQpzForm::OpenFolderButtonClick() {
  // DVD output is shown by dvdPages_, which knows where the disc or folders are.
  if (OutputKind == okDVD) {
    dvdPages_->OpenFolderButtonClick();
    return;
  }
  if (VideoGone()) return SayVideoGone();
  if (VideoMade()) ShowInFileManager(OutputFile);
}

void ShowInFileManager(const std::string& path) {
  // An empty failure text means the file manager was asked successfully; any other text is shown
  // as an error.
  const std::string failure = ShowInFolderFailure(path);
  if (!failure.empty()) ShowMessageBox(failure, MB_ICONERROR);
}

}  // namespace lumetra
