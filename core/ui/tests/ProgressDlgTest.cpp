/*
 * Tests TProgressForm, a non-modal progress window without a close button. Prepare(owner,
 * cancellable) sets its height and whether the Cancel button is shown and enabled, and it
 * remembers the owner. While the form is shown the owner is disabled, and hiding or destroying the
 * form enables the owner again. A Cancel click, Escape or close sets a cancel flag that only the
 * next Prepare clears. Each test builds its own form on the fixture's main widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "core/ui/ProgressDlg.h"

namespace lumetra {

// A fresh, shown 640x480 main widget for each test, used as the form's parent and usually as its
// owner.
class ProgressDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    main_.setObjectName("MainForm");
    main_.resize(640, 480);
    main_.show();
  }
  QWidget main_;
};

TEST_F(ProgressDlg, BuiltInTexts) {
  TProgressForm form(&main_);
  EXPECT_EQ(form.objectName(), "ProgressForm");
  EXPECT_EQ(form.windowTitle(), "Загрузка...");
  EXPECT_EQ(form.GroupBox1->title(), "Пожалуйста подождите...");
  EXPECT_EQ(form.CancelBtn->text(), "Отмена");
  EXPECT_FALSE(form.CancelBtn->isEnabled()) << "disabled until prepared for cancelling";
  EXPECT_FALSE(form.isModal());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(ProgressDlg, CancellableOrNot) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  // The cancellable layout is 105 pixels high, 30 more than the 75 of the one without the Cancel
  // button checked below.
  EXPECT_EQ(form.size(), QSize(313, 105));
  EXPECT_TRUE(form.CancelBtn->isEnabled());
  EXPECT_FALSE(form.CancelBtn->isHidden());

  form.Prepare(&main_, false);
  EXPECT_EQ(form.size(), QSize(313, 75));
  EXPECT_FALSE(form.CancelBtn->isEnabled());
  EXPECT_TRUE(form.CancelBtn->isHidden());
  form.show();
  EXPECT_FALSE(form.close()) << "an operation that cannot be cancelled cannot be closed";
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Cancelled());
  form.hide();
}

TEST_F(ProgressDlg, OwnerIsDisabledWhileShown) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  EXPECT_EQ(form.OwnerForm(), &main_);
  // Show disables the owner, yet the form stays enabled although the owner is also its Qt parent.
  form.Show();
  EXPECT_FALSE(main_.isEnabled());
  EXPECT_TRUE(form.isEnabled()) << "the owner is our parent; disabling it must not disable us";
  EXPECT_TRUE(form.CancelBtn->isEnabled());
  form.SetMax(10);
  form.SetPosition(4);
  EXPECT_EQ(form.ProgressBar1->value(), 4);
  form.Hide();
  EXPECT_TRUE(main_.isEnabled());

  form.Prepare(nullptr, false);  // a null owner keeps the previous one
  EXPECT_EQ(form.OwnerForm(), &main_);
}

TEST_F(ProgressDlg, OneCancelPerClickAndPrepareClearsIt) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  form.show();
  // The first click sets the flag and disables the button, so the second click below cannot cancel
  // again.
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_TRUE(form.Cancelled());
  EXPECT_FALSE(form.CancelBtn->isEnabled());
  QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
  EXPECT_TRUE(form.Cancelled());
  form.hide();
  // Preparing for the next operation clears the flag and enables the button again.
  form.Prepare(&main_, true);
  EXPECT_FALSE(form.Cancelled());
  EXPECT_TRUE(form.CancelBtn->isEnabled());
}

TEST_F(ProgressDlg, CancelSurvivesReactivation) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  form.show();
  form.CancelBtn->click();
  ASSERT_TRUE(form.Cancelled());
  // A deactivate and activate round must neither clear the cancel flag nor give the owner back;
  // only hide does that.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(&form, &deactivate);
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_TRUE(form.Cancelled());
  EXPECT_FALSE(main_.isEnabled());
  form.hide();
  EXPECT_TRUE(main_.isEnabled());
}

TEST_F(ProgressDlg, ClosingACancellableOperationCancelsIt) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  form.show();
  // Unlike the case that cannot be cancelled, close succeeds here, counts as a cancel and enables
  // the owner again.
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(form.Cancelled());
  EXPECT_TRUE(main_.isEnabled());
}

TEST_F(ProgressDlg, EscapeCancelsWithoutHiding) {
  TProgressForm form(&main_);
  form.Prepare(&main_, true);
  form.show();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.Cancelled());
  EXPECT_TRUE(form.isVisible()) << "the operation hides the window when it has stopped";
  form.hide();
}

TEST_F(ProgressDlg, DestroyedWhileShownGivesTheOwnerBack) {
  // The form has no parent here, so its owner comes only from Prepare; resetting the pointer
  // destroys the form while it is shown.
  auto form = std::make_unique<TProgressForm>();
  form->Prepare(&main_, false);
  form->show();
  EXPECT_FALSE(main_.isEnabled());
  form.reset();
  EXPECT_TRUE(main_.isEnabled());
}

}  // namespace lumetra
