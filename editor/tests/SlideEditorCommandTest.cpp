// The main window's way into the slide editor: the command on the selected slide, saved
// edits reaching the project and the timeline. The window is a fake host.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "EditorTestKit.h"
#include "FakeEditorHost.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/slideeditor/EditSlideDlg.h"

namespace lumetra {
namespace {

TEST(SlideEditorCommand, EditsTheSelectedSlideAndSavesIntoTheProject) {
  test::TRecordingNotifier notifier(IDYES);
  const auto dir = test::TempFolder("editslide");
  const std::string path = test::WriteProject(dir, "Edit.qpz", 3);
  test::TFakeEditorHost host;
  TSlideShow& show = host.show;
  ASSERT_TRUE(host.Open(path));
  // Nothing selected: nothing is done (the window shows the transitions page then).
  EXPECT_FALSE(EditSelectedSlide(host));
  EXPECT_EQ(host.stops, 0);
  host.timeline->SelectFrame(1);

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
  ASSERT_TRUE(EditSelectedSlide(host));
  EXPECT_EQ(openedOn, 1);
  const TSlide& s = *show.GetSlide(1);
  EXPECT_GE(s.IndexOfType(otText), 0);
  EXPECT_EQ(show.GetSlide(0)->IndexOfType(otText), -1);
  EXPECT_TRUE(show.Modified);
  EXPECT_EQ(host.timeline->GetSelectedIndex(), 1);
  // The preview stopped first; the saved slide shown again, the title and the commands updated.
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.shown, std::vector<int>{1});
  EXPECT_EQ(host.titleUpdates, 1);
  EXPECT_EQ(host.controlUpdates, 1);
  EXPECT_TRUE(host.notes.Messages.empty());
}

}  // namespace
}  // namespace lumetra
