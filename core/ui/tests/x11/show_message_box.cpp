// Shows the application's message box, as ShowMessageBox does, with the missing-files message of a
// project whose LINES photos are missing. Once the box is on the screen it writes what a test
// cannot see from outside, in pixels, on lines of its own:
//   window=ID     the box's X window
//   box=W,H       the box's size without its frame
//   line=W        the widest line of its text
//   text=X,Y,W,H  where its text is shown (the scrolling area's view, when it scrolls), in the box
//   scrollbar=0|1 whether a vertical scroll bar shows beside the text
//   ok=X,Y,W,H    the OK button, inside the box
// and, when the box closes, the answer (result=1 for OK).
//   show_message_box LINES
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/ui/MessageBoxForm.h"

namespace {

using lumetra::TMessageBoxForm;

// Writes the box's report once it is shown on the screen; false while it is not yet.
bool Report(const TMessageBoxForm* box) {
  if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return false;
  const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const QPushButton* ok = box->Button(lumetra::IDOK);
  if (!label || !ok) return false;
  int line = 0;
  for (const QString& l : label->text().split(QLatin1Char('\n')))
    line = std::max(line, label->fontMetrics().horizontalAdvance(l));
  const auto* scroll = box->findChild<QScrollArea*>();
  const QWidget* view = scroll ? scroll->viewport() : static_cast<const QWidget*>(label);
  const QRect text(view->mapTo(box, view->contentsRect().topLeft()), view->contentsRect().size());
  const bool bar = scroll && scroll->verticalScrollBar()->isVisible();
  const QPoint at = ok->mapTo(box, QPoint(0, 0));
  std::printf("window=%llu\nbox=%d,%d\nline=%d\ntext=%d,%d,%d,%d\nscrollbar=%d\nok=%d,%d,%d,%d\n",
              static_cast<unsigned long long>(box->winId()), box->width(), box->height(), line, text.x(),
              text.y(), text.width(), text.height(), bar ? 1 : 0, at.x(), at.y(), ok->width(), ok->height());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Vidorix"));
  const int lines = argc > 1 ? std::stoi(argv[1]) : 70;
  std::string text = "Some files of the project were not found.";
  for (int i = 1; i <= lines; ++i)
    text += "\r\n/home/user/Pictures/Holiday in Lisbon 2026/IMG_" + std::to_string(100000 + i) + ".jpg";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Report(dynamic_cast<TMessageBoxForm*>(QApplication::activeModalWidget()))) poll.stop();
  });
  poll.start(50);
  lumetra::TMessageBoxNotifier notifier;
  lumetra::SetNotifier(&notifier);
  const int result = lumetra::ShowMessageBox(text, lumetra::MB_ICONWARNING);
  lumetra::SetNotifier(nullptr);
  std::printf("result=%d\n", result);
  return 0;
}
