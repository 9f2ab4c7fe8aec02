/*
 * Keeps a window at least wide enough for its bold title plus the title bar's buttons. An event
 * filter parented to the window recomputes its minimum width on each title change, show or font
 * change, as the larger of the layout's least width and the title's width.
 */
#include "core/ui/WindowTitle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace lumetra {

namespace {

void FitTitle(QWidget* window) {
  const int content = window->layout() ? window->layout()->totalMinimumSize().width() : 0;
  window->setMinimumWidth(WholeTitleWidth(window->windowTitle(), TitleBarFont(window), content));
}

class TWholeTitle : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange || e->type() == QEvent::Show ||
        e->type() == QEvent::FontChange)
      FitTitle(static_cast<QWidget*>(watched));
    // Returning false lets the window still handle the event itself.
    return false;
  }
};

}  // namespace

int WholeTitleWidth(const QString& title, const QFont& titleBarFont, int contentWidth) {
  // A 200-pixel title with 300-pixel contents gives max(300, 200 + 128) = 328.
  return std::max(contentWidth, QFontMetrics(titleBarFont).horizontalAdvance(title) + kTitleBarButtonsWidth);
}

QFont TitleBarFont(const QWidget* window) {
  QFont f = window->font();
  f.setBold(true);
  return f;
}

void KeepTitleWhole(QWidget* window) {
  window->installEventFilter(new TWholeTitle(window));
  FitTitle(window);
}

}  // namespace lumetra
