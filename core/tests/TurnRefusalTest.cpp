// Why a photo was not turned, as the user reads it: every refusal names the file and says why in
// the interface language, never in the words of a picture library or of the system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "core/files/vx_ImageUtils.h"
#include "core/lang/IniLangReader.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "platform/SafeFile.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/tests/PictureTestUtil.h"

namespace lumetra {
namespace {

using namespace lumetra::test;

std::vector<std::uint8_t> PictureData(const std::string& name) {
  return ReadBytes(std::string(LUMETRA_SOURCE_DIR) + "/platform/tests/data/" + name);
}

// A TIFF whose Deflate strip holds garbage after its zlib header (the strip runs from byte 8 to
// byte 65 of the file).
std::vector<std::uint8_t> DamagedTiff() {
  std::vector<std::uint8_t> tiff = PictureData("alpha.tif");
  EXPECT_EQ(tiff.size(), 289u);
  for (std::size_t i = 10; i < 60 && i < tiff.size(); ++i) tiff[i] = 0xFF;
  return tiff;
}

// A GIF cut off in the middle of its picture data.
std::vector<std::uint8_t> DamagedGif() {
  std::vector<std::uint8_t> gif = PictureData("colours.gif");
  EXPECT_GT(gif.size(), 1000u);
  gif.resize(gif.size() - 40);
  return gif;
}

// Turns path and returns the error; a file the refusal changed anyway is said too.
std::string RefusedTurn(const std::string& path) {
  const std::vector<std::uint8_t> before = ReadBytes(path);
  std::string error;
  RotateImageFile(path, 6, error);
  if (ReadBytes(path) != before) error += "\n(the refused turn changed the file)";
  return error;
}

// Where the turn is tried.
enum class TPlace {
  Here,
  Unprivileged,  // as a user whom file modes bind (root gives up overriding them)
  FullDisk,      // the photo's folder a small disk of its own, filled up
  ReadOnlyDisk,  // the photo's folder mounted read-only
};

// Makes folder a disk of its own in this process's mounts (a child's), holding the files it held.
bool MountSmallDisk(const std::string& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().string()] = ReadBytes(entry.path().string());
  if (::mount("lumetra-test", folder.c_str(), "tmpfs", 0, "size=256k") != 0) return false;
  for (const auto& [path, bytes] : files) WriteBytes(path, bytes);
  return true;
}

// Fills the disk of folder up to its last byte.
void FillDisk(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// The answer of check where place says, for the photo in folder; nullopt where this system cannot
// make that place (no mounts of our own, no user to give rights up to).
std::optional<std::string> TriedIn(TPlace place, const std::string& folder,
                                   const std::function<std::string()>& check) {
  const auto ownMounts = [] {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  };
  switch (place) {
    case TPlace::Here:
      return check();
    case TPlace::Unprivileged:
      return AsUnprivilegedUser(folder, check);
    case TPlace::FullDisk:
      return AnswerOfChild(
          [&] {
            if (!ownMounts() || !MountSmallDisk(folder)) return false;
            FillDisk(folder);
            return true;
          },
          check);
    case TPlace::ReadOnlyDisk:
      return AnswerOfChild(
          [&] {
            return ownMounts() && ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
          },
          check);
  }
  return std::nullopt;
}

// Each refusal under English and German: MSG_ERROR_WRITE, the file's name on a line of its own as
// the photo browser shows it, and the reason in the interface language (a text of its own in
// each); nothing of the library's or the system's English, and the file as it was.
TEST(TurnRefusal, NamesTheFileAndSaysWhyInTheInterfaceLanguage) {
  const std::vector<std::uint8_t> photo = EncodeJpeg(QuadrantPicture(32, 16), 90);
  const struct {
    const char* what;
    std::string folder, name;
    std::vector<std::uint8_t> bytes;  // none: no file
    unsigned fileMode, folderMode;
    TPlace place;
    const char* reason;
    bool changedDuringTheTurn = false;
  } cases[] = {
      {"a TIFF whose Deflate data is broken", "damaged", "scan.tif", DamagedTiff(), 0644, 0755, TPlace::Here,
       "MSG_NOT_ROTATE_DAMAGED"},
      {"a GIF cut short", "damaged", "cut.gif", DamagedGif(), 0644, 0755, TPlace::Here,
       "MSG_NOT_ROTATE_DAMAGED"},
      {"a read-only photo", "read-only", "photo.jpg", photo, 0444, 0755, TPlace::Here,
       "MSG_NOT_ROTATE_READ_ONLY"},
      {"a photo that may not be read", "write-only", "photo.jpg", photo, 0200, 0755, TPlace::Unprivileged,
       "MSG_NOT_ROTATE_NOT_READABLE"},
      {"a photo in a folder that may not be written", "locked", "photo.jpg", photo, 0644, 0555,
       TPlace::Unprivileged, "MSG_NOT_ROTATE_NO_REPLACE"},
      {"a photo changed during the turn", "changed", "photo.jpg", photo, 0644, 0755, TPlace::Here,
       "MSG_FILE_CHANGED_WHILE_TURNED", true},
      {"a missing photo", "missing", "photo.jpg", {}, 0644, 0755, TPlace::Here, "MSG_NOT_ROTATE_MISSING"},
      {"a photo on a full disk", "full", "photo.jpg", photo, 0644, 0755, TPlace::FullDisk,
       "MSG_NOT_ROTATE_DISK_FULL"},
      {"a photo on a read-only disk", "read-only-disk", "photo.jpg", photo, 0644, 0755, TPlace::ReadOnlyDisk,
       "MSG_NOT_ROTATE_READ_ONLY_DISK"},
  };
  std::map<std::string, std::string> english;
  for (const int language : {LANG_ENGLISH, LANG_GERMAN}) {
    LoadLanguage(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(language == LANG_GERMAN ? "German: " : "English: ") + c.what);
      TTempDir dir;
      const std::string folder = dir / c.folder;
      const std::string path = folder + "/" + c.name;
      ASSERT_TRUE(std::filesystem::create_directory(folder));
      if (!c.bytes.empty()) {
        WriteBytes(path, c.bytes);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
      }
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
      // Another program makes the photo read-only between its read and the turned file's rename.
      if (c.changedDuringTheTurn)
        SetBeforeReplaceHook([&](const std::string&) { ::chmod(path.c_str(), 0444); });
      const std::optional<std::string> error = TriedIn(c.place, folder, [&] { return RefusedTurn(path); });
      SetBeforeReplaceHook(nullptr);
      ::chmod(folder.c_str(), 0755);
      if (!error) {
        std::cout << "[  SKIPPED ] " << c.what << ": that place cannot be made here\n";
        continue;
      }
      const std::string reason = Texts().Text(c.reason);
      EXPECT_NE(reason, "");
      EXPECT_EQ(*error, MSG_ERROR_WRITE + "\r\n" + c.name + "\r\n" + reason);
      for (const char* foreign : {"ZIPDecode", "TIFF", "GIF", "Failed to read", "Permission denied",
                                  "No such file", "No space", "Read-only file system", folder.c_str()})
        EXPECT_EQ(error->find(foreign), std::string::npos) << foreign;
      if (language == LANG_ENGLISH)
        english[c.reason] = reason;
      else
        EXPECT_NE(reason, english[c.reason]) << "the German text is the English one";
      EXPECT_EQ(ReadBytes(path), c.bytes);
    }
  }
  // Under the built-in Russian the reason is Russian too.
  LoadLanguage(LANG_RUSSIAN);
  TTempDir dir;
  WriteBytes(dir / "scan.tif", DamagedTiff());
  std::string error;
  RotateImageFile(dir / "scan.tif", 6, error);
  EXPECT_EQ(error, MSG_ERROR_WRITE + "\r\nscan.tif\r\n" + Texts().Text("MSG_NOT_ROTATE_DAMAGED"));
  EXPECT_NE(Texts().Text("MSG_NOT_ROTATE_DAMAGED").find("повреждено"), std::string::npos);
}

}  // namespace
}  // namespace lumetra
