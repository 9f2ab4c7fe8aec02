#include "transitions/qt/teBkgrndWidget.h"

#include <QWidget>

#include "transitions/qt/teRenderWidget.h"

namespace lumetra {

namespace {

IBackgroundOptionsHost* HostOf(QWidget* W) {
  return dynamic_cast<IBackgroundOptionsHost*>(W);
}

// Hosts inside W, the first in each branch.
void CollectHosts(QWidget& W, TFCBackgroundOptions& Parent) {
  for (QObject* o : W.children()) {
    auto* child = qobject_cast<QWidget*>(o);
    if (!child || child->isWindow()) continue;
    if (IBackgroundOptionsHost* h = HostOf(child))
      h->HostBackgroundOptions().SetParentOptions(&Parent, child->parentWidget() == &W);
    else
      CollectHosts(*child, Parent);
  }
}

}  // namespace

void TBackgroundWidget::SetControl(QWidget* Control) {
  control_ = Control;
  TFCBackgroundOptions* parent = nullptr;
  bool direct = false;
  if (Control) {
    for (QWidget* p = Control->parentWidget(); p; p = p->parentWidget()) {
      if (IBackgroundOptionsHost* h = HostOf(p)) {
        parent = &h->HostBackgroundOptions();
        direct = p == Control->parentWidget();
        break;
      }
    }
  }
  Options.SetParentOptions(parent, direct);
  if (Control) CollectHosts(*Control, Options);
}

void TBackgroundWidget::Paint(TBitmap32& Bitmap, const TRect& Rect, TColor ControlColor) {
  const TBitmap32* parentLook = nullptr;
  QWidget* parent = control_ ? control_->parentWidget() : nullptr;
  if (parent && !Options.GetOpaque()) {
    parentLook_.SetSize(Bitmap.Width(), Bitmap.Height());
    const QRect g = control_->geometry();
    RenderControlInto(*parent, control_,
                      TRect{g.left(), g.top(), g.left() + Bitmap.Width(), g.top() + Bitmap.Height()},
                      parentLook_);
    parentLook = &parentLook_;
  }
  Options.PaintBackground(Bitmap, Rect, ControlColor, 0, parentLook);
}

}  // namespace lumetra
