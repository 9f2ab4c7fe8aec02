#include "transitions/qt/teBkgrndWidget.h"

#include <QImage>
#include <QPointer>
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

// A hidden form of a class as the options' background form.
class TWidgetBkgrndForm final : public TFCBkgrndForm {
 public:
  TWidgetBkgrndForm(TBkgrndFormClass FormClass, QWidget* Owner)
      : class_(std::move(FormClass)), owner_(Owner) {
    QWidget* form = class_ ? class_(Owner) : nullptr;
    if (!form) return;
    form_ = form;
    // A window of its own, owned by the control, never on the screen.
    form->setParent(Owner, Qt::Tool | Qt::FramelessWindowHint);
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->setAttribute(Qt::WA_ShowWithoutActivating);
    form->move(0, 0);
    if (Owner) form->resize(Owner->contentsRect().size());
    form->show();
  }
  ~TWidgetBkgrndForm() override { delete form_.data(); }
  TWidgetBkgrndForm(const TWidgetBkgrndForm&) = delete;
  TWidgetBkgrndForm& operator=(const TWidgetBkgrndForm&) = delete;

  void Render(TBitmap32& Target) override {
    if (!form_ || Target.Empty()) return;
    const QSize size(Target.Width(), Target.Height());
    if (form_->size() != size) form_->resize(size);
    QImage view(reinterpret_cast<uchar*>(Target.Bits()), size.width(), size.height(), size.width() * 4,
                QImage::Format_ARGB32);
    form_->render(&view, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  std::unique_ptr<TFCBkgrndForm> NewOfSameClass() const override {
    return std::make_unique<TWidgetBkgrndForm>(class_, owner_);
  }
  QWidget* Form() const { return form_; }

 private:
  TBkgrndFormClass class_;
  QPointer<QWidget> owner_;
  QPointer<QWidget> form_;  // the owner's child: gone with it
};

}  // namespace

void TBackgroundWidget::SetBkgrndFormClass(const TBkgrndFormClass& FormClass) {
  // The old form goes before the new one is made.
  Options.SetBkgrndForm(nullptr);
  if (FormClass) Options.SetBkgrndForm(std::make_unique<TWidgetBkgrndForm>(FormClass, control_));
}

QWidget* TBackgroundWidget::BkgrndForm() const {
  if (Options.ParentBkgrndForm()) return nullptr;
  const auto* form = dynamic_cast<const TWidgetBkgrndForm*>(Options.GetBkgrndForm());
  return form ? form->Form() : nullptr;
}

bool TBackgroundWidget::HasBkgrndForm() {
  Options.NeedsPainting();
  return Options.HasBkgrndForm;
}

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
