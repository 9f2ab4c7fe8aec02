// Titles shown whole: the least width a window needs for the window manager to show its title in
// the title bar without cutting it.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace lumetra {

// Room the window manager's title bar takes beside the title: the window's icon, its buttons
// (minimise, maximise, close) and the margins between them.
constexpr int kTitleBarButtonsWidth = 128;
// The least width of a window whose title, in the title bar's font, is to be shown whole beside
// the window manager's buttons; never less than contentWidth, the least width of its contents.
int WholeTitleWidth(const QString& title, const QFont& titleBarFont, int contentWidth);
// The title bar's font as the window manager draws it for window: the window's font in bold.
QFont TitleBarFont(const QWidget* window);
// Keeps window at least as wide as WholeTitleWidth of its title, whenever it is shown or its
// title changes (a translation, or a title its opener gives it).
void KeepTitleWhole(QWidget* window);

}  // namespace lumetra
