/*
 * Wires the effects, templates and themes list widgets, found in the main window by object name,
 * to the slide show and the preview picture. Effect rows start a short timer, and the timer then
 * plays the chosen transition over the preview label in a lazily created TTEImage. Template and
 * theme selections show a still preview, and a double-click applies them. The page switcher calls
 * PageShown, which stops what the old page was doing, settles the preview and fills the new page.
 * Mouse presses on any browser's viewport go out through OnArmDrag, and moves and releases through
 * OnDragEvent, so the owner can run the drag.
 */
#include "editor/browsers/ContentBrowsers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>

#include "core/files/vx_ImageUtils.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/templates/vx_Templates.h"
#include "core/themes/vx_themes.h"
#include "core/ui/FormKit.h"
#include "editor/commands/EditorHost.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/preview/PreviewPlayer.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "editor/timeline/VideoLine.h"
#include "platform/ProgramPaths.h"
#include "transitions/TransitionTable.h"
#include "transitions/qt/teImage.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {

namespace {
using C = TCommand;
// Effect cells, template and theme thumbnails, and the small icons that TEffectIconLists keeps.
// kPathRole sits next to Qt::UserRole, which effect items use for their item index.
constexpr int kEffectW = 113, kEffectH = 85;
constexpr int kThumbW = 140, kThumbH = 110;
constexpr int kIconW = 64, kIconH = 50;
constexpr int kPathRole = Qt::UserRole + 1;

// Converts first so that every pixel is four bytes, then copies one row at a time through each
// side's ScanLine. A 10-pixel-wide image copies 40 bytes per row.
TBitmap32 FromQImage(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  TBitmap32 b(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(b.ScanLine(y), argb.constScanLine(y), std::size_t(argb.width()) * 4);
  return b;
}

// A transparent placeholder, so a missing picture still takes up its cell and later rows keep
// their indexes.
QImage EmptyCell(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Qt's own dragging is turned off because drags are started from the event filter through
// OnArmDrag instead.
void SetupBrowser(QListWidget* list, int w, int h) {
  list->setViewMode(QListView::IconMode);
  list->setIconSize(QSize(w, h));
  list->setMovement(QListView::Static);
  list->setResizeMode(QListView::Adjust);
  list->setUniformItemSizes(true);
  list->setDragEnabled(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
}

// The cell width is the icon plus 8. BrowserGridFor is given the viewport width plus the scroll
// bar extent and returns a border that is added to it. For 140x110 thumbnails with captions the
// grid is (148 + Border) wide and 118 + font height + 2 high.
void ApplyGrid(QListWidget* list, int w, int h, bool captions) {
  const int bar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int cellW = w + 8;
  const TBrowserGrid g = BrowserGridFor(list->viewport()->width() + bar, bar, cellW);
  list->setGridSize(QSize(cellW + g.Border, h + 8 + (captions ? list->fontMetrics().height() + 2 : 0)));
}
}  // namespace

// Builds the three icon lists up front. Every picture that fails to load adds one to missing_ and
// takes the shared grey 64x50 icon instead.
TEffectIconLists::TEffectIconLists(const std::string& dataDir) {
  QImage grey(kIconW, kIconH, QImage::Format_ARGB32);
  grey.fill(QColor(0x80, 0x80, 0x80));
  const TBitmap32 greyIcon = FromQImage(grey);
  auto load = [&](TEffectBrowser b, int item) {
    QImage image(Q(EffectThumbnailPath(dataDir, b, item)));
    if (image.isNull()) {
      ++missing_;
      return greyIcon;
    }
    // Scaled to exactly 64x50, ignoring the aspect ratio, so every icon has the same size.
    return FromQImage(image.scaled(kIconW, kIconH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  };
  for (int i = 0; i < EffectBrowserCount(TEffectBrowser::Standard); ++i)
    lists_[Standard].push_back(load(TEffectBrowser::Standard, i));
  for (int i = 0; i < EffectBrowserCount(TEffectBrowser::Gradient); ++i)
    lists_[Mask].push_back(load(TEffectBrowser::Gradient, i));
  // By transition index: the transition without a two-pass picture shows grey.
  for (int effect = 0; effect < CutEffectIndex; ++effect) {
    // The TwoPass list is indexed by transition number, so it always holds CutEffectIndex entries.
    // An effect with no two-pass item in the browsers gets grey.
    const auto item = ItemOfEffect({effect, true, -1});
    lists_[TwoPass].push_back(item ? load(TEffectBrowser::TwoPass, item->Item) : greyIcon);
  }
}

// Returns null for an index outside the chosen list rather than throwing.
const TBitmap32* TEffectIconLists::Icon(TList list, int index) const {
  const auto& l = lists_[list];
  if (index < 0 || index >= int(l.size())) return nullptr;
  return &l[std::size_t(index)];
}

// Parented to the main window. All the browsers are looked up by object name, so the form must
// provide EffectsBrowser1 to 3, the three kind buttons, TemplatesBrowser and ThemesBrowser.
TContentBrowsers::TContentBrowsers(IBrowserHost& host) : QObject(host.Window()), host_(host) {
  icons_ = std::make_unique<TEffectIconLists>(ProgramDataDir());
  EffectPages = host.Window()->findChild<QStackedWidget*>(QStringLiteral("EffectsPageControl"));
  const char* kindNames[3] = {"StandardButton", "GradientButton", "DoubleButton"};
  for (int i = 0; i < 3; ++i) {
    EffectBrowsers[std::size_t(i)] =
        host.Window()->findChild<QListWidget*>(QStringLiteral("EffectsBrowser%1").arg(i + 1));
    KindButtons[std::size_t(i)] = host.Window()->findChild<QToolButton*>(QString::fromUtf8(kindNames[i]));
    QListWidget* list = EffectBrowsers[std::size_t(i)];
    SetupBrowser(list, kEffectW, kEffectH);
    // The viewport filter sees mouse presses, moves and releases for dragging. The list widgets
    // themselves are filtered further down, for their resizes.
    list->viewport()->installEventFilter(this);
    // Row -1 (after clear or setCurrentRow(-1)) is ignored, so emptying a browser never starts a
    // demonstration.
    connect(list, &QListWidget::currentRowChanged, this, [this, i](int row) {
      if (row >= 0) Demonstrate(i);
    });
    // The target is the timeline's selected slide. ApplyEffectToSlide ignores an index that is out
    // of range, such as -1 when nothing is selected.
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this] { ApplyEffectToSlide(host_.Timeline()->Model().GetSelectedIndex()); });
    // The kind buttons load their browser on first use.
    connect(KindButtons[std::size_t(i)], &QToolButton::clicked, this, [this, i] { ShowKind(i); });
  }
  TemplatesBrowser = host.Window()->findChild<QListWidget*>(QStringLiteral("TemplatesBrowser"));
  SetupBrowser(TemplatesBrowser, kThumbW, kThumbH);
  TemplatesBrowser->viewport()->installEventFilter(this);
  // A mouse click makes the item current before it selects it: the selection is what counts.
  connect(TemplatesBrowser, &QListWidget::itemSelectionChanged, this, [this] { TemplateSelected(); });
  connect(TemplatesBrowser, &QListWidget::itemDoubleClicked, this, [this] { Run(C::TemplateAdd); });
  ThemesBrowser = host.Window()->findChild<QListWidget*>(QStringLiteral("ThemesBrowser"));
  SetupBrowser(ThemesBrowser, kThumbW, kThumbH);
  ThemesBrowser->viewport()->installEventFilter(this);
  connect(ThemesBrowser, &QListWidget::itemSelectionChanged, this, [this] { ThemeSelected(); });
  connect(ThemesBrowser, &QListWidget::itemDoubleClicked, this, [this] { ApplyTheme(); });

  // The theme groups above the themes browser.
  if (auto* page = host.Window()->findChild<QWidget*>(QStringLiteral("ThemesPage")))
    if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) {
      // Inserted at position 1 of the page's layout, so it sits second, above the browser.
      ThemesBox = new QComboBox(page);
      ThemesBox->setObjectName(QStringLiteral("ThemesBox"));
      ThemesBox->setProperty("untranslated", true);  // the groups' names follow the named texts
      layout->insertWidget(1, ThemesBox);
      std::vector<std::string> groups;
      ListThemeFolders(groups);
      // Each item is shown under the group's name and carries its folder.
      for (const auto& g : groups) ThemesBox->addItem(QString(), Q(g));
      CaptionThemeGroups();
      connect(ThemesBox, &QComboBox::currentIndexChanged, this, [this](int i) { FillThemesBrowser(i); });
    }
  for (QListWidget* l :
       {EffectBrowsers[0], EffectBrowsers[1], EffectBrowsers[2], TemplatesBrowser, ThemesBrowser})
    l->installEventFilter(this);

  // Every row change restarts this single-shot timer. Moving quickly through rows with the arrow
  // keys therefore demonstrates only the row that is current 55 ms after the last move.
  demoTimer_ = new QTimer(this);
  demoTimer_->setSingleShot(true);
  demoTimer_->setInterval(55);
  connect(demoTimer_, &QTimer::timeout, this, [this] { Demonstrate(-1); });
  // The cut waits a moment before it shows the new picture, as in the preview.
  cutTimer_ = new QTimer(this);
  cutTimer_->setSingleShot(true);
  cutTimer_->setInterval(CutWaitMs);
  // Runs only if the demo is still prepared. StopDemonstration stops this timer, so a stopped cut
  // never executes late.
  connect(cutTimer_, &QTimer::timeout, this, [this] {
    if (demo_ && demo_->IsPrepared()) demo_->Execute(false);
  });
  // A template setup error is only reported, and construction goes on.
  if (const std::string error = InitSlideTemplates(); !error.empty())
    ShowMessageBox(error, MB_ICONINFORMATION);
}

// Aborts and unprepares a running demonstration. The demo widget itself belongs to the preview
// label's parent.
TContentBrowsers::~TContentBrowsers() {
  if (demo_) {
    demo_->Abort();
    demo_->UnPrepare();
  }
}

// Each chosen browser is cleared and refilled with its signals blocked, so clear() never triggers
// Demonstrate. Row i carries i under Qt::UserRole, and the browser ends with no current row and is
// marked loaded.
void TContentBrowsers::LoadEffectThumbnails(bool standard, bool gradient, bool dual) {
  const std::string dir = ProgramDataDir();
  const bool wanted[3] = {standard, gradient, dual};
  for (int b = 0; b < 3; ++b) {
    if (!wanted[b]) continue;
    QListWidget* list = EffectBrowsers[std::size_t(b)];
    const QSignalBlocker block(list);
    list->clear();
    const auto browser = TEffectBrowser(b);
    for (int i = 0; i < EffectBrowserCount(browser); ++i) {
      QImage image(Q(EffectThumbnailPath(dir, browser, i)));
      // A missing thumbnail keeps its place as an empty cell.
      if (image.isNull()) image = EmptyCell(kEffectW, kEffectH);
      auto* item =
          new QListWidgetItem(QIcon(QPixmap::fromImage(image.scaled(kEffectW, kEffectH, Qt::KeepAspectRatio,
                                                                    Qt::SmoothTransformation))),
                              QString(), list);
      item->setData(Qt::UserRole, i);
    }
    list->clearSelection();
    list->setCurrentRow(-1);
    loaded_[std::size_t(b)] = true;
  }
  // Loading the standard browser also checks its kind button.
  if (standard && KindButtons[0]) KindButtons[0]->setChecked(true);
  ApplyGrids();
}

// Maps kind 0, 1 or 2 to the single flag for that browser and loads it only the first time.
void TContentBrowsers::LoadEffectThumbnailsOnce(int kind) {
  if (!loaded_[std::size_t(kind)]) LoadEffectThumbnails(kind == 0, kind == 1, kind == 2);
}

// The stacked page index equals the kind, so kind 1 shows the gradient browser.
void TContentBrowsers::ShowKind(int kind) {
  LoadEffectThumbnailsOnce(kind);
  EffectPages->setCurrentIndex(kind);
  KindButtons[std::size_t(kind)]->setChecked(true);
}

// Falls back to browser 0 when the form has no stacked page control.
int TContentBrowsers::VisibleEffectBrowser() const {
  return EffectPages ? EffectPages->currentIndex() : 0;
}

// Takes the row of the first selected item in the visible browser. It returns nullopt when nothing
// is selected or when EffectOfItem knows no effect for that row.
std::optional<TEffectSetting> TContentBrowsers::SelectedEffectSetting() const {
  const int b = VisibleEffectBrowser();
  const QListWidget* list = EffectBrowsers[std::size_t(b)];
  if (!list || list->selectedItems().isEmpty()) return std::nullopt;
  return EffectOfItem(TEffectBrowser(b), list->row(list->selectedItems().first()));
}

// Clears every browser's selection with signals blocked, then finds which browser and item hold
// the selected slide's effect, loading that browser if needed.
void TContentBrowsers::ShowSlideEffectInBrowser(bool switchPage) {
  const int sel = host_.Timeline()->Model().GetSelectedIndex();
  const TSlide* slide = host_.Show().GetSlide(sel);
  if (!slide) return;
  for (QListWidget* l : EffectBrowsers) {
    const QSignalBlocker block(l);
    l->clearSelection();
  }
  if (switchPage) host_.Pages()->setCurrentIndex(PageEffects);
  const auto item = ItemOfEffect({slide->Effect, slide->TwoPasses, slide->EffectMask});
  if (!item) return;
  const int b = int(item->Browser);
  ShowKind(b);
  QListWidget* list = EffectBrowsers[std::size_t(b)];
  if (QListWidgetItem* i = list->item(item->Item)) {
    list->setCurrentItem(i);
    i->setSelected(true);
    list->scrollToItem(i, QAbstractItemView::PositionAtTop);
    // setCurrentItem already schedules a demonstration when the row changes. This call covers a
    // row that was already current, and since both restart the same timer only one demonstration
    // runs.
    Demonstrate(b);
  }
}

// Has two phases. A browser index of 0 or more only records the browser and restarts the 55 ms
// timer. The timer's timeout calls back with -1, which does the real work on the recorded
// browser's current row.
void TContentBrowsers::Demonstrate(int browser) {
  if (browser >= 0) {
    demoBrowser_ = browser;
    demoTimer_->start();
    return;
  }
  const int b = demoBrowser_;
  host_.StopPreview(false);
  QListWidget* list = EffectBrowsers[std::size_t(b)];
  const int row = list->currentRow();
  const auto setting = EffectOfItem(TEffectBrowser(b), row);
  if (!setting) return;
  std::unique_ptr<TTransitionEffect> t =
      CreateTransitionTableEntry(setting->Effect, TTransitionTableKind::Editor);
  if (!t) return;
  // Every demonstration lasts 1500 ms. The pass setting follows the item's two-pass flag.
  t->Milliseconds = 1500;
  t->PassSetting = setting->TwoPasses ? teTwoPasses : teOnePass;
  // Mask transitions also need the grey mask picture and the smoothing level that belong to the
  // setting's mask.
  if (auto* mask = dynamic_cast<TBmpMaskTransition*>(t.get())) {
    TGreyBitmap grey;
    LoadMaskBitmap(MaskPictureFile(ProgramDataDir(), setting->Mask), grey);
    mask->SetMask(grey);
    mask->SetSmoothingLevel(std::uint16_t(MaskSmoothingLevel(setting->Mask)));
  }
  QLabel* preview = host_.PreviewPicture();
  // Created once, as a sibling of the preview label, and reused for later demonstrations.
  if (!demo_) {
    demo_ = new TTEImage(preview->parentWidget());
    demo_->setObjectName(QStringLiteral("EffectDemo"));
    demo_->SetColor(0);
    demo_->SetPictureMode(fcpmCenterStretch);
  }
  // A pending cut and any running demonstration are cancelled before the widget is prepared again.
  cutTimer_->stop();
  demo_->Abort();
  demo_->UnPrepare();
  // Laid exactly over the preview label and raised, so it covers the label while it plays.
  demo_->setGeometry(preview->geometry());
  demo_->show();
  demo_->raise();
  TBitmap32 before, after;
  TSlideShow& show = host_.Show();
  const int sel = host_.Timeline()->Model().GetSelectedIndex();
  // Both sizes are at least 1, so rendering never gets a zero size from a label that has not been
  // laid out.
  const int w = std::max(1, preview->width()), h = std::max(1, preview->height());
  bool empty = false;
  // Without slides or without a selection, the two built-in resource pictures are used and any
  // exception leaves them empty. Otherwise the selected slide and the next one are rendered at the
  // preview size. The last slide has no next one, so it transitions to nothing.
  if (show.GetSlideCount() == 0 || sel < 0) {
    try {
      before = FromQImage(QImage(Q(ProgramDataDir() + "Resources/A.JPG")));
      after = FromQImage(QImage(Q(ProgramDataDir() + "Resources/B.JPG")));
    } catch (...) {
    }
  } else {
    show.RenderSlide(before, sel, w, h, true);
    if (sel + 1 < show.GetSlideCount())
      show.RenderSlide(after, sel + 1, w, h, true);
    else
      empty = true;
  }
  // The demonstration ends on the slide after the selected one, or on the built-in picture.
  host_.SetPreviewTag(show.GetSlideCount() == 0 || sel < 0 ? 4 : 3);
  demo_->SetPicture(&before);
  // Each demonstration takes a new serial, and StopDemonstration raises it too. A finished serial
  // 5 whose end handler arrives after serial 6 has begun is ignored.
  const int serial = ++demoSerial_;
  t->OnEndTransition = [this, serial](TTETransitionDevice&) {
    // The demonstration ends on the new picture, which the preview keeps.
    QTimer::singleShot(0, this, [this, serial] {
      if (!demo_ || demo_->IsExecuting() || serial != demoSerial_) return;
      // Hands the final picture to the preview label and then hides the demo widget so the label
      // shows through.
      const TBitmap32& p = demo_->Picture();
      if (p.Empty())
        host_.PreviewPicture()->clear();  // the last slide's transition ends on nothing
      else
        host_.PreviewPicture()->setPixmap(QPixmap::fromImage(ToQImage(p)));
      demo_->UnPrepare();
      demo_->hide();
    });
  };
  // release() hands the raw pointer to Prepare, and the unique_ptr no longer owns it. If Prepare
  // fails, the widget is hidden and nothing plays.
  if (!demo_->Prepare(t.release(), true, true)) {
    demo_->hide();
    return;
  }
  // The second picture is set only after Prepare. It is null when the selected slide is the last
  // one.
  demo_->SetPicture(empty ? nullptr : &after);
  // Pending events, including the show, raise and geometry changes above, are processed before the
  // transition starts.
  QApplication::processEvents();
  // A cut waits CutWaitMs on its own timer, so the switch is visible, while any other effect
  // starts at once.
  if (setting->Effect == CutEffectIndex)
    cutTimer_->start();
  else
    demo_->Execute(false);
}

// Stops both timers and raises the serial first, so a queued end handler does nothing, then aborts
// and hides the demo if one exists.
void TContentBrowsers::StopDemonstration() {
  demoTimer_->stop();
  cutTimer_->stop();
  ++demoSerial_;
  if (!demo_) return;
  demo_->Abort();
  demo_->UnPrepare();
  demo_->hide();
}

// Does nothing for a slide index outside the show or when no effect is selected. Otherwise it
// updates the time labels, since the effect can change timing.
void TContentBrowsers::ApplyEffectToSlide(int slide) {
  TSlideShow& show = host_.Show();
  if (slide < 0 || slide >= show.GetSlideCount()) return;
  const auto s = SelectedEffectSetting();
  if (!s) return;
  show.SetSlideEffect(slide, s->Effect, s->TwoPasses, s->Mask);
  host_.UpdateTimeLabels(true);
  host_.UpdateControls();
}

// A template is known by its item's caption. An item that is current but not selected counts as no
// template.
std::string TContentBrowsers::SelectedTemplate() const {
  const QListWidgetItem* i = TemplatesBrowser->currentItem();
  return i && i->isSelected() ? i->text().toStdString() : std::string();
}

// Themes are known by the file path stored under kPathRole, not by their caption.
std::string TContentBrowsers::SelectedTheme() const {
  const QListWidgetItem* i = ThemesBrowser->currentItem();
  return i && i->isSelected() ? i->data(kPathRole).toString().toStdString() : std::string();
}

// Captions come from each group's stored folder, so calling this again refreshes the names in
// place.
void TContentBrowsers::CaptionThemeGroups() {
  if (!ThemesBox) return;
  for (int i = 0; i < ThemesBox->count(); ++i)
    ThemesBox->setItemText(i, Q(ThemeGroupCaption(ThemeGroupFolder(i))));
}

std::string TContentBrowsers::ThemeGroupFolder(int group) const {
  return ThemesBox ? ThemesBox->itemData(group).toString().toStdString() : std::string();
}

// The browser is cleared first, so an invalid group or a missing combo box leaves it empty. Each
// file's tooltip is its name without folder and extension, so a path ending "Blue.ext" shows
// "Blue".
void TContentBrowsers::FillThemesBrowser(int group) {
  const QSignalBlocker block(ThemesBrowser);
  ThemesBrowser->clear();
  if (!ThemesBox || group < 0 || group >= ThemesBox->count()) return;
  for (const std::string& file : ListThemeFiles(ThemeGroupFolder(group))) {
    TBitmap32 picture;
    QImage image =
        LoadThemePreview(picture, kThumbW, kThumbH, file) ? ToQImage(picture) : EmptyCell(kThumbW, kThumbH);
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(image.scaled(
                                         kThumbW, kThumbH, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
                                     QString(), ThemesBrowser);
    item->setData(kPathRole, Q(file));
    item->setToolTip(Q(std::filesystem::path(file).stem().string()));
  }
  ThemesBrowser->setCurrentRow(-1);
  UpdateThemeButtons();
}

// Needs an exact path match and selects only the first one. Without a match, the selection is left
// as it was.
void TContentBrowsers::SelectThemeInBrowser(const std::string& themeFile) {
  for (int i = 0; i < ThemesBrowser->count(); ++i)
    if (ThemesBrowser->item(i)->data(kPathRole).toString().toStdString() == themeFile) {
      ThemesBrowser->setCurrentRow(i);
      ThemesBrowser->item(i)->setSelected(true);
      ThemesBrowser->scrollToItem(ThemesBrowser->item(i));
      return;
    }
}

// ListSlideTemplates runs before the items are read so the list reflects the current template
// files. The caption becomes the template name that SelectedTemplate returns.
void TContentBrowsers::FillSlideTemplatesBrowser() {
  const QSignalBlocker block(TemplatesBrowser);
  TemplatesBrowser->clear();
  ListSlideTemplates();
  for (const auto& [picture, caption] : SlideTemplateBrowserItems()) {
    QImage image(Q(picture));
    if (image.isNull()) image = EmptyCell(kThumbW, kThumbH);
    new QListWidgetItem(QIcon(QPixmap::fromImage(
                            image.scaled(kThumbW, kThumbH, Qt::KeepAspectRatio, Qt::SmoothTransformation))),
                        Q(caption), TemplatesBrowser);
  }
  ApplyGrids();
}

// The new list is searched by exact caption. TemplateSelected runs even when the name is not
// found, so the preview and controls match the refilled list.
void TContentBrowsers::ReloadTemplates(const std::string& select) {
  FillSlideTemplatesBrowser();
  const QList<QListWidgetItem*> found = TemplatesBrowser->findItems(Q(select), Qt::MatchExactly);
  if (!found.isEmpty()) {
    TemplatesBrowser->setCurrentItem(found.front());
    TemplatesBrowser->scrollToItem(found.front());
  }
  TemplateSelected();
}

// The buttons update on every change, including deselection. Only a real selection stops the
// demonstration and shows the theme's preview scaled to the label.
void TContentBrowsers::ThemeSelected() {
  UpdateThemeButtons();
  const std::string theme = SelectedTheme();
  if (theme.empty()) return;
  StopDemonstration();
  TBitmap32 picture;
  if (LoadThemePreview(picture, host_.PreviewPicture()->width(), host_.PreviewPicture()->height(), theme))
    host_.PreviewPicture()->setPixmap(QPixmap::fromImage(ToQImage(picture).scaled(
        host_.PreviewPicture()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  host_.SetPreviewTag(4);
  host_.UpdateControls();
}

// Without a selected template, only the controls are updated. A template that yields an empty
// picture clears the preview.
void TContentBrowsers::TemplateSelected() {
  const std::string name = SelectedTemplate();
  if (!name.empty()) {
    host_.StopPreview(false);
    StopDemonstration();
    TBitmap32 picture;
    LoadSlideTemplatePreview(name, picture);
    if (picture.Empty())
      host_.PreviewPicture()->clear();
    else
      host_.PreviewPicture()->setPixmap(QPixmap::fromImage(ToQImage(picture).scaled(
          host_.PreviewPicture()->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    host_.SetPreviewTag(4);
  }
  host_.UpdateControls();
}

// Apply needs a selected theme, and Remove needs the show to already have a theme.
void TContentBrowsers::UpdateThemeButtons() {
  host_.Action(C::ApplyTheme)->setEnabled(!SelectedTheme().empty());
  host_.Action(C::RemoveTheme)->setEnabled(!host_.Show().GetThemeName().empty());
}

// When the theme cannot show every effect, answering No cancels, and Yes fits the effects to it
// first. After the timeline is rebuilt, the previous selection is restored, or frame 0 when it was
// -1.
void TContentBrowsers::ApplyTheme() {
  const std::string theme = SelectedTheme();
  if (theme.empty()) return;
  TSlideShow& show = host_.Show();
  if (!ThemeSupportsAllEffects(theme)) {
    if (ShowMessageBox(host_.Notifier(), MSG_APPLY_THEME, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    show.FitEffectsToTheme();
  }
  show.StretchAllImages(false);
  show.SetThemeName(theme);
  host_.Timeline()->Rebuild(show);
  if (show.GetSlideCount() > 0)
    host_.Timeline()->SelectFrame(std::max(0, host_.Timeline()->GetSelectedIndex()));
  UpdateThemeButtons();
  host_.UpdateControls();
}

// Clears the theme name and redraws the timeline thumbnails rather than rebuilding the timeline.
void TContentBrowsers::RemoveTheme() {
  host_.StopPreview(false);
  ThemesBrowser->clearSelection();
  TSlideShow& show = host_.Show();
  show.SetThemeName("");
  host_.ClearPreviewPicture();
  host_.Timeline()->RedrawThumbnails(show);
  UpdateThemeButtons();
  host_.UpdateControls();
}

// Index -1 is what TemplateAdd passes. The time labels are updated before any error is shown, and
// only success shows the selected frame.
void TContentBrowsers::ApplyTemplate(const std::string& name, int index) {
  std::string error;
  ApplySlideTemplate(name, index, &host_.Show(), error);
  host_.UpdateTimeLabels(true);
  if (!error.empty())
    ShowMessageBox(host_.Notifier(), error, MB_ICONWARNING);
  else
    host_.ShowSlide(host_.Timeline()->Model().SelectedFrame(), true);
  host_.UpdateControls();
}

// Leaving a page comes first: the demonstration stops, and the templates and themes browsers are
// emptied, so they are refilled on every visit. Then the preview is settled, and only after that
// is the new page filled.
void TContentBrowsers::PageShown(int page, int previous) {
  if (previous == PageEffects) StopDemonstration();
  if (previous == PageThemes) ThemesBrowser->clear();
  if (previous == PageTemplates) TemplatesBrowser->clear();
  const int frame = host_.Timeline()->Model().SelectedFrame();
  switch (PreviewOnLeavingPage(previous, host_.PreviewTag(), frame >= 0)) {
    case TPreviewOnLeave::ShowSelectedSlide:
      host_.ShowSlide(frame, true);
      break;
    case TPreviewOnLeave::Clear:
      host_.ClearPreviewPicture();
      break;
    case TPreviewOnLeave::Keep:
      break;
  }
  // The standard effects browser is loaded on the first visit to the effects page.
  if (page == PageEffects) LoadEffectThumbnailsOnce(0);
  if (page == PageTemplates) {
    FillSlideTemplatesBrowser();
    if (TemplatesBrowser->count() > 0) {
      TemplatesBrowser->setCurrentRow(0);
      TemplatesBrowser->item(0)->setSelected(true);
    }
  }
  if (page == PageThemes && ThemesBox) {
    const std::string theme = host_.Show().GetThemeName();
    std::vector<std::string> groups;
    for (int i = 0; i < ThemesBox->count(); ++i) groups.push_back(ThemeGroupFolder(i));
    // With no theme, the group captioned CAPTION_SCREENS is chosen. Otherwise it is the group
    // holding the theme's folder, falling back to 0, or to -1 when the box is empty.
    int group = theme.empty() ? ThemesBox->findText(Q(CAPTION_SCREENS)) : ThemeFolderIndex(theme, groups);
    if (group < 0) group = ThemesBox->count() > 0 ? 0 : -1;
    {
      // Blocked so that the index change does not fill the browser a second time.
      // FillThemesBrowser runs once, explicitly, below.
      const QSignalBlocker block(ThemesBox);
      ThemesBox->setCurrentIndex(group);
    }
    FillThemesBrowser(group);
    if (!theme.empty()) SelectThemeInBrowser(theme);
    host_.SetPreviewTag(4);
    UpdateThemeButtons();
  }
  ApplyGrids();
}

// Recomputes every browser's grid from its current viewport width.
void TContentBrowsers::ApplyGrids() {
  for (QListWidget* l : EffectBrowsers) ApplyGrid(l, kEffectW, kEffectH, false);
  ApplyGrid(TemplatesBrowser, kThumbW, kThumbH, true);
  ApplyGrid(ThemesBrowser, kThumbW, kThumbH, false);
}

// Returns true for each command that belongs here, even when nothing happens because nothing is
// selected.
bool TContentBrowsers::Run(TCommand c) {
  switch (c) {
    case C::ApplyEffectToAll: {
      const auto s = SelectedEffectSetting();
      if (!s) return true;
      // A wait cursor is shown while every slide's effect is set.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      host_.Show().SetEffectForAll(s->Effect, s->TwoPasses, s->Mask);
      // Every slide changed: the project must ask to be saved.
      host_.Show().Modified = true;
      QApplication::restoreOverrideCursor();
      host_.UpdateControls();
      return true;
    }
    case C::TemplateAdd: {
      const std::string name = SelectedTemplate();
      if (!name.empty()) ApplyTemplate(name, -1);
      return true;
    }
    case C::TemplateCreate:
    case C::TemplateEdit: {
      // Creating starts from DefaultTemplateName, and editing needs a selected template.
      // EditSlideTemplate returns the saved name, or an empty string when nothing was saved.
      const std::string name = c == C::TemplateCreate ? std::string(DefaultTemplateName) : SelectedTemplate();
      if (name.empty()) return true;
      host_.StopPreview(false);
      const std::string saved = EditSlideTemplate(host_, name);
      if (!saved.empty()) ReloadTemplates(saved);
      host_.UpdateControls();
      return true;
    }
    case C::TemplateDelete: {
      const std::string name = SelectedTemplate();
      if (name.empty()) return true;
      if (ShowMessageBox(host_.Notifier(), MSG_DELETE_TEMPLATE_1 + "\r\n" + MSG_DELETE_TEMPLATE_2,
                         MB_YESNO | MB_ICONWARNING) == IDNO)
        return true;
      // After confirmation, the template is deleted and the current list item is removed.
      // SelectedTemplate only returns a name when that current item is the selected one.
      DeleteSlideTemplate(name, nullptr, nullptr, false, "");
      delete TemplatesBrowser->takeItem(TemplatesBrowser->currentRow());
      TemplateSelected();
      return true;
    }
    case C::ApplyTheme:
      ApplyTheme();
      return true;
    case C::RemoveTheme:
      RemoveTheme();
      return true;
    default:
      return false;
  }
}

// The effect and template flags the shared control state uses to enable actions.
void TContentBrowsers::FillState(TControlState& s) const {
  s.SelectedEffect = SelectedEffectSetting().has_value();
  s.TemplateSelected = !SelectedTemplate().empty();
}

// Resizes of the list widgets redo the grids on the next event-loop pass, once the new viewport
// width is in place. Events are never consumed here except by OnDragEvent's result.
bool TContentBrowsers::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize) {
    QTimer::singleShot(0, this, [this] { ApplyGrids(); });
    return false;
  }
  QListWidget* list = nullptr;
  TDragSource source = TDragSource::Effects;
  for (QListWidget* l : EffectBrowsers)
    if (watched == l->viewport()) list = l;
  // The comma operator sets both the list and its drag source.
  if (watched == TemplatesBrowser->viewport()) list = TemplatesBrowser, source = TDragSource::Templates;
  if (watched == ThemesBrowser->viewport()) list = ThemesBrowser, source = TDragSource::Themes;
  if (!list) return false;
  if (e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint pos = m->position().toPoint();
    QListWidgetItem* item = list->itemAt(pos);
    // A press on empty space clears the selection and updates the controls.
    if (!item) {
      list->clearSelection();
      host_.UpdateControls();
      return false;
    }
    list->scrollToItem(item);
    // Reports the global press point, the offset inside the item, and a picture of the item
    // grabbed from the viewport. It returns false so the list still selects the item normally.
    if (m->button() == Qt::LeftButton && OnArmDrag) {
      const QRect rect = list->visualItemRect(item);
      OnArmDrag(source, m->globalPosition().toPoint(), pos - rect.topLeft(),
                list->viewport()->grab(rect).toImage());
    }
    return false;
  }
  if ((e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) && OnDragEvent)
    return OnDragEvent(e);
  return false;
}

}  // namespace lumetra
