// The main window on the offscreen platform: start-up state, opening projects, the language
// menu, and exceptions that reach the application.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "EditorTestKit.h"
#include "FormFixture.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_registry.h"
#include "core/ui/IniLangWidgets.h"
#include "core/ui/QtLanguage.h"
#include "core/ui/VXButton.h"
#include "core/ui/testkit/ShownMessageBox.h"
#include "editor/mainwindow/EditorApplication.h"
#include "editor/mainwindow/Main.h"
#include "editor/preview/PreviewControl.h"
#include "editor/timeline/VideoLine.h"
#include "platform/testkit/ScopedEnvironment.h"

namespace lumetra {
namespace {

using C = TCommand;
using test::TRecordingNotifier;

struct TFixture : test::TFormFixture {
  explicit TFixture(const std::filesystem::path& dir) : TFormFixture(dir) { form->resize(1200, 800); }
};

TEST(MainForm, StartsEmptyWithCreateCommandsDisabled) {
  TRecordingNotifier notifier;
  TFixture f(test::TempFolder("start"));
  EXPECT_EQ(f.Child<QLabel>("StatusPanel0")->text().toStdString(), CAPTION_COUNT_NULL);
  EXPECT_FALSE(f.Child<QLabel>("InfoLabel")->isHidden());
  for (C c : {C::SaveVideo, C::SaveDvd, C::SaveScr, C::SaveExe, C::Preview, C::EditSlide})
    EXPECT_FALSE(f.form->Action(c)->isEnabled()) << CommandInfo(c).Name;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(f.CreateButton(i)->isEnabled()) << i;
  EXPECT_FALSE(f.Child<QDoubleSpinBox>("DelayEdit")->isEnabled());
  EXPECT_EQ(f.form->property("Tag").toInt(), 905);
  // Every component has a name of its own, so that a language file can reach each one.
  EXPECT_TRUE(DuplicateComponentNames(f.form.get()).empty());
  EXPECT_TRUE(notifier.Messages.empty());
}

TEST(MainForm, OpensAProjectIntoTheTimelineAndDrawsItsThumbnails) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("open");
  const std::string path = test::WriteProject(dir, "Holiday.qpz", 3);
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(path));
  EXPECT_EQ(f.form->Timeline()->FrameCount(), 3);
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 0);
  EXPECT_EQ(f.form->windowTitle().toStdString(), f.show.GetProjectName() + " - " + CAPTION_MAIN);
  EXPECT_EQ(f.Child<QLabel>("StatusPanel0")->text(), QStringLiteral("Слайд: 1 из 3"));
  EXPECT_TRUE(f.Child<QLabel>("InfoLabel")->isHidden());
  for (C c : {C::SaveVideo, C::Preview, C::EditSlide, C::MoveToEnd})
    EXPECT_TRUE(f.form->Action(c)->isEnabled());
  EXPECT_FALSE(f.form->Action(C::MoveToBeginning)->isEnabled());
  EXPECT_TRUE(test::WaitFor([&] { return f.form->Timeline()->PendingThumbnails() == 0; }));
  EXPECT_FALSE(f.form->Timeline()->Model().Cell(2).Picture.isNull());
  EXPECT_EQ(f.form->RecentProjects().Items().front(), path);
  EXPECT_TRUE(notifier.Messages.empty());
}

// A file that is no project, and one that fails part way (a value out of range after a slide, when
// the open project is already cleared); also with an open project built beyond what a file may
// hold (which the save refuses to write): the editor still holds it, so it comes back from its own
// text.
TEST(MainForm, AProjectThatFailsToLoadKeepsTheOpenProjectAndShowsAMessage) {
  const char* const badFiles[] = {
      "<?xml version=\"1.0\"?><LumetraProject><Slide><<<",
      "<?xml version=\"1.0\"?><LumetraProject><Slide></Slide>"
      "<Settings><WindowWidth>70000</WindowWidth></Settings></LumetraProject>",
  };
  for (const char* badFile : badFiles)
    for (const bool beyondFileBounds : {false, true}) {
      SCOPED_TRACE(std::string(beyondFileBounds ? "beyond a file's bounds, " : "as saved, ") + badFile);
      TRecordingNotifier notifier;
      const auto dir = test::TempFolder("bad");
      const std::string good = test::WriteProject(dir, "good.qpz", 2);
      const std::string bad = (dir / "bad.qpz").string();
      std::ofstream(bad) << badFile;
      TFixture f(dir);
      ASSERT_TRUE(f.form->OpenProject(good));
      if (beyondFileBounds) f.show.FileBounds.MaxElements = 4;
      EXPECT_FALSE(f.form->OpenProject(bad));
      EXPECT_EQ(notifier.Messages.size(), 1u);
      EXPECT_EQ(f.show.GetSlideCount(), 2);
      EXPECT_EQ(f.show.FileName, good);
      EXPECT_EQ(f.form->Timeline()->FrameCount(), 2);
      EXPECT_NE(f.Child<QLabel>("StatusPanel0")->text().toStdString(), CAPTION_COUNT_NULL);
      EXPECT_EQ(f.show.FileBounds.MaxElements, beyondFileBounds ? 4u : TSimploXML::kMaxElements);
    }
}

TEST(MainForm, DurationBoxFollowsTheSelectedCell) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("delay");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "d.qpz", 2)));
  f.show.GetSlide(0)->TimeInterval = 4000;
  f.show.GetSlide(1)->SetEffect(CutEffectIndex);
  f.form->Timeline()->SelectFrame(0);
  f.form->UpdateTimeLabels(true);
  f.form->UpdateControls();
  EXPECT_DOUBLE_EQ(f.Child<QDoubleSpinBox>("DelayEdit")->value(), 4.0);
  f.Child<QDoubleSpinBox>("DelayEdit")->setValue(70000);  // the box keeps its range
  EXPECT_EQ(f.show.GetSlide(0)->TimeInterval, 65000 * 1000);
  f.form->Timeline()->SelectEffect(1);
  f.form->UpdateTimeLabels(true);
  f.form->UpdateControls();
  EXPECT_FALSE(f.Child<QDoubleSpinBox>("DelayEdit")->isEnabled());  // the cut has no duration
  EXPECT_EQ(f.Child<QLabel>("DelayLabel")->text().toStdString(), CAPTION_DELAY_EFFECT);
}

// The duration box starts with 0.30 seconds in the number format of the interface language and
// shows that again whenever no slide or transition is selected: after a new project and after the
// last slide is deleted, also when the last selection was a cut, which empties the box. Setting
// the box then changes no slide and leaves the project unmodified.
TEST(MainForm, TheDurationBoxShowsItsStartValueWithoutASelection) {
  TRecordingNotifier notifier(IDYES);
  const auto dir = test::TempFolder("delay_start");
  test::TScopedEnvironment data({{"LUMETRA_DATA_DIR", std::string(LUMETRA_SOURCE_DIR) + "/data"}});
  struct TRussianAgain {
    ~TRussianAgain() { LoadInterfaceLanguage(LANG_RUSSIAN); }
  } russianAgain;
  const struct {
    int Language;
    QString Start, FourSeconds;
  } languages[] = {
      {LANG_ENGLISH, QStringLiteral("0.30"), QStringLiteral("4.00")},
      {LANG_GERMAN, QStringLiteral("0,30"), QStringLiteral("4,00")},
      {LANG_RUSSIAN, QStringLiteral("0,30"), QStringLiteral("4,00")},
  };
  for (const auto& [language, startText, fourSeconds] : languages) {
    SCOPED_TRACE(language);
    LoadInterfaceLanguage(language);
    TFixture f(dir);
    auto* box = f.Child<QDoubleSpinBox>("DelayEdit");
    QLineEdit* text = box->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), startText);
    for (const C road : {C::NewProject, C::DeleteAllSlides}) {
      for (const bool cutSelected : {false, true}) {
        SCOPED_TRACE(std::string(CommandInfo(road).Name) +
                     (cutSelected ? ", cut selected" : ", slide selected"));
        ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "d.qpz", 2)));
        f.show.GetSlide(0)->TimeInterval = 4000;
        f.show.GetSlide(1)->SetEffect(CutEffectIndex);
        f.form->Timeline()->SelectFrame(0);
        f.form->UpdateTimeLabels(true);
        EXPECT_EQ(text->text(), fourSeconds);
        if (cutSelected) {
          f.form->Timeline()->SelectEffect(1);
          f.form->UpdateTimeLabels(true);
          EXPECT_EQ(text->text(), QString());
        }
        f.Trigger(road);
        ASSERT_EQ(f.show.GetSlideCount(), 0);
        EXPECT_EQ(text->text(), startText);
        EXPECT_FALSE(box->isEnabled());
        f.show.Modified = false;
        box->setValue(2.5);
        EXPECT_FALSE(f.show.Modified);
        f.form->UpdateTimeLabels(true);
        EXPECT_EQ(text->text(), startText);
      }
    }
  }
}

// A slide's stored time of 0 or below plays the show's default, and the duration box shows that
// default; showing it changes nothing stored.
TEST(MainForm, DurationBoxShowsTheDefaultForATimeOfZeroOrBelow) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("delay_default");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "d.qpz", 2)));
  f.show.DefaultInterval = 3000;
  f.show.DefaultEffectInterval = 1250;
  for (const int stored : {0, -1, -5}) {
    SCOPED_TRACE(stored);
    TSlide& slide = *f.show.GetSlide(0);
    slide.TimeInterval = stored;
    slide.EffectInterval = stored;
    f.form->Timeline()->SelectFrame(0);
    f.form->UpdateTimeLabels(true);
    EXPECT_DOUBLE_EQ(f.Child<QDoubleSpinBox>("DelayEdit")->value(), 3.0);
    f.form->Timeline()->SelectEffect(0);
    f.form->UpdateTimeLabels(true);
    EXPECT_DOUBLE_EQ(f.Child<QDoubleSpinBox>("DelayEdit")->value(), 1.25);
    EXPECT_EQ(slide.TimeInterval, stored);
    EXPECT_EQ(slide.EffectInterval, stored);
  }
}

// However the last slides go, the preview then shows what an empty project shows, and the play
// button finds nothing to play.
TEST(MainForm, ThePreviewIsEmptyOnceEverySlideIsDeleted) {
  TRecordingNotifier notifier(IDYES);
  const auto dir = test::TempFolder("delete_preview");
  test::TFormFixture f(dir, true);
  TVideoLine* line = f.form->Timeline();
  const struct {
    const char* Name;
    std::function<void()> Step;  // deletes one or more slides
  } roads[] = {
      {"Del one by one, first selected",
       [&] {
         line->SelectFrame(0);
         f.Trigger(C::DeleteSelection);
       }},
      {"delete button one by one, last selected",
       [&] {
         line->SelectFrame(f.show.GetSlideCount() - 1);
         f.Trigger(C::DeleteSlideButton);
       }},
      {"cut one by one",
       [&] {
         line->SelectFrame(0);
         f.Trigger(C::CutSlide);
       }},
      {"the selection of all slides",
       [&] {
         line->SelectFrame(0);
         line->Model().ClickFrameWith(f.show.GetSlideCount() - 1, true, false);
         f.Trigger(C::DeleteSelection);
       }},
      {"delete all", [&] { f.Trigger(C::DeleteAllSlides); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Name);
    ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "d.qpz", 3)));
    ASSERT_FALSE(f.form->PreviewPicture()->pixmap().isNull());
    for (int steps = 0; f.show.GetSlideCount() > 0 && steps < 3; ++steps) road.Step();
    ASSERT_EQ(f.show.GetSlideCount(), 0);
    EXPECT_TRUE(f.form->PreviewPicture()->pixmap().isNull());
    EXPECT_EQ(f.form->PreviewTag(), 0);
    f.form->Preview()->Start();
    EXPECT_FALSE(f.form->Preview()->Playing());
    EXPECT_TRUE(f.form->PreviewPicture()->pixmap().isNull());
  }
  EXPECT_EQ(notifier.Messages.size(), 1u);  // the question of "delete all"
}

// Every message box of the editor is captioned with the application title, the main window's
// caption: the project's name (on one line) and the program's, in the language chosen.
TEST(MainForm, MessageBoxesCarryTheApplicationTitle) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("boxtitle");
  const std::string holiday = test::WriteProject(dir, "Holiday.qpz", 1);
  const struct {
    int Language;
    std::string Project;  // empty: a new project
    const char* Title;
  } cases[] = {
      {LANG_RUSSIAN, "", "Проект1 - Lumetra"},
      {LANG_ENGLISH, "", "Project1 - Lumetra"},
      {LANG_GERMAN, "", "Projekt1 - Lumetra"},
      {LANG_ENGLISH, holiday, "Holiday - Lumetra"},
      {LANG_GERMAN, holiday, "Holiday - Lumetra"},
      // A name that holds a line feed or a direction mark is captioned on one line, in its order.
      {LANG_ENGLISH, test::WriteProject(dir, "Holi\nday.qpz", 1), "Holi\u23CEday - Lumetra"},
      {LANG_GERMAN, test::WriteProject(dir, "photo\u202Egpj.qpz", 1), "photo\u27E8U+202E\u27E9gpj - Lumetra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageFileName(c.Language) + " " + c.Project);
    LoadLanguage(c.Language);
    TFixture f(dir);
    if (!c.Project.empty()) ASSERT_TRUE(f.form->OpenProject(c.Project));
    f.form->UpdateTitle();
    EXPECT_EQ(f.form->windowTitle().toStdString(), c.Title);
    EXPECT_EQ(test::ShownMessageBoxTitle().toStdString(), c.Title);
  }
  LoadLanguage(LANG_RUSSIAN);
}

TEST(MainForm, LanguageMenuShowsOnlyLanguagesWithAFile) {
  const auto dir = test::TempFolder("lang");
  std::filesystem::create_directories(dir / "Lang");
  std::filesystem::create_directories(dir / "Resources");
  std::ofstream(dir / "Lang" / "French.ini") << "[Captions]\n";
  setenv("LUMETRA_DATA_DIR", dir.string().c_str(), 1);
  TRecordingNotifier notifier;
  {
    LoadLanguage(LANG_ENGLISH);
    TFixture f(dir);
    EXPECT_TRUE(f.Child<QMenu>("LanguageMenu")->menuAction()->isVisible());
    EXPECT_TRUE(f.LanguageSeparator()->isVisible());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(f.LanguageItem(i)->isVisible(), i == LANG_FRENCH) << i;
    EXPECT_TRUE(f.LanguageItem(LANG_ENGLISH)->isChecked());
  }
  {
    LoadLanguage(LANG_RUSSIAN);
    TFixture f(dir);
    EXPECT_FALSE(f.Child<QMenu>("LanguageMenu")->menuAction()->isVisible());
    EXPECT_FALSE(f.LanguageSeparator()->isVisible());
  }
  unsetenv("LUMETRA_DATA_DIR");
}

TEST(MainForm, SavesLayoutAndRecentProjectsWhenDestroyed) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("save");
  const std::string path = test::WriteProject(dir, "r.qpz", 1);
  {
    TFixture f(dir);
    f.form->OpenProject(path);
  }
  TSettingsFile s;
  ASSERT_TRUE(s.Open((dir / "Lumetra.conf").string()));
  EXPECT_EQ(s.ReadString("Projects"), "1");
  EXPECT_EQ(s.ReadString("Project0"), path);
  EXPECT_TRUE(s.ReadInteger("PanelW").has_value());
}

// The preview area in a window made smaller after the splitter was dragged far to the right at a
// large size: the left panel gives way, and the preview, its player strip and the duration row
// stay whole inside the preview area. Made wide again, the left panel takes back its width.
TEST(MainForm, ThePreviewKeepsItsWidthWhenTheWindowShrinks) {
  TRecordingNotifier notifier;
  const auto dir = test::TempFolder("shrink");
  TFixture f(dir);
  f.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get(), test::kHungAfterMs));
  // Larger than the test's screen: a window opens within its screen, the user may make it larger.
  f.form->resize(1600, 1000);
  auto* splitter = f.Child<QSplitter>("LeftSplitter");
  auto* right = f.Child<QWidget>("RightPanel");
  ASSERT_TRUE(splitter && right);
  ASSERT_TRUE(test::WaitFor([&] { return splitter->width() > 1500; }));

  // The user drags the splitter's handle to x = 1100.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(handle, &e);
  };
  const QPoint target = splitter->mapToGlobal(QPoint(1100, grip.y()));
  send(QEvent::MouseButtonPress, handle->mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
  ASSERT_NEAR(splitter->sizes().value(0), 1100, 4);

  const auto wholeInPreview = [&](const char* name) {
    const QWidget* w = f.Child<QWidget>(name);
    if (!w) return ::testing::AssertionFailure() << name << " missing";
    const QRect r(w->mapTo(right, QPoint(0, 0)), w->size());
    if (!w->isVisible() || r.width() <= 0 || r.height() <= 0)
      return ::testing::AssertionFailure() << name << " hidden or empty";
    if (w->width() < w->minimumSizeHint().width() || w->width() < w->minimumWidth())
      return ::testing::AssertionFailure() << name << " narrower than its minimum: " << w->width();
    if (!right->rect().contains(r))
      return ::testing::AssertionFailure()
             << name << " cut off: " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
             << " in a preview area " << right->width() << "x" << right->height();
    return ::testing::AssertionSuccess();
  };
  const char* parts[] = {"PreviewImage", "PlayerPanel", "PlayerImage", "PositionLabel", "DurationLabel",
                         "Panel5",       "DelayLabel",  "DelayEdit",   "SecLabel1",     "EditSlideButton"};

  f.form->resize(1024, 768);
  ASSERT_TRUE(test::WaitFor([&] { return f.form->width() == 1024 && splitter->width() < 1100; }));
  for (const char* part : parts) EXPECT_TRUE(wholeInPreview(part));
  EXPECT_GE(right->width(), 281);
  EXPECT_LT(splitter->sizes().value(0), 1100);
  EXPECT_GE(splitter->sizes().value(0), 315);

  f.form->resize(1600, 1000);
  ASSERT_TRUE(test::WaitFor([&] { return splitter->width() > 1500; }));
  EXPECT_NEAR(splitter->sizes().value(0), 1100, 4);
  for (const char* part : parts) EXPECT_TRUE(wholeInPreview(part));
}

class TThrowingObject : public QObject {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("broken slot");
    return QObject::event(e);
  }
};

TEST(EditorApplication, ExceptionsFromEventsAndSlotsReachTheExceptionWindow) {
  auto* app = dynamic_cast<TEditorApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  std::vector<std::pair<std::string, std::string>> shown;
  app->OnException = [&shown](const std::string& type, const std::string& message) {
    shown.emplace_back(type, message);
  };
  TThrowingObject o;
  QEvent e(QEvent::User);
  QCoreApplication::sendEvent(&o, &e);
  bool after = false;
  QTimer::singleShot(0, &o, [] { throw std::logic_error("from a timer"); });
  QTimer::singleShot(5, &o, [&after] { after = true; });
  EXPECT_TRUE(test::WaitFor([&] { return after; }));  // the program goes on
  app->OnException = nullptr;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"std::runtime_error", "broken slot"}));
  EXPECT_EQ(shown[1].first, "std::logic_error");
}

}  // namespace
}  // namespace lumetra
