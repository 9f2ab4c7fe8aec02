// The window shown when an exception reaches the application: a report the user copies for
// support, a link to the support page and, in the editor, saving the project under a new name.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumetra {

class TSlideShow;

// The program state the report lists beside the exception.
struct TExceptionContext {
  const TSlideShow* Show = nullptr;
  bool PreviewPlaying = false;
  bool FullScreenView = false;
  // The converter's report: without the editor's two lines on the preview and the full-screen view.
  bool Converter = false;
};

// An error text raised in a built-in text below the language files, in the interface language;
// any other text as it stands.
std::string LocalizedErrorMessage(const std::string& message);
// The report's eleven lines.
std::string ExceptionReport(const std::string& type, const std::string& message, const TExceptionContext& c);

class TExceptionForm : public QDialog {
 public:
  explicit TExceptionForm(QWidget* parent = nullptr);

  void FillReport(const std::string& type, const std::string& message, const TExceptionContext& context);
  // Shows the button that saves the project under a new name and runs save when it is clicked.
  void SetSaveAs(std::function<void()> save);

  QLabel* Label1;
  QLabel* Label2;
  QPlainTextEdit* MessageMemo;
  QPushButton* SaveAsButton;
  QPushButton* CloseButton;
  QPushButton* SupportButton;

 private:
  std::function<void()> save_;
};

// The class name of the exception being handled (inside a catch block), demangled.
std::string CurrentExceptionType();

}  // namespace lumetra
