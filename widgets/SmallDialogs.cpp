/*
 * Small dialogs built in code, each returning 1 through done() for its confirming button and 2 for
 * cancel. The name and password dialogs share one layout from BuildPrompt. The name dialog strips
 * forbidden characters as the user types, enables OK only for a valid file name and asks before
 * replacing an existing template. Optional callbacks (TemplateExists, AddFavorite,
 * OnClosedByClick) are tested before each call, so owners may leave them empty. The stretch dialog
 * illustrates its effect with pictures drawn by StretchDialogPicture; the preview, about,
 * favourite and drag-drop windows are plain layouts.
 */
#include "widgets/SmallDialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/OpenUrl.h"

namespace lumetra {

namespace {
// OK and Cancel at the bottom right of a dialog.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  // The leading stretch pushes the buttons to the right edge in the order given.
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  for (QPushButton* b : buttons) h->addWidget(b);
  return h;
}

// A label, one edit under it, and OK (default) and Cancel (modal result 2) below: the layout of
// the name and the password dialogs.
struct TPrompt {
  QLabel* Label;
  QLineEdit* Edit;
  QPushButton *Ok, *Cancel;
};
// OK is not connected here; each dialog wires it to its own check before calling done(1). Cancel
// closes with 2.
TPrompt BuildPrompt(QDialog* dialog, const QString& label) {
  auto* v = new QVBoxLayout(dialog);
  TPrompt p{Label(dialog, "Label1", label), new QLineEdit(dialog), Button(dialog, "OkButton", "OK"),
            Button(dialog, "CancelButton", "Отмена")};
  p.Edit->setObjectName(QStringLiteral("Edit1"));
  p.Ok->setDefault(true);
  v->addWidget(p.Label);
  v->addWidget(p.Edit);
  v->addLayout(ButtonRow({p.Ok, p.Cancel}));
  QObject::connect(p.Cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
  return p;
}

// These characters are removed from the name as typed rather than rejected.
constexpr std::string_view kForbidden = "\"*/:<>?\\|";

}  // namespace

// The 255 limit counts bytes of the string, so a name in a multi-byte encoding reaches it with
// fewer characters. Characters in kForbidden other than '/' are not tested here because EditChange
// has already stripped them.
bool IsValidFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (unsigned char c : name)
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string StripForbiddenNameChars(const std::string& name) {
  std::string r;
  for (char c : name)
    if (kForbidden.find(c) == std::string_view::npos) r += c;
  return r;
}

TEditNameForm::TEditNameForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EditNameForm"));
  setWindowTitle(QStringLiteral("Добавление нового шаблона"));
  const TPrompt p = BuildPrompt(this, QStringLiteral("Введите имя шаблона:"));
  Label1 = p.Label;
  Edit1 = p.Edit;
  OkButton = p.Ok;
  CancelButton = p.Cancel;
  // Shortens what can be typed to just under the 255 checked by IsValidFileName.
  Edit1->setMaxLength(254);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { EditChange(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
  // Run once at construction so OK starts disabled for the empty edit.
  EditChange();
  TranslateForm(this);
  KeepTitleWhole(this);
}

std::string TEditNameForm::Name() const {
  return Edit1->text().toStdString();
}

void TEditNameForm::EditChange() {
  const std::string text = Name();
  const std::string clean = StripForbiddenNameChars(text);
  if (clean != text) {
    const int pos = Edit1->cursorPosition();
    // Blocks textChanged so setText does not call EditChange again.
    const QSignalBlocker block(Edit1);
    Edit1->setText(Q(clean));
    // Every stripped character is one byte, so the cursor moves back by the number removed. "a*b"
    // with the cursor at 3 becomes "ab" with the cursor at 2.
    Edit1->setCursorPosition(std::max(0, pos - int(text.size() - clean.size())));
    ShowMessageBox(MSG_FILE_INVALIDE_CHAR, MB_ICONINFORMATION);
  }
  OkButton->setEnabled(IsValidFileName(clean));
}

void TEditNameForm::OkClick() {
  const std::string name = Name();
  if (!IsValidFileName(name)) return;
  // The reserved name is refused only outside DvdTemplateMode; the edit is refilled with a
  // suggested name and the dialog stays open.
  if (!DvdTemplateMode && SameText(name, "default")) {
    ShowMessageBox(MSG_TEMP_DEFAULT, MB_ICONINFORMATION);
    Edit1->setText(Q(CAPTION_TEMP_MY));
    Edit1->setFocus();
    return;
  }
  // Declining the replacement keeps the dialog open for another name.
  if (TemplateExists && TemplateExists(name)) {
    if (ShowMessageBox(MSG_TEMP_REPLACE, MB_REPLACE_QUESTION) != IDYES) {
      Edit1->setFocus();
      return;
    }
  }
  done(1);
}

TPasswordForm::TPasswordForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PasswordForm"));
  setWindowTitle(Q(PasswordForm_Caption));
  const TPrompt p = BuildPrompt(this, Q(PasswordForm_Label1_Caption));
  Label1 = p.Label;
  Edit1 = p.Edit;
  OkButton = p.Ok;
  CancelButton = p.Cancel;
  Edit1->setEchoMode(QLineEdit::Password);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
  TranslateForm(this);
  KeepTitleWhole(this);
}

void TPasswordForm::OkClick() {
  // A wrong password clears the edit and leaves the dialog open for another try.
  if (CheckProjectPassword(Password, Edit1->text().toStdString())) {
    done(1);
    return;
  }
  ShowMessageBox(MSG_ERROR_PASSWORD, MB_ICONINFORMATION);
  Edit1->clear();
}

// Draws a 176 x 132 illustration. Fitted, the photo spans the full width at 70 % height, leaving
// bars above and below; filled, it is 140 % wide and starts 35.2 px left, so the clip cuts off its
// sides.
QImage StretchDialogPicture(bool filled) {
  constexpr int kW = 176, kH = 132;
  QImage picture(kW, kH, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(24, 24, 28));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  // A wide landscape photo: fitted, it leaves bars above and below; filling, it covers the
  // screen and loses its sides.
  const QRectF photo = filled ? QRectF(-kW * 0.2, 0, kW * 1.4, kH) : QRectF(0, kH * 0.15, kW, kH * 0.7);
  p.setClipRect(QRectF(0, 0, kW, kH));
  QLinearGradient sky(photo.topLeft(), QPointF(photo.left(), photo.center().y()));
  sky.setColorAt(0, QColor(70, 130, 200));
  sky.setColorAt(1, QColor(170, 210, 240));
  // The upper 60 % is sky and the rest is ground; the sun and hill scale with the photo rectangle,
  // so both pictures share one drawing.
  p.fillRect(QRectF(photo.left(), photo.top(), photo.width(), photo.height() * 0.6), sky);
  p.fillRect(QRectF(photo.left(), photo.top() + photo.height() * 0.6, photo.width(), photo.height() * 0.4),
             QColor(80, 140, 70));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 220, 90));
  p.drawEllipse(QPointF(photo.left() + photo.width() * 0.7, photo.top() + photo.height() * 0.25),
                photo.height() * 0.1, photo.height() * 0.1);
  p.setBrush(QColor(60, 100, 60));
  QPolygonF hill;
  hill << QPointF(photo.left(), photo.bottom())
       << QPointF(photo.left() + photo.width() * 0.35, photo.top() + photo.height() * 0.45)
       << QPointF(photo.left() + photo.width() * 0.7, photo.bottom());
  p.drawPolygon(hill);
  // The border is drawn unclipped, inset by half its 3 px pen so it lies wholly inside the image.
  p.setClipping(false);
  p.setPen(QPen(QColor(200, 200, 205), 3));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1.5, 1.5, kW - 3, kH - 3));
  return picture;
}

TStretchForm::TStretchForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StretchForm"));
  setWindowTitle(QStringLiteral("Растянуть..."));
  auto* v = new QVBoxLayout(this);
  Label1 = Label(
      this, "Label1",
      QStringLiteral("Данная функция позволяет растянуть Ваши фотографии на весь экран, это полезно при "
                     "просмотре на больших мониторах и плазменных панелях. После растягивания, Вы "
                     "индивидуально сможете выровнять фотографию для наилучшего вида, для этого щелкните "
                     "по слайду двойным щелчком."));
  Label1->setWordWrap(true);
  Image1 = Named(new QLabel(this), "Image1");
  // Image1 shows the before state and Image2 the after state of stretching; SetFitMode swaps them.
  Image1->setPixmap(QPixmap::fromImage(StretchDialogPicture(false)));
  Image2 = Named(new QLabel(this), "Image2");
  Image2->setPixmap(QPixmap::fromImage(StretchDialogPicture(true)));
  auto* arrow = Label(this, "ArrowLabel", "\u2192");
  arrow->setProperty("untranslated", true);
  QFont big = arrow->font();
  big.setPointSize(big.pointSize() * 3);
  arrow->setFont(big);
  auto* pictures = new QHBoxLayout;
  pictures->addStretch(1);
  pictures->addWidget(Image1);
  pictures->addWidget(arrow);
  pictures->addWidget(Image2);
  pictures->addStretch(1);
  StretchButton = Button(this, "StretchButton", "Растянуть");
  StretchButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", "Отмена");
  v->addWidget(Label1);
  v->addLayout(pictures);
  v->addLayout(ButtonRow({StretchButton, CancelButton}));
  connect(StretchButton, &QPushButton::clicked, this, [this] { done(1); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
  resize(440, 300);
  TranslateForm(this);
}

void TStretchForm::SetFitMode() {
  Label1->setText(Q(CAPTION_FIT_TEXT));
  setWindowTitle(Q(CAPTION_BUTTON_FIT) + QStringLiteral("..."));
  StretchButton->setText(Q(CAPTION_BUTTON_FIT));
  // Fitting goes the other way: from the filled screen to the whole photo.
  Image1->setPixmap(QPixmap::fromImage(StretchDialogPicture(true)));
  Image2->setPixmap(QPixmap::fromImage(StretchDialogPicture(false)));
}

TPreviewForm::TPreviewForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreviewForm"));
  setWindowTitle(QStringLiteral("Просмотр..."));
  Image32 = Named(new QLabel(this), "Image32");
  Image32->setAlignment(Qt::AlignCenter);
  Image32->setStyleSheet(QStringLiteral("background: #363636"));
  // Clicks pass through the label to the dialog, whose mousePressEvent closes it.
  Image32->setAttribute(Qt::WA_TransparentForMouseEvents);
  CloseButton = Button(this, "CloseButton", "Закрыть");
  CloseButton->hide();  // reached by Escape
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(2); });
  resize(640, 525);
  TranslateForm(this);
}

// resizeEvent ignores its argument, so calling it directly rescales the new picture at once.
void TPreviewForm::SetPicture(const QImage& picture) {
  picture_ = picture;
  resizeEvent(nullptr);
}

void TPreviewForm::resizeEvent(QResizeEvent*) {
  Image32->setGeometry(rect());
  // The stored original is scaled each time, so repeated resizes do not degrade the image.
  if (!picture_.isNull())
    Image32->setPixmap(
        QPixmap::fromImage(picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Any press closes the preview with 2.
void TPreviewForm::mousePressEvent(QMouseEvent*) {
  done(2);
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(Q(AboutForm_Caption));
  auto* v = new QVBoxLayout(this);
  auto* name = Label(this, "ProductLabel", QStringLiteral("<b>Lumetra</b>"));
  VersionLabel = Label(this, "VersionLabel", QStringLiteral("Версия: 2.71"));
  auto* text = Label(this, "Label4", Q(AboutForm_Label4_Caption));
  text->setWordWrap(true);
  SiteLink = Button(this, "SiteLink", "Сайт программы");
  SiteLink->setFlat(true);
  SupportLink = Button(this, "SupportLink", "Техническая поддержка");
  SupportLink->setFlat(true);
  OkButton = Button(this, "OkButton", "ОК");
  OkButton->setDefault(true);
  v->addWidget(name);
  v->addWidget(VersionLabel);
  v->addWidget(text);
  v->addWidget(SiteLink);
  v->addWidget(SupportLink);
  v->addLayout(ButtonRow({OkButton}));
  connect(SiteLink, &QPushButton::clicked, this, [] { OpenUrl(URL_MAIN); });
  connect(SupportLink, &QPushButton::clicked, this, [] { OpenUrl(URL_SUPPORT); });
  connect(OkButton, &QPushButton::clicked, this, [this] { done(1); });
  TranslateForm(this);
}

TEditForm::TEditForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("EditForm"));
  setWindowTitle(QStringLiteral("Редактирование"));
  auto* v = new QVBoxLayout(this);
  auto* group = Label(this, "GroupBox1", QStringLiteral("Избранное:"));
  v->addWidget(group);
  v->addWidget(Label(this, "Label1", QStringLiteral("Название:")));
  Edit1 = Named(new QLineEdit(this), "Edit1");
  v->addWidget(Edit1);
  v->addWidget(Label(this, "Label2", QStringLiteral("Путь к папке:")));
  Edit2 = Named(new QLineEdit(this), "Edit2");
  v->addWidget(Edit2);
  OkButton = Button(this, "OkButton", "OK");
  OkButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", "Отмена");
  v->addLayout(ButtonRow({OkButton, CancelButton}));
  connect(Edit1, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(OkButton, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(2); });
  UpdateOk();
  TranslateForm(this);
  KeepTitleWhole(this);
}

void TEditForm::UpdateOk() {
  OkButton->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty());
}

void TEditForm::OkClick() {
  // Both cross back as the bytes they were given, so a folder whose name is not UTF-8 is found.
  const std::string name = StdFileName(Edit1->text()), path = StdFileName(Edit2->text());
  bool ok;
  std::error_code error;
  // In edit mode, or without AddFavorite, the only check is that the folder exists. The error_code
  // overload keeps is_directory from throwing, and a failure counts as not found. Otherwise
  // AddFavorite's result of −1 is the only failure, and the same message is shown.
  if (EditMode || !AddFavorite)
    ok = !path.empty() && std::filesystem::is_directory(path, error);
  else
    ok = AddFavorite(name, path) != -1;
  if (!ok) {
    Edit2->setFocus();
    ShowMessageBox(MSG_PATH_NOT_FOUND, MB_ICONINFORMATION);
    return;
  }
  done(1);
}

TDragDropForm::TDragDropForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("DragDropForm"));
  // About half opaque (125 of 255).
  setWindowOpacity(125.0 / 255.0);
  // Appears without taking focus from the window being dragged over.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(121, 121);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  Image1 = Named(new QLabel(this), "Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image2 = Named(new QLabel(this), "Image2");
  Image2->setAlignment(Qt::AlignCenter);
  // Only Image1 is visible at first.
  Image2->hide();
  v->addWidget(Image1);
  v->addWidget(Image2);
}

// Any press hides the window before the owner is told, so the callback sees it already hidden.
void TDragDropForm::mousePressEvent(QMouseEvent*) {
  hide();
  if (OnClosedByClick) OnClosedByClick();
}

}  // namespace lumetra
