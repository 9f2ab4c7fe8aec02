// A gradient shown on a form: the gradient painter in a widget, with the pointer's entering and
// leaving passed to it, and the look a hovered preview takes.
#pragma once

#include <QWidget>

#include "core/drawing/Gradient.h"

namespace lumetra {

// The border a gradient preview shows: thin and grey at rest, thicker in the selection colour
// while the pointer is over it.
struct TGradientBorder {
  int Width;
  TColor Color;
  bool operator==(const TGradientBorder&) const = default;
};
TGradientBorder GradientBorderFor(bool mouseInside) noexcept;

// Colours and style of a slide background's gradient preview: the begin colour is the first
// fill colour, the end colour the second (the slide drawing's order).
void ShowBackgroundGradient(TGradient& gradient, TColor fillColor1, TColor fillColor2, int style);

class TGradientControl : public QWidget {
 public:
  explicit TGradientControl(QWidget* parent = nullptr);

  TGradient& Gradient() noexcept { return gradient_; }
  // Call after changing the gradient: repaints.
  void Changed() { update(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  TGradient gradient_;
};

}  // namespace lumetra
