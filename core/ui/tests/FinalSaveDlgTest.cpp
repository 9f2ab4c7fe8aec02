// The dialog after a show file was written: its texts and what each button does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/tests/TestUtil.h"
#include "core/ui/FinalSaveDlg.h"
#include "core/ui/OpenUrl.h"
#include "core/ui/testkit/FakeOpener.h"
#include "core/ui/testkit/WaitFor.h"

namespace lumetra {
namespace {

TEST(FinalSaveDlg, ButtonsOpenTheProgramOrItsFolderOrNothingAndClose) {
  enum TButton { OpenFile, OpenFolder, Close };
  for (const TButton button : {OpenFile, OpenFolder, Close}) {
    SCOPED_TRACE(button);
    TMessageForm form;
    EXPECT_EQ(form.Label1->text().toStdString(), "Файл успешно сохранен. Хотите его открыть для просмотра?");
    EXPECT_EQ(form.Button2->text().toStdString(), "Открыть файл");
    EXPECT_EQ(form.Button1->text().toStdString(), "Открыть папку с файлом");
    EXPECT_EQ(form.Button3->text().toStdString(), "Закрыть");
    form.FileName = "/home/user/Shows/Sea show";
    std::vector<std::string> started, shown;
    form.StartProgram = [&](const std::string& path, const std::string& folder) {
      started = {path, folder};
      return std::string();
    };
    form.OpenFolder = [&](const std::string& path) {
      shown = {path};
      return std::string();
    };
    form.show();
    QPushButton* const buttons[] = {form.Button2, form.Button1, form.Button3};
    buttons[button]->click();
    EXPECT_FALSE(form.isVisible());
    const std::vector<std::string> program{"/home/user/Shows/Sea show", "/home/user/Shows"};
    const std::vector<std::string> folder{"/home/user/Shows/Sea show"};
    EXPECT_EQ(started, button == OpenFile ? program : std::vector<std::string>{});
    EXPECT_EQ(shown, button == OpenFolder ? folder : std::vector<std::string>{});
  }
}

// "Open the folder" where no program opens folders (no file manager on the session bus, no
// desktop handler) says so and names the folder on one line; where one does, the folder of the
// file is opened and nothing is said. Either way the dialog closes.
TEST(FinalSaveDlg, OpenTheFolderThatNoProgramOpensSaysSoWithItsPath) {
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("Shows\nof \u202Esummer"));
  const std::string folder = dir.File("Shows\nof \u202Esummer");
  const std::string file = folder + "/Sea show";
  test::WriteFileBytes(file, "a show");
  for (const bool opens : {false, true}) {
    SCOPED_TRACE(opens ? "opens" : "no program");
    test::TRecordingNotifier notifier;
    std::vector<std::pair<std::string, bool>> asked;
    SetUrlOpener([&](const std::string& url, bool local) {
      asked.emplace_back(url, local);
      return opens;
    });
    TMessageForm form;
    form.FileName = file;
    form.show();
    form.Button1->click();
    SetUrlOpener(nullptr);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{folder, true}}));
    const std::vector<std::string> said{MSG_NO_PROGRAM_OPENS + "\r\n" +
                                        dir.File("Shows\u23CEof \u27E8U+202E\u27E9summer")};
    EXPECT_EQ(notifier.messages, opens ? std::vector<std::string>{} : said);
  }
}

// Without a file manager on the session bus, "Open the folder" hands the folder to the desktop's
// opener; when that gives up after the dialog has gone (no program opens folders), the user is
// still told, with the folder.
TEST(FinalSaveDlg, AnOpenerThatGivesUpAfterTheDialogClosedIsStillSaid) {
  test::TTempDir dir;
  const std::string folder = dir.File("Shows");
  std::filesystem::create_directories(folder);
  test::WriteFileBytes(folder + "/Sea show", "a show");
  test::TScopedEnvironment bus({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("no bus")}});
  const std::string gate = dir.File("gate");
  const test::TFakeOpener opener(dir.File("opener"),
                                 "while [ ! -e '" + gate + "' ]; do sleep 0.05; done\nexit 3");
  test::TRecordingNotifier notifier;
  {
    TMessageForm form;
    form.FileName = folder + "/Sea show";
    form.show();
    form.Button1->click();
    EXPECT_FALSE(form.isVisible());
  }
  ASSERT_TRUE(test::WaitFor([&] { return opener.Started(); }));
  EXPECT_EQ(opener.Asked(), folder);
  EXPECT_TRUE(notifier.messages.empty());
  test::WriteFileBytes(gate, "");
  ASSERT_TRUE(test::WaitFor([&] { return opener.Reaped(); }));
  QCoreApplication::processEvents();  // its end is told before it is reaped
  EXPECT_EQ(notifier.messages, std::vector<std::string>{MSG_NO_PROGRAM_OPENS + "\r\n" + folder});
}

// "Open the file" starts the show program itself; where it cannot be started (a folder mounted
// without the right to run programs, a file that lost its right to run) the user is told so, with
// its name on one line and the system's reason, and the dialog closes.
TEST(FinalSaveDlg, AShowProgramThatCannotBeStartedSaysSoWithItsNameAndWhy) {
  test::TTempDir dir;
  const std::string file = dir.File("Sea\nshow");
  test::WriteFileBytes(file, "#!/bin/sh\nexit 0\n");
  const struct {
    const char* What;
    unsigned Mode;
    std::vector<std::string> Said;
  } cases[] = {
      {"runnable", 0755, {}},
      {"without the right to run",
       0644,
       {MSG_SHOW_NOT_STARTED + "\r\n" + dir.File("Sea\u23CEshow") + "\r\n" + std::strerror(EACCES)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
    test::TRecordingNotifier notifier;
    TMessageForm form;
    form.FileName = file;
    form.show();
    form.Button2->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(notifier.messages, c.Said);
  }
}

TEST(FinalSaveDlg, StartingAMissingProgramFailsAndSaysWhy) {
  EXPECT_EQ(StartShowProgram("/nonexistent/folder/show", "/"), std::strerror(ENOENT));
}

// The show program gets our standard descriptors and none of the others, not even one the
// editor inherited itself; it runs in the show's folder.
TEST(FinalSaveDlg, TheShowProgramGetsOnlyTheStandardDescriptors) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("finalsave_fds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path program = dir / "show";
  {
    std::ofstream out(program);
    // The shell that reads the script keeps it open: the listing comes from a new one, and there
    // from a subshell, which alone takes the redirection.
    out << "#!/bin/sh\nexec /bin/sh -c '(ls /proc/$$/fd; pwd) > fds.part; mv fds.part fds.txt'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  const int inherited = ::fcntl(STDERR_FILENO, F_DUPFD, 251);
  ASSERT_GE(inherited, 251);
  const bool started = StartShowProgram(program.string(), dir.string()).empty();
  ::close(inherited);
  ASSERT_TRUE(started);
  const fs::path listing = dir / "fds.txt";
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(listing); }));
  std::string standard;
  for (int fd = 0; fd < 3; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) standard += std::to_string(fd) + "\n";
  std::stringstream text;
  text << std::ifstream(listing).rdbuf();
  EXPECT_EQ(text.str(), standard + fs::canonical(dir).string() + "\n");
  fs::remove_all(dir);
}

// A show program that ends with a failure before its window comes up (it found no display, its
// files are damaged) is said once it has ended, in the interface language: the program on a line
// of its own and why, the last line it wrote to its error output, else its exit status or the
// signal that ended it in words. One that ends well says nothing.
TEST(FinalSaveDlg, AShowProgramThatFailsBeforeItsWindowComesUpIsSaidWithWhy) {
  test::TTempDir dir;
  const std::string program = dir.File("Sea\nshow");
  const std::string named = dir.File("Sea\u23CEshow");
  const struct {
    int Language;
    const char* Script;
    std::string Said;  // empty: nothing
  } cases[] = {
      {LANG_ENGLISH, "echo 'playvane: the display cannot be opened' >&2; exit 1",
       "The show could not be started:\r\n" + named + "\r\nplayvane: the display cannot be opened"},
      {LANG_ENGLISH, "exit 4",
       "The show could not be started:\r\n" + named + "\r\nIt ended with exit status 4."},
      {LANG_ENGLISH, "kill -KILL $$",
       "The show could not be started:\r\n" + named + "\r\nIt ended abnormally, by signal 9 (SIGKILL)."},
      {LANG_GERMAN, "echo 'playvane: the display cannot be opened' >&2; exit 1",
       "Die Diashow kann nicht gestartet werden:\r\n" + named + "\r\nplayvane: the display cannot be opened"},
      {LANG_GERMAN, "exit 4",
       "Die Diashow kann nicht gestartet werden:\r\n" + named +
           "\r\nEs wurde mit dem Exit-Status 4 beendet."},
      {LANG_GERMAN, "kill -KILL $$",
       "Die Diashow kann nicht gestartet werden:\r\n" + named +
           "\r\nEs wurde unerwartet beendet, durch das Signal 9 (SIGKILL)."},
      {LANG_ENGLISH, "exit 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Language) + " " + c.Script);
    LoadLanguage(c.Language);
    const std::string pid = dir.File("pid");
    std::filesystem::remove(pid);
    test::WriteFileBytes(program, "#!/bin/sh\necho $$ > '" + pid + ".part'\nmv '" + pid + ".part' '" + pid +
                                      "'\n" + c.Script + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    test::TRecordingNotifier notifier;
    {
      TMessageForm form;
      form.FileName = program;
      form.show();
      form.Button2->click();
      EXPECT_FALSE(form.isVisible());
    }
    ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(pid); }));
    const pid_t started = static_cast<pid_t>(std::stol(test::ReadFileBytes(pid)));
    ASSERT_TRUE(test::WaitFor([&] { return ::kill(started, 0) < 0 && errno == ESRCH; })) << "not reaped";
    QCoreApplication::processEvents();  // its end is told before it is reaped
    EXPECT_EQ(notifier.messages,
              c.Said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Said});
  }
  LoadLanguage(LANG_RUSSIAN);
}

}  // namespace
}  // namespace lumetra
