// The main window's way into the slide editor: the command on the selected slide, saved
// edits reaching the project and the timeline.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "EditorTestKit.h"
#include "core/services/vx_registry.h"
#include "editor/mainwindow/Main.h"
#include "editor/slideeditor/EditSlideDlg.h"

namespace lumetra {
namespace {

TEST(SlideEditorCommand, EditsTheSelectedSlideAndSavesIntoTheProject) {
  test::TRecordingNotifier notifier(IDYES);
  const auto dir = test::TempFolder("editslide");
  const std::string path = test::WriteProject(dir, "Edit.qpz", 3);
  TSlideShow show;
  TSettingsFile settings((dir / "Lumetra.conf").string());
  TMainForm form(show, settings);
  form.resize(1200, 800);
  ASSERT_TRUE(form.OpenProject(path));
  form.Timeline()->SelectFrame(1);
  form.UpdateControls();
  ASSERT_TRUE(form.Action(TCommand::EditSlide)->isEnabled());

  // The editor is modal: the user adds a caption and saves once it shows.
  int openedOn = -1;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* editor = dynamic_cast<TEditSlideForm*>(QApplication::activeModalWidget());
    if (!editor) return;
    poll.stop();
    openedOn = editor->Editor().SlideIndex;
    editor->AddTextButton->click();
    editor->SaveButton->click();
  });
  poll.start();
  form.Action(TCommand::EditSlide)->trigger();
  EXPECT_EQ(openedOn, 1);
  const TSlide& s = *show.GetSlide(1);
  EXPECT_GE(s.IndexOfType(otText), 0);
  EXPECT_EQ(show.GetSlide(0)->IndexOfType(otText), -1);
  EXPECT_TRUE(show.Modified);
  EXPECT_EQ(form.Timeline()->GetSelectedIndex(), 1);
}

}  // namespace
}  // namespace lumetra
