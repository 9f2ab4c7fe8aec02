/*
 * Implements the dialog that offers to open a just-written show file and the function that starts
 * that file as a program. StartShowProgram hands the path to StartFollowedProgram with a callback
 * that reports a later failure in a message box, and trims the program's name off an immediate
 * error. TMessageForm builds an icon, a question and three buttons; Button1 and Button2 call the
 * replaceable OpenFolder and StartProgram functions, close the dialog and only then report any
 * failure.
 */
#include "core/ui/FinalSaveDlg.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/StartedPrograms.h"

namespace lumetra {

std::string StartShowProgram(const std::string& path, const std::string& folder) {
  // The lambda holds its own copy of path, so the name is still there if it runs after this
  // function has returned.
  const auto failed = [path](const TChildEnd& end) {
    ShowMessageBox(
        MSG_SHOW_NOT_STARTED + "\r\n" + OneLineName(path).toStdString() + "\r\n" + FailureReason(end),
        MB_ICONERROR);
  };
  const std::string error = StartFollowedProgram({{path}, folder, {}, true}, failed);
  if (error.empty()) return {};
  // The error names the program as it is; the message names it on one line before it.
  const std::string named = path + ": ";
  // Example: path "/s/a.show" and error "/s/a.show: Permission denied" give "Permission denied";
  // an error without that prefix comes back unchanged.
  return error.compare(0, named.size(), named) == 0 ? error.substr(named.size()) : error;
}

TMessageForm::TMessageForm(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("MessageForm"));
  setWindowTitle(QString::fromUtf8("Слайд-шоу"));
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  Label1 = new QLabel(QString::fromUtf8("Файл успешно сохранен. Хотите его открыть для просмотра?"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Button1 = new QPushButton(QString::fromUtf8("Открыть папку с файлом"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(QString::fromUtf8("Открыть файл"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  // Button2 is the default button, so Enter opens the file.
  Button2->setDefault(true);
  Button3 = new QPushButton(QString::fromUtf8("Закрыть"), this);
  Button3->setObjectName(QStringLiteral("Button3"));

  auto* text = new QHBoxLayout;
  text->addWidget(Image1, 0, Qt::AlignTop);
  text->addWidget(Label1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  buttons->addWidget(Button3);
  auto* all = new QVBoxLayout(this);
  all->addLayout(text);
  all->addLayout(buttons);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  // Translation runs after every named child exists, so the language file can reach them all.
  TranslateForm(this);
}

void TMessageForm::Button1Click() {
  // An empty OpenFolder counts as success.
  const std::string failure = OpenFolder ? OpenFolder(FileName) : std::string();
  // The dialog closes before any message box, so the error never appears over this form.
  accept();
  if (!failure.empty()) ShowMessageBox(failure, MB_ICONERROR);
}

void TMessageForm::Button2Click() {
  std::string failure;
  if (StartProgram) {
    // The program starts in the file's own absolute folder.
    const QString folder = QFileInfo(QString::fromStdString(FileName)).absolutePath();
    failure = StartProgram(FileName, folder.toStdString());
  }
  accept();
  // StartProgram returns only the reason, and this message adds the program's one-line name before
  // it, in the same shape as the failure callback in StartShowProgram.
  if (!failure.empty())
    ShowMessageBox(MSG_SHOW_NOT_STARTED + "\r\n" + OneLineName(FileName).toStdString() + "\r\n" + failure,
                   MB_ICONERROR);
}

}  // namespace lumetra
