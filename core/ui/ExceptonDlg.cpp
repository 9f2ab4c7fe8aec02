/*
 * Builds the text of an error report and the dialog that shows it. ExceptionReport writes "Key:
 * value" lines from a TExceptionContext and its slide show. CurrentExceptionType names the
 * exception being handled. TExceptionForm shows the report through FillReport and offers support
 * and close buttons. A Save As button appears only after SetSaveAs has given it a callback.
 */
#include "core/ui/ExceptonDlg.h"

#include <cxxabi.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <typeinfo>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/vx_utils.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/OpenUrl.h"
#include "platform/audio/BassPlayer.h"

namespace lumetra {

std::string LocalizedErrorMessage(const std::string& message) {
  // The music player lies below the language files and raises its error in the built-in text.
  if (message == TBassPlayer::kNotLoadedText) return MSG_AUDIO_NOT_FOUND;
  return message;
}

// With no slide show, the show fields come out blank, or "0" for the counts and faders, so a
// report can be built before a project exists.
std::string ExceptionReport(const std::string& type, const std::string& message, const TExceptionContext& c) {
  const TSlideShow* s = c.Show;
  std::string r;
  auto line = [&r](const std::string& prefix, const std::string& value) { r += prefix + value + "\n"; };
  line("Version: 2.71", "");
  line("Type: ", type);
  line("Msg: ", LocalizedErrorMessage(message));
  line("Slide: ", s ? std::to_string(s->DefaultInterval) : "");
  line("Effect: ", s ? std::to_string(s->DefaultEffectInterval) : "");
  line("CountSlides: ", std::to_string(s ? s->GetSlideCount() : 0));
  line("CountMusic: ", std::to_string(s ? s->GetMusicCount() : 0));
  line("Faders: ", s ? std::to_string(s->GetFadeMode()) : "0");
  line("Theme: ", s ? s->GetThemeName() : "");
  // Reports for the converter stop after the Theme line, without the preview and full-screen
  // states.
  if (c.Converter) return r;
  line("Preview: ", c.PreviewPlaying ? "True" : "False");
  line("FormShow: ", c.FullScreenView ? "True" : "False");
  return r;
}

std::string CurrentExceptionType() {
  // Returns null when no exception is being handled, which gives the generic "Exception".
  const std::type_info* t = abi::__cxa_current_exception_type();
  if (!t) return "Exception";
  int status = 0;
  // The demangled buffer is allocated with malloc, so unique_ptr frees it with std::free; if
  // demangling fails, the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t->name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t->name());
}

TExceptionForm::TExceptionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ExceptionForm"));
  setWindowTitle(QString::fromStdString(CAPTION_MAIN));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QString::fromStdString(CAPTION_EXCEPTION_1), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label2 = new QLabel(QString::fromStdString(CAPTION_EXCEPTION_2), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  MessageMemo = new QPlainTextEdit(this);
  MessageMemo->setObjectName(QStringLiteral("MessageMemo"));
  MessageMemo->setReadOnly(true);
  MessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(MessageMemo, 1);
  auto* buttons = new QHBoxLayout;
  SaveAsButton = new QPushButton(QStringLiteral("Сохранить проект как..."), this);
  SaveAsButton->setObjectName(QStringLiteral("SaveAsButton"));
  // Hidden until SetSaveAs supplies a callback.
  SaveAsButton->hide();
  SupportButton = new QPushButton(QStringLiteral("Техническая поддержка"), this);
  SupportButton->setObjectName(QStringLiteral("SupportButton"));
  SupportButton->setDefault(true);
  CloseButton = new QPushButton(QString::fromStdString(CAPTION_CLOSE), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(SaveAsButton);
  buttons->addStretch(1);
  buttons->addWidget(SupportButton);
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  resize(480, 360);
  // Closes the dialog with result code 2 rather than QDialog's Accepted or Rejected.
  connect(CloseButton, &QPushButton::clicked, this, [this] { done(2); });
  connect(SupportButton, &QPushButton::clicked, this, [] { OpenUrl(URL_SUPPORT); });
  connect(SaveAsButton, &QPushButton::clicked, this, [this] {
    // The check covers a click while no callback is set.
    if (save_) save_();
  });
  // Runs after every child widget has been created and named.
  TranslateForm(this);
}

void TExceptionForm::FillReport(const std::string& type, const std::string& message,
                                const TExceptionContext& context) {
  MessageMemo->setPlainText(QString::fromStdString(ExceptionReport(type, message, context)));
}

void TExceptionForm::SetSaveAs(std::function<void()> save) {
  save_ = std::move(save);
  // Passing an empty function hides the button again.
  SaveAsButton->setVisible(static_cast<bool>(save_));
}

}  // namespace lumetra
