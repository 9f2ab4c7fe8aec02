// The templates page's commands through the slide editor (new, edit, a slide dropped on the page
// saved as a template), and the commands of the browsers and the timeline that stop a running
// preview first. Modal windows are answered as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/templates/vx_Templates.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/mainwindow/Main.h"
#include "editor/preview/PreviewControl.h"
#include "editor/slideeditor/EditSlideDlg.h"
#include "editor/timeline/BrowserRules.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {
namespace {

using C = TCommand;

// Answers the modal windows as they come: a name dialog gets the name and OK; the slide editor
// gets a caption added and is saved.
class TModalAnswerer {
 public:
  explicit TModalAnswerer(std::string name) : name_(std::move(name)) {
    timer_.setInterval(30);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }
  int EditorsSeen = 0;

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* names = dynamic_cast<TEditNameForm*>(modal)) {
      names->Edit1->setText(QString::fromStdString(name_));
      QMetaObject::invokeMethod(names->OkButton, &QPushButton::click, Qt::QueuedConnection);
    } else if (auto* editor = dynamic_cast<TEditSlideForm*>(modal); editor && editor->isVisible()) {
      if (editor == lastEditor_) return;  // its save is on its way
      lastEditor_ = editor;
      ++EditorsSeen;
      editor->AddTextButton->click();
      // Queued: the save opens the name dialog, which this timer must be free to answer.
      QMetaObject::invokeMethod(editor->SaveButton, &QPushButton::click, Qt::QueuedConnection);
    }
  }
  std::string name_;
  QWidget* lastEditor_ = nullptr;
  QTimer timer_;
};

std::vector<std::string> BrowserNames(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
  return names;
}

TEST(TemplateCommands, NewEditAndADroppedSlideGoThroughTheSlideEditor) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("template_commands");
  // The templates it makes go to a data folder of its own: the other cases of this program, run
  // beside it, list and use the templates of the shared one.
  test::TScopedEnvironment data({{"XDG_DATA_HOME", (dir / "data").string()}});
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteShortShow(dir, 2)));
  for (const char* made : {"made here", "from slide 1"}) ASSERT_FALSE(SlideTemplateExists(made));
  TContentBrowsers& c = f.form->Browsers()->Content();
  f.form->Pages()->setCurrentIndex(PageTemplates);
  const std::size_t before = size_t(c.TemplatesBrowser->count());

  {
    // "Создать шаблон": the default template edited and saved under a new name.
    TModalAnswerer answer("made here");
    f.Trigger(C::TemplateCreate);
    EXPECT_EQ(answer.EditorsSeen, 1);
  }
  EXPECT_TRUE(SlideTemplateExists("made here"));
  EXPECT_EQ(size_t(c.TemplatesBrowser->count()), before + 1);
  ASSERT_NE(c.TemplatesBrowser->currentItem(), nullptr);
  EXPECT_EQ(c.TemplatesBrowser->currentItem()->text().toStdString(), "made here");

  {
    // "Изменить": the selected template, saved under its own name.
    TModalAnswerer answer("unused");
    f.Trigger(C::TemplateEdit);
    EXPECT_EQ(answer.EditorsSeen, 1);
  }
  EXPECT_EQ(size_t(c.TemplatesBrowser->count()), before + 1);
  EXPECT_EQ(c.TemplatesBrowser->currentItem()->text().toStdString(), "made here");

  {
    // A timeline frame dropped on the templates page: saved without showing the editor.
    f.form->Timeline()->SelectFrame(1);
    TModalAnswerer answer("from slide 1");
    f.form->Browsers()->Drop(TDropAction::SaveAsTemplate, -1);
    EXPECT_EQ(answer.EditorsSeen, 0);
  }
  EXPECT_TRUE(SlideTemplateExists("from slide 1"));
  const auto names = BrowserNames(c.TemplatesBrowser);
  EXPECT_NE(std::find(names.begin(), names.end(), "from slide 1"), names.end());
  EXPECT_EQ(c.TemplatesBrowser->currentItem()->text().toStdString(), "from slide 1");
  EXPECT_EQ(f.show.GetSlideCount(), 2);  // the slide stays in the project
}

TEST(TemplateCommands, BrowserAndTimelineCommandsStopARunningPreview) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("preview_stops");
  test::TFormFixture f(dir, true);
  ASSERT_TRUE(f.form->OpenProject(test::WriteShortShow(dir, 40)));
  TPreviewControl& preview = *f.form->Preview();
  TBrowsers& browsers = *f.form->Browsers();
  const struct {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"stretch picture", [&] { browsers.Run(C::StretchPicture); }},
      {"centre picture", [&] { browsers.Run(C::CenterPicture); }},
      {"show theme", [&] { browsers.Run(C::ShowTheme); }},
      {"move to the end", [&] { browsers.Run(C::MoveToEnd); }},
      {"move to the beginning", [&] { browsers.Run(C::MoveToBeginning); }},
      {"display time", [&] { browsers.SetTime(C::DisplayTime, 3); }},
      {"transition time", [&] { browsers.SetTime(C::EffectTime, 2); }},
      {"remove theme", [&] { browsers.Run(C::RemoveTheme); }},
      {"delete", [&] { browsers.Run(C::DeleteSelection); }},
  };
  for (const auto& k : cases) {
    f.form->Timeline()->SelectFrame(3);
    preview.Start();
    ASSERT_TRUE(preview.Playing()) << k.name;
    k.run();
    EXPECT_FALSE(preview.Playing()) << k.name;
  }
  EXPECT_EQ(f.show.GetSlideCount(), 39);
}

}  // namespace
}  // namespace lumetra
