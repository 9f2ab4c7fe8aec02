// The dialog after a show file was written: open the new show program, or its folder.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "core/ui/OpenUrl.h"

class QLabel;
class QPushButton;

namespace lumetra {

// Starts the program `path` directly (argument vector, no shell) in `folder`, on our display; "" when
// it started, else why it could not be started (the system's words: a folder mounted noexec, a file
// without the right to run it, ...). When it ends with a failure before its window comes up
// (StartFollowedProgram), the user is told so later (MSG_SHOW_NOT_STARTED, the program and why).
std::string StartShowProgram(const std::string& path, const std::string& folder);

// The form "MessageForm": the question whether to open the file just written. Every button
// closes it; Button2 "Открыть файл" starts FileName (and says so, naming it and why, when it
// cannot be started), Button1 "Открыть папку с файлом" shows it
// in its folder (and says so when no program opens the folder), Button3 "Закрыть" does nothing
// more.
class TMessageForm : public QDialog {
 public:
  explicit TMessageForm(QWidget* owner = nullptr);

  std::string FileName;
  // What the buttons do (tests replace them).
  // StartProgram answers why the program did not start, "" when it started (StartShowProgram).
  std::function<std::string(const std::string& path, const std::string& folder)> StartProgram =
      &StartShowProgram;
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
