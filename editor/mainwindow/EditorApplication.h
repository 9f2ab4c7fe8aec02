// The editor's application object: an exception that a slot lets through is caught where Qt
// dispatches the event and shown in the exception window, and the program goes on.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

namespace lumetra {

class TEditorApplication : public QApplication {
 public:
  TEditorApplication(int& argc, char** argv);
  // Shows an exception (type, message); without a handler it is written to stderr.
  std::function<void(const std::string& type, const std::string& message)> OnException;
  bool notify(QObject* receiver, QEvent* event) override;
  // Number of exceptions caught so far.
  int Caught() const { return caught_; }

 private:
  void Report(const std::string& type, const std::string& message);
  int caught_ = 0;
  bool reporting_ = false;
};

}  // namespace lumetra
