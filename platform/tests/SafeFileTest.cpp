// Files put in place only when complete, temporaries of dead processes, and stop signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/SafeFile.h"
#include "platform/StopSignals.h"
#include "platform/testkit/Attributes.h"
#include "platform/testkit/Deadline.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

using test::AccessAclValue;
using test::Attribute;
using test::ReadFileBytes;
using test::SetAttribute;
using test::TScratchDir;
using test::WriteFileBytes;

mode_t Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

mode_t Umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// Unnamed files on, whatever a test did.
class SafeFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { UseUnnamedFiles(GetParam()); }
  void TearDown() override { UseUnnamedFiles(true); }
};

TEST_P(SafeFile, TheTargetChangesOnlyAtCommitAndNothingElseStays) {
  const bool unnamed = GetParam();
  TScratchDir dir;
  const std::string target = dir.File("project.qpz");
  WriteFileBytes(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    TSafeFile f(target);
    EXPECT_EQ(f.Unnamed(), unnamed);  // ext4 and tmpfs take unnamed files
    f.Write("new ", 4);
    f.Write("content", 7);
    EXPECT_EQ(ReadFileBytes(target), "old");
    // Unnamed, the folder shows nothing; else one file of a recognisable name.
    const auto names = dir.Names();
    if (unnamed) {
      EXPECT_EQ(names, std::vector<std::string>{"project.qpz"});
      EXPECT_EQ(f.WorkPath().rfind("/proc/self/fd/", 0), 0u);
    } else {
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0].rfind(".project.qpz.lumetra-", 0), 0u) << names[0];
      EXPECT_TRUE(IsTemporaryName(names[0]));
    }
    // Another library can write the file by name while it is being made.
    {
      std::ofstream again(f.WorkPath(), std::ios::binary | std::ios::in | std::ios::out);
      ASSERT_TRUE(again.good());
      again.seekp(0);
      again << "NEW";
    }
    f.Commit();
  }
  EXPECT_EQ(ReadFileBytes(target), "NEW content");
  EXPECT_EQ(Mode(target), 0640u);  // an existing file keeps its permissions
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"project.qpz"});

  // A new file takes the mode less the umask; one not committed leaves nothing.
  WriteFileSafely(dir.File("show"), "program", 0755, false);
  EXPECT_EQ(Mode(dir.File("show")), 0755u & ~Umask());
  {
    TSafeFile f(dir.File("abandoned"));
    f.Write("x", 1);
  }
  {
    TSafeFile f(target);
    f.Write("discarded", 9);
    f.Discard();
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"project.qpz", "show"}));
  EXPECT_EQ(ReadFileBytes(target), "NEW content");
}

TEST_P(SafeFile, ATargetThatCannotBeReplacedFailsAndKeepsEverything) {
  TScratchDir dir;
  fs::create_directories(dir.File("taken/inside"));
  TSafeFile f(dir.File("taken"));
  f.Write("x", 1);
  EXPECT_THROW(f.Commit(), std::system_error);
  EXPECT_TRUE(fs::is_directory(dir.File("taken/inside")));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
  EXPECT_THROW(TSafeFile(dir.File("missing/file")), std::system_error);
  EXPECT_THROW(TSafeFile(dir.Path() + "/"), std::system_error);
}

// A save to a symbolic link writes the file the link leads to and leaves every link as it was;
// where that file cannot be made, the save fails and nothing changes.
TEST_P(SafeFile, ALinkStaysALinkAndTheFileItLeadsToIsWritten) {
  struct TLink {
    const char* path;
    const char* leadsTo;  // "@" stands for the scratch folder
  };
  const struct {
    const char* name;
    std::vector<TLink> links;
    const char* saved;    // the name the save is given
    const char* written;  // the file that must take the content; null: the save fails
    int error;            // the failure's code
  } cases[] = {
      {"link to a file", {{"link.qpz", "@/real/proj.qpz"}}, "link.qpz", "real/proj.qpz", 0},
      {"link to a link",
       {{"link.qpz", "middle.qpz"}, {"middle.qpz", "real/proj.qpz"}},
       "link.qpz",
       "real/proj.qpz",
       0},
      {"relative link in another folder",
       {{"sub/link.qpz", "../real/proj.qpz"}},
       "sub/link.qpz",
       "real/proj.qpz",
       0},
      {"link through a linked folder",
       {{"alias", "real"}, {"sub/link.qpz", "../alias/proj.qpz"}},
       "sub/link.qpz",
       "real/proj.qpz",
       0},
      {"dangling link, its folder exists", {{"link.qpz", "real/new.qpz"}}, "link.qpz", "real/new.qpz", 0},
      {"dangling link, no such folder", {{"link.qpz", "gone/proj.qpz"}}, "link.qpz", nullptr, ENOENT},
      {"links in a loop", {{"link.qpz", "other.qpz"}, {"other.qpz", "link.qpz"}}, "link.qpz", nullptr, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScratchDir dir;
    fs::create_directories(dir.File("real"));
    fs::create_directories(dir.File("sub"));
    const std::string existing = dir.File("real/proj.qpz");
    WriteFileBytes(existing, "old");
    ::chmod(existing.c_str(), 0640);
    auto leadsTo = [&](const TLink& l) {
      std::string to = l.leadsTo;
      if (to[0] == '@') to = dir.Path() + to.substr(1);
      return to;
    };
    for (const auto& l : c.links) fs::create_symlink(leadsTo(l), dir.File(l.path));
    const std::string saved = dir.File(c.saved);
    if (c.written) {
      EXPECT_EQ(CheckReplaceableTarget(saved), "");
      WriteFileSafely(saved, "new");
      EXPECT_EQ(ReadFileBytes(dir.File(c.written)), "new");
      EXPECT_EQ(ReadFileBytes(saved), "new");
      const bool created = std::string(c.written) != "real/proj.qpz";
      EXPECT_EQ(Mode(dir.File(c.written)), created ? 0666u & ~Umask() : 0640u);
    } else {
      EXPECT_EQ(CheckReplaceableTarget(saved), std::strerror(c.error));
      try {
        WriteFileSafely(saved, "new");
        ADD_FAILURE() << "saved";
      } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), c.error);
        EXPECT_NE(std::string(e.what()).find(saved), std::string::npos) << e.what();
      }
      EXPECT_EQ(ReadFileBytes(existing), "old");
    }
    for (const auto& l : c.links) {
      ASSERT_TRUE(fs::is_symlink(dir.File(l.path))) << l.path;
      EXPECT_EQ(fs::read_symlink(dir.File(l.path)), leadsTo(l)) << l.path;
    }
    // Nothing else is left: no temporary beside the link or the file.
    for (const char* folder : {"", "real", "sub"})
      for (const auto& e : fs::directory_iterator(dir.File(folder)))
        EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
  }
}

// A replaced file keeps its owner and group where the process may give them (root may): the
// user whose file it is can still read it.
TEST_P(SafeFile, AReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TScratchDir dir;
  const std::string target = dir.File("settings.xml");
  WriteFileBytes(target, "old");
  ASSERT_EQ(::chown(target.c_str(), 1234, 2345), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  WriteFileSafely(target, "new");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(target), "new");
  // A new file is the process's own.
  WriteFileSafely(dir.File("new.xml"), "new");
  ASSERT_EQ(::stat(dir.File("new.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// A replaced file keeps its extended attributes as "cp -a" keeps them: a comment a file manager
// stored, a long value, an attribute only root may set (for root), and its access list, which
// lives among them. A save that gives the file a mode of its own keeps all but the access list.
TEST_P(SafeFile, AReplacedFileKeepsItsExtendedAttributesAndAccessList) {
  TScratchDir dir;
  const std::string target = dir.File("project.qpz");
  const std::string acl = AccessAclValue(06, {{65534, 06}}, 04, 0);  // u:nobody:rw, as setfacl -m
  const std::string longValue(3000, 'v');
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    unsigned mode;
    bool keepMode;
  } cases[] = {{"mode kept", 0666, true}, {"mode of its own", 0755, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    if (const int err = SetAttribute(target, "user.comment", "Holiday at the sea"))
      GTEST_SKIP() << "the file system of TMPDIR keeps no user attributes: " << std::strerror(err);
    if (const int err = SetAttribute(target, "system.posix_acl_access", acl))
      GTEST_SKIP() << "the file system of TMPDIR keeps no access lists: " << std::strerror(err);
    ASSERT_EQ(SetAttribute(target, "user.long", longValue), 0);
    if (root) {
      ASSERT_EQ(SetAttribute(target, "trusted.lumetra", "root's"), 0);
    }
    ASSERT_EQ(Mode(target), 0660u);  // the group's bits show the list's mask

    WriteFileSafely(target, "new", c.mode, c.keepMode);
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(Attribute(target, "user.comment"), "Holiday at the sea");
    EXPECT_TRUE(Attribute(target, "user.long") == longValue) << "user.long lost or cut";
    if (root) {
      EXPECT_EQ(Attribute(target, "trusted.lumetra"), "root's");
    }
    if (c.keepMode) {
      EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
      EXPECT_EQ(Mode(target), 0660u);
    } else {
      EXPECT_EQ(Attribute(target, "system.posix_acl_access"), std::nullopt);
      EXPECT_EQ(Mode(target), c.mode & ~Umask());
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"project.qpz"});
    ASSERT_EQ(::unlink(target.c_str()), 0);
  }
}

// The hook of Commit set for a scope.
struct TBeforeReplace {
  explicit TBeforeReplace(std::function<void(const std::string&)> hook) {
    SetBeforeReplaceHook(std::move(hook));
  }
  ~TBeforeReplace() { SetBeforeReplaceHook(nullptr); }
};

// A save made from a file it read replaces that file only: where another program put a file of
// its own under the name (a copy renamed over it, as importers and sync tools do), rewrote it,
// gave it another time, rewrote it at its size and put its time back (as exiv2 -k does), changed
// its mode or took it away between the read and the rename, the save is refused, the name keeps
// what that program left there and nothing of the save stays.
TEST_P(SafeFile, ASaveOfAFileReadReplacesOnlyThatFile) {
  const struct {
    const char* name;
    void (*change)(const std::string& target);
    const char* left;  // what the name holds after the save; null: nothing
  } cases[] = {
      {"unchanged", [](const std::string&) {}, "turned"},
      {"replaced by a rename",
       [](const std::string& target) {
         WriteFileBytes(target + ".tmp", "newer");
         ASSERT_EQ(::rename((target + ".tmp").c_str(), target.c_str()), 0);
       },
       "newer"},
      {"rewritten in place", [](const std::string& target) { WriteFileBytes(target, "rewritten"); },
       "rewritten"},
      {"given another time",
       [](const std::string& target) {
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123}};
         ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
       },
       "old"},
      {"rewritten at its size, its time put back",
       [](const std::string& target) {
         struct stat before {};
         ASSERT_EQ(::stat(target.c_str(), &before), 0);
         WriteFileBytes(target, "new");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
       },
       "new"},
      {"made read-only", [](const std::string& target) { ASSERT_EQ(::chmod(target.c_str(), 0444), 0); },
       "old"},
      {"removed", [](const std::string& target) { ASSERT_EQ(::unlink(target.c_str()), 0); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScratchDir dir;
    const std::string target = dir.File("photo.jpg");
    WriteFileBytes(target, "old");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    TSafeFile f(target);
    f.ReplaceOnly(IdentityOf(st));
    f.Write("turned", 6);
    {
      TBeforeReplace hook(c.change);
      if (std::string(c.name) == "unchanged") {
        f.Commit();
      } else {
        try {
          f.Commit();
          ADD_FAILURE() << "the save replaced the other program's file";
        } catch (const ETargetChanged& e) {
          EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        }
      }
    }
    if (c.left) {
      EXPECT_EQ(ReadFileBytes(target), c.left);
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"photo.jpg"});
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mode, SafeFile, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST(TemporaryNames, AreRecognisedAndNeverRepeat) {
  const std::string name = TemporaryName("", "Holiday show.exe", true);
  EXPECT_EQ(name.rfind(".Holiday show.exe.lumetra-", 0), 0u) << name;
  EXPECT_TRUE(IsTemporaryName(name));
  EXPECT_TRUE(IsTemporaryName(TemporaryName("/x/", "video", false).substr(3)));
  const struct {
    const char* name;
    bool ours;
  } cases[] = {
      {".a.lumetra-0123abcd-42-7-1.tmp", true},
      {"a.lumetra-0123abcd-42-0-99.tmp", true},
      {".a.lumetra-0123abcd-42-7-1.tmp.x", false},
      {".a.lumetra-0123abcd-42-7.tmp", false},
      {".a.lumetra-0123abcg-42-7-1.tmp", false},
      {".a.lumetra-0123abcd--7-1.tmp", false},
      {".a.lumetra-0123abcd-0-7-1.tmp", false},
      {".lumetra-0123abcd-42-7-1.tmp", false},
      {"..lumetra-0123abcd-42-7-1.tmp", true},
      {"lumetra-0123abcd-42-7-1.tmp", false},
      {"show.tmp1", false},
      {".show.ab12cd34.part", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryName(c.name), c.ours) << c.name;

  std::set<std::string> seen;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(seen.insert(TemporaryName("", "f", true)).second);
  // A very long name still fits a file system's 255 bytes, cut between characters.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xc3\xa9";
  const std::string longName = TemporaryName("", std::string(121, 'a') + accents, true);
  EXPECT_LE(longName.size(), 255u);
  EXPECT_TRUE(IsTemporaryName(longName));
  EXPECT_EQ(longName.substr(longName.find(".lumetra-") - 2, 2), "\xc3\xa9");
}

// The names a process that has ended made, one file and one folder of them.
std::vector<std::string> MadeByAProcessThatEnded(const TScratchDir& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string file = TemporaryName(dir.Path(), "show", true);
    const std::string folder = TemporaryName(dir.Path(), "Sea", true);
    WriteFileBytes(file, "partial show");
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/sub").c_str(), 0500);  // not writable: removed all the same
    WriteFileBytes(folder + "/photo.jpg", "copy of a photo");
    const std::string out = file + "\n" + folder + "\n";
    [[maybe_unused]] auto w = ::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  std::vector<std::string> names;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) names.push_back(l);
  return names;
}

TEST(TemporaryNames, OnlyThoseOfEndedProcessesOfThisMachineGo) {
  TScratchDir dir;
  const auto dead = MadeByAProcessThatEnded(dir);
  ASSERT_EQ(dead.size(), 2u);
  ASSERT_TRUE(fs::exists(dead[1] + "/photo.jpg"));
  // Alive: this process. Another machine's, a name of another pattern, and a link are left.
  const std::string mine = TemporaryName(dir.Path(), "project.qpz", true);
  WriteFileBytes(mine, "a save under way");
  const std::string ownName = fs::path(mine).filename().string();
  const std::string tag = ".lumetra-";
  const auto at = ownName.rfind(tag) + tag.size();
  std::string otherHost = ownName;
  otherHost.replace(at, 8, ownName.compare(at, 8, "00000000") == 0 ? "11111111" : "00000000");
  WriteFileBytes(dir.File(otherHost), "another machine's");
  // The same process number started at another time is another (ended) process.
  std::string reused = ownName;
  {
    const auto pidEnd = reused.find('-', at + 9);
    const auto startEnd = reused.find('-', pidEnd + 1);
    reused.replace(pidEnd + 1, startEnd - pidEnd - 1, "1");
  }
  WriteFileBytes(dir.File(reused), "older process of this number");
  WriteFileBytes(dir.File("show.tmp1"), "not ours");
  // A link of a matching name is never followed nor removed.
  const std::string link = dir.File("L" + fs::path(dead[0]).filename().string());
  fs::create_symlink(dir.File("show.tmp1"), link);

  EXPECT_EQ(RemoveStaleTemporaries(dir.Path()), 3);
  EXPECT_FALSE(fs::exists(dead[0]));
  EXPECT_FALSE(fs::exists(dead[1]));
  EXPECT_FALSE(fs::exists(dir.File(reused)));
  EXPECT_EQ(ReadFileBytes(mine), "a save under way");
  EXPECT_EQ(ReadFileBytes(dir.File(otherHost)), "another machine's");
  EXPECT_EQ(ReadFileBytes(dir.File("show.tmp1")), "not ours");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(dir.Names().size(), 4u);

  // Making a file or a temporary folder there removes stale ones first.
  const auto again = MadeByAProcessThatEnded(dir);
  ASSERT_EQ(again.size(), 2u);
  WriteFileSafely(dir.File("project.qpz"), "saved");
  EXPECT_FALSE(fs::exists(again[0]));
  EXPECT_FALSE(fs::exists(again[1]));
  const auto third = MadeByAProcessThatEnded(dir);
  const std::string folder = MakeTemporaryFolder(dir.Path(), "video", false);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_FALSE(fs::exists(third[0]));
  EXPECT_FALSE(fs::exists(third[1]));
  EXPECT_TRUE(IsTemporaryName(fs::path(folder).filename().string()));
}

// Why a save may not write over an existing file: a disk mounted read-only is named as such
// (whatever the file's mode), a file without write permission as denied.
TEST(RefuseReadOnlyTarget, NamesAReadOnlyDiskAsSuch) {
  const struct {
    unsigned mode;
    int access;
    int error;
  } cases[] = {
      {0644, 0, 0},           {0200, 0, 0},         {0444, 0, EACCES},    {0400, 0, EACCES},
      {0644, EACCES, EACCES}, {0644, EROFS, EROFS}, {0444, EROFS, EROFS}, {0644, ETXTBSY, EACCES},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadOnlyTargetError(c.mode, c.access), c.error)
        << std::oct << c.mode << std::dec << " " << c.access;

  // The same on a real read-only mount, where this user may make one: the folder bound read-only
  // in a mount namespace of a child process of its own, which ends with it.
  TScratchDir dir;
  WriteFileBytes(dir.File("r.qpz"), "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const char* folder = dir.Path().c_str();
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(100);  // no mount of our own here
    try {
      RefuseReadOnlyTarget(dir.File("r.qpz"));
    } catch (const std::system_error& e) {
      ::_exit(e.code().value() == EROFS && std::string(e.what()).find("r.qpz") != std::string::npos ? 0 : 1);
    }
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no read-only mount can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another error than EROFS, 2: no error";
  EXPECT_EQ(ReadFileBytes(dir.File("r.qpz")), "old");
}

TEST(CheckReplaceableTarget, TellsWhyBeforeAnythingIsWritten) {
  TScratchDir dir;
  WriteFileBytes(dir.File("file"), "x");
  WriteFileBytes(dir.File("old.mp4"), "old");
  fs::create_directories(dir.File("folder"));
  const struct {
    std::string target;
    std::string why;
  } cases[] = {
      {dir.File("new.mp4"), ""},
      {dir.File("old.mp4"), ""},
      {dir.File("folder"), std::strerror(EISDIR)},
      {dir.File("folder/"), std::strerror(EISDIR)},
      {dir.File("missing/new.mp4"), std::strerror(ENOENT)},
      {dir.File("file/new.mp4"), std::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckReplaceableTarget(c.target), c.why) << c.target;
  if (::geteuid() != 0) {
    fs::create_directories(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0500);
    EXPECT_EQ(CheckReplaceableTarget(dir.File("locked/new.mp4")), std::strerror(EACCES));
  }
  // An immutable file, where this user may make one.
  if (std::system(("chattr +i '" + dir.File("old.mp4") + "' 2>/dev/null").c_str()) == 0) {
    EXPECT_EQ(CheckReplaceableTarget(dir.File("old.mp4")), std::strerror(EPERM));
    std::system(("chattr -i '" + dir.File("old.mp4") + "'").c_str());
  }
}

TEST(StopSignals, SigintAndSigtermCallTheStopAndTheOldHandlersComeBack) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    std::atomic<int> stops{0};
    {
      TStopSignals signals([&] { stops.fetch_add(1); });
      ASSERT_EQ(::raise(sig), 0);
      ASSERT_EQ(::raise(sig), 0);
      for (const auto end = std::chrono::steady_clock::now() + test::kHungAfter;
           stops.load() < 2 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(stops.load(), 2);
      EXPECT_EQ(signals.Received(), 2);
    }
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

}  // namespace
}  // namespace lumetra
