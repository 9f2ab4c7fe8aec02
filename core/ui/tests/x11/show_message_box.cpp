// Shows the application's message box, as ShowMessageBox does, with the missing-files message of a
// project whose LINES photos are missing: paths of about 60 characters, or, with LENGTH, names of
// LENGTH characters with no place to break a line ("IMG_1_yyyy...yyyy_end.jpg"). Once the box is on
// the screen it writes what a test cannot see from outside, in pixels, on lines of its own:
//   window=ID      the box's X window
//   box=W,H        the box's size without its frame
//   whole=W,H      the whole text: its widest line and its lines' height
//   text=X,Y,W,H   where its text is shown (the scrolling area's view), in the box
//   across=0|1,MAX whether a horizontal scroll bar shows below the text, and how far it scrolls
//   down=0|1,MAX   whether a vertical scroll bar shows beside the text, and how far it scrolls
//   ok=X,Y,W,H     the OK button, inside the box
// and, when the box closes, the answer (result=1 for OK).
//   show_message_box LINES [LENGTH]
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
  // The text's whole size, its lines unwrapped.
  QLabel whole(label->text());
  whole.setTextFormat(label->textFormat());
  whole.setFont(label->font());
  whole.setContentsMargins(label->contentsMargins());
  const auto* scroll = box->findChild<QScrollArea*>();
  const QWidget* view = scroll ? scroll->viewport() : static_cast<const QWidget*>(label);
  const QRect text(view->mapTo(box, view->contentsRect().topLeft()), view->contentsRect().size());
  QScrollBar none;  // no scroll area: no scroll bar
  none.setRange(0, 0);
  const QScrollBar* across = scroll ? scroll->horizontalScrollBar() : &none;
  const QScrollBar* down = scroll ? scroll->verticalScrollBar() : &none;
  const QPoint at = ok->mapTo(box, QPoint(0, 0));
  std::printf(
      "window=%llu\nbox=%d,%d\nwhole=%d,%d\ntext=%d,%d,%d,%d\nacross=%d,%d\ndown=%d,%d\n"
      "ok=%d,%d,%d,%d\n",
      static_cast<unsigned long long>(box->winId()), box->width(), box->height(), whole.sizeHint().width(),
      whole.sizeHint().height(), text.x(), text.y(), text.width(), text.height(), across->isVisible() ? 1 : 0,
      across->maximum(), down->isVisible() ? 1 : 0, down->maximum(), at.x(), at.y(), ok->width(),
      ok->height());
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Vidorix"));
  const int lines = argc > 1 ? std::stoi(argv[1]) : 70;
  const int length = argc > 2 ? std::stoi(argv[2]) : 0;
  std::string text = "Some files of the project were not found.";
  for (int i = 1; i <= lines; ++i) {
    if (length > 0) {
      const std::string head = "IMG_" + std::to_string(i) + "_", tail = "_end.jpg";
      const int fill = std::max(0, length - int(head.size() + tail.size()));
      text += "\r\n" + head + std::string(std::size_t(fill), 'y') + tail;
    } else {
      text += "\r\n/home/user/Pictures/Holiday in Lisbon 2026/IMG_" + std::to_string(100000 + i) + ".jpg";
    }
  }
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
