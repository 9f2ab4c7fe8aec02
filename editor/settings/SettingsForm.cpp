/*
 * Implements the project settings dialog and its small helper widgets. The constructor loads the
 * project's settings into the values_ copy. Every control change goes through Edit, which applies
 * the change to that copy and then refills all controls from it; filling_ is set during the
 * refill, so the signals the setters fire do not loop back into Edit. UpdateDependent then
 * enables, shows and places controls according to SettingsEnabled and BackgroundLayout, and
 * redraws the auto text sample. The project itself is written only in OkClick, through
 * ApplySettingsToProject, which also chooses the modal result.
 */
#include "editor/settings/SettingsForm.h"

#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/Gradient.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/lang/vx_textutils.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/controls/VXControls.h"
#include "editor/slideeditor/GradientControl.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

namespace {

// Seconds with up to three decimals, written without trailing zeros.
class TSecondsEdit : public QDoubleSpinBox {
 public:
  // Three decimals limit the value to whole milliseconds. The range and step come from the caller,
  // who passes them from TSettingsLimits.
  TSecondsEdit(const char* name, double min, double max, double step, QWidget* parent)
      : QDoubleSpinBox(parent) {
    setObjectName(QString::fromUtf8(name));
    setDecimals(3);
    setRange(min, max);
    setSingleStep(step);
  }
  // Formats with the locale's decimal point at three places and then trims the fraction. For
  // example, 2.500 becomes "2.5", and 3.000 becomes "3." and then "3".
  QString textFromValue(double value) const override {
    QString s = locale().toString(value, 'f', 3);
    const QString point = locale().decimalPoint();
    // Zeros are trimmed only when a decimal point is present. Without this check, whole numbers
    // such as "10" or "100" would lose their own zeros.
    if (s.contains(point)) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      if (s.endsWith(point)) s.chop(point.size());
    }
    return s;
  }
};

// Sets a spin edit only when its value differs, so that typing into it is not disturbed.
template <class E, class V>
void SetValue(E* edit, V value) {
  // FillControls calls this while filling_ is set. Any valueChanged it fires is therefore dropped
  // by Edit and does not count as a user edit.
  if (edit->value() != value) edit->setValue(value);
}

// The swatch shows the colour as its brush. update() schedules a repaint so the new brush appears.
void SetSwatch(TVXShape* shape, TColor c) {
  shape->Brush = QBrush(ToQColor(c));
  shape->update();
}

// The eleven caption gradients as list pictures.
QIcon GradientIcon(int preset) {
  // The 120×14 size matches the icon size that TextGradientBox sets. preset must be below
  // GradientPresetCount, because the loop reads GradientPresets without a bounds check.
  QPixmap pixmap(120, 14);
  QPainter p(&pixmap);
  QLinearGradient g(0, 0, pixmap.width(), 0);
  // Each preset uses five consecutive table entries placed at stops 0, 0.25, 0.5, 0.75 and 1. For
  // example, preset 2 reads entries 10 to 14.
  for (int i = 0; i < 5; ++i)
    g.setColorAt(i / 4.0, QColor::fromRgba(GradientPresets[std::size_t(preset * 5 + i)]));
  p.fillRect(pixmap.rect(), g);
  p.setPen(Qt::gray);
  // The rectangle is shrunk by one pixel so the right and bottom lines of the grey frame fall
  // inside the pixmap.
  p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

// The icon of a named file with every picture it holds, read only when it is a regular file (an
// empty icon otherwise).
QIcon FileIcon(const std::string& file) {
  // This value is the size limit passed to ReadRegularFile. An empty name or a failed read gives
  // an empty icon.
  constexpr std::size_t kMaxIconFileBytes = std::size_t(1) << 20;  // as the show writer takes
  std::string bytes;
  if (file.empty() || !ReadRegularFile(file, bytes, kMaxIconFileBytes)) return {};
  QByteArray data(bytes.data(), qsizetype(bytes.size()));
  // The bytes already read are decoded from memory, so the file is opened only once, through the
  // regular-file read.
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  QIcon icon;
  // The first image is read before jumpToNextImage is tested. A multi-image file adds all its
  // sizes, and pixmap(32, 32) later picks from them.
  do {
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  return icon;
}

// Returns true only when at least one image decoded, so the icon can produce a 32×32 pixmap. The
// constructor uses it when loading settings, and ChooseIcon uses it when checking a chosen file.
bool IconLoads(const std::string& file) {
  return !FileIcon(file).pixmap(32, 32).isNull();
}

// Each list is joined into a dialog filter by DialogFilter. Listing both letter cases lets either
// spelling of an extension match where the dialog compares case-sensitively.
const QStringList kMusicPatterns = {"*.mp3", "*.wma", "*.wav", "*.wave", "*.ogg", "*.flac", "*.m4a",
                                    "*.aac", "*.MP3", "*.WMA", "*.WAV",  "*.OGG", "*.FLAC"};
const QStringList kPicturePatterns = {"*.jpg", "*.jpeg", "*.gif", "*.png", "*.bmp",
                                      "*.JPG", "*.JPEG", "*.GIF", "*.PNG", "*.BMP"};
const QStringList kIconPatterns = {"*.ico", "*.ICO", "*.png"};

}  // namespace

// Replaces any pattern list in the translated caption with the given patterns. For example, "Music
// (*.mp3)" becomes "Music (*.mp3 *.wma …)". A caption that starts with "(" or has no "(" is kept
// whole, because open is then 0 or -1.
QString DialogFilter(const std::string& caption, const QStringList& patterns) {
  QString name = Q(caption).trimmed();
  // The language text may end in a bracketed pattern list of its own; the dialog gets ours.
  if (name.endsWith(QLatin1Char(')'))) {
    const int open = name.lastIndexOf(QLatin1Char('('));
    if (open > 0) name = name.left(open).trimmed();
  }
  return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// ---- Playlist view ---------------------------------------------------------------------------

void TPlaylistView::dragEnterEvent(QDragEnterEvent* e) {
  // Every drag is accepted here, so the cursor shows a drop is allowed anywhere in the view.
  // dropEvent decides what the drop does.
  e->acceptProposedAction();
}

void TPlaylistView::dragMoveEvent(QDragMoveEvent* e) {
  e->acceptProposedAction();
}

void TPlaylistView::dropEvent(QDropEvent* e) {
  // The rows are moved by the owner; reported as a copy, so the view does not remove the
  // dragged row itself once the drag ends.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  // A drop from any other widget is accepted but changes nothing.
  if (e->source() != this) return;
  // The row being moved is taken to be the current row, which single selection makes the row the
  // drag started from.
  const int from = currentIndex().row();
  const QModelIndex target = indexAt(e->position().toPoint());
  // A drop below the last row gives to equal to the row count. For example, with three rows the
  // call is OnMoveRow(from, 3).
  const int to = target.isValid() ? target.row() : topLevelItemCount();
  // OnMoveRow is optional, and nothing happens when no row is current.
  if (OnMoveRow && from >= 0) OnMoveRow(from, to);
}

// ---- File name edit --------------------------------------------------------------------------

TFileNameEdit::TFileNameEdit(const QString& name, QWidget* parent) : QWidget(parent) {
  // The file name cannot be typed. A click on the text or on the "…" button calls OnClick, which
  // opens the owner's chooser. The child names are derived from the widget's name with "Text" and
  // "Button" suffixes.
  setObjectName(name);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  Edit = new QLineEdit(this);
  Edit->setObjectName(name + QStringLiteral("Text"));
  Edit->setReadOnly(true);
  // The read-only line edit passes its events through eventFilter, so a click on the text acts
  // like the button.
  Edit->installEventFilter(this);
  Button = new QToolButton(this);
  Button->setObjectName(name + QStringLiteral("Button"));
  Button->setText(QStringLiteral("…"));
  connect(Button, &QToolButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
  h->addWidget(Edit, 1);
  h->addWidget(Button);
}

bool TFileNameEdit::eventFilter(QObject* watched, QEvent* e) {
  // Only the mouse release counts, and only while the edit is enabled and OnClick is set.
  // Returning true consumes the release; any other event goes to the default handling.
  if (watched == Edit && e->type() == QEvent::MouseButtonRelease && Edit->isEnabled() && OnClick) {
    OnClick();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

// ---- The form --------------------------------------------------------------------------------

TSettingsForm::TSettingsForm(TSlideShow& show, int page, QWidget* parent) : QDialog(parent), show_(show) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Настройки проекта"));
  setModal(true);

  // The choosers are held in function members and tested before use. By default they are file
  // dialogs parented to the form, and an empty string or list means the user cancelled.
  ChooseMusicFiles = [this](const QString& filter, const QString& folder) {
    return QFileDialog::getOpenFileNames(this, QString(), folder, filter);
  };
  ChooseFile = [this](const QString& filter, const QString& folder) {
    return QFileDialog::getOpenFileName(this, QString(), folder, filter);
  };
  // QColorDialog returns an invalid colour when cancelled, which becomes nullopt. PickColor then
  // leaves the value alone.
  ChooseColor = [this](TColor current) -> std::optional<TColor> {
    const QColor c = QColorDialog::getColor(ToQColor(current), this);
    if (!c.isValid()) return std::nullopt;
    return WinColorFrom32(TColor32(c.rgb()));
  };

  auto* v = new QVBoxLayout(this);
  // The order of addTab defines the page numbers. Both the page argument of RunSettingsDialog and
  // the page RestoreDefaultsClick resets depend on it.
  PageControl = Named(new QTabWidget(this), "PageControl");
  PageControl->addTab(CreateMainPage(), QStringLiteral("Основные"));
  PageControl->addTab(CreateScreenPage(), QStringLiteral("Экран"));
  PageControl->addTab(CreateMusicPage(), QStringLiteral("Музыка"));
  PageControl->addTab(CreateAutoTextPage(), QStringLiteral("Авто-текст"));
  PageControl->addTab(CreateProtectionPage(), QStringLiteral("Защита"));
  v->addWidget(PageControl, 1);
  auto* buttons = new QHBoxLayout;
  DefaultsButton = Button(this, "DefaultsButton", "Стандартные");
  OkButton = Button(this, "OkButton", "OK");
  CancelButton = Button(this, "CancelButton", "Отмена");
  OkButton->setDefault(true);
  buttons->addWidget(DefaultsButton);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  v->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
  connect(DefaultsButton, &QPushButton::clicked, this, [this] { RestoreDefaultsClick(); });

  // Runs once every page and named widget exists. The captions below are set after it so it does
  // not replace them.
  TranslateForm(this);
  // Texts that come from the language's captions rather than from the form's section.
  PlayList->setHeaderLabels({Q(CAPTION_MUSIC_FILE), Q(CAPTION_DURATION)});
  // The six ratio entries are indexes 0 to 5. The project's own proportion is clamped into that
  // range, and its item gets the caption appended; for example, 2 turns "16:9" into "16:9"
  // followed by the caption.
  const int own = std::clamp(show_.DefaultScreenProportion, 0, 5);
  ProportionModeBox->setItemText(own, ProportionModeBox->itemText(own) + Q(CAPTION_SCREEN_PROPORTION));
  if (LoadedLanguage() != 5) {
    BoldButton->setText(QStringLiteral("B"));
    ItalicButton->setText(QStringLiteral("I"));
    UnderlineButton->setText(QStringLiteral("U"));
    QFont f = BoldButton->font();
    f.setBold(true);
    BoldButton->setFont(f);
    f.setBold(false);
    f.setItalic(true);
    ItalicButton->setFont(f);
  }

  // The settings are loaded, checking the icon with IconLoads, and the controls are filled before
  // the page is chosen. The page is clamped to the existing tabs.
  values_ = LoadSettingsFromProject(show_, IconLoads);
  FillControls();
  PageControl->setCurrentIndex(std::clamp(page, 0, SettingsPageCount - 1));
}

TSettingsForm::~TSettingsForm() = default;

QWidget* TSettingsForm::CreateMainPage() {
  auto* page = Named(new QWidget, "MainPage");
  auto* grid = new QGridLayout(page);
  grid->setSpacing(8);

  // Background: laid out by the fill style, so its children are placed by hand.
  BackgroundGroup = Named(new QGroupBox(QStringLiteral("Настройки фона:"), page), "BackgroundGroup");
  // The group has a fixed width because its children are placed with setGeometry rather than by a
  // layout.
  BackgroundGroup->setFixedWidth(372);
  const char* fillNames[3] = {"RadioButton1", "RadioButton2", "RadioButton3"};
  const char* fillTexts[3] = {"Заливка цветом", "Градиент", "Фоновое изображение"};
  auto* fillGroup = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    FillRadio[std::size_t(i)] =
        Named(new QRadioButton(QString::fromUtf8(fillTexts[i]), BackgroundGroup), fillNames[i]);
    // Nothing stands beside the third button, so its text may run on.
    FillRadio[std::size_t(i)]->setGeometry(8, 22 + 24 * i, i == 2 ? 350 : 150, 20);
    fillGroup->addButton(FillRadio[std::size_t(i)], i);
  }
  // The button ids 0 to 2 are stored directly as FillStyle. UpdateDependent then shows and places
  // the controls for that style.
  connect(fillGroup, &QButtonGroup::idClicked, this,
          [this](int id) { Edit([id](auto& v) { v.FillStyle = id; }); });
  // Shape2 and ColorButton2 get no geometry here. UpdateDependent moves them according to
  // BackgroundLayout each time it runs.
  Shape2 = Named(new TVXShape(BackgroundGroup), "Shape2");
  ColorButton2 = Button(BackgroundGroup, "ColorButton2", "...");
  Shape1 = Named(new TVXShape(BackgroundGroup), "Shape1");
  Shape1->setGeometry(160, 22, 57, 20);
  ColorButton1 = Button(BackgroundGroup, "ColorButton1", "...");
  ColorButton1->setGeometry(220, 22, 28, 20);
  GradientStyleBox = Combo(BackgroundGroup, "GradientStyleBox");
  for (const char* name : GradientStyleNames) GradientStyleBox->addItem(QString::fromUtf8(name));
  GradientStyleBox->setGeometry(160, 48, 182, 22);
  GradientPreview = Named(new TGradientControl(BackgroundGroup), "GradientPreview");
  GradientPreview->setGeometry(160, 74, 182, 20);
  FilenameEdit1 = new TFileNameEdit(QStringLiteral("FilenameEdit1"), BackgroundGroup);
  FilenameEdit1->setGeometry(10, 96, 350, 22);
  TextureLabel = Label(BackgroundGroup, "TextureLabel", "Тип заполнения:");
  TextureLabel->setGeometry(10, 120, 110, 20);
  TextureBox = Combo(BackgroundGroup, "TextureBox", {"Растянуть на весь экран", "Текстура"});
  TextureBox->setGeometry(125, 119, 235, 22);
  // Shape2 and its button edit FillColor1, while Shape1 and its button edit FillColor2, matching
  // the swatches that FillControls paints. The "pick" property is the number that eventFilter
  // switches on.
  for (auto [shape, button, which] :
       {std::tuple{Shape1, ColorButton1, 2}, std::tuple{Shape2, ColorButton2, 1}}) {
    // The lambda captures which and picks the colour reference at click time, so it always writes
    // the current values_.
    auto pick = [this, which] { PickColor(which == 1 ? values_.FillColor1 : values_.FillColor2); };
    connect(button, &QPushButton::clicked, this, pick);
    shape->installEventFilter(this);
    shape->setProperty("pick", which);
  }
  connect(GradientStyleBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { Edit([i](auto& v) { v.GradientStyle = i; }); });
  connect(TextureBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { Edit([i](auto& v) { v.PictureStyle = i; }); });
  // The folder starts at the current picture's folder or at the program's Textures data folder. A
  // cancelled dialog returns an empty name and changes nothing.
  FilenameEdit1->OnClick = [this] {
    const QString f = ChooseFile(DialogFilter(CAPTION_IMG_2_FILTER, kPicturePatterns),
                                 StartFolder(values_.PictureName, "Textures"));
    if (!f.isEmpty()) Edit([&f](auto& v) { v.PictureName = StdFileName(f); });
  };

  BorderGroup = Named(new QGroupBox(QStringLiteral("Рамка для изображения:"), page), "BorderGroup");
  auto* bl = new QGridLayout(BorderGroup);
  CheckBox4 = Check(BorderGroup, "CheckBox4", "Показывать рамку");
  bl->addWidget(CheckBox4, 0, 0, 1, 3);
  bl->addWidget(Label(BorderGroup, "BorderColorLabel", "Цвет рамки:"), 1, 0);
  Shape3 = Named(new TVXShape(BorderGroup), "Shape3");
  Shape3->setFixedSize(57, 20);
  // The swatch property 3 makes eventFilter treat a click on the swatch like ColorButton3.
  Shape3->setProperty("pick", 3);
  Shape3->installEventFilter(this);
  bl->addWidget(Shape3, 1, 1);
  ColorButton3 = Button(BorderGroup, "ColorButton3", "...");
  bl->addWidget(ColorButton3, 1, 2);
  bl->addWidget(Label(BorderGroup, "BorderWidthCaption", "Толщина рамки:"), 2, 0);
  BorderWidthBar = Named(new QSlider(Qt::Horizontal, BorderGroup), "BorderWidthBar");
  BorderWidthBar->setRange(TSettingsLimits::MinBorderWidth, TSettingsLimits::MaxBorderWidth);
  bl->addWidget(BorderWidthBar, 2, 1);
  // The label is marked untranslated because it only shows a number, which FillControls rewrites
  // from ImageBorderWidth.
  BorderWidthLabel = Label(BorderGroup, "BorderWidthLabel", "10");
  BorderWidthLabel->setProperty("untranslated", true);
  bl->addWidget(BorderWidthLabel, 2, 2);
  connect(CheckBox4, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.ImageBorder = on; }); });
  // The border is switched on after the colour dialog closes, even when no colour was chosen.
  // Picking a colour and turning the border on are two separate Edit calls.
  connect(ColorButton3, &QPushButton::clicked, this, [this] {
    PickColor(values_.ImageBorderColor);
    Edit([](auto& v) { v.ImageBorder = true; });
  });
  // Moving the width slider also turns the border on. The setValue in FillControls fires this too,
  // but Edit drops it while filling_ is set.
  connect(BorderWidthBar, &QSlider::valueChanged, this, [this](int w) {
    Edit([w](auto& v) {
      v.ImageBorderWidth = w;
      v.ImageBorder = true;
    });
  });

  SlidesGroup = Named(new QGroupBox(QStringLiteral("Слайды:"), page), "SlidesGroup");
  auto* sl = new QGridLayout(SlidesGroup);
  RandomSlidesBox = Check(SlidesGroup, "RandomSlidesBox", "Показывать слайды в случайном порядке");
  ManualModeBox = Check(SlidesGroup, "ManualModeBox", "Ручной режим переключения слайдов");
  ShowPlayerBox = Check(SlidesGroup, "ShowPlayerBox", "Показывать панель плеера");
  sl->addWidget(RandomSlidesBox, 0, 0, 1, 3);
  sl->addWidget(ManualModeBox, 1, 0, 1, 3);
  sl->addWidget(ShowPlayerBox, 2, 0, 1, 3);
  using L = TSettingsLimits;
  // Slide and effect times are edited in seconds with a step of half a second, within the interval
  // limits.
  SlideIntervalEdit = new TSecondsEdit("SlideIntervalEdit", L::MinInterval, L::MaxInterval, 0.5, SlidesGroup);
  EffectIntervalEdit =
      new TSecondsEdit("EffectIntervalEdit", L::MinInterval, L::MaxInterval, 0.5, SlidesGroup);
  ApplySlideButton = Button(SlidesGroup, "ApplySlideButton", "Применить ко всем");
  ApplyEffectButton = Button(SlidesGroup, "ApplyEffectButton", "Применить ко всем");
  sl->addWidget(Label(SlidesGroup, "SlideIntervalLabel", "Длительность показа слайдов:"), 3, 0);
  sl->addWidget(SlideIntervalEdit, 3, 1);
  sl->addWidget(ApplySlideButton, 3, 2);
  sl->addWidget(Label(SlidesGroup, "EffectIntervalLabel", "Длительность показа эффектов:"), 4, 0);
  sl->addWidget(EffectIntervalEdit, 4, 1);
  sl->addWidget(ApplyEffectButton, 4, 2);
  connect(RandomSlidesBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.RandomSlides = on; }); });
  connect(ManualModeBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.ManualMode = on; }); });
  connect(ShowPlayerBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.ShowPlayer = on; }); });
  connect(SlideIntervalEdit, &QDoubleSpinBox::valueChanged, this,
          [this](double s) { Edit([s](auto& v) { v.SlideInterval = s; }); });
  connect(EffectIntervalEdit, &QDoubleSpinBox::valueChanged, this,
          [this](double s) { Edit([s](auto& v) { v.EffectInterval = s; }); });
  // Both Apply buttons only set a request flag in values_. Slide and effect durations change only
  // when OK applies the values to the project.
  connect(ApplySlideButton, &QPushButton::clicked, this,
          [this] { Edit([](auto& v) { v.ResetSlideDurationsRequested = true; }); });
  connect(ApplyEffectButton, &QPushButton::clicked, this,
          [this] { Edit([](auto& v) { v.ResetEffectDurationsRequested = true; }); });

  auto* endGroup = Named(new QGroupBox(QStringLiteral("В конце показа:"), page), "EndShowGroup");
  auto* el = new QVBoxLayout(endGroup);
  auto* endButtons = new QButtonGroup(this);
  const char* endTexts[3] = {"Выйти из слайд-шоу", "Повторить просмотр", "Спросить пользователя"};
  for (int i = 0; i < 3; ++i) {
    EndShowRadio[std::size_t(i)] = new QRadioButton(QString::fromUtf8(endTexts[i]), endGroup);
    EndShowRadio[std::size_t(i)]->setObjectName(QStringLiteral("EndShowRadio%1").arg(i));
    endButtons->addButton(EndShowRadio[std::size_t(i)], i);
    el->addWidget(EndShowRadio[std::size_t(i)]);
  }
  // The ids 0 to 2 become EventEndShow. FillControls clamps the value back into that range when
  // checking a button.
  connect(endButtons, &QButtonGroup::idClicked, this,
          [this](int id) { Edit([id](auto& v) { v.EventEndShow = id; }); });

  // The four groups form a 2×2 grid. The stretch on row 2 keeps them at the top when the dialog
  // grows.
  grid->addWidget(BackgroundGroup, 0, 0, Qt::AlignTop);
  grid->addWidget(BorderGroup, 0, 1, Qt::AlignTop);
  grid->addWidget(SlidesGroup, 1, 0, Qt::AlignTop);
  grid->addWidget(endGroup, 1, 1, Qt::AlignTop);
  grid->setRowStretch(2, 1);
  return page;
}

QWidget* TSettingsForm::CreateScreenPage() {
  using L = TSettingsLimits;
  auto* page = Named(new QWidget, "ScreenPage");
  auto* g = new QGridLayout(page);
  int row = 0;
  g->addWidget(Label(page, "CursorLabel", "Курсор мыши:"), row, 0);
  // UpdateDependent enables the seconds edit and its label through SettingsEnabled, depending on
  // the entry chosen here.
  CursorBox = Combo(page, "CursorBox", {"Скрывать курсор через:", "Всегда показывать", "Всегда скрывать"});
  g->addWidget(CursorBox, row, 1);
  CursorSecondsEdit = new TSecondsEdit("CursorSecondsEdit", L::MinCursor, L::MaxCursor, 1, page);
  g->addWidget(CursorSecondsEdit, row, 2);
  CursorSecLabel = Label(page, "CursorSecLabel", "сек.");
  // row is advanced only with the last widget of each line, so several widgets share a grid row.
  g->addWidget(CursorSecLabel, row++, 3);
  g->addWidget(Label(page, "ScreenModeLabel", "Режим просмотра:"), row, 0);
  ScreenModeBox = Combo(page, "ScreenModeBox", {"Полноэкранный режим", "Оконный режим"});
  g->addWidget(ScreenModeBox, row++, 1);
  g->addWidget(Label(page, "WindowSizeLabel", "Размер окна (в пикселях):"), row, 0);
  WindowWidthEdit = SpinBox(page, "WindowWidthEdit", L::MinWindow, L::MaxWindow);
  WindowXLabel = Label(page, "WindowXLabel", "x");
  WindowHeightEdit = SpinBox(page, "WindowHeightEdit", L::MinWindow, L::MaxWindow);
  auto* size = new QHBoxLayout;
  size->addWidget(WindowWidthEdit);
  size->addWidget(WindowXLabel);
  size->addWidget(WindowHeightEdit);
  g->addLayout(size, row++, 1);
  g->addWidget(Label(page, "ProportionLabel", "Пропорции экрана:"), row, 0);
  ProportionModeBox = Combo(page, "ProportionModeBox", {"4:3", "5:4", "16:9", "16:10", "15:9", "15:10"});
  ProportionModeBox->setProperty("untranslated", true);  // ratios; the own one gets a caption
  g->addWidget(ProportionModeBox, row++, 1, 1, 3);
  g->addWidget(Label(page, "WindowTitleLabel", "Заголовок окна:"), row, 0);
  WindowTitleEdit = Named(new QLineEdit(page), "WindowTitleEdit");
  g->addWidget(WindowTitleEdit, row++, 1, 1, 3);
  g->addWidget(Label(page, "MarginsLabel", "Границы (отступы от краёв):"), row, 0);
  BorderWidthEdit = SpinBox(page, "BorderWidthEdit", L::MinMargin, L::MaxMargin);
  BorderHeightEdit = SpinBox(page, "BorderHeightEdit", L::MinMargin, L::MaxMargin);
  auto* margins = new QHBoxLayout;
  margins->addWidget(BorderWidthEdit);
  margins->addWidget(BorderHeightEdit);
  g->addLayout(margins, row++, 1);
  g->addWidget(Label(page, "IconLabel", "Иконка слайд-шоу:"), row, 0);
  IconEdit = new TFileNameEdit(QStringLiteral("IconEdit"), page);
  g->addWidget(IconEdit, row, 1, 1, 2);
  IconImage = Named(new QLabel(page), "IconImage");
  IconImage->setFixedSize(36, 36);
  g->addWidget(IconImage, row++, 3);
  g->setRowStretch(row, 1);
  g->setColumnStretch(1, 1);

  connect(CursorBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { Edit([i](auto& v) { v.CursorEntry = i; }); });
  connect(CursorSecondsEdit, &QDoubleSpinBox::valueChanged, this,
          [this](double s) { Edit([s](auto& v) { v.CursorSeconds = s; }); });
  connect(ScreenModeBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { Edit([i](auto& v) { v.FullScreen = i == 0; }); });
  connect(WindowWidthEdit, &QSpinBox::valueChanged, this,
          [this](int n) { Edit([n](auto& v) { v.WindowWidth = n; }); });
  connect(WindowHeightEdit, &QSpinBox::valueChanged, this,
          [this](int n) { Edit([n](auto& v) { v.WindowHeight = n; }); });
  connect(ProportionModeBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { Edit([i](auto& v) { v.ScreenProportion = i; }); });
  // textEdited fires only for user edits, not for setText. The setText in FillControls therefore
  // never produces an Edit.
  connect(WindowTitleEdit, &QLineEdit::textEdited, this,
          [this](const QString& t) { Edit([&t](auto& v) { v.WindowTitle = t.toStdString(); }); });
  connect(BorderWidthEdit, &QSpinBox::valueChanged, this,
          [this](int n) { Edit([n](auto& v) { v.BorderWidth = n; }); });
  connect(BorderHeightEdit, &QSpinBox::valueChanged, this,
          [this](int n) { Edit([n](auto& v) { v.BorderHeight = n; }); });
  // The icon is chosen through ChooseIcon, which rejects files that do not decode.
  IconEdit->OnClick = [this] { ChooseIcon(); };
  return page;
}

QWidget* TSettingsForm::CreateMusicPage() {
  using L = TSettingsLimits;
  auto* page = Named(new QWidget, "MusicPage");
  auto* g = new QGridLayout(page);
  g->addWidget(Label(page, "PlayListLabel", "Плейлист:"), 0, 0, 1, 2);
  PlayList = Named(new TPlaylistView(page), "PlayList");
  PlayList->setColumnCount(2);
  PlayList->setRootIsDecorated(false);
  PlayList->setSelectionMode(QAbstractItemView::SingleSelection);
  // InternalMove lets rows be dragged. The view's dropEvent reports the drop as a copy and leaves
  // the actual move to OnMoveRow.
  PlayList->setDragDropMode(QAbstractItemView::InternalMove);
  PlayList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  PlayList->header()->setStretchLastSection(false);
  g->addWidget(PlayList, 1, 0);
  auto* side = new QVBoxLayout;
  // Each tool button is added to the side column in call order, so the order of the calls below is
  // the order on screen.
  auto tool = [this, page, side](const char* name, const char* text, const char* hint) {
    auto* b = Named(new QToolButton(page), name);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    side->addWidget(b);
    return b;
  };
  AddMusicButton = tool("AddMusicButton", "+", "Добавить музыку");
  DeleteMusicButton = tool("DeleteMusicButton", "−", "Удалить музыку");
  MusicUpButton = tool("MusicUpButton", "↑", "Переместить вверх");
  MusicDownButton = tool("MusicDownButton", "↓", "Переместить вниз");
  ClearMusicButton = tool("ClearMusicButton", "×", "Очистить музыку");
  side->addStretch(1);
  g->addLayout(side, 1, 1);
  MusicTotalLabel = Named(new QLabel(page), "MusicTotalLabel");
  ShowTotalLabel = Named(new QLabel(page), "ShowTotalLabel");
  MusicTotalLabel->setProperty("untranslated", true);  // filled from the captions
  ShowTotalLabel->setProperty("untranslated", true);
  SyncButton = Button(page, "SyncButton", "Синхронизировать");
  auto* totals = new QGridLayout;
  totals->addWidget(MusicTotalLabel, 0, 0);
  totals->addWidget(ShowTotalLabel, 1, 0);
  totals->addWidget(SyncButton, 0, 1, 2, 1);
  g->addLayout(totals, 2, 0, 1, 2);
  RandomMusicBox = Check(page, "RandomMusicBox", "Случайный порядок");
  RepeatMusicBox = Check(page, "RepeatMusicBox", "Повтор музыки");
  BeginPlayMusicBox = Check(page, "BeginPlayMusicBox", "Воспроизводить музыку сначала при повторном показе");
  FaderBox = Check(page, "FaderBox", "Использовать эффекты появления/затухания");
  g->addWidget(RandomMusicBox, 3, 0, 1, 2);
  g->addWidget(RepeatMusicBox, 4, 0, 1, 2);
  g->addWidget(BeginPlayMusicBox, 5, 0, 1, 2);
  g->addWidget(FaderBox, 6, 0, 1, 2);
  FadeInEdit = new TSecondsEdit("FadeInEdit", L::MinFade, L::MaxFade, 0.5, page);
  FadeOutEdit = new TSecondsEdit("FadeOutEdit", L::MinFade, L::MaxFade, 0.5, page);
  auto* fades = new QHBoxLayout;
  fades->addWidget(Label(page, "FadeInLabel", "Время появления:"));
  fades->addWidget(FadeInEdit);
  fades->addWidget(Label(page, "FadeOutLabel", "Время затухания:"));
  fades->addWidget(FadeOutEdit);
  fades->addStretch(1);
  g->addLayout(fades, 7, 0, 1, 2);

  connect(AddMusicButton, &QToolButton::clicked, this, [this] { AddMusicClick(); });
  connect(DeleteMusicButton, &QToolButton::clicked, this, [this] { DeleteMusicClick(); });
  connect(MusicUpButton, &QToolButton::clicked, this, [this] { MoveMusicClick(-1); });
  connect(MusicDownButton, &QToolButton::clicked, this, [this] { MoveMusicClick(1); });
  connect(ClearMusicButton, &QToolButton::clicked, this, [this] { ClearMusicClick(); });
  connect(SyncButton, &QPushButton::clicked, this, [this] { SyncClick(); });
  // A selection change made by FillPlaylist is ignored, so its clear and setCurrentItem do not
  // overwrite SelectedRow. A user's selection is stored without Edit, so only UpdateDependent runs
  // and the move and delete buttons follow the new row.
  connect(PlayList, &QTreeWidget::currentItemChanged, this, [this] {
    if (filling_) return;
    values_.SelectedRow = PlayList->indexOfTopLevelItem(PlayList->currentItem());
    UpdateDependent();
  });
  // Edit moves the track in values_ and refills the controls. FillPlaylist rebuilds only when the
  // rows, the selection or the item count differ from what it last showed, so the deferred call is
  // cheap when the view already agrees.
  PlayList->OnMoveRow = [this](int from, int to) {
    Edit([from, to](auto& v) { MoveTrack(v, from, to); });
    // Once the drag has ended the list is checked against the rows again.
    QTimer::singleShot(0, this, [this] { FillPlaylist(); });
  };
  connect(RandomMusicBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.RandomMusic = on; }); });
  connect(RepeatMusicBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.RepeatMusic = on; }); });
  connect(BeginPlayMusicBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.BeginPlayMusic = on; }); });
  connect(FaderBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.FaderEnabled = on; }); });
  // One connection serves both edits. in selects FaderIn or FaderOut, and changing either time
  // turns the fader on.
  for (auto [edit, in] : {std::pair{FadeInEdit, true}, std::pair{FadeOutEdit, false}})
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, in](double s) {
      Edit([s, in](auto& v) {
        (in ? v.FaderIn : v.FaderOut) = s;
        v.FaderEnabled = true;
      });
    });
  return page;
}

QWidget* TSettingsForm::CreateAutoTextPage() {
  auto* page = Named(new QWidget, "AutoTextPage");
  // The text fields are initialised only once, while TextFieldKeys is empty. This must happen
  // before AddAutoTextTextRows builds the menu from TextFieldCaptions.
  if (TextFieldKeys.empty()) InitTextFields();
  auto* v = new QVBoxLayout(page);
  AutoTextButton = Button(page, "AutoTextButton", "");
  // The button is a plain push button. Its clicks toggle AutoText, and UpdateDependent writes its
  // show or hide caption.
  AutoTextButton->setCheckable(false);
  v->addWidget(AutoTextButton, 0, Qt::AlignLeft);
  AutoTextControls = Named(new QWidget(page), "AutoTextControls");
  auto* g = new QGridLayout(AutoTextControls);
  g->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  // row is passed by reference, so each builder continues on the grid line where the previous one
  // stopped.
  AddAutoTextFontRows(*g, row);
  g->addWidget(CreateAutoTextFillGroup(), row++, 0, 1, 4);
  g->addWidget(CreateAutoTextOutlineGroup(), row++, 0, 1, 4);
  AddAutoTextTextRows(*g, row);
  v->addWidget(AutoTextControls, 1);
  ConnectAutoText();
  return page;
}

// The position, the font, its height, styles and rotation, and the shadow, from row on.
void TSettingsForm::AddAutoTextFontRows(QGridLayout& g, int& row) {
  using L = TSettingsLimits;
  g.addWidget(Label(AutoTextControls, "AutoTextPosLabel", "Положение:"), row, 0);
  AutoTextBox1 = Combo(AutoTextControls, "AutoTextBox1",
                       {"Сверху по центру", "Сверху слева", "Сверху справа", "Снизу по центру", "Снизу слева",
                        "Снизу справа", "По центру слайда", "По центру слева", "По центру справа"});
  g.addWidget(AutoTextBox1, row++, 1, 1, 3);
  g.addWidget(Label(AutoTextControls, "FontLabel", "Шрифт:"), row, 0);
  FontBox = Combo(AutoTextControls, "FontBox");
  FontBox->setProperty("untranslated", true);  // the fonts of this machine, as they are drawn
  for (const std::string& family : FontFamilies()) FontBox->addItem(Q(family));
  g.addWidget(FontBox, row++, 1, 1, 3);
  g.addWidget(Label(AutoTextControls, "FontHeightLabel", "Высота текста:"), row, 0);
  FontHeightEdit = SpinBox(AutoTextControls, "FontHeightEdit", L::MinTextHeight, L::MaxTextHeight);
  g.addWidget(FontHeightEdit, row, 1);
  auto* styles = new QHBoxLayout;
  auto styleButton = [this, styles](const char* name, const char* text) {
    auto* b = ToolButton(AutoTextControls, name, QString::fromUtf8(text));
    b->setCheckable(true);
    styles->addWidget(b);
    return b;
  };
  BoldButton = styleButton("BoldButton", "Ж");
  ItalicButton = styleButton("ItalicButton", "К");
  UnderlineButton = styleButton("UnderlineButton", "Ч");
  // The underline button stays hidden, but it remains connected and FillControls still sets it
  // from Underline.
  UnderlineButton->setVisible(false);
  g.addLayout(styles, row++, 2, 1, 2);
  g.addWidget(Label(AutoTextControls, "AngleCaption", "Поворот:"), row, 0);
  AngleBar = Named(new QSlider(Qt::Horizontal, AutoTextControls), "AngleBar");
  // The slider holds the negated angle, as written at the AngleBar connection and in FillControls.
  // An Angle of 30 therefore puts the slider at -30.
  AngleBar->setRange(-L::MaxAngle, L::MaxAngle);
  g.addWidget(AngleBar, row, 1, 1, 2);
  AngleLabel = Label(AutoTextControls, "AngleLabel", "0");
  AngleLabel->setProperty("untranslated", true);
  g.addWidget(AngleLabel, row++, 3);
  ShadowBox = Check(AutoTextControls, "ShadowBox", "Показывать тень");
  g.addWidget(ShadowBox, row++, 0, 1, 4);
}

// The text's fill: a colour, a gradient or a picture.
QGroupBox* TSettingsForm::CreateAutoTextFillGroup() {
  auto* fillGroup = Named(new QGroupBox(QStringLiteral("Заливка:"), AutoTextControls), "TextFillGroup");
  auto* fg = new QGridLayout(fillGroup);
  auto* fillButtons = new QButtonGroup(this);
  const char* fillTexts[3] = {"Заливка цветом", "Градиент", "Фоновое изображение"};
  for (int i = 0; i < 3; ++i) {
    TextFillRadio[std::size_t(i)] = new QRadioButton(QString::fromUtf8(fillTexts[i]), fillGroup);
    TextFillRadio[std::size_t(i)]->setObjectName(QStringLiteral("TextFillRadio%1").arg(i));
    // The button ids 0 to 2 are stored as TextFill. UpdateDependent then shows only the colour,
    // gradient or picture control that matches.
    fillButtons->addButton(TextFillRadio[std::size_t(i)], i);
    fg->addWidget(TextFillRadio[std::size_t(i)], i, 0);
  }
  TextColorShape = Named(new TVXShape(fillGroup), "TextColorShape");
  TextColorShape->setFixedSize(57, 20);
  // The swatch property 4 makes eventFilter treat a click on the swatch like TextColorButton.
  TextColorShape->setProperty("pick", 4);
  TextColorShape->installEventFilter(this);
  TextColorButton = Button(fillGroup, "TextColorButton", "...");
  auto* colorRow = new QHBoxLayout;
  colorRow->addWidget(TextColorShape);
  colorRow->addWidget(TextColorButton);
  colorRow->addStretch(1);
  fg->addLayout(colorRow, 0, 1);
  TextGradientBox = Combo(fillGroup, "TextGradientBox");
  // The items have icons but no text, so the list shows only gradients. The chosen index is stored
  // directly as GradIndex.
  TextGradientBox->setIconSize(QSize(120, 14));
  for (int i = 0; i < GradientPresetCount; ++i) TextGradientBox->addItem(GradientIcon(i), QString());
  fg->addWidget(TextGradientBox, 1, 1);
  TextTextureEdit = new TFileNameEdit(QStringLiteral("TextTextureEdit"), fillGroup);
  fg->addWidget(TextTextureEdit, 2, 1);
  connect(fillButtons, &QButtonGroup::idClicked, this,
          [this](int id) { EditAutoText([id](auto& v) { v.TextFill = id; }); });
  return fillGroup;
}

QGroupBox* TSettingsForm::CreateAutoTextOutlineGroup() {
  using L = TSettingsLimits;
  auto* outlineGroup =
      Named(new QGroupBox(QStringLiteral("Контур текста:"), AutoTextControls), "OutlineGroup");
  auto* og = new QHBoxLayout(outlineGroup);
  OutlineBox = Check(outlineGroup, "OutlineBox", "Рисовать контур");
  og->addWidget(OutlineBox);
  og->addWidget(Label(outlineGroup, "OutlineColorLabel", "Цвет:"));
  OutlineShape = Named(new TVXShape(outlineGroup), "OutlineShape");
  OutlineShape->setFixedSize(40, 20);
  // The swatch property 5 makes eventFilter treat a click on the swatch like OutlineColorButton.
  OutlineShape->setProperty("pick", 5);
  OutlineShape->installEventFilter(this);
  og->addWidget(OutlineShape);
  OutlineColorButton = Button(outlineGroup, "OutlineColorButton", "...");
  og->addWidget(OutlineColorButton);
  og->addWidget(Label(outlineGroup, "OutlineWidthLabel", "Толщина линии:"));
  OutlineBar = Named(new QSlider(Qt::Horizontal, outlineGroup), "OutlineBar");
  OutlineBar->setRange(L::MinOutline, L::MaxOutline);
  og->addWidget(OutlineBar);
  return outlineGroup;
}

// The text with its menu of text fields, and the sample, from row on.
void TSettingsForm::AddAutoTextTextRows(QGridLayout& g, int& row) {
  g.addWidget(Label(AutoTextControls, "AutoTextTextLabel", "Текст:"), row, 0);
  AutoTextEdit = Named(new QLineEdit(AutoTextControls), "AutoTextEdit");
  // This setText runs before ConnectAutoText connects textChanged, so the default text is not
  // recorded as an edit. FillControls later replaces it with the project's text.
  AutoTextEdit->setText(Q(DefaultAutoText()));
  g.addWidget(AutoTextEdit, row, 1, 1, 2);
  AutoTextPasteButton = Button(AutoTextControls, "AutoTextPasteButton", "Спец. вставка");
  g.addWidget(AutoTextPasteButton, row++, 3);
  TextFieldsMenu = Named(new QMenu(this), "TextFieldsMenu");
  // The menu actions are paired with TextFieldKeys by position. TextFieldClick checks the index
  // against the keys before using it.
  for (int i = 0; i < int(TextFieldCaptions.size()); ++i) {
    QAction* a = TextFieldsMenu->addAction(Q(TextFieldCaptions[std::size_t(i)]));
    a->setObjectName(QStringLiteral("TextFieldItem%1").arg(i));
    connect(a, &QAction::triggered, this, [this, i] { TextFieldClick(i); });
  }
  connect(AutoTextPasteButton, &QPushButton::clicked, this, [this] {
    // The menu pops up just below the paste button's bottom edge.
    TextFieldsMenu->popup(AutoTextPasteButton->mapToGlobal(QPoint(0, AutoTextPasteButton->height())));
  });
  g.addWidget(Label(AutoTextControls, "SampleLabel", "Пример текста:"), row++, 0, 1, 4);
  SampleView = Named(new QLabel(AutoTextControls), "SampleView");
  SampleView->setMinimumSize(300, 80);
  SampleView->setAlignment(Qt::AlignCenter);
  SampleView->setStyleSheet(QStringLiteral("background: #404040;"));
  g.addWidget(SampleView, row++, 0, 1, 4);
}

// Each control of the page changes its value of the auto text.
void TSettingsForm::ConnectAutoText() {
  connect(AutoTextButton, &QPushButton::clicked, this, [this] { AutoTextButtonClick(); });
  connect(AutoTextBox1, &QComboBox::currentIndexChanged, this,
          [this](int i) { EditAutoText([i](auto& v) { v.AutoTextPos = i; }); });
  // When FillControls inserts a missing font at position 0, the current text changes and this
  // signal fires. It arrives while filling_ is set and is dropped.
  connect(FontBox, &QComboBox::currentTextChanged, this,
          [this](const QString& f) { EditAutoText([&f](auto& v) { v.FontName = f.toStdString(); }); });
  connect(FontHeightEdit, &QSpinBox::valueChanged, this,
          [this](int h) { EditAutoText([h](auto& v) { v.FontHeight = h; }); });
  connect(BoldButton, &QToolButton::toggled, this,
          [this](bool on) { EditAutoText([on](auto& v) { v.Bold = on; }); });
  connect(ItalicButton, &QToolButton::toggled, this,
          [this](bool on) { EditAutoText([on](auto& v) { v.Italic = on; }); });
  connect(UnderlineButton, &QToolButton::toggled, this,
          [this](bool on) { EditAutoText([on](auto& v) { v.Underline = on; }); });
  // The slider value is negated, so moving the slider right stores a negative angle.
  connect(AngleBar, &QSlider::valueChanged, this,
          [this](int p) { EditAutoText([p](auto& v) { v.Angle = -p; }); });
  connect(ShadowBox, &QCheckBox::toggled, this,
          [this](bool on) { EditAutoText([on](auto& v) { v.Shadow = on; }); });
  connect(TextGradientBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { EditAutoText([i](auto& v) { v.GradIndex = i; }); });
  // Both colour buttons go through PickColor. PickColor recognises these two targets by address
  // and marks AutoTextChanged.
  connect(TextColorButton, &QPushButton::clicked, this, [this] { PickColor(values_.TextColor); });
  connect(OutlineColorButton, &QPushButton::clicked, this, [this] { PickColor(values_.OutlineColor); });
  connect(OutlineBox, &QCheckBox::toggled, this,
          [this](bool on) { EditAutoText([on](auto& v) { v.Outline = on; }); });
  connect(OutlineBar, &QSlider::valueChanged, this, [this](int w) {
    EditAutoText([w](auto& v) {
      v.OutlineWidth = w;
      v.Outline = true;
    });
  });
  // textChanged is used here rather than textEdited so that the text TextFieldClick appends is
  // recorded. FillControls sets the text only when it differs, and it does so while filling_ is
  // set.
  connect(AutoTextEdit, &QLineEdit::textChanged, this,
          [this](const QString& t) { EditAutoText([&t](auto& v) { v.Text = t.toStdString(); }); });
  TextTextureEdit->OnClick = [this] {
    const QString f = ChooseFile(DialogFilter(CAPTION_IMG_2_FILTER, kPicturePatterns),
                                 StartFolder(values_.TextureName, "Textures"));
    if (!f.isEmpty()) EditAutoText([&f](auto& v) { v.TextureName = StdFileName(f); });
  };
}

// A change of the auto text, marked as one.
void TSettingsForm::EditAutoText(const std::function<void(TSettingsValues&)>& change) {
  // The change and the AutoTextChanged flag are applied in a single Edit, so the controls refill
  // only once.
  Edit([&change](auto& v) {
    change(v);
    v.AutoTextChanged = true;
  });
}

QWidget* TSettingsForm::CreateProtectionPage() {
  auto* page = Named(new QWidget, "ProtectionPage");
  auto* v = new QVBoxLayout(page);
  PasswordBox = Check(page, "PasswordBox", "Запрашивать пароль при показе:");
  PasswordEdit = Named(new QLineEdit(page), "PasswordEdit");
  // The stored password is a hash: it is never shown, only replaced.
  PasswordEdit->setEchoMode(QLineEdit::Password);
  v->addWidget(PasswordBox);
  v->addWidget(PasswordEdit);
  v->addStretch(1);
  connect(PasswordBox, &QCheckBox::toggled, this,
          [this](bool on) { Edit([on](auto& v) { v.PasswordEnabled = on; }); });
  // PasswordEdited records that the user typed a new password. Once it is set, FillControls stops
  // clearing the edit and resetting its placeholder.
  connect(PasswordEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
    Edit([&t](auto& v) {
      v.PasswordText = t.toStdString();
      v.PasswordEdited = true;
    });
  });
  return page;
}

// While the controls are being refilled, changes are dropped; this is what stops setter signals
// from re-entering. After a change, every control is refilled, so a single edit refreshes every
// display that depends on it.
void TSettingsForm::Edit(const std::function<void(TSettingsValues&)>& change) {
  if (filling_) return;
  change(values_);
  FillControls();
}

// Replaces the whole value set and shows it, without going through the filling_ check in Edit.
void TSettingsForm::SetValues(const TSettingsValues& v) {
  values_ = v;
  FillControls();
}

// filling_ is set before the first setter so that every signal fired during the refill is ignored.
// UpdateDependent runs only after the flag is cleared.
void TSettingsForm::FillControls() {
  filling_ = true;
  const TSettingsValues& v = values_;
  // EndShowRadio, FillRadio and TextFillRadio each hold three buttons. Clamping makes a value
  // outside 0 to 2 check the nearest button instead of reading past the array.
  EndShowRadio[std::size_t(std::clamp(v.EventEndShow, 0, 2))]->setChecked(true);
  RandomSlidesBox->setChecked(v.RandomSlides);
  ManualModeBox->setChecked(v.ManualMode);
  ShowPlayerBox->setChecked(v.ShowPlayer);
  SetValue(SlideIntervalEdit, v.SlideInterval);
  SetValue(EffectIntervalEdit, v.EffectInterval);
  FillRadio[std::size_t(std::clamp(v.FillStyle, 0, 2))]->setChecked(true);
  SetSwatch(Shape2, v.FillColor1);
  // The swatches are crossed to match the pick numbers set in CreateMainPage: Shape2 shows
  // FillColor1 and Shape1 shows FillColor2.
  SetSwatch(Shape1, v.FillColor2);
  GradientStyleBox->setCurrentIndex(v.GradientStyle);
  FilenameEdit1->Edit->setText(QFileName(v.PictureName));
  TextureBox->setCurrentIndex(v.PictureStyle);
  BorderWidthBar->setValue(v.ImageBorderWidth);
  CheckBox4->setChecked(v.ImageBorder);
  SetSwatch(Shape3, v.ImageBorderColor);
  BorderWidthLabel->setText(QString::number(v.ImageBorderWidth));

  CursorBox->setCurrentIndex(v.CursorEntry);
  SetValue(CursorSecondsEdit, v.CursorSeconds);
  ScreenModeBox->setCurrentIndex(v.FullScreen ? 0 : 1);
  SetValue(WindowWidthEdit, v.WindowWidth);
  SetValue(WindowHeightEdit, v.WindowHeight);
  ProportionModeBox->setCurrentIndex(v.ScreenProportion);
  // The title is set only when it differs, so refilling after each typed character does not reset
  // the caret or selection.
  if (WindowTitleEdit->text() != Q(v.WindowTitle)) WindowTitleEdit->setText(Q(v.WindowTitle));
  SetValue(BorderWidthEdit, v.BorderWidth);
  SetValue(BorderHeightEdit, v.BorderHeight);
  // An empty icon file means the default icon. The edit shows the default-icon caption, and the
  // image shows the application's window icon.
  if (v.IconFile.empty()) {
    IconEdit->Edit->setText(Q(CAPTION_DEFAULT_ICON));
    IconImage->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  } else {
    IconEdit->Edit->setText(QFileName(v.IconFile));
    IconImage->setPixmap(FileIcon(v.IconFile).pixmap(32, 32));
  }

  FillPlaylist();
  RandomMusicBox->setChecked(v.RandomMusic);
  RepeatMusicBox->setChecked(v.RepeatMusic);
  BeginPlayMusicBox->setChecked(v.BeginPlayMusic);
  SetValue(FadeInEdit, v.FaderIn);
  SetValue(FadeOutEdit, v.FaderOut);
  FaderBox->setChecked(v.FaderEnabled);

  AutoTextBox1->setCurrentIndex(v.AutoTextPos);
  // For a name that is not in the list, the name is inserted once at position 0, and later refills
  // find it there. An empty name leaves font at -1, so the box shows no entry.
  int font = FontBox->findText(Q(v.FontName));
  if (font < 0 && !v.FontName.empty()) {
    // A font this computer lacks stays the project's choice (drawn through the font fallback).
    FontBox->insertItem(0, Q(v.FontName));
    font = 0;
  }
  FontBox->setCurrentIndex(font);
  SetValue(FontHeightEdit, v.FontHeight);
  BoldButton->setChecked(v.Bold);
  ItalicButton->setChecked(v.Italic);
  UnderlineButton->setChecked(v.Underline);
  // The label shows the stored angle, while the slider shows its negation.
  AngleBar->setValue(-v.Angle);
  AngleLabel->setText(QString::number(v.Angle));
  ShadowBox->setChecked(v.Shadow);
  TextFillRadio[std::size_t(std::clamp(v.TextFill, 0, 2))]->setChecked(true);
  SetSwatch(TextColorShape, v.TextColor);
  TextGradientBox->setCurrentIndex(v.GradIndex);
  TextTextureEdit->Edit->setText(QFileName(v.TextureName));
  OutlineBar->setValue(v.OutlineWidth);
  OutlineBox->setChecked(v.Outline);
  SetSwatch(OutlineShape, v.OutlineColor);
  if (AutoTextEdit->text() != Q(v.Text)) AutoTextEdit->setText(Q(v.Text));

  PasswordBox->setChecked(v.PasswordEnabled);
  // Until the user types, the edit stays empty, with a six-dot placeholder when the project
  // already has a password.
  if (!v.PasswordEdited) {
    PasswordEdit->clear();
    PasswordEdit->setPlaceholderText(show_.HasPassword() ? QStringLiteral("••••••") : QString());
  }
  filling_ = false;
  UpdateDependent();
}

void TSettingsForm::FillPlaylist() {
  // The list is rebuilt only when the rows, selection or item count differ from what was last
  // shown, which keeps it from being cleared under the user. The item count is also compared
  // because a drag can change the view's rows while values_ stays the same.
  if (shownSelected_ == values_.SelectedRow && shownRows_ == values_.Playlist &&
      PlayList->topLevelItemCount() == int(shownRows_.size()))
    return;
  shownRows_ = values_.Playlist;
  shownSelected_ = values_.SelectedRow;
  // FillPlaylist runs both inside FillControls and from the deferred drag timer. The previous flag
  // is therefore restored, not simply cleared.
  const bool wasFilling = filling_;
  filling_ = true;
  PlayList->clear();
  for (const TPlaylistRow& row : values_.Playlist) {
    auto* item = new QTreeWidgetItem(PlayList);
    item->setText(0, OneLineName(row.FileName));
    // A negative duration is shown as "?".
    item->setText(1, row.Duration >= 0 ? Q(FormatDuration(row.Duration)) : QStringLiteral("?"));
    // Rows are not drop targets, so a drop lands between rows rather than nesting one row under
    // another.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
  }
  // The selection is restored only when SelectedRow points to an existing row. Otherwise the list
  // has no current item.
  if (values_.SelectedRow >= 0 && values_.SelectedRow < PlayList->topLevelItemCount())
    PlayList->setCurrentItem(PlayList->topLevelItem(values_.SelectedRow));
  filling_ = wasFilling;
}

void TSettingsForm::UpdateDependent() {
  const TSettingsValues& v = values_;
  // All enabling rules come from SettingsEnabled, using the values and the project's slide count.
  // Some buttons, such as Apply and Synchronise, can depend on the slides as well as the settings.
  const TSettingsEnabled e = SettingsEnabled(v, show_.GetSlideCount());
  CursorSecondsEdit->setEnabled(e.CursorSeconds);
  CursorSecLabel->setEnabled(e.CursorSeconds);
  WindowWidthEdit->setEnabled(e.WindowSize);
  WindowHeightEdit->setEnabled(e.WindowSize);
  WindowXLabel->setEnabled(e.WindowSize);
  PasswordEdit->setEnabled(e.PasswordEdit);
  ApplySlideButton->setEnabled(e.ApplyToAll);
  ApplyEffectButton->setEnabled(e.ApplyToAll);
  MusicUpButton->setEnabled(e.MoveUp);
  MusicDownButton->setEnabled(e.MoveDown);
  DeleteMusicButton->setEnabled(e.Delete);
  ClearMusicButton->setEnabled(e.Clear);
  SyncButton->setEnabled(e.Synchronise);

  const TBackgroundLayout l = BackgroundLayout(v.FillStyle);
  // BackgroundLayout moves Shape2 according to FillStyle, and its button is placed 3 pixels to its
  // right. For example, a left of 160 and width of 57 put the button at 220, the same column
  // ColorButton1 uses.
  Shape2->setGeometry(l.Shape2Left, 22, l.Shape2Width, 20);
  ColorButton2->setGeometry(l.Shape2Left + l.Shape2Width + 3, 22, 28, 20);
  Shape2->setVisible(l.Shape2);
  ColorButton2->setVisible(l.Shape2);
  Shape1->setVisible(l.Shape1AndGradient);
  ColorButton1->setVisible(l.Shape1AndGradient);
  GradientStyleBox->setVisible(l.Shape1AndGradient);
  GradientPreview->setVisible(l.Shape1AndGradient);
  // The gradient preview is rebuilt from both fill colours and the gradient style on every
  // refresh, even while it is hidden.
  ShowBackgroundGradient(GradientPreview->Gradient(), v.FillColor1, v.FillColor2, v.GradientStyle);
  GradientPreview->Changed();
  FilenameEdit1->setVisible(l.PictureControls);
  TextureBox->setVisible(l.PictureControls);
  TextureLabel->setVisible(l.PictureControls);
  // Both groups in the top row get the same height, so the row stays aligned whichever fill style
  // is chosen.
  BackgroundGroup->setFixedHeight(l.GroupHeight);
  BorderGroup->setFixedHeight(l.GroupHeight);

  AutoTextButton->setText(Q(v.AutoText ? CAPTION_HIDE_AUTOTEXT : CAPTION_SHOW_AUTOTEXT));
  AutoTextControls->setEnabled(e.AutoTextControls);
  SampleView->setVisible(e.AutoTextControls);
  TextColorShape->setVisible(v.TextFill == 0);
  TextColorButton->setVisible(v.TextFill == 0);
  TextGradientBox->setVisible(v.TextFill == 1);
  TextTextureEdit->setVisible(v.TextFill == 2);
  // The music totals and the auto text sample are recomputed on every refresh, because almost any
  // edit can change them.
  UpdateMusicTotals();
  RenderAutoTextSample();
}

void TSettingsForm::UpdateMusicTotals() {
  // The totals come from the edited playlist and from the project. The labels are marked
  // untranslated, so their text is written only here.
  const TMusicTotals t = MusicTotals(values_, show_);
  MusicTotalLabel->setText(Q(CAPTION_DURATION_MUSIC + " " + FormatDuration(t.Music)));
  ShowTotalLabel->setText(Q(CAPTION_DURATION_SHOW + " " + FormatDuration(t.Show)));
}

QString TSettingsForm::StartFolder(const std::string& file, const char* dataFolder) const {
  std::error_code ec;
  // The error_code overload means a missing or unreadable path returns false instead of throwing.
  // The program's data folder is then used.
  if (!file.empty() && std::filesystem::is_regular_file(file, ec))
    return QFileInfo(QFileName(file)).absolutePath();
  return QFileName(ProgramDataDir() + dataFolder + "/");
}

// target must be a member of values_, because the change writes through it. The change lambda
// ignores its argument and writes target, which Edit has bound to values_.
void TSettingsForm::PickColor(TColor& target) {
  if (!ChooseColor) return;
  const std::optional<TColor> c = ChooseColor(target);
  if (!c) return;
  // Only the text colour and the outline colour belong to the auto text, and they are recognised
  // by address.
  const bool autoText = &target == &values_.TextColor || &target == &values_.OutlineColor;
  Edit([&](auto& v) {
    target = *c;
    if (autoText) v.AutoTextChanged = true;
  });
}

void TSettingsForm::ChooseIcon() {
  const QString f =
      ChooseFile(DialogFilter(CAPTION_ICO_FILTER, kIconPatterns), StartFolder(values_.IconFile, "Icons"));
  if (f.isEmpty()) return;
  // A file that produces no 32×32 picture is rejected with an error, and the previous icon stays.
  if (!IconLoads(StdFileName(f))) {
    ShowMessageBox(MSG_ICON_NOT_FOUND, MB_ICONERROR);
    return;
  }
  Edit([&f](auto& v) { v.IconFile = StdFileName(f); });
}

void TSettingsForm::AddMusicClick() {
  if (!ChooseMusicFiles) return;
  // The dialog opens in the folder of the last track. With an empty playlist, the empty folder
  // leaves the choice to the dialog.
  const std::string last = values_.Playlist.empty() ? std::string() : values_.Playlist.back().FileName;
  const QStringList files =
      ChooseMusicFiles(DialogFilter(CAPTION_MUS_FILTER, kMusicPatterns),
                       last.empty() ? QString() : QFileInfo(QFileName(last)).absolutePath());
  std::string notRegular;
  for (const QString& f : files) {
    const std::string name = StdFileName(f);
    // Entries that are not regular files are collected one per line and shown in a single warning
    // after all the files are handled.
    if (NotRegularFile(name)) {
      notRegular += "\n" + S(OneLineName(name));
      continue;
    }
    // When TrackLength is unset, every length is -1, so no file is added.
    const std::int64_t length = TrackLength ? TrackLength(name) : -1;
    // A file the decoder cannot read, or that does not tell its length, is left out quietly.
    if (length < 0) continue;
    // Tracks are added straight to values_ rather than through Edit. The single FillControls after
    // the loop shows them all.
    AddTrack(values_, name, length);
  }
  FillControls();
  if (!notRegular.empty()) ShowMessageBox(MSG_MUSIC_NOT_REGULAR + notRegular, MB_ICONWARNING);
}

void TSettingsForm::DeleteMusicClick() {
  Edit([](auto& v) { DeleteSelectedTrack(v); });
}

void TSettingsForm::ClearMusicClick() {
  // An empty playlist needs no confirmation, and the clear is skipped.
  if (values_.Playlist.empty()) return;
  if (ShowMessageBox(MSG_CLEAR_MUSIC, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  Edit([](auto& v) { ClearTracks(v); });
}

void TSettingsForm::MoveMusicClick(int delta) {
  const int from = values_.SelectedRow;
  const int to = from + delta;
  // The move is done only when both rows exist. For example, the first row with delta -1 gives to
  // = -1, and nothing happens.
  if (from < 0 || to < 0 || to >= int(values_.Playlist.size())) return;
  Edit([from, to](auto& v) { MoveTrack(v, from, to); });
}

void TSettingsForm::SyncClick() {
  // The same rule that enables the Synchronise button is checked again here, so a click while it
  // would be disabled does nothing.
  if (!SettingsEnabled(values_, show_.GetSlideCount()).Synchronise) return;
  if (ShowMessageBox(MSG_MUSIC_SYNC_TEXT_1 + "\r\n\r\n" + MSG_MUSIC_SYNC_TEXT_2,
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Only the request is stored. The synchronisation happens when OK applies the values to the
  // project.
  Edit([](auto& v) { v.MusicSyncRequested = true; });
}

void TSettingsForm::AutoTextButtonClick() {
  Edit([](auto& v) {
    // The flag is toggled and AutoTextChanged is marked in one Edit. UpdateDependent then switches
    // the button caption and enables or disables the controls.
    v.AutoText = !v.AutoText;
    v.AutoTextChanged = true;
  });
}

void TSettingsForm::TextFieldClick(int index) {
  // An index outside the keys does nothing. A valid key K appends "[&K]" to the text, and the
  // textChanged it fires stores the new text through EditAutoText.
  if (index < 0 || index >= int(TextFieldKeys.size())) return;
  // The field goes to the end of the text, wherever the caret is.
  AutoTextEdit->setText(AutoTextEdit->text() + QStringLiteral("[&") + Q(TextFieldKeys[std::size_t(index)]) +
                        QStringLiteral("]"));
}

void TSettingsForm::RenderAutoTextSample() {
  // With the auto text off, the sample is cleared and nothing is drawn.
  if (!values_.AutoText) {
    SampleView->clear();
    return;
  }
  // The sample layer is created once, at size 24, and reused for every later draw.
  if (!sample_) {
    sample_ = std::make_unique<TstrLayer>();
    sample_->FontSize = 24;
  }
  const TSettingsValues& v = values_;
  // Example picture data gives every text field something to expand to: an 800×600 size, EXIF data
  // and default comment and description texts.
  TPictureFields fields;
  fields.Width = 800;
  fields.Height = 600;
  fields.HasExif = true;
  fields.DateTime = "2010:01:01 00:00:01";
  fields.UserComment = CAPTION_EXIF_COMMENT_DEF;
  fields.Description = CAPTION_EXIF_DESCRIP_DEF;
  TstrLayer& l = *sample_;
  l.Text = ExpandTextFields(v.Text, 1, 5, "Example", "C:\\Images\\Example.jpg", &fields);
  l.FontName = v.FontName;
  l.FontStyle =
      std::uint8_t((v.Bold ? fsBold : 0) | (v.Italic ? fsItalic : 0) | (v.Underline ? fsUnderline : 0));
  l.GradientIndex = v.GradIndex;
  l.Angle = v.Angle;
  l.Shadow = v.Shadow;
  l.FillMode = std::uint8_t(v.TextFill);
  l.TextColor = Color32FromWin(v.TextColor);
  // The texture is reloaded only when its file name changes. The layer first gets a 1×1 plain
  // texture, so an empty name, an empty picture or a failed load all leave the plain one.
  if (l.TextureFileName != v.TextureName) {
    l.TextureFileName = v.TextureName;
    l.Texture.SetSize(1, 1);
    l.Texture.Clear(0xFF000000u);
    if (!v.TextureName.empty()) {
      try {
        TBitmap32 texture = LoadPicture(v.TextureName);
        if (!texture.Empty()) l.Texture = std::move(texture);
      } catch (const std::exception&) {
        // The sample keeps the plain texture.
      }
    }
  }
  l.Outline = v.Outline;
  l.OutlineColor = Color32FromWin(v.OutlineColor);
  l.OutlineWidth = float(v.OutlineWidth);
  // Centred in the sample as the label centres its picture: a caption wider than a bitmap may be
  // is drawn where it shows.
  const int sw = std::max(SampleView->width(), SampleView->minimumWidth()),
            sh = std::max(SampleView->height(), SampleView->minimumHeight());
  try {
    // The position lambda centres the drawn caption. For example, a 200-pixel-wide caption in a
    // 300-pixel sample starts at x = 50.
    RenderCaptionAt(l, sw, sh, [&](int w, int h) { return TFloatPoint{(sw - w) / 2.0, (sh - h) / 2.0}; });
  } catch (const std::exception&) {
    // A failed draw clears the sample instead of letting the exception leave the dialog.
    SampleView->clear();
    return;
  }
  SampleView->setPixmap(QPixmap::fromImage(ToQImage(l.Bitmap)));
}

void TSettingsForm::RestoreDefaultsClick() {
  const std::vector<std::string> families = FontFamilies();
  // RestoreDefaults is told whether an Arial font is installed.
  const bool arial = std::find(families.begin(), families.end(), "Arial") != families.end();
  // Only the settings of the visible page are reset, because the page index is passed along with
  // the project's own screen proportion.
  RestoreDefaults(values_, PageControl->currentIndex(), show_.DefaultScreenProportion, arial);
  FillControls();
}

void TSettingsForm::OkClick() {
  bool redraw;
  try {
    redraw = ApplySettingsToProject(values_, show_);
  } catch (const std::exception& e) {
    // Rescaling the slides to a new frame shape can fail part way on a damaged project; what
    // was written stays, so everything is drawn again.
    ShowMessageBox(e.what(), MB_ICONERROR);
    redraw = true;
  }
  // SettingsModalResult turns redraw into the dialog's result. RunSettingsDialog compares that
  // result with mrRedrawAll before rescaling the frames and thumbnails.
  done(SettingsModalResult(redraw));
}

bool TSettingsForm::eventFilter(QObject* watched, QEvent* e) {
  // A click on a swatch opens the colour dialog as its button does.
  if (e->type() == QEvent::MouseButtonRelease && watched->property("pick").isValid()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isEnabled()) {
      switch (watched->property("pick").toInt()) {
        case 1:
          PickColor(values_.FillColor1);
          break;
        case 2:
          PickColor(values_.FillColor2);
          break;
        case 3:
          PickColor(values_.ImageBorderColor);
          // A border swatch click turns the border on, just like ColorButton3, even when the
          // dialog was cancelled.
          Edit([](auto& v) { v.ImageBorder = true; });
          break;
        case 4:
          PickColor(values_.TextColor);
          break;
        case 5:
          PickColor(values_.OutlineColor);
          break;
        default:
          break;
      }
      // The release is consumed only for an enabled swatch. A disabled one falls through to the
      // default handling.
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TSettingsForm::reject() {
  // Cancel, Escape and closing the window all end here, with mrSettingsCancelled as the modal
  // result and no change to the project.
  done(mrSettingsCancelled);
}

}  // namespace lumetra
