// Named files that are not regular files (a FIFO, a device, a folder, a link to a FIFO): opened
// without waiting and refused, by the one opening function and by the platform's readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/MusicTranscode.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/ExifThumbnail.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/RegularFile.h"
#include "platform/testkit/NotRegularFiles.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra {
namespace {

using test::TNotRegularFiles;
using test::TScratchDir;

TEST(RegularFile, OpensARegularFileAndItsLinkAndReadsThemAsUsual) {
  TScratchDir dir;
  test::WriteFileBytes(dir / "a.txt", "hello");
  ::symlink((dir / "a.txt").c_str(), (dir / "link.txt").c_str());
  for (const std::string name : {"a.txt", "link.txt"}) {
    struct stat st {};
    // st gets the opened file's stat, so the five-byte file reports st_size 5 through the link as
    // well as directly.
    const int fd = OpenRegularFile(dir / name, &st);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(st.st_size, 5);
    // Reads block as usual again.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    // The descriptor is close-on-exec, so programs this process starts do not inherit it.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(dir / name, bytes));
    EXPECT_EQ(bytes, "hello");
    // The last argument caps the bytes kept: a cap of 2 on "hello" gives "he", with success.
    EXPECT_TRUE(ReadRegularFileStart(dir / name, bytes, 2));
    EXPECT_EQ(bytes, "he");
  }
  std::string bytes;
  // Unlike ReadRegularFileStart, a limit below the file's size makes the whole read fail: 4
  // against 5 bytes returns false with EFBIG.
  EXPECT_FALSE(ReadRegularFile(dir / "a.txt", bytes, 4));
  EXPECT_EQ(errno, EFBIG);
  // A missing name returns -1 and leaves the open's own ENOENT in errno.
  EXPECT_EQ(OpenRegularFile(dir / "missing.txt"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(RegularFile, RefusesWhatIsNotARegularFileAtOnce) {
  TScratchDir dir;
  const TNotRegularFiles special(dir.Path(), ".txt");
  for (const auto& f : special.Files()) {
    // Each open runs under the deadline; an empty result means the call blocked, as a plain open
    // of a FIFO with no writer can.
    const auto result = special.WithinDeadline([path = f.Path] {
      const int fd = OpenRegularFile(path);
      // errno is saved before close, which may overwrite it.
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return fd < 0 ? err : 0;
    });
    ASSERT_TRUE(result.has_value()) << f.Kind << " hung";
    // A folder gives EISDIR; every other kind, the link to a FIFO included, gives EINVAL.
    EXPECT_EQ(*result, f.Kind == "folder" ? EISDIR : EINVAL) << f.Kind;
    EXPECT_EQ(RegularFileErrorText(EINVAL), "not a regular file");
    const auto read = special.WithinDeadline([path = f.Path] {
      std::string bytes;
      // Both readers must refuse; joining them with || makes a success of either one fail the
      // check.
      return ReadRegularFile(path, bytes) || ReadRegularFileStart(path, bytes, 10);
    });
    ASSERT_TRUE(read.has_value()) << f.Kind << " hung";
    EXPECT_FALSE(*read) << f.Kind;
  }
}

// Every platform reader of a named picture or music file gives its own failure for each.
TEST(RegularFile, PictureAndMusicReadersRefuseWhatIsNotARegularFile) {
  TScratchDir dir;
  struct TReader {
    const char* Name;
    const char* Extension;
    std::function<bool(const std::string&)> Refuses;
  };
  // Turns a throwing reader into a refusal test: any exception counts as refused, but one that is
  // neither EPictureError nor EAudioError also fails the test.
  const auto throws = [](auto read) {
    return [read](const std::string& path) {
      try {
        read(path);
      } catch (const EPictureError&) {
        return true;
      } catch (const EAudioError&) {
        return true;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not the reader's own error: " << e.what();
        return true;
      }
      return false;
    };
  };
  // LoadExifThumbnail signals refusal with an empty thumbnail rather than an exception, so its
  // entry checks Empty instead of using throws.
  const TReader readers[] = {
      {"ReadPictureFileBytes", ".jpg", throws([](const std::string& p) { ReadPictureFileBytes(p); })},
      {"LoadPicture", ".png", throws([](const std::string& p) { LoadPicture(p); })},
      {"ReadPictureInfo", ".jpg", throws([](const std::string& p) { ReadPictureInfo(p); })},
      {"LoadJpegFile", ".jpg", throws([](const std::string& p) { LoadJpegFile(p); })},
      {"LoadExifThumbnail", ".jpg", [](const std::string& p) { return LoadExifThumbnail(p, 1, 1).Empty(); }},
      {"TAudioDecoder", ".mp3", throws([](const std::string& p) {
         TAudioDecoder(p, 0, -1, AudioFormat{44100, 2});
       })},
      {"TMusicFileInput", ".wav", throws([](const std::string& p) { TMusicFileInput input(p); })},
      {"TranscodeToOggVorbis", ".mp3", throws([](const std::string& p) { TranscodeToOggVorbis(p); })},
  };
  for (const TReader& r : readers) {
    // Readers that share an extension, such as the three .jpg ones, each get their own subfolder
    // and set of special files.
    std::filesystem::create_directory(dir / r.Name);
    const TNotRegularFiles special(dir / r.Name, r.Extension);
    for (const auto& f : special.Files()) {
      // A hang and a wrong result are reported apart: no value means the reader blocked, false
      // means it accepted the file.
      const auto refused = special.WithinDeadline([&r, path = f.Path] { return r.Refuses(path); });
      ASSERT_TRUE(refused.has_value()) << r.Name << " hung on a " << f.Kind;
      EXPECT_TRUE(*refused) << r.Name << ", " << f.Kind;
    }
  }
}

}  // namespace
}  // namespace lumetra
