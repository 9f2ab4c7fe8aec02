/*
 * Builds the update dialog from two panels in one fixed-size layout: a message panel with text and
 * one button, and an update panel with the version, up to five news lines and two link labels. The
 * first show calls FormActivate, which starts the owned TUpdateDownloader. Its Finished answer
 * goes through EvaluateUpdateList into ShowUpdateResult, which fills and picks a panel, sets Tag
 * and emits CheckFinished. Closing the dialog by any route sets cancelled_ and cancels the
 * download, so a late answer or a result handed in from outside changes nothing.
 */
#include "editor/update/UpdateForm.h"

#include <QEnterEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_utils.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/OpenUrl.h"

namespace lumetra {

namespace {

// Plain text format and no text interaction make markup from the answer, such as "News <b>A</b>",
// appear literally, and keep links in it from opening.
QLabel* PlainLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setOpenExternalLinks(false);
  return label;
}

// The size is set in pixels rather than points; the labels in the name row all use 29.
QFont ArialPixels(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

// The label is drawn like a button. Auto-fill is needed for the Window colour to be painted behind
// the text, and the margin of 8 pads the text inside that background.
TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(0x2e, 0x7d, 0x32));
  setPalette(p);
  setMargin(8);
  SetTextColor(Qt::white);
}

// Only WindowText is changed, in a copy of the current palette, so the background colour set in
// the constructor is kept.
void TLinkLabel::SetTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

// The colour changes on hover and leaveEvent sets it back to white; the base handler still runs.
void TLinkLabel::enterEvent(QEnterEvent* event) {
  SetTextColor(QColor(0xa0, 0xa0, 0xa4));  // medium grey
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  SetTextColor(Qt::white);
  QLabel::leaveEvent(event);
}

// Clicked fires only when the left button is released inside the label's own rectangle. A press
// that is dragged off the label before release does not count, as with a push button.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
  QLabel::mouseReleaseEvent(event);
}

// address_ may be empty, because UpdateListAddress() refuses unusable addresses; FormActivate then
// reports a failure without downloading. With SetFixedSize the dialog takes the size hint of its
// layout, so hiding a panel shrinks the dialog.
TUpdateForm::TUpdateForm(QWidget* owner) : QDialog(owner), address_(UpdateListAddress()) {
  setObjectName(QStringLiteral("UpdateForm"));
  setWindowTitle(QStringLiteral("Обновление"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* messageRow = new QHBoxLayout(Panel2);
  auto* icon = new QLabel(Panel2);
  icon->setObjectName(QStringLiteral("Image1"));
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  messageRow->addWidget(icon, 0, Qt::AlignTop);
  auto* messageColumn = new QVBoxLayout;
  // This text stays on screen until a result arrives.
  InfoLabel = PlainLabel(QStringLiteral("Проверка наличия обновлений..."), Panel2, "InfoLabel");
  InfoLabel->setWordWrap(true);
  InfoLabel->setMinimumWidth(280);
  messageColumn->addWidget(InfoLabel);
  Button1 = new QPushButton(QStringLiteral("Отмена"), Panel2);
  Button1->setObjectName(QStringLiteral("Button1"));
  // As the default button it also answers Enter, which cancels a running check.
  Button1->setDefault(true);
  messageColumn->addWidget(Button1, 0, Qt::AlignRight);
  messageRow->addLayout(messageColumn);
  layout->addWidget(Panel2);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* updateColumn = new QVBoxLayout(Panel1);
  auto* nameRow = new QHBoxLayout;
  ProductLabel1 = PlainLabel(QStringLiteral("Velk"), Panel1, "ProductLabel1");
  ProductLabel2 = PlainLabel(QStringLiteral("Lumetra"), Panel1, "ProductLabel2");
  VersionLabel = PlainLabel(QString(), Panel1, "VersionLabel");
  ProductLabel1->setFont(ArialPixels(29));
  ProductLabel2->setFont(ArialPixels(29, true));
  VersionLabel->setFont(ArialPixels(29));
  // Zero spacing joins the two product labels into one word, with 16 pixels before the version.
  nameRow->setSpacing(0);
  nameRow->addWidget(ProductLabel1);
  nameRow->addWidget(ProductLabel2);
  nameRow->addSpacing(16);
  nameRow->addWidget(VersionLabel);
  nameRow->addStretch();
  updateColumn->addLayout(nameRow);
  CaptionLabel3 =
      PlainLabel(QStringLiteral("Доступна новая версия для скачивания..."), Panel1, "CaptionLabel3");
  CaptionLabel3->setFont(ArialPixels(21));
  // The label gets its own palette copy, so the text colour changes for this label only.
  QPalette dark = CaptionLabel3->palette();
  dark.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
  CaptionLabel3->setPalette(dark);
  updateColumn->addWidget(CaptionLabel3);
  // The labels are named Label1 to Label5. Word wrap with a 520-pixel maximum width keeps a long
  // news line from widening the fixed-size dialog.
  for (int i = 0; i < 5; ++i) {
    const QByteArray name = "Label" + QByteArray::number(i + 1);
    NewsLabels[i] = PlainLabel(QString(), Panel1, name.constData());
    NewsLabels[i]->setWordWrap(true);
    NewsLabels[i]->setMaximumWidth(520);
    updateColumn->addWidget(NewsLabels[i]);
  }
  auto* linkRow = new QHBoxLayout;
  DownloadLabel = new TLinkLabel(QStringLiteral("СКАЧАТЬ"), Panel1);
  DownloadLabel->setObjectName(QStringLiteral("DownloadLabel"));
  NotDownloadLabel = new TLinkLabel(QStringLiteral("ПОКА НЕ ОБНОВЛЯТЬ"), Panel1);
  NotDownloadLabel->setObjectName(QStringLiteral("NotDownloadLabel"));
  linkRow->addWidget(DownloadLabel);
  linkRow->addWidget(NotDownloadLabel);
  updateColumn->addLayout(linkRow);
  layout->addWidget(Panel1);

  connect(Button1, &QPushButton::clicked, this, &TUpdateForm::Button1Click);
  connect(DownloadLabel, &TLinkLabel::Clicked, this, &TUpdateForm::DownloadLabelClick);
  // reject() closes the dialog and emits finished, so the lambda below cancels the check.
  connect(NotDownloadLabel, &TLinkLabel::Clicked, this, &QDialog::reject);
  connect(&downloader_, &TUpdateDownloader::Finished, this, &TUpdateForm::OnFinished);
  // Closing the dialog in any way ends the check; a late answer is discarded.
  connect(this, &QDialog::finished, this, [this] {
    // cancelled_ also blocks ShowUpdateResult calls from outside the dialog, which Cancel alone
    // would not stop.
    cancelled_ = true;
    downloader_.Cancel();
  });

  TranslateForm(this);
  // The dialog starts on the message panel, showing the checking text.
  ShowPanel(Panel2);
}

// Exactly one panel is visible afterwards. adjustSize() together with the fixed-size constraint
// fits the dialog to that panel.
void TUpdateForm::ShowPanel(QWidget* panel) {
  Panel1->setVisible(panel == Panel1);
  Panel2->setVisible(panel == Panel2);
  adjustSize();
}

// The base showEvent runs first, so the dialog is already shown when the check starts. Later shows
// call FormActivate again but do nothing, because of starting_.
void TUpdateForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TUpdateForm::FormActivate() {
  // starting_ is cleared before any work, so a repeated call or a later show cannot start a second
  // download.
  if (!starting_) return;
  starting_ = false;
  if (address_.isEmpty()) {
    ShowUpdateResult({UPDATE_FAILED, {}, {}});
    return;
  }
  downloader_.Start(address_);
}

void TUpdateForm::OnFinished(const QByteArray& text, const QString& errorText) {
  // The byte count is passed explicitly, so embedded NULs reach EvaluateUpdateList, which rejects
  // them. Without a third argument the answer is compared against kOwnVersion.
  ShowUpdateResult(
      EvaluateUpdateList(std::string_view(text.constData(), text.size()), errorText.toStdString()));
}

// Failure and no-newer share the message panel and differ only in their text; the button becomes a
// close button. A newer version fills the update panel. With two news lines, labels 0 and 1 get
// text and labels 2 to 4 are cleared. Any other state, such as UPDATE_PENDING, returns before Tag
// changes or CheckFinished is emitted.
void TUpdateForm::ShowUpdateResult(const TUpdateResult& result) {
  if (cancelled_) return;
  starting_ = false;  // a result given from outside (the scheduled check) needs no download
  switch (result.State) {
    case UPDATE_FAILED:
    case UPDATE_NONE_NEWER:
      InfoLabel->setText(QString::fromStdString(result.State == UPDATE_FAILED ? MSG_NOT_CHECK_UPDATES
                                                                              : MSG_NONE_NEW_VERSION));
      Button1->setText(QString::fromStdString(CAPTION_CLOSE));
      ShowPanel(Panel2);
      break;
    case UPDATE_AVAILABLE:
      VersionLabel->setText(QString::fromStdString(result.Version));
      for (int i = 0; i < 5; ++i) {
        NewsLabels[i]->setText(
            i < static_cast<int>(result.News.size()) ? QString::fromStdString(result.News[i]) : QString());
      }
      ShowPanel(Panel1);
      break;
    default:
      return;
  }
  // tag_ is set only for the three states handled above, just before the signal, so a listener can
  // read it through Tag().
  tag_ = result.State;
  emit CheckFinished(tag_);
}

void TUpdateForm::Button1Click() {
  // The cancel state is set before reject() hides the dialog, so no answer arriving in between can
  // be shown.
  cancelled_ = true;
  downloader_.Cancel();
  reject();
}

void TUpdateForm::DownloadLabelClick() {
  // The dialog stays open; only the "not now" link or the button closes it.
  OpenUrl(URL_DOWNLOAD);
}

void RegisterUpdateForms() {
  // The registered factory builds the dialog with no owner.
  RegisterForm("UpdateForm", [] { return std::make_unique<TUpdateForm>(); });
}

}  // namespace lumetra
