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
// With "title", a short box ("The video is ready.") under the application title TITLE, and the
// title's width in pixels in the window manager's title font (FAMILY, POINTS, bold) as well:
//   title_width=W
//   show_message_box title TITLE FAMILY POINTS
// With MESSAGE_BOX_SHOT naming a file, a picture of the screen is saved there a moment after the
// report, for a person to look at.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/ui/MessageBoxForm.h"

namespace {

using lumetra::TMessageBoxForm;

// Writes the box's report once it is shown on the screen; false while it is not yet.
bool Report(const TMessageBoxForm* box, const QFont* titleFont) {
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
  if (titleFont)
    std::printf("title_width=%d\n", QFontMetrics(*titleFont).horizontalAdvance(box->windowTitle()));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool titled = argc > 4 && std::string(argv[1]) == "title";
  // As the converter names itself; a display name would be added to the title.
  if (titled)
    QApplication::setApplicationName(QStringLiteral("Vidorix"));
  else
    QApplication::setApplicationDisplayName(QStringLiteral("Vidorix"));
  QFont titleFont;
  if (titled) {
    lumetra::SetApplicationTitle(argv[2]);
    titleFont = QFont(QString::fromUtf8(argv[3]), std::stoi(argv[4]), QFont::Bold);
  }
  const int lines = titled ? 0 : argc > 1 ? std::stoi(argv[1]) : 70;
  const int length = !titled && argc > 2 ? std::stoi(argv[2]) : 0;
  std::string text = titled ? "The video is ready." : "Some files of the project were not found.";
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
    if (!Report(dynamic_cast<TMessageBoxForm*>(QApplication::activeModalWidget()),
                titled ? &titleFont : nullptr))
      return;
    poll.stop();
    if (const char* shot = std::getenv("MESSAGE_BOX_SHOT"); shot && *shot)
      QTimer::singleShot(500, [file = QString::fromLocal8Bit(shot)] {
        if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(file);
      });
  });
  poll.start(50);
  lumetra::TMessageBoxNotifier notifier;
  lumetra::SetNotifier(&notifier);
  const int result =
      lumetra::ShowMessageBox(text, titled ? lumetra::MB_ICONINFORMATION : lumetra::MB_ICONWARNING);
  lumetra::SetNotifier(nullptr);
  std::printf("result=%d\n", result);
  return 0;
}
