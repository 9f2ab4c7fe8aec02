/*
 * A dialog explaining why a made video may not play, with a codec download link, a help button and
 * a close button. ShowBordersText turns the same dialog into the black-bars explanation: it swaps
 * the text and hides the link and the help button. The help button starts visible only when
 * helpFile names an existing regular file.
 */
#include "converter/window/InfoVideoDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_utils.h"
#include "core/ui/FormKit.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/OpenUrl.h"

namespace lumetra {

TInfoForm::TInfoForm(QWidget* parent, const std::string& helpFile) : QDialog(parent) {
  setObjectName(QStringLiteral("InfoForm"));
  setWindowTitle(QStringLiteral("Информация"));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(
      QStringLiteral("Если созданный файл не открывается или показывается без изображения, на компьютере, "
                     "возможно, нет кодеков, нужных для его просмотра. Установите их и попробуйте снова."),
      this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label2 = Link(this, "Label2", "Скачать кодеки");
  auto* buttons = new QHBoxLayout;
  Button2 = Button(this, "Button2", "Справка");
  Button1 = Button(this, "Button1", "Закрыть");
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addLayout(buttons);
  // Close ends the dialog with result 2, which is the value exec returns to the caller.
  connect(Button1, &QPushButton::clicked, this, [this] { done(2); });
  // Without the document the button would only lead to "file not found".
  std::error_code ec;
  // With the error_code overload, an unreadable path hides the button instead of throwing.
  Button2->setVisible(std::filesystem::is_regular_file(helpFile, ec));
  connect(Button2, &QPushButton::clicked, this, [helpFile] { OpenLink(helpFile); });
  connect(Label2, &QPushButton::clicked, this, [] { OpenLink(URL_CODECS); });
  // Runs after every named control exists, so the translation reaches them all.
  TranslateForm(this);
}

void TInfoForm::ShowBordersText() {
  Label1->setText(QString::fromStdString(CAPTION_DELETE_BORDERS));
  Label2->hide();
  Button2->hide();
}

}  // namespace lumetra
