// The project commands of the main window: save, save as and open round trip, the save question,
// the recent list, the show program written from a project and played by the real player, and the
// converter started with its argument vector.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "EditorTestKit.h"
#include "FakeEditorHost.h"
#include "FormFixture.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/services/vx_registry.h"
#include "editor/commands/ProjectCommands.h"
#include "editor/mainwindow/Main.h"
#include "platform/ProgramPaths.h"
#include "platform/testkit/NotRegularFiles.h"
#include "platform/testkit/ScratchDir.h"

extern char** environ;

namespace lumetra {
namespace {

using C = TCommand;
namespace fs = std::filesystem;

struct TFixture : test::TFormFixture {
  std::vector<std::pair<TFileKind, std::string>> asked;  // dialogs shown, with their suggestion
  std::string answer;                                    // the name the dialogs give
  std::vector<std::string> offered;                      // files offered to open
  explicit TFixture(const fs::path& dir) : TFormFixture(dir) {
    TProjectCommands& pc = form->ProjectCommands();
    pc.AskFileName = [this](TFileKind kind, const std::string& suggested) {
      asked.emplace_back(kind, suggested);
      return answer;
    };
    pc.OfferToOpen = [this](const std::string& file) { offered.push_back(file); };
  }
};

TEST(ProjectCommands, SaveAsThenSaveThenOpenRoundTrip) {
  test::TRecordingNotifier notifier(IDNO);
  const auto dir = test::TempFolder("pc_roundtrip");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "first.qpz", 2)));
  f.show.GetSlide(1)->Name = "changed";
  f.show.Modified = true;
  f.answer = (dir / "second.qpz").string();
  f.Trigger(C::SaveProjectAs);
  ASSERT_EQ(f.asked.size(), 1u);
  EXPECT_EQ(f.asked[0].first, TFileKind::SaveProject);
  EXPECT_EQ(f.asked[0].second, (dir / "first").string());
  EXPECT_EQ(f.show.FileName, f.answer);
  EXPECT_FALSE(f.show.Modified);
  EXPECT_EQ(f.form->RecentProjects().Items().front(), f.answer);
  // Save writes to the same file without asking.
  f.show.GetSlide(0)->Name = "again";
  f.show.Modified = true;
  f.Trigger(C::SaveProject);
  EXPECT_EQ(f.asked.size(), 1u);
  EXPECT_FALSE(f.show.Modified);
  // Opening from the dialog reads back what was saved.
  f.Trigger(C::NewProject);
  EXPECT_EQ(f.show.GetSlideCount(), 0);
  f.Trigger(C::OpenProject);
  ASSERT_EQ(f.asked.size(), 2u);
  EXPECT_EQ(f.asked[1].first, TFileKind::OpenProject);
  ASSERT_EQ(f.show.GetSlideCount(), 2);
  EXPECT_EQ(f.show.GetSlide(0)->Name, "again");
  EXPECT_EQ(f.show.GetSlide(1)->Name, "changed");
  EXPECT_TRUE(notifier.Messages.empty());
}

// The save dialogs of the project, the show program and the screensaver open in the project's
// folder with its name; a project never saved suggests its bare default name.
TEST(ProjectCommands, SaveDialogsOpenInTheProjectsFolder) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("pc_folder");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "Sea trip.qpz", 2)));
  for (const C c : {C::SaveProjectAs, C::SaveExe, C::SaveScr}) {
    f.Trigger(c);
    ASSERT_FALSE(f.asked.empty()) << CommandInfo(c).Name;
    EXPECT_EQ(f.asked.back().second, (dir / "Sea trip").string()) << CommandInfo(c).Name;
  }
  f.Trigger(C::NewProject);
  f.Trigger(C::SaveProjectAs);
  EXPECT_EQ(f.asked.back().second, CAPTION_DEF_PROJECT_NAME);
  EXPECT_TRUE(notifier.Messages.empty());
}

// Runs a command whose save dialog comes up: types a name into the dialog and presses Enter,
// answers each question about replacing a file, and cancels the dialog when it stays open.
// Returns the questions asked.
QStringList AnswerSaveDialog(test::TFormFixture& f, C command, const QString& typed,
                             QMessageBox::StandardButton answer) {
  QStringList questions;
  bool typedIn = false, entered = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions << box->text();
      box->button(answer)->click();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      if (entered) {
        dialog->reject();
      } else if (!typedIn) {
        typedIn = true;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        // Enter from a slot of its own: the question it brings runs while this poll goes on.
        QTimer::singleShot(0, edit, [edit, &entered] {
          QTest::keyClick(edit, Qt::Key_Return);
          entered = true;
        });
      }
    }
  });
  poll.start();
  f.Trigger(command);
  return questions;
}

// Where a typed name meets a file, the save dialogs ask before it is replaced, and the question
// names the file that would be written: a project's name typed without its extension gets it
// first (a show program "proj2" beside "proj2.qpz" is not the file at stake); show programs and
// screensavers are written under the name as typed. No leaves every file as it was.
TEST(ProjectCommands, TheReplaceQuestionNamesTheFileThatWouldBeWritten) {
  struct TCase {
    const char* name;
    C command;
    const char* typed;
    QMessageBox::StandardButton answer;
    const char* asked;    // the file the question names
    const char* written;  // the file the project goes to ("" none)
  };
  const TCase cases[] = {
      {"project typed without extension, no", C::SaveProjectAs, "keep", QMessageBox::No, "keep.qpz", ""},
      {"project typed with extension, no", C::SaveProjectAs, "keep.qpz", QMessageBox::No, "keep.qpz", ""},
      {"project beside a show program, yes", C::SaveProjectAs, "proj2", QMessageBox::Yes, "proj2.qpz",
       "proj2.qpz"},
      {"show program, no", C::SaveExe, "proj2", QMessageBox::No, "proj2", ""},
      {"screensaver, no", C::SaveScr, "proj2", QMessageBox::No, "proj2", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TRecordingNotifier notifier;
    const auto dir = test::TempFolder("pc_replace");
    test::TFormFixture f(dir);
    const std::string open = test::WriteProject(dir, "open.qpz", 2);
    test::WriteProject(dir, "keep.qpz", 3);
    test::WriteProject(dir, "proj2.qpz", 4);
    std::ofstream((dir / "proj2").string(), std::ios::binary) << "a show program";
    std::map<std::string, std::string> before;
    for (const char* file : {"open.qpz", "keep.qpz", "proj2.qpz", "proj2"})
      before[file] = test::ReadFileBytes((dir / file).string());
    ASSERT_TRUE(f.form->OpenProject(open));

    const QStringList questions = AnswerSaveDialog(f, c.command, QString::fromUtf8(c.typed), c.answer);
    ASSERT_LE(questions.size(), 1);
    EXPECT_EQ(questions.value(0).section(QLatin1Char(' '), 0, 0), QString::fromUtf8(c.asked))
        << questions.value(0).toStdString();
    for (const auto& [file, bytes] : before) {
      const bool replaced = file == c.written;
      EXPECT_EQ(test::ReadFileBytes((dir / file).string()) != bytes, replaced) << file;
    }
    EXPECT_EQ(f.show.FileName, *c.written ? (dir / c.written).string() : open);
    EXPECT_EQ(f.show.GetSlideCount(), 2);
    EXPECT_TRUE(notifier.Messages.empty());
  }
}

TEST(ProjectCommands, TheSaveQuestion) {
  struct TCase {
    const char* name;
    bool modified;
    int answer;
    bool writable;
    bool goesOn;
    bool saved;
  };
  const TCase cases[] = {
      {"unchanged", false, IDYES, true, true, false},        {"yes saves", true, IDYES, true, true, true},
      {"yes, save fails", true, IDYES, false, false, false}, {"no discards", true, IDNO, true, true, false},
      {"cancel", true, IDCANCEL, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TRecordingNotifier notifier(c.answer);
    const auto dir = test::TempFolder("pc_question");
    TFixture f(dir);
    ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "p.qpz", 1)));
    const std::string before = test::ReadFileBytes(f.show.FileName);
    f.show.GetSlide(0)->Name = "edited";
    f.show.Modified = c.modified;
    if (!c.writable) f.show.FileName = (dir / "missing folder" / "p.qpz").string();
    EXPECT_EQ(f.form->ProjectCommands().AskSaveChanges(), c.goesOn);
    EXPECT_EQ(test::ReadFileBytes((dir / "p.qpz").string()) != before, c.saved);
    // A failed save keeps the changes marked.
    if (c.modified && !c.saved) {
      EXPECT_TRUE(f.show.Modified);
    }
    // The close of the window follows the same answer.
    f.show.Modified = c.modified;
    EXPECT_EQ(f.form->close(), c.goesOn);
  }
}

TEST(ProjectCommands, OpeningWhileModifiedAndCancelledKeepsEverything) {
  test::TRecordingNotifier notifier(IDCANCEL);
  const auto dir = test::TempFolder("pc_cancel");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "a.qpz", 2)));
  const std::string other = test::WriteProject(dir, "b.qpz", 3);
  ASSERT_TRUE(f.form->OpenProject(other));
  f.show.Modified = true;
  // The recent entry of a.qpz is the second.
  f.RecentItem(1)->trigger();
  f.Trigger(C::OpenProject);
  f.Trigger(C::NewProject);
  EXPECT_EQ(f.show.FileName, other);
  EXPECT_EQ(f.show.GetSlideCount(), 3);
  EXPECT_TRUE(f.asked.empty());
  EXPECT_EQ(notifier.Messages, std::vector<std::string>(3, MSG_PROJECT_CHANGE));
}

// A file that cannot be opened as a project leaves the open project as it was, with the error
// shown: not even the files that fail part way through (a value out of range) leave a trace.
TEST(ProjectCommands, AFailedOpenKeepsTheOpenProject) {
  struct TCase {
    const char* name;
    const char* bytes;  // nullptr: no file at all
  };
  const TCase cases[] = {
      {"a text file", "shopping list: bread, milk\n"},
      {"another XML document", "<?xml version=\"1.0\"?>\r\n<svg><rect/></svg>\r\n"},
      {"an empty project root", "<?xml version=\"1.0\"?>\r\n<LumetraProject></LumetraProject>\r\n"},
      {"a value out of range after a slide",
       "<?xml version=\"1.0\"?>\r\n<LumetraProject><Slide><Name>stray</Name></Slide>"
       "<Settings><WindowWidth>70000</WindowWidth></Settings></LumetraProject>\r\n"},
      {"a missing file", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TRecordingNotifier notifier;
    const auto dir = test::TempFolder("pc_failed_open");
    TFixture f(dir);
    const std::string project = test::WriteProject(dir, "kept.qpz", 3);
    ASSERT_TRUE(f.form->OpenProject(project));
    f.show.GetSlide(2)->Name = "edited, not saved";
    f.show.Modified = true;
    const std::string bad = (dir / "bad.qpz").string();
    fs::remove(bad);
    if (c.bytes) test::WriteFileBytes(bad, c.bytes);
    EXPECT_FALSE(f.form->OpenProject(bad));
    EXPECT_EQ(notifier.Messages.size(), 1u) << "the error is shown";
    ASSERT_EQ(f.show.GetSlideCount(), 3);
    EXPECT_EQ(f.show.GetSlide(2)->Name, "edited, not saved");
    EXPECT_EQ(f.show.FileName, project);
    EXPECT_TRUE(f.show.Modified);
    EXPECT_EQ(f.form->Timeline()->FrameCount(), 3);
  }
}

TEST(ProjectCommands, RecentEntries) {
  test::TRecordingNotifier notifier(IDNO);
  const auto dir = test::TempFolder("pc_recent");
  TFixture f(dir);
  const std::string a = test::WriteProject(dir, "a.qpz", 1);
  const std::string b = test::WriteProject(dir, "b.qpz", 2);
  ASSERT_TRUE(f.form->OpenProject(a));
  ASSERT_TRUE(f.form->OpenProject(b));
  // The entry of the project already open reads nothing again.
  f.show.GetSlide(0)->Name = "unsaved";
  f.RecentItem(0)->trigger();
  EXPECT_EQ(f.show.GetSlide(0)->Name, "unsaved");
  // Another entry opens it.
  f.RecentItem(1)->trigger();
  EXPECT_EQ(f.show.FileName, a);
  // A deleted file: the message, and the entry leaves the list and the menu.
  fs::remove(b);
  const auto items = f.form->RecentProjects().Items();
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[1], b);
  // The menu was built while the file existed; its item is chosen after the file went away.
  f.RecentItem(1)->trigger();
  EXPECT_EQ(f.form->RecentProjects().Items(), std::vector<std::string>{a});
  ASSERT_FALSE(notifier.Messages.empty());
  EXPECT_EQ(notifier.Messages.back(), MSG_FILE_NOT_FOUND);
  EXPECT_EQ(f.show.FileName, a);
}

// Runs a program under SDL's dummy drivers; its exit code, -1 when it did not end in time.
int RunShowProgram(const std::string& path, int timeoutMs) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("SDL_VIDEODRIVER=dummy");
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProjectCommands, ShowProgramFromAProjectPlaysToItsEndAndExits) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("pc_exe");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "holiday.qpz", 2)));
  f.show.DefaultInterval = 300;
  f.show.DefaultEffectInterval = 200;
  f.show.EventEndShow = 0;
  f.form->ProjectCommands().StubFolder = ExecutableDir();
  for (bool screensaver : {false, true}) {
    SCOPED_TRACE(screensaver ? "screensaver" : "show program");
    // A Linux program needs no extension: none is added.
    f.answer = (dir / (screensaver ? "holiday saver" : "holiday show")).string();
    f.offered.clear();
    f.Trigger(screensaver ? C::SaveScr : C::SaveExe);
    ASSERT_EQ(f.asked.back().first, screensaver ? TFileKind::SaveScreensaver : TFileKind::SaveProgram);
    ASSERT_TRUE(notifier.Messages.empty()) << notifier.Messages.front();
    ASSERT_EQ(f.offered, std::vector<std::string>{f.answer});
    struct stat st {};
    ASSERT_EQ(::stat(f.answer.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  }
  // The show program plays its two slides and ends by itself.
  EXPECT_EQ(RunShowProgram((dir / "holiday show").string(), 60000), 0);
  // A cancelled dialog writes nothing.
  f.answer.clear();
  f.offered.clear();
  f.Trigger(C::SaveExe);
  EXPECT_TRUE(f.offered.empty());
}

// A show program or screensaver written without some of the project's music names what it left
// out and why, in the words the converter uses for a video, before it offers to open the file:
// the tracks that are not there, those that are no regular file (a FIFO, a device, a folder), one
// whose reading failed and one that no decoder reads (stored as it is, the players skip it), these
// two with the reason; each once, on a line of its own.
TEST(ProjectCommands, AShowWrittenWithoutSomeMusicNamesWhatWasLeftOutAndWhy) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("pc_left_out");
  TFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "music.qpz", 1)));
  f.form->ProjectCommands().StubFolder = ExecutableDir();
  const test::TNotRegularFiles special(dir.string(), ".mp3");
  const std::string gone = (dir / "gone\u202E3pm.ogg").string(), song = (dir / "song.mp3").string();
  std::ofstream(song) << "ID3 bytes of a track that is there";
  // A regular file that no read gets anything from: the editor's own memory at address 0.
  const std::string unreadable = "/proc/self/mem";
  std::vector<std::string> tracks{gone, song, gone, unreadable};
  for (const auto& s : special.Files()) tracks.push_back(s.Path);
  for (const std::string& name : tracks) {
    f.show.Music.push_back(std::make_unique<TSoundObject>());
    f.show.Music.back()->FileName = name;
  }
  std::string expected = MSG_NOT_ALL_FILES + "\r\n" + (dir / "gone\u27E8U+202E\u27E93pm.ogg").string() +
                         "\r\n" + MSG_MUSIC_NOT_IN_SHOW;
  for (const auto& s : special.Files()) expected += "\r\n" + s.Path;
  expected += "\r\n" + MSG_ERROR_READ + "\r\n" + song + ": not a music file: " + std::strerror(EINVAL) +
              "\r\n" + unreadable + ": " + std::strerror(EIO);
  for (bool screensaver : {false, true}) {
    SCOPED_TRACE(screensaver ? "screensaver" : "show program");
    f.answer = (dir / (screensaver ? "saver" : "show")).string();
    f.offered.clear();
    notifier.Messages.clear();
    notifier.Flags.clear();
    {
      const test::TFifoWatchdog watchdog(special.Fifo());
      f.Trigger(screensaver ? C::SaveScr : C::SaveExe);
      ASSERT_FALSE(watchdog.Fired()) << "the writer waited on the FIFO";
    }
    EXPECT_EQ(notifier.Messages, std::vector<std::string>{expected});
    EXPECT_EQ(notifier.Flags, std::vector<int>{MB_ICONWARNING});
    EXPECT_EQ(f.offered, std::vector<std::string>{f.answer});
    EXPECT_GE(f.show.GetMusic(1)->StartPos, 0);
  }
}

// A converter that writes its arguments, one a line, beside itself.
std::string WriteFakeConverter(const fs::path& dir) {
  const std::string path = (dir / "vidorix").string();
  std::ofstream(path)
      << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.part\"\n"
         "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(ProjectCommands, VideoAndDvdSaveTheProjectAndStartTheConverterWithItsArguments) {
  for (bool dvd : {false, true}) {
    SCOPED_TRACE(dvd ? "dvd" : "video");
    test::TRecordingNotifier notifier(IDYES);
    const auto dir = test::TempFolder(dvd ? "pc_dvd" : "pc_video");
    TFixture f(dir);
    f.form->ProjectCommands().ConverterProgram = WriteFakeConverter(dir);
    ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "my holiday show.qpz", 2)));
    f.show.GetSlide(0)->Name = "edited";
    f.show.Modified = true;
    f.Trigger(dvd ? C::SaveDvd : C::SaveVideo);
    // Saved first, every time: the converter reads the file.
    EXPECT_FALSE(f.show.Modified);
    const std::string args = (dir / "args.txt").string();
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(args); }));
    EXPECT_EQ(test::ReadFileBytes(args), f.show.FileName + "\n" + (dvd ? "dvd\n" : ""));
    EXPECT_TRUE(notifier.Messages.empty());
  }
}

// A converter that ends with a failure before its window comes up (it found no display) is said in
// the editor once it has ended, in the interface language: the converter on a line of its own and
// why, the last line it wrote to its error output, else its exit status in words. One that comes
// up and runs is not waited for and says nothing.
TEST(ProjectCommands, AConverterThatFailsBeforeItsWindowComesUpIsSaidWithWhy) {
  const auto dir = test::TempFolder("pc_convfail");
  const std::string converter = (dir / "vidorix").string();
  const std::string pidFile = (dir / "pid").string();
  const struct {
    int Language;
    const char* Then;
    std::string Said;
  } cases[] = {
      {LANG_ENGLISH, "echo 'vidorix: Could not open the display' >&2; exit 1",
       "The video maker could not be started:\r\n" + converter + "\r\nvidorix: Could not open the display"},
      {LANG_ENGLISH, "exit 2",
       "The video maker could not be started:\r\n" + converter + "\r\nIt ended with exit status 2."},
      {LANG_GERMAN, "echo 'vidorix: Could not open the display' >&2; exit 1",
       "Das Programm zur Videoerstellung kann nicht gestartet werden:\r\n" + converter +
           "\r\nvidorix: Could not open the display"},
      {LANG_GERMAN, "exit 2",
       "Das Programm zur Videoerstellung kann nicht gestartet werden:\r\n" + converter +
           "\r\nEs wurde mit dem Exit-Status 2 beendet."},
      {LANG_ENGLISH, "exit 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LanguageFileName(c.Language) + " " + c.Then);
    LoadLanguage(c.Language);
    fs::remove(pidFile);
    std::ofstream(converter) << "#!/bin/sh\necho $$ > '" << pidFile << ".part'\nmv '" << pidFile << ".part' '"
                             << pidFile << "'\n"
                             << c.Then << "\n";
    fs::permissions(converter, fs::perms::owner_all);
    test::TRecordingNotifier notifier(IDYES);
    TFixture f(dir);
    f.form->ProjectCommands().ConverterProgram = converter;
    ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "show.qpz", 2)));
    f.Trigger(C::SaveVideo);
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(pidFile); }));
    const pid_t pid = static_cast<pid_t>(std::stol(test::ReadFileBytes(pidFile)));
    ASSERT_TRUE(test::WaitFor([&] { return ::kill(pid, 0) < 0 && errno == ESRCH; })) << "not reaped";
    QCoreApplication::processEvents();  // its end is told before it is reaped
    EXPECT_EQ(notifier.Messages,
              c.Said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Said});
  }
  LoadLanguage(LANG_RUSSIAN);
}

// The test program's working folder changed for a scope.
class TScopedWorkingFolder {
 public:
  explicit TScopedWorkingFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~TScopedWorkingFolder() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }
  TScopedWorkingFolder(const TScopedWorkingFolder&) = delete;
  TScopedWorkingFolder& operator=(const TScopedWorkingFolder&) = delete;

 private:
  fs::path old_;
};

// A project named relative to the working folder, however it comes in, is held by its whole path:
// the recent list keeps that, and the converter, which runs in its own folder, gets it.
TEST(ProjectCommands, AProjectNamedRelativelyIsHeldByItsWholePath) {
  enum TWay { CommandLine, RecentEntry, OpenDialog, OpenCall, SaveDialog };
  const struct {
    const char* What;
    TWay Way;
    const char* Given;
    const char* Whole;  // in the working folder
  } ways[] = {
      {"the command line", CommandLine, "trip.qpz", "trip.qpz"},
      {"a recent entry stored relative", RecentEntry, "trip.qpz", "trip.qpz"},
      {"the open dialog", OpenDialog, "trip.qpz", "trip.qpz"},
      {"a name with . and ..", OpenCall, "./Shows/../trip.qpz", "trip.qpz"},
      {"the save dialog", SaveDialog, "Shows/../saved.qpz", "saved.qpz"},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.What);
    test::TRecordingNotifier notifier(IDYES);
    // The working folder as the system names it.
    const fs::path dir = fs::canonical(test::TempFolder("pc_relative"));
    fs::create_directories(dir / "Shows");
    const std::string trip = test::WriteProject(dir, "trip.qpz", 2);
    const std::string whole = (dir / w.Whole).string();
    const TScopedWorkingFolder here(dir);
    TFixture f(dir);
    switch (w.Way) {
      case CommandLine:
        f.form->SetStartProject(w.Given);
        f.form->show();
        ASSERT_TRUE(test::WaitFor([&] { return f.form->StartupDone(); }));
        break;
      case RecentEntry:
        f.form->RecentProjects().Add(w.Given);
        f.form->UpdateRecentProjectsMenu();
        ASSERT_TRUE(f.RecentItem(0)->isVisible());
        f.RecentItem(0)->trigger();
        break;
      case OpenDialog:
        f.answer = w.Given;
        f.Trigger(C::OpenProject);
        break;
      case OpenCall:
        EXPECT_TRUE(f.form->OpenProject(w.Given));
        break;
      case SaveDialog:
        ASSERT_TRUE(f.form->OpenProject(trip));
        f.answer = w.Given;
        f.Trigger(C::SaveProjectAs);
        break;
    }
    EXPECT_EQ(f.show.FileName, whole);
    EXPECT_EQ(f.show.GetSlideCount(), 2);
    const std::vector<std::string> recent = f.form->RecentProjects().Items();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), whole);
    for (const std::string& entry : recent) EXPECT_EQ(entry, WholeFilePath(entry));
    // F9: the converter gets the whole path.
    f.form->ProjectCommands().ConverterProgram = WriteFakeConverter(dir / "Shows");
    f.Trigger(C::SaveVideo);
    const fs::path args = dir / "Shows" / "args.txt";
    ASSERT_TRUE(test::WaitFor([&] { return fs::exists(args); }));
    EXPECT_EQ(test::ReadFileBytes(args.string()), whole + "\n");
    EXPECT_TRUE(notifier.Messages.empty()) << notifier.Messages.front();
  }
}

// The converter gets our standard descriptors and none of the others, not even those the editor
// inherited itself without close-on-exec; it runs in the folder it is given.
TEST(ProjectCommands, TheConverterGetsOnlyTheStandardDescriptors) {
  const auto dir = test::TempFolder("pc_fds");
  const int inherited = ::fcntl(STDERR_FILENO, F_DUPFD, 251);  // as the editor may have got one
  ASSERT_GE(inherited, 251);
  const int own = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 3);
  const std::string listing = (dir / "fds.txt").string();
  std::string error;
  // The shell lists its own descriptors from a subshell, which alone takes the redirection.
  ASSERT_TRUE(StartDetachedProgram(
      "/bin/sh", {"-c", "(ls /proc/$$/fd; pwd) > \"$1.part\"; mv \"$1.part\" \"$1\"", "sh", listing},
      dir.string(), error))
      << error;
  ::close(inherited);
  ::close(own);
  std::string standard;
  for (int fd = 0; fd < 3; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) standard += std::to_string(fd) + "\n";
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(listing); }));
  EXPECT_EQ(test::ReadFileBytes(listing), standard + fs::canonical(dir).string() + "\n");
}

// On a fake host: its notifier carries the messages, none goes to the global one.
TEST(ProjectCommands, ConverterIsNotStartedWithoutItsProgramOrASavedProject) {
  const auto dir = test::TempFolder("pc_noconv");
  test::TRecordingNotifier global;
  {
    // Missing converter: told before anything is saved.
    test::TFakeEditorHost host;
    host.notes.Answer = IDYES;
    TProjectCommands commands(host);
    commands.ConverterProgram = (dir / "no such converter").string();
    ASSERT_TRUE(host.Open(test::WriteProject(dir, "p.qpz", 1)));
    host.show.Modified = true;
    commands.SaveVideo(false);
    EXPECT_EQ(host.notes.Messages, std::vector<std::string>{MSG_NOT_FOUND_QPZEXE});
    EXPECT_EQ(host.saves, 0);
    EXPECT_TRUE(host.show.Modified);
  }
  {
    // A project never saved: asked first; no starts nothing and saves nothing.
    test::TFakeEditorHost host;
    host.notes.Answer = IDNO;
    TProjectCommands commands(host);
    commands.ConverterProgram = WriteFakeConverter(dir);
    host.show.AddSlide(std::make_unique<TSlide>());
    commands.SaveVideo(true);
    EXPECT_EQ(host.notes.Messages, std::vector<std::string>{MSG_SAVE_PROJECT});
    EXPECT_EQ(host.saves, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
  }
  {
    // Nothing without slides.
    test::TFakeEditorHost host;
    TProjectCommands commands(host);
    commands.ConverterProgram = WriteFakeConverter(dir);
    commands.SaveVideo(false);
    EXPECT_TRUE(host.notes.Messages.empty());
  }
  EXPECT_TRUE(global.Messages.empty());
}

TEST(ProjectCommands, DialogFiltersOfferFilesWithoutAnExtension) {
  EXPECT_EQ(DialogFilter("Исполняемый файл (*.exe)", QStringLiteral("*")),
            QStringLiteral("Исполняемый файл (*)"));
  EXPECT_EQ(DialogFilter("Все файлы (*.*)", QStringLiteral("*")), QStringLiteral("Все файлы (*)"));
  EXPECT_EQ(DialogFilter("Projects", QStringLiteral("*.qpz")), QStringLiteral("Projects (*.qpz)"));
  EXPECT_EQ(ConverterArguments("/a b/c.qpz", true), (std::vector<std::string>{"/a b/c.qpz", "dvd"}));
  EXPECT_EQ(ConverterArguments("/a b/c.qpz", false), (std::vector<std::string>{"/a b/c.qpz"}));
}

}  // namespace
}  // namespace lumetra
