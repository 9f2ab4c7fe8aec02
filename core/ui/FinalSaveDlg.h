// The dialog after a show file was written: open the new show program, or its folder.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/ui/OpenUrl.h"

class QLabel;
class QPushButton;

namespace lumetra {

// Starts the program `path` directly (argument vector, no shell) in `folder`; false when it
// could not be started.
bool StartShowProgram(const std::string& path, const std::string& folder);

// The form "MessageForm": the question whether to open the file just written. Every button
// closes it; Button2 "Открыть файл" starts FileName, Button1 "Открыть папку с файлом" shows it
// in its folder (and says so when no program opens the folder), Button3 "Закрыть" does nothing
// more.
class TMessageForm : public QDialog {
 public:
  explicit TMessageForm(QWidget* owner = nullptr);

  std::string FileName;
  // What the buttons do (tests replace them).
  std::function<bool(const std::string& path, const std::string& folder)> StartProgram = &StartShowProgram;
  // OpenFolder answers what the user is told, "" when the folder showed (ShowInFolderFailure).
  std::function<std::string(const std::string& path)> OpenFolder = &ShowInFolderFailure;

  QLabel* Image1;
  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;

 private:
  void Button1Click();
  void Button2Click();
};

}  // namespace lumetra
