/*
 * Wraps every event dispatch in a try block. An exception that escapes is counted, written to
 * stderr and handed to OnException, and that dispatch returns false.
 */
#include "editor/mainwindow/EditorApplication.h"

#include <cstdio>
#include <exception>

#include "core/ui/ExceptonDlg.h"

namespace lumetra {

TEditorApplication::TEditorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TEditorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(CurrentExceptionType(), e.what());
  } catch (...) {
    Report(CurrentExceptionType(), "");
  }
  return false;
}

void TEditorApplication::Report(const std::string& type, const std::string& message) {
  ++caught_;
  std::fprintf(stderr, "lumetra: %s: %s\n", type.c_str(), message.c_str());
  // An exception inside the exception window itself is only written out.
  if (reporting_ || !OnException) return;
  reporting_ = true;
  try {
    // Whatever OnException throws is swallowed, so reporting_ is always reset.
    OnException(type, message);
  } catch (...) {
  }
  reporting_ = false;
}

}  // namespace lumetra
