/*
 * A modal Qt dialog for editing one slide of a slide show, or a template, through the slide editor
 * held in editor_. It builds two scrolling tab pages of controls: slide timing, background and
 * theme on one, caption font, fill, outline, rotation and text on the other. Beside them sit a
 * zoomable layer canvas with a selection frame and the navigation, zoom and save buttons. Each
 * user change goes to an editor_ method and then to CaptionChanged or CanvasChanged, which redraw
 * the canvas and restart the theme preview timer. LoadControls and UpdateTextControls fill the
 * controls back from editor_ with signals blocked, so filling never writes back; OpenSlide or
 * OpenTemplate must run before the dialog is shown.
 */
#include "editor/slideeditor/EditSlideDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/Gradient.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/services/vx_utils.h"
#include "core/templates/vx_Templates.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "editor/slideeditor/GradientControl.h"
#include "platform/ProgramPaths.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Colors.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra {

namespace {

// A filter of the language file ("Title (*.a;*.b)") as a file dialog takes it.
QString Filter(std::string text) {
  // The text is taken by value, so this copy is edited. A Qt file dialog separates the patterns of
  // one filter with spaces, so "*.a;*.b" becomes "*.a *.b".
  std::replace(text.begin(), text.end(), ';', ' ');
  return Q(text);
}

// The picture of an alignment button: lines flush left (0), right (1), centred (2), or a
// cross of arrows for the free position (3).
QIcon AlignIcon(int alignment) {
  // The icon is a 16 by 16 transparent pixmap drawn with a black pen 2 pixels wide.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 2));
  // Free position: a vertical and a horizontal line through the centre (8), each of the four ends
  // with two short strokes forming an arrow head.
  if (alignment == 3) {
    p.drawLine(8, 1, 8, 15);
    p.drawLine(1, 8, 15, 8);
    p.drawLine(8, 1, 5, 4);
    p.drawLine(8, 1, 11, 4);
    p.drawLine(8, 15, 5, 12);
    p.drawLine(8, 15, 11, 12);
    p.drawLine(1, 8, 4, 5);
    p.drawLine(1, 8, 4, 11);
    p.drawLine(15, 8, 12, 5);
    p.drawLine(15, 8, 12, 11);
  } else {
    // Four lines at y = 2, 6, 10 and 14, alternately 14 and 9 pixels long, like lines of text of
    // uneven length.
    const int lengths[] = {14, 9, 14, 9};
    for (int i = 0; i < 4; ++i) {
      const int len = lengths[i], y = 2 + i * 4;
      // Example for a short line (len 9): left starts at x = 1; right starts at 15 - 9 = 6, so it
      // ends at 15 like the long lines; centred starts at (16 - 9) / 2 = 3 and runs to 12.
      const int x = alignment == 0 ? 1 : alignment == 1 ? 15 - len : (16 - len) / 2;
      p.drawLine(x, y, x + len, y);
    }
  }
  return QIcon(pm);
}

// The picture of caption gradient preset p for the gradient list.
QIcon GradientIcon(int p) {
  // Each preset owns five colours at GradientPresets[5p] to [5p + 4]. The 64 columns are split
  // into four segments, and each column is a straight blend between two neighbouring colours.
  TBitmap32 b(64, 14);
  for (int x = 0; x < b.Width(); ++x) {
    // t runs from 0 at x = 0 to 4 at x = 63. The segment index is clamped to 3, so the last column
    // gets i = 3, f = 1, which is exactly the fifth colour. Example: x = 32 gives t ≈ 2.03, i = 2,
    // f ≈ 0.03.
    const double t = x * 4.0 / (b.Width() - 1);
    const int i = std::min(int(t), 3);
    const double f = t - i;
    const TColor32 a = GradientPresets[std::size_t(5 * p + i)],
                   c = GradientPresets[std::size_t(5 * p + i + 1)];
    // Adding 0.5 before the conversion rounds the blended channel to the nearest integer instead
    // of truncating it.
    auto mix = [f](int u, int v) { return std::uint8_t(u + (v - u) * f + 0.5); };
    const TColor32 m =
        Color32(mix(RedComponent(a), RedComponent(c)), mix(GreenComponent(a), GreenComponent(c)),
                mix(BlueComponent(a), BlueComponent(c)));
    for (int y = 0; y < b.Height(); ++y) b.SetPixel(x, y, m);
  }
  // copy() gives the icon's image pixels of its own, independent of b, which is destroyed when the
  // function returns.
  return QIcon(QPixmap::fromImage(OpaqueBitmapImage(b).copy()));
}

// Entry 0 is automatic fitting; the activated handler in the constructor treats index 0 specially
// and hands every other entry's text to ApplyZoomText.
const char* const kZoomEntries[] = {"Авто", "25%",  "50%",  "75%",  "90%",  "100%", "125%",
                                    "150%", "200%", "300%", "400%", "500%", "1600%"};

// A page of the page control that scrolls up and down when the window is too low to show it whole
// (a small screen), never sideways: it is as wide as its contents. It takes the page's name, under
// which the language file finds its tab.
class TScrollingPage : public QScrollArea {
 public:
  // Clearing the page's own name after copying it keeps that name on one widget only, the scroll
  // area that is the tab.
  explicit TScrollingPage(QWidget* page) {
    setObjectName(page->objectName());
    page->setObjectName(QString());
    setFrameShape(QFrame::NoFrame);
    // With the horizontal bar off and the widget resizable, the page always takes the viewport's
    // width and only scrolls vertically.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The tab page's own background shows through.
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
    setWidget(page);
  }
  // The minimum width is the page's own minimum plus room for a vertical scroll bar, so the page
  // never has to be cut sideways. The minimum height comes from QScrollArea, so the area can be
  // lower than the page and scroll.
  QSize minimumSizeHint() const override {
    return QSize(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                 QScrollArea::minimumSizeHint().height());
  }
  // The preferred size is the whole page plus the scroll bar's width.
  QSize sizeHint() const override {
    return widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
  }
};

// Blocks a widget's signals while the form fills it.
struct TQuiet {
  // blockSignals returns the previous blocking state, and the destructor restores exactly that. A
  // nested TQuiet on an already blocked object therefore leaves it blocked when it ends.
  explicit TQuiet(QObject* o) : o_(o), was_(o->blockSignals(true)) {}
  ~TQuiet() { o_->blockSignals(was_); }
  QObject* o_;
  bool was_;
};

}  // namespace

// The dialog keeps editor_, built over the given show; the canvas, the frame callbacks and every
// control below talk to that editor.
TEditSlideForm::TEditSlideForm(TSlideShow& show, QWidget* parent) : QDialog(parent), editor_(show) {
  setObjectName(QStringLiteral("EditSlideForm"));
  setWindowTitle(QStringLiteral("Редактирование слайда"));
  setModal(true);

  // All four timers are single-shot and restarted by each triggering event. The action therefore
  // runs once, 100 ms (55 ms for rotation) after the last of a burst of events, for example after
  // the last keystroke.
  RetypeTimer = Named(new QTimer(this), "RetypeTimer");
  RetypeTimer->setInterval(100);
  RetypeTimer->setSingleShot(true);
  RotationTimer = Named(new QTimer(this), "RotationTimer");
  RotationTimer->setInterval(55);
  RotationTimer->setSingleShot(true);
  PreviewTimer = Named(new QTimer(this), "PreviewTimer");
  PreviewTimer->setInterval(100);
  PreviewTimer->setSingleShot(true);
  RerenderTimer = Named(new QTimer(this), "RerenderTimer");
  RerenderTimer->setInterval(100);
  RerenderTimer->setSingleShot(true);
  connect(RetypeTimer, &QTimer::timeout, this, [this] { RetypeTimerFired(); });
  connect(RotationTimer, &QTimer::timeout, this, [this] { RotationTimerFired(); });
  connect(PreviewTimer, &QTimer::timeout, this, [this] { DrawPreview(); });
  // Renders the selected caption's bitmap again and redraws; with no caption selected it does
  // nothing.
  connect(RerenderTimer, &QTimer::timeout, this, [this] {
    if (TstrLayer* c = editor_.SelectedCaption()) {
      editor_.RenderCaption(*c);
      CanvasChanged();
    }
  });

  // The root column holds the middle row, which takes all spare height, and the button row below
  // it.
  auto* root = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  root->addLayout(middle, 1);

  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  // The properties page is tab 0 and the text page tab 1; SelectLayer and the canvas double-click
  // switch tabs by these indexes.
  PageControl1->addTab(new TScrollingPage(CreatePropertiesPage()), QStringLiteral("Свойства"));
  PageControl1->addTab(new TScrollingPage(CreateTextPage()), QStringLiteral("Текст"));
  middle->addWidget(PageControl1);

  auto* right = new QVBoxLayout;
  middle->addLayout(right, 1);
  auto* top = new QHBoxLayout;
  PrevButton = Button(this, "PrevButton", "Предыдущий слайд");
  NextButton = Button(this, "NextButton", "Следующий слайд");
  auto* zoomLabel = Label(this, "ZoomLabel", "Масштаб:");
  ZoomBox = Combo(this, "ZoomBox");
  // The box is editable so a percentage can be typed; NoInsert keeps typed text out of the list,
  // and Enter is handled by the returnPressed connection below.
  ZoomBox->setEditable(true);
  for (const char* e : kZoomEntries) ZoomBox->addItem(QString::fromUtf8(e));
  ZoomBox->setInsertPolicy(QComboBox::NoInsert);
  top->addWidget(PrevButton);
  top->addWidget(NextButton);
  top->addStretch(1);
  top->addWidget(zoomLabel);
  top->addWidget(ZoomBox);
  right->addLayout(top);
  Image32 = Named(new TLayerView(this), "Image32");
  Image32->setMinimumSize(480, 300);
  right->addWidget(Image32, 1);
  auto* status = new QHBoxLayout;
  StatusPanel0 = Named(new QLabel(this), "StatusPanel0");
  StatusPanel1 = Named(new QLabel(this), "StatusPanel1");
  StatusPanel2 = Named(new QLabel(this), "StatusPanel2");
  status->addWidget(StatusPanel0);
  status->addWidget(StatusPanel1);
  status->addWidget(StatusPanel2, 1);
  right->addLayout(status);

  auto* bottom = new QHBoxLayout;
  AddTemplateButton = Button(this, "AddTemplateButton", " Добавить в шаблоны");
  SaveButton = Button(this, "SaveButton", "Сохранить");
  CancelButton = Button(this, "CancelButton", "Отмена");
  // As the default button, Save answers the Enter key in the dialog.
  SaveButton->setDefault(true);
  bottom->addWidget(AddTemplateButton);
  bottom->addStretch(1);
  bottom->addWidget(SaveButton);
  bottom->addWidget(CancelButton);
  root->addLayout(bottom);

  CreateMenus();

  connect(PrevButton, &QPushButton::clicked, this, [this] { ChangeSlide(-1); });
  connect(NextButton, &QPushButton::clicked, this, [this] { ChangeSlide(1); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
  // Closing with mrSlideCancelled lets closeEvent skip the save question.
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(mrSlideCancelled); });
  connect(AddTemplateButton, &QPushButton::clicked, this, [this] { AddToTemplatesClick(); });
  // activated fires only on a user choice, not on setCurrentIndex, so LoadControls' reset to entry
  // 0 does not come through here.
  connect(ZoomBox, &QComboBox::activated, this, [this](int i) {
    if (i == 0) {
      autoZoom_ = true;
      ApplyAutoZoom();
    } else {
      ApplyZoomText(S(ZoomBox->itemText(i)));
    }
  });
  connect(ZoomBox->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { ApplyZoomText(S(ZoomBox->lineEdit()->text())); });

  // The canvas and its selection frame.
  Image32->SetLayers(&editor_.View.Layers);
  // During a drag editor_ may adjust rect, the frame's new position.
  Image32->Frame.OnResizing = [this](const TFloatRect& start, TFloatRect& rect, TDragState s) {
    editor_.Resizing(start, rect, s);
    // A caption moved or resized by hand stands where it was put.
    if (editor_.SelectedCaption()) Align4Btn->setChecked(true);
    CanvasChanged();
  };
  // When a drag ends, editor_ commits it and the caption controls are refilled from the changed
  // layer.
  Image32->Frame.OnRelease = [this](TDragState s) {
    editor_.FrameReleased(s);
    UpdateTextControls();
    CanvasChanged();
  };
  // Focus goes to the canvas so that the Delete key, bound to the canvas only, works right after a
  // click. A right click opens the menu SelectLayer chose, and only when something ended up
  // selected.
  Image32->OnLayerPress = [this](TBitmapLayer* layer, QMouseEvent* e) {
    Image32->setFocus(Qt::MouseFocusReason);
    SelectLayer(layer);
    if (e->button() == Qt::RightButton && canvasMenu_ && editor_.Selected())
      canvasMenu_->popup(e->globalPosition().toPoint());
  };
  // A double click on a caption moves to the text page and puts the cursor in the caption's text
  // field.
  Image32->OnDoubleClick = [this](QMouseEvent*) {
    if (!editor_.SelectedCaption()) return;
    PageControl1->setCurrentIndex(1);
    Edit1->setFocus();
  };
  // After a resize the canvas is refitted only while automatic zoom is on and its entry is shown.
  Image32->OnResized = [this] {
    if (autoZoom_ && ZoomBox->currentIndex() == 0) ApplyAutoZoom();
  };
  // A scale change made on the canvas ends automatic zoom and shows the new percentage, e.g. a
  // scale of 0.75 shows "75%". TQuiet keeps the text change from firing ZoomBox signals.
  Image32->OnScaleChanged = [this] {
    autoZoom_ = false;
    const TQuiet q(ZoomBox);
    ZoomBox->setEditText(QString::number(int(std::lround(Image32->Scale() * 100))) + QLatin1Char('%'));
  };

  // Translation comes before FitPageControl, because translated captions change the widths it
  // measures.
  TranslateForm(this);
  FitPageControl();
  UpdateTextControls();
  resize(1100, 720);
}

TEditSlideForm::~TEditSlideForm() = default;

QWidget* TEditSlideForm::CreatePropertiesPage() {
  auto* page = Named(new QWidget, "TabSheet1");
  auto* v = new QVBoxLayout(page);

  SlideGroup = Named(new QGroupBox(QStringLiteral("Слайд:"), page), "SlideGroup");
  auto* g1 = new QGridLayout(SlideGroup);
  // Both durations use seconds from 0.3 to 65000, in steps of 0.5, with one decimal.
  auto spin = [&](const char* name) {
    auto* s = Named(new QDoubleSpinBox(SlideGroup), name);
    s->setRange(0.3, 65000);
    s->setSingleStep(0.5);
    s->setDecimals(1);
    return s;
  };
  SlideIntervalEdit = spin("SlideIntervalEdit");
  EffectInvervalEdit = spin("EffectInvervalEdit");
  g1->addWidget(Label(SlideGroup, "SlideLabel", "Длительность показа:"), 0, 0);
  g1->addWidget(SlideIntervalEdit, 0, 1);
  g1->addWidget(Label(SlideGroup, "SlideUnitLabel", "сек."), 0, 2);
  EffectLabel = Label(SlideGroup, "EffectLabel", "Длительность эффекта:");
  EffectUnitLabel = Label(SlideGroup, "EffectUnitLabel", "сек.");
  g1->addWidget(EffectLabel, 1, 0);
  g1->addWidget(EffectInvervalEdit, 1, 1);
  g1->addWidget(EffectUnitLabel, 1, 2);
  v->addWidget(SlideGroup);
  // valueChanged also fires while typing, so each accepted value goes to editor_ at once.
  // LoadControls blocks these signals while it sets the values.
  connect(SlideIntervalEdit, &QDoubleSpinBox::valueChanged, this, [this](double s) {
    editor_.SetSlideInterval(s);
    CanvasChanged();
  });
  connect(EffectInvervalEdit, &QDoubleSpinBox::valueChanged, this, [this](double s) {
    editor_.SetEffectInterval(s);
    CanvasChanged();
  });

  BackgroundGroup = Named(new QGroupBox(QStringLiteral("Настройки фона:"), page), "BackgroundGroup");
  auto* g2 = new QGridLayout(BackgroundGroup);
  // The three buttons share a parent group box, so Qt keeps exactly one of them checked.
  RadioButton1 = Named(new QRadioButton(QStringLiteral("Заливка цветом"), BackgroundGroup), "RadioButton1");
  RadioButton2 = Named(new QRadioButton(QStringLiteral("Градиент"), BackgroundGroup), "RadioButton2");
  RadioButton3 =
      Named(new QRadioButton(QStringLiteral("Фоновое изображение"), BackgroundGroup), "RadioButton3");
  Shape2 = ToolButton(BackgroundGroup, "Shape2");
  Shape1 = ToolButton(BackgroundGroup, "Shape1");
  GradientStyleBox = Combo(BackgroundGroup, "GradientStyleBox");
  for (const char* s : GradientStyleNames) GradientStyleBox->addItem(QString::fromUtf8(s));
  TextureLabel = Label(BackgroundGroup, "TextureLabel", "Тип заполнения:");
  TextureBox = Combo(BackgroundGroup, "TextureBox");
  TextureBox->addItems({QStringLiteral("Растянуть на весь экран"), QStringLiteral("Текстура")});
  PictureFilenameEdit = Named(new QLineEdit(BackgroundGroup), "PictureFilenameEdit");
  PictureFilenameEdit->setReadOnly(true);
  g2->addWidget(RadioButton1, 0, 0, 1, 2);
  g2->addWidget(RadioButton2, 1, 0, 1, 2);
  g2->addWidget(RadioButton3, 2, 0, 1, 2);
  g2->addWidget(Shape2, 3, 0);
  g2->addWidget(Shape1, 3, 1);
  g2->addWidget(GradientStyleBox, 4, 0, 1, 2);
  g2->addWidget(TextureLabel, 5, 0);
  g2->addWidget(TextureBox, 5, 1);
  g2->addWidget(PictureFilenameEdit, 6, 0, 1, 2);
  GradientPreview = Named(new TGradientControl(BackgroundGroup), "GradientPreview");
  g2->addWidget(GradientPreview, 7, 0, 1, 2);
  v->addWidget(BackgroundGroup);
  // toggled fires for the button turned off as well as the one turned on; only the one turned on
  // acts, so a switch relayouts and updates the background once.
  for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      LayoutBackgroundGroup();
      BackgroundControlChanged();
    });
  // A cancelled colour dialog returns an invalid colour, and nothing changes. Otherwise the colour
  // is written through the reference into the member the caller passed.
  auto pick = [this](QToolButton* b, TColor& color) {
    const QColor c = QColorDialog::getColor(ToQColor(color), this);
    if (!c.isValid()) return;
    color = FromQColor(c);
    SetSwatch(b, color);
    BackgroundControlChanged();
  };
  // Shape1 edits shape1Color_ and Shape2 edits shape2Color_. BackgroundControlChanged stores
  // shape2Color_ as FillColor1 and shape1Color_ as FillColor2, so Shape2 is the first fill colour.
  connect(Shape1, &QToolButton::clicked, this, [this, pick] { pick(Shape1, shape1Color_); });
  connect(Shape2, &QToolButton::clicked, this, [this, pick] { pick(Shape2, shape2Color_); });
  connect(GradientStyleBox, &QComboBox::currentIndexChanged, this, [this] { BackgroundControlChanged(); });
  connect(TextureBox, &QComboBox::currentIndexChanged, this, [this] { BackgroundControlChanged(); });
  // The file name field is read-only; eventFilter turns a mouse press on it into a file dialog.
  PictureFilenameEdit->installEventFilter(this);

  StretchButton = Button(page, "StretchButton", "Растянуть фотографию");
  CenterButton = Button(page, "CenterButton", "Разместить по центру ");
  DeletePictureButton = Button(page, "DeletePictureButton", "Удалить фото из слайда");
  v->addWidget(StretchButton);
  v->addWidget(CenterButton);
  v->addWidget(DeletePictureButton);
  // The frame lets go of its layer before editor_ changes the picture. Afterwards the selection is
  // cleared through SelectLayer, so the caption controls are disabled as well.
  connect(StretchButton, &QPushButton::clicked, this, [this] {
    Image32->Select(nullptr);
    editor_.StretchPicture();
    SelectLayer(nullptr);
    CanvasChanged();
  });
  connect(CenterButton, &QPushButton::clicked, this, [this] {
    Image32->Select(nullptr);
    editor_.CenterPicture();
    SelectLayer(nullptr);
    CanvasChanged();
  });
  connect(DeletePictureButton, &QPushButton::clicked, this, [this] { DeletePictureClick(); });

  ThemeGroup = Named(new QGroupBox(QStringLiteral("Оформление:"), page), "ThemeGroup");
  auto* g3 = new QVBoxLayout(ThemeGroup);
  PreviewImage = Named(new QLabel(ThemeGroup), "PreviewImage");
  PreviewImage->setFixedSize(300, 150);
  PreviewImage->setAlignment(Qt::AlignCenter);
  PreviewImage->setContextMenuPolicy(Qt::CustomContextMenu);
  PreviewBox = Check(ThemeGroup, "PreviewBox", "Применить оформление к слайду");
  g3->addWidget(PreviewImage);
  g3->addWidget(PreviewBox);
  v->addWidget(ThemeGroup);
  v->addStretch(1);
  // The preview picture shows only while the theme is on and the dialog is not in template mode.
  connect(PreviewBox, &QCheckBox::toggled, this, [this](bool on) {
    editor_.SetThemeEnabled(on);
    PreviewImage->setVisible(on && !editor_.TemplateMode());
  });
  return page;
}

QWidget* TEditSlideForm::CreateTextPage() {
  auto* page = Named(new QWidget, "TabSheet2");
  auto* v = new QVBoxLayout(page);
  v->addLayout(CreateCaptionButtons(page));
  v->addWidget(CreateFontGroup(page));
  v->addWidget(CreateTextFillGroup(page));
  v->addWidget(CreateOutlineGroup(page));
  v->addWidget(CreateCaptionTextGroup(page));
  v->addStretch(1);
  return page;
}

// Adding and deleting captions.
QHBoxLayout* TEditSlideForm::CreateCaptionButtons(QWidget* page) {
  auto* buttons = new QHBoxLayout;
  AddTextButton = Button(page, "AddTextButton", "Добавить текст");
  DeleteTextButton = Button(page, "DeleteTextButton", "Удалить текст");
  buttons->addWidget(AddTextButton);
  buttons->addWidget(DeleteTextButton);
  // The new caption gets the font currently chosen in FontBox. If editor_ returns no caption,
  // nothing is selected, but the canvas is still redrawn.
  connect(AddTextButton, &QPushButton::clicked, this, [this] {
    TstrLayer* c = editor_.AddCaption(S(FontBox->currentText()));
    if (c) SelectLayer(c);
    CanvasChanged();
  });
  // The frame is released first, so it does not keep the caption that is about to be deleted.
  connect(DeleteTextButton, &QPushButton::clicked, this, [this] {
    Image32->Select(nullptr);
    editor_.DeleteCaption();
    UpdateTextControls();
    CanvasChanged();
  });
  return buttons;
}

// The font, the alignment, the size steps, the styles and the shadow.
QGroupBox* TEditSlideForm::CreateFontGroup(QWidget* page) {
  auto* main = Named(new QGroupBox(QStringLiteral("Основные параметры:"), page), "GroupBox4");
  auto* g = new QGridLayout(main);
  g->addWidget(Label(main, "FontLabel", "Шрифт:"), 0, 0);
  FontBox = Combo(main, "FontBox");
  FontBox->setProperty("untranslated", true);  // the fonts of this machine
  // The families as fontconfig names them, each drawn as it is shown; a caption's font that
  // is missing here still draws through fontconfig's fallback.
  for (const std::string& family : FontFamilies()) FontBox->addItem(Q(family));
  g->addWidget(FontBox, 0, 1, 1, 5);
  CreateAlignButtons(main, *g);
  TextButton1 = ToolButton(main, "TextButton1", QStringLiteral("A+"));
  TextButton1->setToolTip(QStringLiteral("Увеличить размер текста"));
  TextButton2 = ToolButton(main, "TextButton2", QStringLiteral("A-"));
  TextButton2->setToolTip(QStringLiteral("Уменьшить размер текста"));
  BoldBtn = ToolButton(main, "BoldBtn", QStringLiteral("Ж"));
  ItalicBtn = ToolButton(main, "ItalicBtn", QStringLiteral("К"));
  UnderLineBtn = ToolButton(main, "UnderLineBtn", QStringLiteral("Ч"));
  // The underline button stays hidden, but UpdateTextControls still sets its checked state from
  // the caption's style.
  UnderLineBtn->setVisible(false);
  for (QToolButton* b : {BoldBtn, ItalicBtn, UnderLineBtn}) b->setCheckable(true);
  g->addWidget(TextButton1, 2, 0);
  g->addWidget(TextButton2, 2, 1);
  g->addWidget(BoldBtn, 2, 2);
  g->addWidget(ItalicBtn, 2, 3);
  g->addWidget(UnderLineBtn, 2, 4);
  ShadowBox = Check(main, "ShadowBox", "Показывать тень");
  g->addWidget(ShadowBox, 3, 0, 1, 5);

  // When nothing is chosen in the list (index -1), the caption falls back to "Arial".
  connect(FontBox, &QComboBox::currentIndexChanged, this, [this] {
    const std::string name = FontBox->currentIndex() >= 0 ? S(FontBox->currentText()) : "Arial";
    EditCaption([&](TstrLayer& c) { c.FontName = name; });
  });
  // StepFontSize reports whether the size changed; at a size limit it returns false and nothing is
  // redrawn.
  connect(TextButton1, &QToolButton::clicked, this, [this] {
    if (editor_.StepFontSize(true)) CaptionChanged();
  });
  connect(TextButton2, &QToolButton::clicked, this, [this] {
    if (editor_.StepFontSize(false)) CaptionChanged();
  });
  // FontStyle bits: 1 bold, 2 italic, 4 underline. A click flips its bit with XOR, e.g. style 3
  // (bold and italic) with an italic click becomes 1.
  const std::pair<QToolButton*, int> styles[] = {{BoldBtn, 1}, {ItalicBtn, 2}, {UnderLineBtn, 4}};
  for (const auto& [b, bit] : styles)
    connect(b, &QToolButton::clicked, this, [this, bit = bit] {
      EditCaption([&](TstrLayer& c) { c.FontStyle = std::uint8_t(c.FontStyle ^ bit); });
    });
  // clicked, unlike toggled, fires only on user action, so UpdateTextControls' setChecked does not
  // write back into the caption.
  connect(ShadowBox, &QCheckBox::clicked, this,
          [this](bool on) { EditCaption([&](TstrLayer& c) { c.Shadow = on; }); });
  return main;
}

// The four alignments (left, centre, right, free) in row 1 of the font group, one checked at a time.
void TEditSlideForm::CreateAlignButtons(QWidget* main, QGridLayout& g) {
  // Alignment codes: 0 left, 1 right, 2 centred, 3 free. Align2Btn is centred and Align3Btn is
  // right, which puts the columns in the order left, centre, right, free.
  Align1Btn = ToolButton(main, "Align1Btn");
  Align2Btn = ToolButton(main, "Align2Btn");
  Align3Btn = ToolButton(main, "Align3Btn");
  Align4Btn = ToolButton(main, "Align4Btn");
  const std::pair<QToolButton*, int> aligns[] = {
      {Align1Btn, 0}, {Align2Btn, 2}, {Align3Btn, 1}, {Align4Btn, 3}};
  // A QButtonGroup is exclusive by default, so checking one alignment button unchecks the others.
  auto* alignGroup = new QButtonGroup(this);
  int col = 0;
  for (const auto& [b, a] : aligns) {
    b->setIcon(AlignIcon(a));
    b->setCheckable(true);
    alignGroup->addButton(b);
    g.addWidget(b, 1, col++);
  }
  // Every click re-aligns through editor_, even on the button already checked.
  for (const auto& [b, a] : aligns)
    connect(b, &QToolButton::clicked, this, [this, a = a] {
      editor_.AlignCaption(a);
      CaptionChanged();
    });
}

// The caption's fill: a colour, a gradient or a picture.
QGroupBox* TEditSlideForm::CreateTextFillGroup(QWidget* page) {
  auto* fill = Named(new QGroupBox(QStringLiteral("Заливка текста:"), page), "GroupBox5");
  auto* f = new QGridLayout(fill);
  RadioButton4 = Named(new QRadioButton(QStringLiteral("Заливка цветом"), fill), "RadioButton4");
  RadioButton5 = Named(new QRadioButton(QStringLiteral("Градиент"), fill), "RadioButton5");
  RadioButton6 = Named(new QRadioButton(QStringLiteral("Фоновое изображение"), fill), "RadioButton6");
  TextShape = ToolButton(fill, "TextShape");
  TextShape->setToolTip(QStringLiteral("Выбрать цвет..."));
  GradientBox = Combo(fill, "GradientBox");
  GradientBox->setIconSize(QSize(64, 14));
  // Entries are numbered from 1 but the item index is the preset index itself, so GradientIndex is
  // the combo index (0 for entry "1").
  for (int p = 0; p < GradientPresetCount; ++p) GradientBox->addItem(GradientIcon(p), QString::number(p + 1));
  PictureFilenameEdit2 = Named(new QLineEdit(fill), "PictureFilenameEdit2");
  PictureFilenameEdit2->setReadOnly(true);
  auto* textureButton = ToolButton(fill, "TextureButton", QStringLiteral("..."));
  f->addWidget(RadioButton4, 0, 0);
  f->addWidget(TextShape, 0, 1);
  f->addWidget(RadioButton5, 1, 0);
  f->addWidget(GradientBox, 1, 1);
  f->addWidget(RadioButton6, 2, 0);
  f->addWidget(PictureFilenameEdit2, 3, 0);
  f->addWidget(textureButton, 3, 1);

  // Modes: 0 colour, 1 gradient, 2 picture. clicked is used so UpdateTextControls' setChecked does
  // not apply a mode.
  connect(RadioButton4, &QRadioButton::clicked, this, [this] { FillRadioClicked(0); });
  connect(RadioButton5, &QRadioButton::clicked, this, [this] { FillRadioClicked(1); });
  connect(RadioButton6, &QRadioButton::clicked, this, [this] { FillRadioClicked(2); });
  connect(TextShape, &QToolButton::clicked, this, [this] { ChooseTextColor(); });
  // UpdateTextControls blocks this signal while it shows a caption's gradient, so only user
  // choices reach the caption.
  connect(GradientBox, &QComboBox::currentIndexChanged, this,
          [this](int i) { EditCaption([&](TstrLayer& c) { c.GradientIndex = i; }); });
  connect(textureButton, &QToolButton::clicked, this, [this] { ChooseTexture(); });
  return fill;
}

// The outline and the rotation.
QGroupBox* TEditSlideForm::CreateOutlineGroup(QWidget* page) {
  auto* more = Named(new QGroupBox(QStringLiteral("Дополнительные параметры:"), page), "GroupBox6");
  auto* m = new QGridLayout(more);
  ConturCheckBox = Check(more, "ConturCheckBox", "Рисовать контур");
  ConturShape = ToolButton(more, "ConturShape");
  ConturBar = Named(new QSlider(Qt::Horizontal, more), "ConturBar");
  // The outline width runs from 1 to 6 and the rotation from -180 to 180 degrees.
  ConturBar->setRange(1, 6);
  AngleBar = Named(new QSlider(Qt::Horizontal, more), "AngleBar");
  AngleBar->setRange(-180, 180);
  AngleLabel = Label(more, "AngleLabel", "0");
  AngleLabel->setProperty("untranslated", true);
  AngleButton = Button(more, "AngleButton", "Сброс");
  m->addWidget(ConturCheckBox, 0, 0);
  m->addWidget(Label(more, "ConturColorLabel", "Цвет:"), 0, 1);
  m->addWidget(ConturShape, 0, 2);
  m->addWidget(Label(more, "ConturWidthLabel", "Толщина линии:"), 1, 0);
  m->addWidget(ConturBar, 1, 1, 1, 2);
  m->addWidget(Label(more, "AngleCaptionLabel", "Поворот:"), 2, 0);
  m->addWidget(AngleBar, 2, 1);
  m->addWidget(AngleLabel, 2, 2);
  m->addWidget(AngleButton, 3, 2);

  connect(ConturCheckBox, &QCheckBox::clicked, this,
          [this](bool on) { EditCaption([&](TstrLayer& c) { c.Outline = on; }); });
  connect(ConturShape, &QToolButton::clicked, this, [this] { ChooseOutlineColor(); });
  // Moving the width slider turns the outline check on. setChecked does not emit clicked, so
  // nothing is applied here; RetypeTimerFired later applies width and outline together. The guards
  // stop this while the controls are being filled.
  connect(ConturBar, &QSlider::valueChanged, this, [this] {
    if (reentryGuard_ || editor_.UpdatingControls) return;
    reentryGuard_ = true;
    ConturCheckBox->setChecked(true);
    RetypeTimer->start();
    reentryGuard_ = false;
  });
  // The slider holds the negated angle (UpdateTextControls sets it to -Angle), so the label
  // negates it back; e.g. a caption at 30° has the slider at -30. The label follows even while the
  // controls are filled, but only user moves start the rotation timer.
  connect(AngleBar, &QSlider::valueChanged, this, [this](int pos) {
    AngleLabel->setText(QString::number(-pos) + QStringLiteral("°"));
    if (reentryGuard_ || editor_.UpdatingControls) return;
    RotationTimer->start();
  });
  // Reset goes through setValue, so valueChanged starts the rotation timer as for a user move.
  connect(AngleButton, &QPushButton::clicked, this, [this] { AngleBar->setValue(0); });
  return more;
}

// The caption's text, retyped as it is edited.
QGroupBox* TEditSlideForm::CreateCaptionTextGroup(QWidget* page) {
  auto* textGroup = Named(new QGroupBox(QStringLiteral("Текст:"), page), "GroupBox7");
  auto* t = new QHBoxLayout(textGroup);
  Edit1 = Named(new QLineEdit(textGroup), "Edit1");
  AutoTextPasteButton = Button(textGroup, "AutoTextPasteButton", "Спец. вставка");
  t->addWidget(Edit1, 1);
  t->addWidget(AutoTextPasteButton);

  // textEdited fires on typing, not on setText. If editor_ refuses to change an auto-text caption,
  // the field goes back to the caption's text. Otherwise the caption is switched to free alignment
  // and retyped once typing pauses.
  connect(Edit1, &QLineEdit::textEdited, this, [this] {
    TstrLayer* c = editor_.SelectedCaption();
    if (!c) return;
    if (!editor_.ConfirmAutoTextEdit(*c)) {
      UpdateTextControls();
      return;
    }
    c->Alignment = 3;
    Align4Btn->setChecked(true);
    RetypeTimer->start();
  });
  // When editing ends (Enter or leaving the field), a pending retype runs at once instead of
  // waiting for the timer.
  connect(Edit1, &QLineEdit::editingFinished, this, [this] {
    if (RetypeTimer->isActive()) {
      RetypeTimer->stop();
      RetypeTimerFired();
    }
  });
  return textGroup;
}

// Changes the selected caption and redraws it; the controls go back when the change is refused.
void TEditSlideForm::EditCaption(const std::function<void(TstrLayer&)>& change) {
  // editor_.ChangeCaption runs change on the selected caption and reports whether the change was
  // made.
  if (editor_.ChangeCaption(change))
    CaptionChanged();
  else
    UpdateTextControls();
}

// Menu items and the text field menu reuse the buttons' click handlers, so a menu does exactly
// what its button does.
void TEditSlideForm::CreateMenus() {
  PictureMenu = Named(new QMenu(this), "PictureMenu");
  CaptionMenu = Named(new QMenu(this), "CaptionMenu");
  TextFieldsMenu = Named(new QMenu(this), "TextFieldsMenu");
  auto action = [this](QMenu* menu, const char* name, const QString& text) {
    auto* a = Named(new QAction(text, this), name);
    menu->addAction(a);
    return a;
  };
  QAction* replace = action(PictureMenu, "ReplaceItem", QStringLiteral("Заменить изображение..."));
  QAction* addText = action(PictureMenu, "AddTextItem", QStringLiteral("Добавить новый текст"));
  QAction* stretch = action(PictureMenu, "StretchItem", QStringLiteral("Растянуть "));
  QAction* center = action(PictureMenu, "CenterItem", QStringLiteral("Разместить по центру"));
  QAction* del = action(PictureMenu, "DeleteItem", QStringLiteral("Удалить"));
  QAction* addText2 = action(CaptionMenu, "AddTextItem2", QStringLiteral("Добавить новый текст"));
  QAction* delText = action(CaptionMenu, "DeleteTextItem", QStringLiteral("Удалить текст"));
  CaptionMenu->addSeparator();
  QAction* front = action(CaptionMenu, "BringForwardItem", QStringLiteral("Переместить вперёд"));
  QAction* back = action(CaptionMenu, "SendBackwardItem", QStringLiteral("Переместить назад"));
  // OrderCaption moves the selected caption one step forward (up) or back and reports whether the
  // order changed; only then is the canvas redrawn.
  for (auto [a, up] : {std::pair{front, true}, std::pair{back, false}})
    connect(a, &QAction::triggered, this, [this, up = up] {
      if (editor_.OrderCaption(up)) CanvasChanged();
    });
  connect(replace, &QAction::triggered, this, [this] { PictureReplaceClick(); });
  for (QAction* a : {addText, addText2}) connect(a, &QAction::triggered, AddTextButton, &QPushButton::click);
  connect(stretch, &QAction::triggered, StretchButton, &QPushButton::click);
  connect(center, &QAction::triggered, CenterButton, &QPushButton::click);
  connect(del, &QAction::triggered, this, [this] { DeletePictureClick(); });
  connect(delText, &QAction::triggered, DeleteTextButton, &QPushButton::click);

  // The keys of both canvas menus, on the canvas.
  auto* ctrlT = Named(new QAction(this), "AddTextKey");
  // Ctrl+T belongs to the whole dialog. Delete is a widget shortcut on the canvas, so it fires
  // only while the canvas has focus, and Delete in a text field still edits the text.
  ctrlT->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  connect(ctrlT, &QAction::triggered, AddTextButton, &QPushButton::click);
  auto* delKey = Named(new QAction(this), "DeleteKey");
  delKey->setShortcut(QKeySequence(Qt::Key_Delete));
  delKey->setShortcutContext(Qt::WidgetShortcut);
  // Delete removes the selected caption if there is one, else the selected picture layer; anything
  // else is ignored.
  connect(delKey, &QAction::triggered, this, [this] {
    if (editor_.SelectedCaption())
      DeleteTextButton->click();
    else if (editor_.Selected() && editor_.Selected()->Tag == ltPicture)
      DeletePictureClick();
  });
  addAction(ctrlT);
  Image32->addAction(delKey);

  // Each item inserts "[&key]" with the key at the same index in TextFieldKeys; an index beyond
  // the keys inserts nothing.
  for (std::size_t i = 0; i < TextFieldCaptions.size(); ++i) {
    QAction* a = TextFieldsMenu->addAction(Q(TextFieldCaptions[i]));
    a->setData(int(i));
    connect(a, &QAction::triggered, this, [this, i] {
      if (i >= TextFieldKeys.size()) return;
      Edit1->setText(Edit1->text() + QStringLiteral("[&") + Q(TextFieldKeys[i]) + QLatin1Char(']'));
      // setText does not emit textEdited, so it is emitted by hand; the insertion then takes the
      // typing path, with its confirmation, free alignment and delayed retype.
      emit Edit1->textEdited(Edit1->text());
    });
  }
  connect(AutoTextPasteButton, &QPushButton::clicked, this, [this] {
    TextFieldsMenu->popup(AutoTextPasteButton->mapToGlobal(QPoint(0, AutoTextPasteButton->height())));
  });
  // The menu has one item; choosing it unchecks PreviewBox, whose toggled handler turns the theme
  // off and hides the preview.
  connect(PreviewImage, &QLabel::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    QAction* off = menu.addAction(QStringLiteral("Не применять оформление к данному слайду"));
    if (menu.exec(PreviewImage->mapToGlobal(p)) == off) PreviewBox->setChecked(false);
  });
}

// ---------------------------------------------------------------------------------------
// Opening

void TEditSlideForm::OpenSlide(int index) {
  // The theme group shows only when the show has a theme name.
  ThemeGroup->setVisible(!editor_.Show.GetThemeName().empty());
  // The frame lets go of the layers before they are drawn anew.
  Image32->Select(nullptr);
  // The wait cursor covers the load alone; the controls are filled only if the slide opened.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool ok = editor_.OpenSlide(index);
  QApplication::restoreOverrideCursor();
  if (ok) LoadControls();
}

bool TEditSlideForm::OpenTemplate(const std::string& name) {
  // The form is rearranged for a template before the template opens, so LoadControls then works on
  // the template layout.
  ArrangeForTemplate();
  Image32->Select(nullptr);
  if (!editor_.OpenTemplate(name)) return false;
  LoadControls();
  return true;
}

void TEditSlideForm::ArrangeForTemplate() {
  PrevButton->hide();
  NextButton->hide();
  AddTemplateButton->hide();
  SlideGroup->hide();
  // In template mode the window title and the theme check box take their template captions, and
  // FitPageControl remeasures for them.
  setWindowTitle(Q(CAPTION_EDIT_TEMP));
  PreviewBox->setText(Q(CAPTION_SET_THEMES));
  PreviewImage->hide();
  FitPageControl();
}

void TEditSlideForm::FitPageControl() {
  // The pages are 340 pixels wide; a caption that needs more (a longer language, the template's
  // theme check box) widens them, so that no caption is cut at the panel's edge.
  constexpr int designWidth = 340;
  // A caption changed since the layouts last ran is in none of their cached sizes yet.
  for (QWidget* w : PageControl1->findChildren<QWidget*>()) w->updateGeometry();
  // The width is the larger of 340 and what the pages need, e.g. a minimum of 380 gives 380, and
  // one of 300 gives 340.
  PageControl1->setFixedWidth(std::max(designWidth, PageControl1->minimumSizeHint().width()));
}

void TEditSlideForm::LoadControls() {
  // The canvas takes the editor's layers anew, after its frame has let go of the old ones.
  Image32->Select(nullptr);
  Image32->SetLayers(&editor_.View.Layers);
  {
    // Blocked signals keep these values from going back to editor_ through the valueChanged
    // handlers.
    const TQuiet a(SlideIntervalEdit), b(EffectInvervalEdit);
    SlideIntervalEdit->setValue(editor_.SlideInterval);
    EffectInvervalEdit->setValue(editor_.EffectInterval);
    for (QWidget* w : {static_cast<QWidget*>(EffectInvervalEdit), static_cast<QWidget*>(EffectLabel),
                       static_cast<QWidget*>(EffectUnitLabel)})
      w->setEnabled(editor_.EffectIntervalEnabled);
    // With the effect duration disabled, the field is shown empty instead of a value.
    if (!editor_.EffectIntervalEnabled) EffectInvervalEdit->clear();
  }
  {
    const TBackgroundObject& b = editor_.Background;
    const TQuiet q1(RadioButton1), q2(RadioButton2), q3(RadioButton3), q4(GradientStyleBox), q5(TextureBox);
    // FillColor1 goes to Shape2 and FillColor2 to Shape1, the reverse of what
    // BackgroundControlChanged stores, so the two round-trip unchanged.
    shape2Color_ = b.FillColor1;
    shape1Color_ = b.FillColor2;
    SetSwatch(Shape1, shape1Color_);
    SetSwatch(Shape2, shape2Color_);
    // A gradient style beyond the list shows as the last style; PictureStyle 1 shows as texture,
    // any other value as stretched.
    GradientStyleBox->setCurrentIndex(std::min<int>(b.GradientStyle, GradientStyleCount - 1));
    TextureBox->setCurrentIndex(b.PictureStyle == 1 ? 1 : 0);
    // The radio checked below follows FillStyle: 1 gradient, 2 picture, any other value solid
    // colour.
    PictureFilenameEdit->setText(QFileName(b.PictureName));
    (b.FillStyle == 1 ? RadioButton2 : b.FillStyle == 2 ? RadioButton3 : RadioButton1)->setChecked(true);
    ShowBackgroundGradient(GradientPreview->Gradient(), b.FillColor1, b.FillColor2, b.GradientStyle);
    GradientPreview->Changed();
  }
  // The radio signals were blocked, so their toggled handler did not run; the group's layout is
  // set here instead.
  LayoutBackgroundGroup();
  const int count = editor_.Show.GetSlideCount();
  // Previous needs a slide before this one and Next one after it; e.g. with 5 slides, index 4
  // disables Next.
  PrevButton->setEnabled(editor_.SlideIndex > 0);
  NextButton->setEnabled(editor_.SlideIndex >= 0 && editor_.SlideIndex < count - 1);
  {
    const TQuiet q(PreviewBox);
    PreviewBox->setChecked(editor_.ThemeEnabled);
    PreviewImage->setVisible(editor_.ThemeEnabled && !editor_.TemplateMode());
  }
  UpdatePictureButtons();
  UpdateStatusBar();
  // Each opened slide starts at automatic zoom.
  ZoomBox->setCurrentIndex(0);
  autoZoom_ = true;
  ApplyAutoZoom();
  SelectLayer(nullptr);
  CanvasChanged();
}

// ---------------------------------------------------------------------------------------
// Canvas, selection and zoom

void TEditSlideForm::CanvasChanged() {
  // The canvas repaints now; the theme preview, which composes the whole slide, waits for the
  // timer, so bursts of changes draw it once.
  Image32->Changed();
  PreviewTimer->start();
}

void TEditSlideForm::SelectLayer(TBitmapLayer* layer) {
  // editor_ decides what ends up selected, so the form reads Selected() back instead of trusting
  // layer.
  editor_.Select(layer);
  TBitmapLayer* selected = editor_.Selected();
  SyncFrame();
  // A caption shows the text page and the caption menu. A picture shows the properties page and
  // the picture menu. Anything else keeps the page and offers the caption menu for adding text.
  if (editor_.SelectedCaption()) {
    canvasMenu_ = CaptionMenu;
    PageControl1->setCurrentIndex(1);
  } else if (selected && selected->Tag == ltPicture) {
    canvasMenu_ = PictureMenu;
    PageControl1->setCurrentIndex(0);
  } else {
    canvasMenu_ = CaptionMenu;
  }
  UpdateTextControls();
}

void TEditSlideForm::SyncFrame() {
  // The frame follows whatever editor_ has selected, including nothing.
  TBitmapLayer* selected = editor_.Selected();
  Image32->Select(selected);
  // A picture's border moves with it.
  if (selected && selected->Tag == ltPicture)
    if (TBitmapLayer* border = editor_.BorderLayer()) Image32->Frame.Companions = {border};
}

void TEditSlideForm::ApplyAutoZoom() {
  // An empty canvas leaves the scale unchanged.
  const TLayerCollection& l = editor_.View.Layers;
  if (l.CanvasWidth() <= 0 || l.CanvasHeight() <= 0) return;
  // The fit uses the canvas widget's size minus its frame on both sides, and passes the scroll bar
  // thickness to AutoScale; a non-positive result leaves the scale as it is.
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int frame = Image32->frameWidth() * 2;
  const double s = AutoScale(Image32->width() - frame, Image32->height() - frame, sb, sb, l.CanvasWidth(),
                             l.CanvasHeight());
  if (s > 0) Image32->SetScale(s);
}

void TEditSlideForm::ApplyZoomText(const std::string& text) {
  // ParseZoomText gets the current scale with the text and returns the scale to use along with the
  // text to show.
  std::string shown;
  const double s = ParseZoomText(text, Image32->Scale(), shown);
  autoZoom_ = false;
  Image32->SetScale(s);
  const TQuiet q(ZoomBox);
  ZoomBox->setEditText(Q(shown));
  // The cursor is put one place before the end of the shown text.
  ZoomBox->lineEdit()->setCursorPosition(int(Q(shown).size()) - 1);
}

// ---------------------------------------------------------------------------------------
// Background

void TEditSlideForm::SetSwatch(QToolButton* button, TColor color) {
  // A swatch is a 40 by 16 pixmap filled with the colour, used as the button's icon at full size.
  QPixmap pm(40, 16);
  pm.fill(ToQColor(color));
  button->setIcon(QIcon(pm));
  button->setIconSize(pm.size());
}

void TEditSlideForm::LayoutBackgroundGroup() {
  // Solid shows Shape2 only; gradient shows both swatches, the style box and the preview; picture
  // shows the texture box, its label and the file name field.
  const bool solid = RadioButton1->isChecked(), gradient = RadioButton2->isChecked();
  const bool picture = RadioButton3->isChecked();
  TextureBox->setVisible(picture);
  TextureLabel->setVisible(picture);
  PictureFilenameEdit->setVisible(picture);
  Shape2->setVisible(solid || gradient);
  Shape1->setVisible(gradient);
  GradientStyleBox->setVisible(gradient);
  GradientPreview->setVisible(gradient);
  // Showing or hiding controls changes the needed width, so the pages are remeasured.
  FitPageControl();
}

void TEditSlideForm::BackgroundControlChanged() {
  // The new background starts as a copy of the current one, so fields the form does not show keep
  // their values.
  TBackgroundObject b = editor_.Background;
  b.FillStyle = RadioButton2->isChecked() ? 1 : RadioButton3->isChecked() ? 2 : 0;
  b.FillColor1 = shape2Color_;
  b.FillColor2 = shape1Color_;
  // An empty combo reports index -1, which is stored as 0.
  b.GradientStyle = std::uint8_t(std::max(0, GradientStyleBox->currentIndex()));
  b.PictureName = StdFileName(PictureFilenameEdit->text());
  b.PictureStyle = std::uint8_t(std::max(0, TextureBox->currentIndex()));
  editor_.SetBackground(b);
  ShowBackgroundGradient(GradientPreview->Gradient(), b.FillColor1, b.FillColor2, b.GradientStyle);
  GradientPreview->Changed();
  CanvasChanged();
}

bool TEditSlideForm::eventFilter(QObject* watched, QEvent* e) {
  // The press is consumed whether or not a file is chosen; the dialog starts in the folder of the
  // current file. Every other event goes to QDialog.
  if (watched == PictureFilenameEdit && e->type() == QEvent::MouseButtonPress) {
    const QString start = QFileInfo(PictureFilenameEdit->text()).absolutePath();
    const QString file = QFileDialog::getOpenFileName(this, QString(), start, Filter(CAPTION_IMG_2_FILTER));
    if (!file.isEmpty()) {
      PictureFilenameEdit->setText(file);
      BackgroundControlChanged();
    }
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------
// Picture

void TEditSlideForm::UpdatePictureButtons() {
  // All three picture buttons are disabled once the picture has been deleted from the slide.
  for (QPushButton* b : {StretchButton, CenterButton, DeletePictureButton})
    b->setEnabled(!editor_.PictureDeleted);
}

void TEditSlideForm::UpdateStatusBar() {
  StatusPanel0->setText(OneLineName(editor_.StatusFileText()));
  StatusPanel1->setText(Q(editor_.StatusSizeText()));
  StatusPanel2->setText(Q(editor_.StatusQualityText()));
  // Empty file and size panels are hidden; the quality panel always stays and takes the spare
  // width.
  StatusPanel0->setVisible(!StatusPanel0->text().isEmpty());
  StatusPanel1->setVisible(!StatusPanel1->text().isEmpty());
}

void TEditSlideForm::PictureReplaceClick() {
  // The dialog starts in the folder of the slide's current picture.
  const QString file = QFileDialog::getOpenFileName(
      this, QString(), QFileInfo(QFileName(editor_.PictureFile)).absolutePath(), Filter(CAPTION_IMG_FILTER));
  if (file.isEmpty()) return;
  const std::string error = editor_.ReplacePicture(StdFileName(file));
  // A non-empty string from ReplacePicture is an error; it is shown and the form is left as it
  // was.
  if (!error.empty()) {
    ShowMessageBox(error, MB_ICONWARNING);
    return;
  }
  SyncFrame();
  UpdatePictureButtons();
  UpdateStatusBar();
  CanvasChanged();
}

void TEditSlideForm::DeletePictureClick() {
  // When editor_ deletes nothing, the form is not touched.
  if (!editor_.DeletePicture()) return;
  SyncFrame();
  UpdatePictureButtons();
  UpdateStatusBar();
  UpdateTextControls();
  CanvasChanged();
}

// ---------------------------------------------------------------------------------------
// Captions

void TEditSlideForm::UpdateTextControls() {
  // Every caption control is enabled only while a caption is selected; with none, they are
  // disabled and keep the values they showed.
  TstrLayer* c = editor_.SelectedCaption();
  const bool on = c != nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{FontBox,
                                                    TextButton1,
                                                    TextButton2,
                                                    DeleteTextButton,
                                                    BoldBtn,
                                                    ItalicBtn,
                                                    UnderLineBtn,
                                                    Align1Btn,
                                                    Align2Btn,
                                                    Align3Btn,
                                                    Align4Btn,
                                                    ShadowBox,
                                                    AutoTextPasteButton,
                                                    Edit1,
                                                    RadioButton4,
                                                    RadioButton5,
                                                    RadioButton6,
                                                    GradientBox,
                                                    PictureFilenameEdit2,
                                                    TextShape,
                                                    AngleBar,
                                                    AngleLabel,
                                                    AngleButton,
                                                    ConturCheckBox,
                                                    ConturShape,
                                                    ConturBar})
    w->setEnabled(on);
  if (!c) return;
  // UpdatingControls and the blocked signals together keep the setters below from writing back
  // into the caption or starting the retype and rotation timers.
  editor_.UpdatingControls = true;
  std::vector<std::unique_ptr<TQuiet>> quiet;
  for (QObject* o : std::initializer_list<QObject*>{FontBox, BoldBtn, ItalicBtn, UnderLineBtn, Edit1,
                                                    ShadowBox, AngleBar, GradientBox, ConturBar,
                                                    ConturCheckBox, RadioButton4, RadioButton5, RadioButton6})
    quiet.push_back(std::make_unique<TQuiet>(o));
  // A font missing from the list gives index -1, so the box shows no font; the blocked signal
  // keeps the "Arial" fallback from being applied.
  FontBox->setCurrentIndex(FontBox->findText(Q(c->FontName), Qt::MatchFixedString));
  BoldBtn->setChecked(c->FontStyle & 1);
  ItalicBtn->setChecked(c->FontStyle & 2);
  UnderLineBtn->setChecked(c->FontStyle & 4);
  Edit1->setText(Q(c->SourceText));
  QToolButton* aligns[] = {Align1Btn, Align3Btn, Align2Btn, Align4Btn};
  // The array maps each alignment code to its button, e.g. code 1 (right) to Align3Btn; a code of
  // 4 or more leaves the previous check.
  if (c->Alignment < 4) aligns[c->Alignment]->setChecked(true);
  ShadowBox->setChecked(c->Shadow);
  AngleBar->setValue(-c->Angle);
  AngleLabel->setText(QString::number(c->Angle) + QStringLiteral("°"));
  textColor_ = WinColorFrom32(c->TextColor);
  SetSwatch(TextShape, textColor_);
  // An out-of-range gradient index shows as the nearest preset.
  GradientBox->setCurrentIndex(std::clamp(c->GradientIndex, 0, GradientPresetCount - 1));
  PictureFilenameEdit2->setText(QFileName(c->TextureFileName));
  outlineColor_ = WinColorFrom32(c->OutlineColor);
  SetSwatch(ConturShape, outlineColor_);
  // The width is rounded and held within the slider's range, e.g. 2.6 shows as 3 and 0 as 1.
  ConturBar->setValue(std::clamp(int(std::lround(c->OutlineWidth)), 1, 6));
  ConturCheckBox->setChecked(c->Outline);
  (c->FillMode == 1 ? RadioButton5 : c->FillMode == 2 ? RadioButton6 : RadioButton4)->setChecked(true);
  // Only the control for the current fill mode is shown: the swatch for colour, the preset list
  // for gradient, the file name for picture.
  TextShape->setVisible(c->FillMode == 0);
  GradientBox->setVisible(c->FillMode == 1);
  PictureFilenameEdit2->setVisible(c->FillMode == 2);
  // Clearing the vector restores each object's own blocking state before the flag is lowered.
  quiet.clear();
  editor_.UpdatingControls = false;
}

void TEditSlideForm::CaptionChanged() {
  SyncFrame();
  UpdateTextControls();
  CanvasChanged();
}

void TEditSlideForm::FillRadioClicked(int mode) {
  // Without a selected caption there is nothing to fill.
  TstrLayer* c = editor_.SelectedCaption();
  if (!c) return;
  const std::string file = StdFileName(PictureFilenameEdit2->text());
  TBitmap32 texture;
  bool textureFailed = false;
  // Picture fill loads the file named in the field if it exists; a loader exception just leaves
  // the texture empty, which counts as a failure.
  if (mode == 2) {
    if (QFileInfo(QFileName(file)).isFile()) {
      try {
        texture = LoadPicture(file);
      } catch (const std::exception&) {
      }
      textureFailed = texture.Empty();
    }
    // With no loaded texture (no file, or a failed load), a 1 by 1 bitmap stands in, so picture
    // fill always has a bitmap.
    if (texture.Empty()) {
      texture.SetSize(1, 1);
      texture.Clear(0xFFFFFFFFu);
    }
  }
  // The texture is moved in only for picture fill; a gradient keeps the colour and texture the
  // caption had.
  const bool ok = editor_.ChangeCaption([&](TstrLayer& l) {
    l.FillMode = std::uint8_t(mode);
    if (mode == 0) l.TextColor = Color32FromWin(textColor_);
    if (mode == 2) {
      l.TextureFileName = file;
      l.Texture = std::move(texture);
    }
  });
  // The warning is given only for a file that exists but did not load; a missing file or empty
  // field gives none.
  if (textureFailed) ShowMessageBox(MSG_TEXTURE_NO_LOAD, MB_ICONWARNING);
  if (ok)
    CaptionChanged();
  else
    UpdateTextControls();
}

void TEditSlideForm::ChooseTextColor() {
  // Choosing a colour also switches the caption to colour fill through FillRadioClicked(0), which
  // applies textColor_.
  const QColor c = QColorDialog::getColor(ToQColor(textColor_), this);
  if (!c.isValid()) return;
  textColor_ = FromQColor(c);
  SetSwatch(TextShape, textColor_);
  RadioButton4->setChecked(true);
  FillRadioClicked(0);
}

void TEditSlideForm::ChooseOutlineColor() {
  // Choosing an outline colour also turns the outline on.
  const QColor c = QColorDialog::getColor(ToQColor(outlineColor_), this);
  if (!c.isValid()) return;
  outlineColor_ = FromQColor(c);
  SetSwatch(ConturShape, outlineColor_);
  if (editor_.ChangeCaption([&](TstrLayer& l) {
        l.Outline = true;
        l.OutlineColor = Color32FromWin(outlineColor_);
      }))
    CaptionChanged();
  else
    UpdateTextControls();
}

void TEditSlideForm::ChooseTexture() {
  // The dialog opens only with a caption selected; the file name field changes only when editor_
  // accepts the texture.
  if (!editor_.SelectedCaption()) return;
  const QString file = QFileDialog::getOpenFileName(
      this, QString(), QFileInfo(PictureFilenameEdit2->text()).absolutePath(), Filter(CAPTION_IMG_2_FILTER));
  if (file.isEmpty()) return;
  if (editor_.SetCaptionTexture(StdFileName(file))) {
    PictureFilenameEdit2->setText(file);
    CaptionChanged();
  }
}

void TEditSlideForm::RetypeTimerFired() {
  // Runs when typing or width changes pause, or at once when editing ends.
  TstrLayer* c = editor_.SelectedCaption();
  if (!c) return;
  const std::string text = S(Edit1->text());
  const float width = float(ConturBar->value());
  // When text, width and outline already match the caption, nothing is changed or redrawn.
  if (c->SourceText == text && c->OutlineWidth == width && c->Outline == ConturCheckBox->isChecked()) return;
  const bool outline = ConturCheckBox->isChecked();
  // The question was asked when the typing began.
  editor_.ChangeCaption(
      [&](TstrLayer& l) {
        l.Outline = outline;
        l.OutlineWidth = width;
        l.SourceText = text;
      },
      false);
  CaptionChanged();
}

void TEditSlideForm::RotationTimerFired() {
  // The slider value is negated back into the caption angle; a refused rotation returns the slider
  // to the caption's angle.
  if (editor_.RotateCaption(-AngleBar->value()))
    CaptionChanged();
  else
    UpdateTextControls();
}

// ---------------------------------------------------------------------------------------
// Theme preview

void TEditSlideForm::DrawPreview() {
  const TLayerCollection& layers = editor_.View.Layers;
  // Nothing is drawn while the preview is hidden or the canvas is empty.
  if (!PreviewImage->isVisible() || layers.CanvasWidth() <= 0 || layers.CanvasHeight() <= 0) return;
  const int w = PreviewImage->width();
  // The height keeps the canvas proportions, e.g. width 300 for a 1920 by 1080 canvas gives 300 *
  // 1080 / 1920 = 168.75, rounded to 169; at least 1.
  const int h = std::max(1, int(std::lround(double(w) * layers.CanvasHeight() / layers.CanvasWidth())));
  TSlideView view;
  view.Layers.SetCanvasSize(layers.CanvasWidth(), layers.CanvasHeight());
  // All slide layers are painted into one bitmap layer covering the whole canvas, so the theme is
  // applied to the slide as a single picture.
  TBitmapLayer& composed = view.Layers.Add();
  composed.Bitmap.SetSize(w, h);
  composed.Bitmap.Clear(0xFF000000u);
  layers.Paint(composed.Bitmap);
  composed.Location = view.Layers.CanvasRect();
  // The theme is laid over a separate view, so the slide's own layers stay unchanged.
  ApplyThemeToView(editor_.Show.Theme, view);
  TBitmap32 out(w, h);
  out.Clear(0xFF000000u);
  view.Layers.Paint(out);
  PreviewImage->setPixmap(QPixmap::fromImage(OpaqueBitmapImage(out).copy()));
}

// ---------------------------------------------------------------------------------------
// Saving and closing

bool TEditSlideForm::AskName(std::string& name) {
  // A caller's AskTemplateName replaces the built-in dialog.
  if (AskTemplateName) return AskTemplateName(name);
  bool ok = false;
  // The title of the name dialog, in the interface language.
  const std::string title =
      ReadLangString("EditNameForm", "EditNameForm.Caption", "Добавление нового шаблона");
  const QString typed = QInputDialog::getText(this, Q(title), QString(), QLineEdit::Normal, Q(name), &ok);
  // A cancelled dialog or an empty name returns false and leaves name unchanged.
  if (!ok || typed.isEmpty()) return false;
  name = S(typed);
  return true;
}

void TEditSlideForm::SaveClick() {
  // Without changes the dialog closes with mrNothingToSave and saves nothing.
  if (!editor_.SlideModified && !editor_.BackgroundModified) {
    done(mrNothingToSave);
    return;
  }
  // For a project slide the result of SaveProjectSlide becomes the dialog's result; OnSlideSaved
  // is told which slide was saved.
  if (!editor_.TemplateMode()) {
    const int r = editor_.SaveProjectSlide();
    if (OnSlideSaved) OnSlideSaved(editor_.SlideIndex);
    done(r);
    return;
  }
  std::string name = editor_.TemplateName;
  // The default template is never overwritten: saving it asks for a new name, offered as
  // CAPTION_TEMP_MY; a cancelled name keeps the dialog open.
  if (name == DefaultTemplateName) {
    name = CAPTION_TEMP_MY;
    if (!AskName(name)) return;
  }
  // The selection frame is hidden while SaveAsTemplate runs and shown again afterwards; after an
  // error the dialog stays open.
  Image32->Frame.Visible = false;
  const std::string error = editor_.SaveAsTemplate(name);
  Image32->Frame.Visible = true;
  if (!error.empty()) {
    ShowMessageBox(error, MB_ICONWARNING);
    return;
  }
  if (OnTemplateSaved) OnTemplateSaved(name);
  done(mrSlideSaved);
}

void TEditSlideForm::AddToTemplatesClick() {
  // The dialog stays open after adding; success is reported in a message and to OnTemplateSaved.
  std::string name = CAPTION_TEMP_MY;
  if (!AskName(name)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string error = editor_.AddToTemplates(name);
  QApplication::restoreOverrideCursor();
  if (!error.empty()) {
    ShowMessageBox(error, MB_ICONWARNING);
    return;
  }
  ShowMessageBox(MSG_TEMP_SAVE, MB_ICONINFORMATION);
  if (OnTemplateSaved) OnTemplateSaved(name);
}

void TEditSlideForm::ChangeSlide(int delta) {
  const int next = editor_.SlideIndex + delta;
  // Templates have no neighbours, and moves past either end are ignored.
  if (editor_.TemplateMode() || next < 0 || next >= editor_.Show.GetSlideCount()) return;
  if (editor_.SlideModified || editor_.BackgroundModified) {
    // Cancel stays on this slide; Yes saves it and marks the show modified before moving; No moves
    // on and drops the changes.
    const int r = ShowMessageBox(MSG_SLIDE_CHANGE, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (r == IDCANCEL) return;
    if (r == IDYES) {
      editor_.SaveSlide();
      editor_.Show.Modified = true;
      if (OnSlideSaved) OnSlideSaved(editor_.SlideIndex);
    }
  }
  OpenSlide(next);
}

bool TEditSlideForm::AskAndSave() {
  // Returns true when the window may close now.
  if (!editor_.SlideModified && !editor_.BackgroundModified) return true;
  const int r = ShowMessageBox(MSG_SLIDE_CHANGE, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r == IDCANCEL) return false;
  if (r == IDYES) {
    SaveClick();
    return false;  // SaveClick closed the window (or kept it open after an error)
  }
  return true;
}

void TEditSlideForm::closeEvent(QCloseEvent* e) {
  // A close is allowed at once after Cancel, or when AskAndSave allows it; a close without any
  // result is recorded as cancelled.
  if (result() == mrSlideCancelled || AskAndSave()) {
    if (result() == 0) setResult(mrSlideCancelled);
    e->accept();
    return;
  }
  // When SaveClick has already closed the dialog it is no longer visible, and the event stays
  // accepted.
  if (isVisible()) e->ignore();
}

void TEditSlideForm::reject() {
  // Escape is the "Отмена" button.
  done(mrSlideCancelled);
}

void RegisterSlideEditorForms() {
  // Each call builds a new form; all of them share one static TSlideShow that lives until the
  // program ends.
  RegisterForm("EditSlideForm", [] {
    // The form only reads the project while a slide is open; the dump opens none.
    static TSlideShow show;
    return std::make_unique<TEditSlideForm>(show);
  });
}

int ExecuteSlideEditor(TSlideShow& show, int index, QWidget* parent,
                       const std::function<void(TEditSlideForm&)>& prepare) {
  // An index with no slide returns mrSlideCancelled without showing the dialog.
  if (!show.GetSlide(index)) return mrSlideCancelled;
  TEditSlideForm form(show, parent);
  // prepare runs before the slide opens, e.g. to set the OnSlideSaved or OnTemplateSaved
  // callbacks.
  if (prepare) prepare(form);
  form.OpenSlide(index);
  // exec returns the code the dialog closed with through done().
  return form.exec();
}

}  // namespace lumetra
