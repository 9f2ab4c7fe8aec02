#include "converter/menu/ui/SelectSlideDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "transitions/qt/teRenderWidget.h"

namespace lumetra {

namespace {

std::string FormatSlide(int index, int count) {
  // The language text takes two numbers: this slide and the count.
  const std::string& f = CAPTION_STATUS_SLIDE;
  std::string out;
  int n = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 'd' && n < 2) {
      out += std::to_string(n++ == 0 ? index + 1 : count);
      ++i;
    } else {
      out += f[i];
    }
  }
  return out;
}

}  // namespace

TSelectSlideRules SelectSlideRules(const TMenuPictureChoice& choice, int slideCount) {
  TSelectSlideRules r;
  r.BackEnabled = choice.Index > 0;
  r.NextEnabled = choice.Index < slideCount - 1;
  r.Label = choice.Index < 0 ? BareFileName(choice.File) : FormatSlide(choice.Index, slideCount);
  return r;
}

TSelectSlideForm::TSelectSlideForm(const TSlideShow& show, TMenuPictureChoice choice,
                                   const TBitmap32& current, QWidget* owner)
    : QDialog(owner), show_(show), choice_(std::move(choice)) {
  setObjectName(QStringLiteral("SelectSlideForm"));
  setWindowTitle(QString::fromUtf8("Выбор картинки"));
  AskPictureFile = [this] {
    return StdFileName(QFileDialog::getOpenFileName(this, QString(), QString(), Q(MenuPictureFilter())));
  };
  Image32 = Named(new QLabel(this), "Image32");
  Image32->setMinimumSize(480, 360);
  Image32->setAlignment(Qt::AlignCenter);
  SlideLabel = Named(new QLabel(this), "SlideLabel");
  BackButton = Button(this, "BackButton", "Предыдущий слайд");
  NextButton = Button(this, "NextButton", "Следующий слайд");
  OpenButton = Button(this, "OpenButton", "Открыть...");
  OkButton = Button(this, "OkButton", "OK");
  OkButton->setDefault(true);
  CancelButton = Button(this, "CancelButton", "Отмена");

  auto* nav = new QHBoxLayout;
  nav->addWidget(BackButton);
  nav->addWidget(SlideLabel, 1, Qt::AlignCenter);
  nav->addWidget(NextButton);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OpenButton);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Image32, 1);
  all->addLayout(nav);
  all->addLayout(buttons);

  connect(BackButton, &QPushButton::clicked, this, [this] { BackButtonClick(); });
  connect(NextButton, &QPushButton::clicked, this, [this] { NextButtonClick(); });
  connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);

  if (choice_.Index >= show_.GetSlideCount()) choice_.Index = show_.GetSlideCount() > 0 ? 0 : -1;
  if (choice_.Index < 0) {
    picture_ = current;
    ShowPicture();
  } else {
    DrawSlide(choice_.Index);
  }
  UpdateNavigation();
}

void TSelectSlideForm::DrawSlide(int index) {
  if (index < 0 || index >= show_.GetSlideCount()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  picture_ = MenuSlidePicture(show_, index);
  QApplication::restoreOverrideCursor();
  ShowPicture();
}

void TSelectSlideForm::ShowPicture() {
  if (picture_.Empty()) {
    Image32->clear();
    return;
  }
  const QImage image = OpaqueBitmapImage(picture_);
  Image32->setPixmap(QPixmap::fromImage(
      image.scaled(Image32->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TSelectSlideForm::UpdateNavigation() {
  const TSelectSlideRules r = SelectSlideRules(choice_, show_.GetSlideCount());
  BackButton->setEnabled(r.BackEnabled);
  NextButton->setEnabled(r.NextEnabled);
  SlideLabel->setText(OneLineName(r.Label));
}

void TSelectSlideForm::BackButtonClick() {
  if (choice_.Index <= 0) return;
  DrawSlide(--choice_.Index);
  UpdateNavigation();
}

void TSelectSlideForm::NextButtonClick() {
  if (choice_.Index >= show_.GetSlideCount() - 1) return;
  DrawSlide(++choice_.Index);
  UpdateNavigation();
}

void TSelectSlideForm::OpenButtonClick() {
  const std::string file = AskPictureFile ? AskPictureFile() : std::string();
  if (file.empty()) return;
  TBitmap32 b;
  std::string error;
  try {
    // A menu picture never needs more than this.
    if (!LoadPictureFile(file, 800, 600, b) || b.Empty()) error = BareFileName(file);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) {
    ShowMessageBox(MSG_NOT_FOUND_IMAGE_1 + "\r\n" + error, MB_ICONWARNING);
    return;
  }
  choice_ = {-1, file};
  picture_ = std::move(b);
  ShowPicture();
  UpdateNavigation();
}

}  // namespace lumetra
