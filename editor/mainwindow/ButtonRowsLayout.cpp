/*
 * A QLayout that keeps its items in a vector, with a parallel vector of group numbers, and hands
 * the placement to LayoutButtonRows. That function receives each item's hint width, the tallest
 * hint height, the inner width and the spacing. The size hint is everything on one row. The
 * minimum size is the widest item, with the height wrapping gives at that width. setGeometry
 * places each computed cell offset by the margins.
 */
#include "editor/mainwindow/ButtonRowsLayout.h"

#include <QWidget>
#include <algorithm>

#include "editor/mainwindow/MainLayout.h"

namespace lumetra {

TButtonRowsLayout::TButtonRowsLayout(QWidget* parent) : QLayout(parent) {}

TButtonRowsLayout::~TButtonRowsLayout() {
  // The layout owns its items; deleting a QWidgetItem does not delete its widget.
  for (QLayoutItem* item : items_) delete item;
}

void TButtonRowsLayout::AddWidget(QWidget* widget, int group) {
  addChildWidget(widget);
  items_.push_back(new QWidgetItem(widget));
  groups_.push_back(group);
  invalidate();
}

void TButtonRowsLayout::addItem(QLayoutItem* item) {
  items_.push_back(item);
  // Items that Qt adds itself join the last group, or group 0 in an empty layout; items_ and
  // groups_ must stay the same length, since both are indexed together.
  groups_.push_back(groups_.empty() ? 0 : groups_.back());
  invalidate();
}

int TButtonRowsLayout::count() const {
  return int(items_.size());
}

QLayoutItem* TButtonRowsLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* TButtonRowsLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[std::size_t(index)];
  items_.erase(items_.begin() + index);
  // The group is removed with its item, keeping the two vectors aligned.
  groups_.erase(groups_.begin() + index);
  invalidate();
  return item;
}

std::vector<int> TButtonRowsLayout::Widths() const {
  std::vector<int> widths;
  // Hidden items are given width 0.
  for (const QLayoutItem* item : items_) widths.push_back(item->isEmpty() ? 0 : item->sizeHint().width());
  return widths;
}

int TButtonRowsLayout::RowHeight() const {
  int h = 0;
  for (const QLayoutItem* item : items_) h = std::max(h, item->sizeHint().height());
  return h;
}

QSize TButtonRowsLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  const std::vector<int> widths = Widths();
  int one = 0;
  // Spacing is added only between neighbours: widths 80 and 60 with spacing 6 give 146.
  for (std::size_t i = 0; i < widths.size(); ++i) one += widths[i] + (i > 0 ? spacing() : 0);
  return {one + m.left() + m.right(), RowHeight() + m.top() + m.bottom()};
}

QSize TButtonRowsLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  int widest = 0;
  for (int w : Widths()) widest = std::max(widest, w);
  const int width = widest + m.left() + m.right();
  return {width, heightForWidth(width)};
}

int TButtonRowsLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // Clamped at 0 so that margins wider than the width never pass a negative width on.
  const int inner = std::max(0, width - m.left() - m.right());
  return LayoutButtonRows(Widths(), groups_, RowHeight(), inner, spacing()).Height + m.top() + m.bottom();
}

void TButtonRowsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  const TButtonRows rows = LayoutButtonRows(Widths(), groups_, RowHeight(), inner.width(), spacing());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Cells are taken by item position and shifted by the inner rectangle's top-left corner.
    const TCellRect& r = rows.Buttons[i];
    items_[i]->setGeometry(QRect(inner.left() + r.Left, inner.top() + r.Top, r.Width, r.Height));
  }
}

}  // namespace lumetra
