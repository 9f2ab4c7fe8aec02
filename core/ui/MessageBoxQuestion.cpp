// The message box as a question left open while the program goes on (TMessageBoxNotifier::Ask).
#include <QPointer>
#include <utility>

#include "core/ui/MessageBoxForm.h"

namespace lumetra {

namespace {

// Owns the open box; destroyed, it takes the box away without an answer.
class TOpenMessageBox : public IOpenQuestion {
 public:
  explicit TOpenMessageBox(TMessageBoxForm* box) : box_(box) {}
  ~TOpenMessageBox() override {
    if (!box_) return;
    // The box may be destroyed from its own answer: it goes once that has returned.
    QObject::disconnect(box_, nullptr, nullptr, nullptr);
    box_->hide();
    box_->deleteLater();
  }

 private:
  QPointer<TMessageBoxForm> box_;
};

}  // namespace

std::unique_ptr<IOpenQuestion> TMessageBoxNotifier::Ask(const std::string& text, int flags,
                                                        std::function<void(int)> answered) {
  auto* box = new TMessageBoxForm(MessageBoxOwner(), text, flags);
  box->setWindowModality(Qt::ApplicationModal);
  QObject::connect(box, &QDialog::finished, box,
                   [box, answered = std::move(answered)](int) { answered(box->Result()); });
  box->show();
  return std::make_unique<TOpenMessageBox>(box);
}

}  // namespace lumetra
