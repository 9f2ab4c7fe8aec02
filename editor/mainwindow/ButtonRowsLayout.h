// A layout of buttons in groups whose rows wrap when the width runs short (LayoutButtonRows),
// so that every button keeps the width its caption needs in every language.
#pragma once

#include <QLayout>
#include <vector>

namespace lumetra {

class TButtonRowsLayout : public QLayout {
 public:
  explicit TButtonRowsLayout(QWidget* parent);
  ~TButtonRowsLayout() override;

  // Adds a widget to group (the widgets of a group are added one after another).
  void AddWidget(QWidget* widget, int group);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect& rect) override;

 private:
  std::vector<int> Widths() const;
  int RowHeight() const;

  std::vector<QLayoutItem*> items_;
  std::vector<int> groups_;
};

}  // namespace lumetra
