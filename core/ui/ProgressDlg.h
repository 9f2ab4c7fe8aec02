// The progress window long operations show while they run on the user-interface thread.
#pragma once

#include <QDialog>
#include <QPointer>

#include "core/services/Notifier.h"

class QGroupBox;
class QProgressBar;
class QPushButton;

namespace lumetra {

// The form "ProgressForm": modeless, no border icons, a bar in a group box and an optional
// cancel button. While it is shown its owner form is disabled. The operation sets the bar,
// lets events run (ProcessEvents) and polls Cancelled() between its steps.
class TProgressForm : public QDialog, public IProgress {
 public:
  explicit TProgressForm(QWidget* parent = nullptr);
  ~TProgressForm() override;

  // Clears Cancelled, takes Owner as the form to disable (a null Owner keeps the previous one)
  // and shows the cancel button or not (client height 105 with it, 75 without).
  void Prepare(QWidget* owner, bool canCancel);
  QWidget* OwnerForm() const { return ownerForm_; }

  // IProgress
  void Prepare(bool canCancel) override { Prepare(nullptr, canCancel); }
  void Show() override { show(); }
  void Hide() override { hide(); }
  void SetMax(int max) override;
  void SetPosition(int position) override;
  bool Cancelled() const override { return cancelled_; }
  void ProcessEvents() override;

  QGroupBox* GroupBox1;
  QProgressBar* ProgressBar1;
  QPushButton* CancelBtn;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void FormActivate();
  void CancelBtnClick();
  void SetOwnerEnabled(bool enabled);

  bool cancelled_ = false;
  QPointer<QWidget> ownerForm_;
  bool ownerDisabled_ = false;
};

}  // namespace lumetra
