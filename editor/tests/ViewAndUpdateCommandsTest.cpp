// The main window's full-screen preview and update commands: the password guard, the view over
// the project, the update dialog, and the check that runs by itself after start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "EditorTestKit.h"
#include "core/services/vx_registry.h"
#include "editor/mainwindow/Main.h"
#include "editor/update/UpdateCommands.h"
#include "editor/update/UpdateForm.h"
#include "editor/view/ViewForm2.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {
namespace {

using C = TCommand;

// The form is made in the constructor body, once show and settings exist, because it is built from
// both; each test passes its own folder, so settings files never mix.
struct TFixture {
  TSlideShow show;
  TSettingsFile settings;
  std::unique_ptr<TMainForm> form;
  explicit TFixture(const std::filesystem::path& dir) : settings((dir / "Lumetra.conf").string()) {
    form = std::make_unique<TMainForm>(show, settings);
  }
};

// Runs command c; the modal window it opens is handed to inspect, then closed.
std::string RunAndCloseModal(QAction* action, const std::function<void(QWidget*)>& inspect = {}) {
  std::string seen;
  // The timer is started before trigger because a modal dialog blocks trigger until it closes;
  // only the dialog's own event loop fires these ticks, and they find the dialog and close it.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Ticks before a dialog opens, or between two dialogs, do nothing.
    if (!modal) return;
    seen += modal->objectName().toStdString() + ";";
    if (inspect) inspect(modal);
    // Closing ends the modal loop so trigger returns; each modal opened in turn adds its name and
    // ";" to seen.
    modal->close();
  });
  poll.start();
  action->trigger();
  return seen;
}

TEST(ViewAndUpdateCommands, PasswordGuardsTheFullScreenPreview) {
  test::TRecordingNotifier notifier;
  TFixture f(test::TempFolder("view_password"));
  f.form->OpenProject(test::WriteProject(test::TempFolder("view_password_project"), "p.qpz", 2));
  // The password is set after opening, so the preview that follows must ask for it.
  f.show.SetPassword("secret");
  // Cancelling the password dialog plays nothing.
  EXPECT_EQ(RunAndCloseModal(f.form->Action(C::Preview)), "PasswordForm;");
}

TEST(ViewAndUpdateCommands, PreviewOpensTheViewOverTheProject) {
  test::TRecordingNotifier notifier;
  TFixture f(test::TempFolder("view_open"));
  f.form->OpenProject(test::WriteProject(test::TempFolder("view_open_project"), "p.qpz", 2));
  f.show.FullScreen = false;
  f.show.WindowWidth = 320;
  f.show.WindowHeight = 240;
  // With frame 1 selected, PreviewFromSelected should start the view there.
  f.form->Timeline()->SelectFrame(1);
  int position = -1;
  EXPECT_EQ(RunAndCloseModal(f.form->Action(C::PreviewFromSelected),
                             [&](QWidget* w) {
                               // The position is read while the view is still open; any other
                               // modal leaves it at -1, so the check below fails.
                               if (auto* view = dynamic_cast<TViewForm2*>(w))
                                 position = view->Scheduler().Position();
                             }),
            "ViewForm2;");
  EXPECT_EQ(position, 1) << "from the selected slide";
}

TEST(ViewAndUpdateCommands, UpdateCommandAndTheScheduledCheck) {
  test::TRecordingNotifier notifier;
  TFixture f(test::TempFolder("update_cmd"));
  EXPECT_EQ(RunAndCloseModal(f.form->Action(C::CheckUpdate)), "UpdateForm;");
  // The timer is found by object name; single-shot, set to the scheduled delay and active right
  // after the form is built.
  auto* timer = f.form->findChild<QTimer*>(QStringLiteral("UpdateTimer"));
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), kScheduledUpdateDelayMs);
  EXPECT_TRUE(timer->isActive());
}

}  // namespace
}  // namespace lumetra
