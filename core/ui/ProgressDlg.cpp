/*
 * Shows a fixed-size progress window for operations on the user-interface thread. The operation
 * calls Prepare, Show, SetMax and SetPosition and ProcessEvents, and polls Cancelled. While the
 * window is shown or active, its owner form is disabled; ownerDisabled_ records that, so hiding,
 * destroying or changing the owner re-enables only an owner this window disabled. The cancel
 * button, Escape and closing the window all end in CancelBtnClick, which sets the flag the
 * operation polls.
 */
#include "core/ui/ProgressDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "core/ui/IniLangWidgets.h"

namespace lumetra {

namespace {
// The group box keeps 8 pixels either side (313 - 16 = 297 wide at x 8), and the bar keeps 10
// inside the box (297 - 20 = 277).
constexpr int kClientWidth = 313;
// 105 leaves room for the 26-pixel cancel button at y 72 (down to 98); 75 ends just below the
// group box (4 + 61 = 65).
constexpr int kHeightWithButton = 105;
constexpr int kHeightWithoutButton = 75;
}  // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QStringLiteral("Загрузка..."));
  setModal(false);

  GroupBox1 = new QGroupBox(QStringLiteral("Пожалуйста подождите..."), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 4, kClientWidth - 16, 61);
  ProgressBar1 = new QProgressBar(GroupBox1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(10, 26, kClientWidth - 36, 20);
  ProgressBar1->setTextVisible(false);

  CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // (313 - 90) / 2 = 111 centres the 90-pixel button.
  CancelBtn->setGeometry((kClientWidth - 90) / 2, 72, 90, 26);
  // Stays disabled until Prepare allows cancelling; CancelBtnClick ignores clicks while the button
  // is disabled.
  CancelBtn->setEnabled(false);
  CancelBtn->setDefault(true);
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  setFixedSize(kClientWidth, kHeightWithButton);
  TranslateForm(this);
}

TProgressForm::~TProgressForm() {
  // Re-enables the owner only if this window disabled it.
  SetOwnerEnabled(true);
}

void TProgressForm::Prepare(QWidget* owner, bool canCancel) {
  cancelled_ = false;
  // ownerDisabled_ covers one owner, so the old owner is re-enabled before the switch. A visible
  // window disables the new owner at once; a hidden one does so when shown.
  if (owner && owner != ownerForm_) {
    SetOwnerEnabled(true);
    ownerForm_ = owner;
    if (isVisible()) FormActivate();
  }
  CancelBtn->setEnabled(canCancel);
  CancelBtn->setVisible(canCancel);
  setFixedSize(kClientWidth, canCancel ? kHeightWithButton : kHeightWithoutButton);
}

void TProgressForm::SetMax(int max) {
  ProgressBar1->setMaximum(max);
}
void TProgressForm::SetPosition(int position) {
  ProgressBar1->setValue(position);
}

void TProgressForm::ProcessEvents() {
  // Runs pending events for at most 50 ms, so a click on the cancel button reaches CancelBtnClick
  // during the operation.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TProgressForm::FormActivate() {
  // A pending cancel survives activation: switching programs must not undo it.
  SetOwnerEnabled(false);
}

void TProgressForm::SetOwnerEnabled(bool enabled) {
  if (!ownerForm_ || ownerForm_ == this) return;
  // Repeated activations disable the owner once, and only an owner disabled here is enabled again.
  if (!enabled && !ownerDisabled_) {
    ownerForm_->setEnabled(false);
    ownerDisabled_ = true;
    // Disabling an owner that is our parent disables us too; we stay usable.
    if (!isEnabled()) setEnabled(true);
  } else if (enabled && ownerDisabled_) {
    ownerForm_->setEnabled(true);
    ownerDisabled_ = false;
  }
}

void TProgressForm::CancelBtnClick() {
  if (!CancelBtn->isEnabled()) return;
  // Disabled at once, so a second click, close or Escape does nothing more.
  CancelBtn->setEnabled(false);
  cancelled_ = true;
}

bool TProgressForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(e);
}

void TProgressForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centred on the main form (or the owner), like a dialog of its own.
  QWidget* over = parentWidget() ? parentWidget()->window() : ownerForm_.data();
  if (over && over->isVisible()) {
    // Puts this window's client centre on the centre of the other window's frame.
    move(over->frameGeometry().center() - rect().center());
  }
  FormActivate();
}

void TProgressForm::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  SetOwnerEnabled(true);
}

void TProgressForm::closeEvent(QCloseEvent* e) {
  // Only a cancellable operation may be closed, and closing it cancels it.
  if (CancelBtn->isEnabled() && CancelBtn->isVisible()) {
    CancelBtn->click();
    e->accept();
  } else {
    e->ignore();
  }
}

void TProgressForm::reject() {
  // Escape is the cancel button; the operation hides the window when it has stopped.
  if (CancelBtn->isEnabled() && CancelBtn->isVisible()) CancelBtn->click();
}

}  // namespace lumetra
