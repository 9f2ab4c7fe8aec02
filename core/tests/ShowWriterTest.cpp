// The show's output file, the icon check, and the show file writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ModelFakes.h"
#include "OtherUser.h"
#include "TestUtil.h"
#include "core/lang/NamedTexts.h"
#include "core/model/vx_SlideShow.h"
#include "core/show/IconModifyUnit.h"
#include "core/show/ShowFileOutput.h"
#include "core/show/vx_ExeConverter.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/jpeg/JpegCodec.h"

namespace lumetra {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

// Commit is the only step that puts the new bytes at the target; until then the old file stays
// readable under its name. Position counts every byte given so far: "stub" is 4 bytes and "music
// bytes" is 11, so 15.
TEST(ShowFileOutput, ReplacesTheTargetOnlyWhenCommitted) {
  TTempDir dir;
  const std::string target = dir.File("show");
  WriteFileBytes(target, "old show");
  WriteFileBytes(dir.File("track.mp3"), "music bytes");
  {
    TShowFileOutput out(target);
    out.Write("stub", 4);
    out.CopyFrom(dir.File("track.mp3"));
    EXPECT_EQ(out.Position(), 15);
    EXPECT_EQ(ReadFileBytes(target), "old show");
    // Written unnamed: a kill now would leave nothing behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"show", "track.mp3"}));
    // Commit runs inside the block, before the destructor, so the test also shows that ending the
    // object after a commit keeps the new target.
    out.Commit();
  }
  EXPECT_EQ(ReadFileBytes(target), "stubmusic bytes");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // umask has no read-only form: setting it to 0 returns the current mask, and the next line puts
  // that mask back. With a mask of 022 the expected mode is 0755.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
  // After the commit the folder holds the same two names, so no temporary name is left beside the
  // target.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"show", "track.mp3"}));
}

// The output ends without Commit: the target keeps its old bytes, and a file already named like a
// temporary one (".tmp1") is neither reused, overwritten nor removed.
TEST(ShowFileOutput, AbandonedOutputLeavesTargetAndNoTemporaryFile) {
  TTempDir dir;
  const std::string target = dir.File("show");
  WriteFileBytes(target, "old show");
  WriteFileBytes(target + ".tmp1", "someone else's");
  {
    TShowFileOutput out(target);
    out.Write("partial", 7);
  }
  EXPECT_EQ(ReadFileBytes(target), "old show");
  EXPECT_EQ(ReadFileBytes(target + ".tmp1"), "someone else's");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"show", "show.tmp1"}));
}

// A missing piece or a folder given as a piece throws EShowReadError and adds no bytes, so
// Position stays at the 2 bytes written before. A target in a folder that does not exist fails in
// the constructor with EShowFileError.
TEST(ShowFileOutput, UnreadablePieceIsLeftOutAndUnwritableFolderIsAnError) {
  TTempDir dir;
  TShowFileOutput out(dir.File("show"));
  out.Write("ab", 2);
  EXPECT_THROW(out.CopyFrom(dir.File("missing.ogg")), EShowReadError);
  EXPECT_THROW(out.CopyFrom(dir.Path()), EShowReadError);
  EXPECT_EQ(out.Position(), 2);
  EXPECT_THROW(TShowFileOutput(dir.File("no-such-folder/show")), EShowFileError);
}

TEST(IconModifyUnit, IsValidIconFileTable) {
  // Builds icon-style data: byte 2 set to 1, the image count in bytes 4..5 little-endian, then one
  // 16-byte entry per image from offset 6, with the image size at entry+8 and its offset at
  // entry+12, both little-endian.
  auto icon = [](std::uint16_t count, std::uint32_t offset, std::uint32_t bytes, std::size_t total) {
    std::string d(total, '\0');
    d[2] = 1;
    d[4] = static_cast<char>(count & 0xFF);
    d[5] = static_cast<char>(count >> 8);
    // Entries that would reach past total are not written, so a short buffer keeps its count but
    // lacks table bytes. In "entry table cut", two entries need 6 + 32 = 38 bytes and only 30
    // exist.
    for (int i = 0; i < count && 6 + 16 * i + 16 <= static_cast<int>(total); ++i) {
      for (int b = 0; b < 4; ++b) {
        d[6 + 16 * i + 8 + b] = static_cast<char>((bytes >> (8 * b)) & 0xFF);
        d[6 + 16 * i + 12 + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
      }
    }
    return d;
  };
  struct Case {
    const char* what;
    std::string data;
    bool valid;
  };
  // The executable case is a valid one-image icon with only its first two bytes changed, so its
  // refusal rests on those two bytes alone.
  std::string mz = icon(1, 22, 10, 32);
  mz[0] = 'M';
  mz[1] = 'Z';
  // Worked bounds: icon(1, 22, 10, 32) has a 22-byte header and table, and the image covers
  // 22..32, ending exactly at the end; with 11 bytes it ends at 33, one past. 0xFFFFFFF0 + 0x20
  // passes 2^32.
  const Case cases[] = {
      {"empty", "", false},
      {"five bytes", std::string(5, '\0'), false},
      {"header, no images", icon(0, 0, 0, 6), true},
      {"one image inside", icon(1, 22, 10, 32), true},
      {"image ends at the end", icon(1, 22, 10, 32), true},
      {"image one byte past", icon(1, 22, 11, 32), false},
      {"entry table cut", icon(2, 38, 1, 30), false},
      {"offset overflows 32 bits", icon(1, 0xFFFFFFF0u, 0x20, 64), false},
      {"executable", mz, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidIconFile(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()), c.valid)
        << c.what;
  }
}

// A progress whose user presses cancel at the given step (while that piece is written).
class TCancellingProgress : public IProgress {
 public:
  // cancelAt_ counts SetPosition calls, not position values: once that many positions have been
  // reported, Cancelled returns true. With 1, the first report cancels.
  explicit TCancellingProgress(int cancelAtStep) : cancelAt_(cancelAtStep) {}
  // Records whether the writer offered cancelling, which the cancel test expects it did.
  void Prepare(bool canCancel) override { prepared = canCancel; }
  void Show() override { ++shown; }
  void Hide() override { ++hidden; }
  void SetMax(int) override {}
  void SetPosition(int position) override {
    positions.push_back(position);
    if (static_cast<int>(positions.size()) >= cancelAt_) cancelled_ = true;
  }
  bool Cancelled() const override { return cancelled_; }

  bool prepared = false;
  int shown = 0, hidden = 0;
  std::vector<int> positions;

 private:
  int cancelAt_;
  bool cancelled_ = false;
};

// Reads the last 8 bytes as a little-endian unsigned 64-bit number: the loop starts at the highest
// byte, so each shift moves earlier bytes up and file[size - 8] ends lowest. The file must be at
// least 8 bytes long.
std::int64_t TrailerOffset(const std::string& file) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(file[file.size() - 8 + i]);
  return static_cast<std::int64_t>(v);
}

// A negative, reversed or too long range gives a marker text instead of throwing, so a -1 position
// fails an equality check with a readable value.
std::string Slice(const std::string& file, std::int64_t start, std::int64_t end) {
  if (start < 0 || end < start || end > static_cast<std::int64_t>(file.size())) return "<bad range>";
  return file.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Each test gets a temporary folder holding both stubs, mask picture 3 under Resources/Masks and
// one track; the environment takes its stubs and data from that folder, and slides are drawn by
// the fake renderer, which records each call.
class ShowWriter : public testing::Test {
 protected:
  void SetUp() override {
    // The length is given because the bytes hold zeros. "\x7f" is split from "ELF" because a hex
    // escape would go on through the hex digit E. The pieces come to 19 characters, and the 20th
    // is the literal's own closing zero.
    stub_ = std::string(
        "\x7f"
        "ELF player stub\0\1\2",
        20);
    WriteFileBytes(dir_.File("Playvane1.dat"), stub_);
    WriteFileBytes(dir_.File("Playvane2.dat"), "saver stub");
    std::filesystem::create_directories(dir_.File("Resources/Masks"));
    mask3_ = "grey mask number three";
    WriteFileBytes(dir_.File("Resources/Masks/3.jpg"), mask3_);
    track_ = "ID3 music bytes of the only track";
    WriteFileBytes(dir_.File("track.mp3"), track_);
    env_.StubFolder = dir_.Path();
    env_.DataFolder = dir_.Path();
    show_.Renderer = &renderer_;
  }
  // A mask number with no picture, such as -1 or 7 in the tests below, gives a slide recorded
  // without a mask.
  void AddSlide(int mask) {
    auto slide = std::make_unique<TSlide>();
    slide->EffectMask = mask;
    show_.AddSlide(std::move(slide));
  }
  // Every track gets the same duration of 1000.
  void AddTrack(const std::string& path) {
    auto track = std::make_unique<TSoundObject>();
    track->FileName = path;
    track->Duration = 1000;
    show_.Music.push_back(std::move(track));
  }

  TTempDir dir_;
  test::TFakeRenderer renderer_;
  TSlideShow show_;
  TShowWriteEnv env_;
  std::string stub_, mask3_, track_;
};

// Slide 0 has mask 3, slide 1 none. The second slide's mask fields carry values from before, and
// the write must set them to -1 instead of keeping them.
TEST_F(ShowWriter, TwoSlidesAndATrackGiveEveryPieceInOrder) {
  AddSlide(3);
  AddSlide(-1);
  AddTrack(dir_.File("track.mp3"));
  show_.GetSlide(1)->MaskStartPos = 5;  // stale values of an earlier show
  show_.GetSlide(1)->MaskEndPos = 9;
  const std::string target = dir_.File("My show");
  std::string error;
  ASSERT_TRUE(WriteShowExe(show_, target, error, env_)) << error;
  EXPECT_EQ(error, "");
  const std::string file = ReadFileBytes(target);
  const TSoundObject& m = *show_.GetMusic(0);
  const TSlide& a = *show_.GetSlide(0);
  const TSlide& b = *show_.GetSlide(1);
  // Stub, track, JPEG, mask, JPEG, project, trailer: back to back.
  EXPECT_EQ(file.substr(0, stub_.size()), stub_);
  EXPECT_EQ(m.StartPos, static_cast<std::int64_t>(stub_.size()));
  EXPECT_EQ(Slice(file, m.StartPos, m.EndPos), track_);
  // Each piece begins where the one before ended, so any gap or extra byte between pieces fails
  // one of these checks.
  EXPECT_EQ(a.StartPos, m.EndPos);
  // A slide's mask follows straight after its own JPEG, before the next slide.
  EXPECT_EQ(a.MaskStartPos, a.EndPos);
  EXPECT_EQ(Slice(file, a.MaskStartPos, a.MaskEndPos), mask3_);
  EXPECT_EQ(b.StartPos, a.MaskEndPos);
  EXPECT_EQ(b.MaskStartPos, -1);
  EXPECT_EQ(b.MaskEndPos, -1);
  for (const TSlide* s : {&a, &b}) {
    const std::string jpeg = Slice(file, s->StartPos, s->EndPos);
    ASSERT_TRUE(IsJpegData(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    // Each slide piece is a whole JPEG, ending in the end-of-image marker.
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  }
  const std::int64_t xml = TrailerOffset(file);
  // The trailer points at the project text, which begins right where the last slide ends.
  EXPECT_EQ(xml, b.EndPos);
  // The project text lies between the trailer offset and the 8-byte trailer itself, and ends with
  // CRLF.
  const std::string text = Slice(file, xml, static_cast<std::int64_t>(file.size()) - 8);
  EXPECT_EQ(text.substr(0, 5), "<?xml");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Every slide was drawn at the export size with its frame theme.
  ASSERT_EQ(renderer_.renders.size(), 2u);
  // Slides are drawn 1600 wide, with the height taken from the show's screen proportion.
  EXPECT_EQ(renderer_.renders[0].width, 1600);
  EXPECT_EQ(renderer_.renders[0].height, ProportionHeight(show_.ScreenProportion));
  EXPECT_TRUE(renderer_.renders[0].withTheme);

  // The project inside reads back with the same ranges.
  TSlideShow back;
  // Loading the written text as a show gives back the same counts and ranges, -1 included.
  ASSERT_TRUE(back.LoadFromXmlText(text, xmShow));
  ASSERT_EQ(back.GetSlideCount(), 2);
  ASSERT_EQ(back.GetMusicCount(), 1);
  EXPECT_EQ(back.GetMusic(0)->StartPos, m.StartPos);
  EXPECT_EQ(back.GetMusic(0)->EndPos, m.EndPos);
  EXPECT_EQ(back.GetSlide(0)->MaskEndPos, a.MaskEndPos);
  EXPECT_EQ(back.GetSlide(1)->MaskStartPos, -1);

  // The result runs: mode 0755 less the umask, and nothing else left beside it.
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
  // Only the show is added to the folder, so no temporary file is left behind.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"My show", "Playvane1.dat", "Playvane2.dat", "Resources",
                                                    "track.mp3"}));
}

// The players decode MP3, Ogg Vorbis, FLAC and WAV: a WMA track goes into the show as Ogg
// Vorbis, an MP3 byte for byte, and an unreadable "music" file as it is.
TEST_F(ShowWriter, TracksThePlayersCannotDecodeAreStoredAsOggVorbis) {
  const std::string wma = dir_.File("song.wma"), mp3 = dir_.File("song.mp3");
  // The two tracks are made with the ffmpeg command, which must be on the PATH: half a second of a
  // sine tone, once as WMA and once as MP3. The path is single-quoted for the shell, and a nonzero
  // exit fails the test.
  for (const auto& [path, codec] : {std::pair{wma, "wmav2"}, std::pair{mp3, "libmp3lame"}}) {
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=0.5 -c:a " +
                            std::string(codec) + " '" + path + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  AddSlide(-1);
  AddTrack(wma);
  AddTrack(mp3);
  AddTrack(dir_.File("track.mp3"));
  std::string error;
  ASSERT_TRUE(WriteShowExe(show_, dir_.File("show"), error, env_)) << error;
  const std::string file = ReadFileBytes(dir_.File("show"));
  // The WMA track's piece must be an Ogg stream that holds a Vorbis header.
  const std::string ogg = Slice(file, show_.GetMusic(0)->StartPos, show_.GetMusic(0)->EndPos);
  ASSERT_GT(ogg.size(), 100u);
  EXPECT_EQ(ogg.substr(0, 4), "OggS");
  EXPECT_NE(ogg.find("\x01vorbis"), std::string::npos);
  test::WriteFileBytes(dir_.File("back.ogg"), ogg);
  // Decoding the stored piece back gives about 500 ms, within 60 ms.
  TAudioDecoder decoded(dir_.File("back.ogg"), 0, -1, AudioFormat{44100, 2});
  EXPECT_NEAR(static_cast<double>(decoded.LengthMs()), 500.0, 60.0);
  // The MP3 made by ffmpeg and the fixture's track are copied byte for byte.
  EXPECT_EQ(Slice(file, show_.GetMusic(1)->StartPos, show_.GetMusic(1)->EndPos), ReadFileBytes(mp3));
  EXPECT_EQ(Slice(file, show_.GetMusic(2)->StartPos, show_.GetMusic(2)->EndPos), track_);
}

// The warning of a written show names what it goes without as the converter's does for a video:
// the missing background picture, photos and music under one heading, and a track that no decoder
// reads (stored as it is, the players skip it) with the transcoder's reason.
TEST_F(ShowWriter, TheWarningNamesTheMissingPhotosAndWhyATrackWasNotTranscoded) {
  // With fill style 2 the show's background picture is used, so its missing file is named first in
  // the warning.
  AddSlide(-1);
  auto photo = std::make_unique<TImageObject>();
  photo->FileName = dir_.File("gone.jpg");
  show_.Slides[0]->AddObject(std::move(photo));
  show_.FillStyle = 2;
  show_.PictureName = dir_.File("bg.png");
  WriteFileBytes(dir_.File("noise.wma"), "no music in here at all");
  AddTrack(dir_.File("gone.mp3"));
  AddTrack(dir_.File("noise.wma"));
  std::string error, leftOut;
  ASSERT_TRUE(WriteShowExe(show_, dir_.File("show"), error, env_, &leftOut)) << error;
  // Expected order: the heading for missing files, then the background picture, the photo and the
  // missing track, then the read-error heading with the file that could not be transcoded and its
  // reason. Lines are joined by CRLF.
  const std::string head = MSG_NOT_ALL_FILES + "\r\n" + dir_.File("bg.png") + "\r\n" + dir_.File("gone.jpg") +
                           "\r\n" + dir_.File("gone.mp3") + "\r\n" + MSG_ERROR_READ + "\r\n" +
                           dir_.File("noise.wma") + ": ";
  // rfind at position 0 tests that leftOut starts with head.
  ASSERT_EQ(leftOut.rfind(head, 0), 0u) << leftOut;
  const std::string reason = leftOut.substr(head.size());
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
  // Stored as it is.
  EXPECT_GE(show_.GetMusic(1)->StartPos, 0);
}

// A photo or a track in a folder that may not be entered is said to be so, apart from those that
// are not there; the same in the converter's words (CheckProjectFiles).
TEST_F(ShowWriter, FilesInAFolderThatMayNotBeEnteredAreSaidToBeDenied) {
  // Mode 0 on the locked folder stops any user but root from entering it, so the write runs as
  // another user. The output folder is opened to all and the test folder made reachable for that
  // user.
  const std::string locked = dir_.File("locked");
  std::filesystem::create_directories(locked);
  WriteFileBytes(locked + "/photo.jpg", "x");
  WriteFileBytes(locked + "/song.mp3", track_);
  AddSlide(-1);
  for (const std::string& name : {locked + "/photo.jpg", dir_.File("gone.jpg")}) {
    auto photo = std::make_unique<TImageObject>();
    photo->FileName = name;
    show_.Slides[0]->AddObject(std::move(photo));
  }
  AddTrack(locked + "/song.mp3");
  // Someone other than root may write the show beside the stubs.
  std::filesystem::create_directories(dir_.File("out"));
  ASSERT_EQ(::chmod(dir_.File("out").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // An empty result means the code could not run as another user, and the test is skipped. A
  // failed write is returned as text so that it shows in the comparison.
  const auto leftOut = test::AsUnprivilegedUser(dir_.Path(), [&] {
    std::string error, text;
    if (!WriteShowExe(show_, dir_.File("out/show"), error, env_, &text)) return "not written: " + error;
    return text;
  });
  ::chmod(locked.c_str(), 0755);
  if (!leftOut) GTEST_SKIP() << "the test folder cannot be reached by another user";
  // The missing photo comes under its own heading, and the two files inside the locked folder
  // under the access-denied heading.
  EXPECT_EQ(*leftOut, MSG_NOT_ALL_FILES + "\r\n" + dir_.File("gone.jpg") + "\r\n" + MSG_ACCESS_DENIED +
                          "\r\n" + locked + "/photo.jpg\r\n" + locked + "/song.mp3");
}

// Every file the show draws from is looked at: a slide's own background picture, a caption's
// texture and the show's icon that are not there are named with the missing photos, one that may
// not be read under its heading; a picture or a texture the slide does not draw is not named.
TEST_F(ShowWriter, TheWarningNamesEveryFileTheShowDrawsFrom) {
  // The same show is checked twice: first as the current user, with the locked folder still
  // readable, and then as another user once it is closed.
  const std::string locked = dir_.File("locked");
  std::filesystem::create_directories(locked);
  WriteFileBytes(locked + "/texture.png", "x");
  AddSlide(-1);
  AddSlide(-1);
  show_.IconName = dir_.File("gone.ico");
  // A slide background with fill 1 and a caption with Bkgnd 0 do not draw their picture or
  // texture, so those file names must not appear. Fill 2 does draw them.
  const auto background = [&](std::uint8_t fill, const std::string& picture) {
    auto b = std::make_unique<TBackgroundObject>();
    b->FillStyle = fill;
    b->PictureName = picture;
    return b;
  };
  const auto caption = [&](std::uint8_t fill, const std::string& texture) {
    auto t = std::make_unique<TTextObject>();
    t->Text = "textured";
    t->Bkgnd = fill;
    t->TextureName = texture;
    return t;
  };
  show_.Slides[0]->AddObject(background(2, dir_.File("gone-background.jpg")));
  show_.Slides[0]->AddObject(caption(2, dir_.File("gone-texture.png")));
  show_.Slides[0]->AddObject(caption(0, dir_.File("unused-texture.png")));
  show_.Slides[1]->AddObject(background(1, dir_.File("unused-background.jpg")));
  show_.Slides[1]->AddObject(caption(2, locked + "/texture.png"));
  std::filesystem::create_directories(dir_.File("out"));
  ASSERT_EQ(::chmod(dir_.File("out").c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
  // The missing icon is listed before the slide files.
  const std::string missing = MSG_NOT_ALL_FILES + "\r\n" + dir_.File("gone.ico") + "\r\n" +
                              dir_.File("gone-background.jpg") + "\r\n" + dir_.File("gone-texture.png");
  std::string error, leftOut;
  ASSERT_TRUE(WriteShowExe(show_, dir_.File("out/show"), error, env_, &leftOut)) << error;
  EXPECT_EQ(leftOut, missing);

  // Only the caption texture lies in the locked folder, so it alone is added under the
  // access-denied heading.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const auto denied = test::AsUnprivilegedUser(dir_.Path(), [&] {
    std::string error, text;
    if (!WriteShowExe(show_, dir_.File("out/show"), error, env_, &text)) return "not written: " + error;
    return text;
  });
  ::chmod(locked.c_str(), 0755);
  if (!denied) GTEST_SKIP() << "the test folder cannot be reached by another user";
  EXPECT_EQ(*denied, missing + "\r\n" + MSG_ACCESS_DENIED + "\r\n" + locked + "/texture.png");
}

TEST_F(ShowWriter, ScreensaverComesFromTheSecondStub) {
  AddSlide(-1);
  std::string error;
  // The screensaver takes the second stub: its file starts with that stub's 10 bytes.
  ASSERT_TRUE(WriteShowScreensaver(show_, dir_.File("saver"), error, env_)) << error;
  EXPECT_EQ(ReadFileBytes(dir_.File("saver")).substr(0, 10), "saver stub");
}

// The first position report cancels. The write returns false with an empty error, since cancelling
// is no failure. The window is hidden once, the old target and the folder are left as they were,
// and no slide was drawn before the cancel was seen.
TEST_F(ShowWriter, CancelAfterTheFirstPieceLeavesTheTargetUntouched) {
  AddSlide(3);
  AddSlide(-1);
  AddTrack(dir_.File("track.mp3"));
  const std::string target = dir_.File("show");
  WriteFileBytes(target, "the old show");
  TCancellingProgress progress(1);
  env_.Progress = &progress;
  std::string error;
  EXPECT_FALSE(WriteShowExe(show_, target, error, env_));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(progress.prepared);
  EXPECT_EQ(progress.hidden, 1);
  EXPECT_EQ(progress.positions, (std::vector<int>{0}));
  EXPECT_EQ(ReadFileBytes(target), "the old show");
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"Playvane1.dat", "Playvane2.dat", "Resources", "show", "track.mp3"}));
  EXPECT_TRUE(renderer_.renders.empty());
}

// A track whose file is missing gets -1 for both ends, replacing the values set below. It adds no
// bytes, so the second track starts right after the stub, and slide 0, with no picture 7, starts
// where that track ends.
TEST_F(ShowWriter, MissingTrackAndMaskAreRecordedAsMinusOne) {
  AddSlide(7);  // no mask picture 7
  AddTrack(dir_.File("gone.mp3"));
  AddTrack(dir_.File("track.mp3"));
  show_.GetMusic(0)->StartPos = 100;  // stale
  show_.GetMusic(0)->EndPos = 200;
  std::string error;
  ASSERT_TRUE(WriteShowExe(show_, dir_.File("show"), error, env_)) << error;
  EXPECT_EQ(show_.GetMusic(0)->StartPos, -1);
  EXPECT_EQ(show_.GetMusic(0)->EndPos, -1);
  EXPECT_EQ(show_.GetMusic(1)->StartPos, static_cast<std::int64_t>(stub_.size()));
  EXPECT_EQ(show_.GetSlide(0)->MaskStartPos, -1);
  EXPECT_EQ(show_.GetSlide(0)->MaskEndPos, -1);
  EXPECT_EQ(show_.GetSlide(0)->StartPos, show_.GetMusic(1)->EndPos);
  TShowFileOutput scratch(dir_.File("scratch"));
  // Called directly, a missing track gives text that starts with the read-error heading, track 5
  // and slide -1 are out of range and give fixed texts, and none of the three writes a byte.
  EXPECT_EQ(WriteMusicTrack(show_, 0, scratch).rfind(MSG_ERROR_READ + "\r\n", 0), 0u);
  EXPECT_EQ(WriteMusicTrack(show_, 5, scratch), "Invalid parameter while keeping track!");
  EXPECT_EQ(WriteSlideMask(show_, -1, scratch, env_.DataFolder),
            "Invalid parameter while maintaining the mask effect!");
  EXPECT_EQ(scratch.Position(), 0);
}

TEST_F(ShowWriter, FailuresGiveTheErrorTextAndLeaveTheTargetAlone) {
  AddSlide(-1);
  std::string error;
  // A folder that cannot hold files.
  WriteFileBytes(dir_.File("plain"), "x");
  EXPECT_FALSE(WriteShowExe(show_, dir_.File("plain/show"), error, env_));
  EXPECT_EQ(error.rfind(MSG_NOT_SAVE_FILE + "\r\n", 0), 0u) << error;
  // A target that cannot be replaced (a folder with something in it).
  std::filesystem::create_directories(dir_.File("taken/inside"));
  EXPECT_FALSE(WriteShowExe(show_, dir_.File("taken"), error, env_));
  EXPECT_EQ(error.rfind(MSG_NOT_REPLACE_FILE + "\r\n", 0), 0u) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("taken/inside")));
  // No stub.
  env_.StubFolder = dir_.File("nowhere");
  WriteFileBytes(dir_.File("show"), "old");
  EXPECT_FALSE(WriteShowExe(show_, dir_.File("show"), error, env_));
  EXPECT_EQ(error.rfind(MSG_NOT_SAVE_FILE + "\r\n", 0), 0u) << error;
  EXPECT_EQ(ReadFileBytes(dir_.File("show")), "old");
  // No temporary file is left by any of the three failed writes.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"Playvane1.dat", "Playvane2.dat", "Resources", "plain",
                                                    "show", "taken", "track.mp3"}));
}

TEST_F(ShowWriter, FilesOfFormerTemporaryNamesNeitherStopAWriteNorAreTouched) {
  AddSlide(-1);
  const std::string target = dir_.File("show");
  WriteFileBytes(target, "old");
  // Every name from .tmp1 to .tmp999 is taken. The write still succeeds, and those files keep
  // their empty contents. The count is the five fixture and target names plus the 999.
  for (int n = 1; n <= 999; ++n) WriteFileBytes(target + ".tmp" + std::to_string(n), "");
  std::string error;
  EXPECT_TRUE(WriteShowExe(show_, target, error, env_)) << error;
  EXPECT_NE(ReadFileBytes(target), "old");
  EXPECT_EQ(ReadFileBytes(target + ".tmp999"), "");
  EXPECT_EQ(dir_.Names().size(), 5u + 999u);
}

TEST_F(ShowWriter, WrittenShowRuns) {
  // A stub that is a script: it runs and ends before the appended pieces.
  WriteFileBytes(dir_.File("Playvane1.dat"), "#!/bin/sh\nexit 7\n");
  AddSlide(-1);
  std::string error;
  ASSERT_TRUE(WriteShowExe(show_, dir_.File("show"), error, env_)) << error;
  const int status = std::system(("'" + dir_.File("show") + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

// A show with no slides is refused with that text before any target is made.
TEST_F(ShowWriter, ProjectWithoutSlidesIsRefused) {
  AddTrack(dir_.File("track.mp3"));
  std::string error;
  EXPECT_FALSE(WriteShowExe(show_, dir_.File("show"), error, env_));
  EXPECT_EQ(error, CAPTION_COUNT_NULL);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("show")));
}

TEST_F(ShowWriter, ValidIconFollowsTheStubAndNoLocalPathOrPasswordIsWritten) {
  AddSlide(-1);
  // 30 bytes: a 6-byte header and one 16-byte entry end at 22, where the 8-byte image starts, so
  // the image ends at exactly 30.
  std::string ico(6 + 16 + 8, '\0');
  ico[2] = 1;
  ico[4] = 1;
  ico[6 + 8] = 8;    // 8 bytes
  ico[6 + 12] = 22;  // at offset 22
  WriteFileBytes(dir_.File("app.ico"), ico);
  WriteFileBytes(dir_.File("bad.ico"), "MZ not an icon");
  show_.SetPassword("secret");
  struct Case {
    std::string icon;
    bool stored;
  };
  // Only the valid icon is stored: one starting with "MZ", a missing file and an empty name all
  // record -1.
  for (const Case& c : {Case{dir_.File("app.ico"), true}, Case{dir_.File("bad.ico"), false},
                        Case{dir_.File("none.ico"), false}, Case{"", false}}) {
    SCOPED_TRACE(c.icon);
    show_.IconName = c.icon;
    std::string error;
    ASSERT_TRUE(WriteShowExe(show_, dir_.File("show"), error, env_)) << error;
    const std::string file = ReadFileBytes(dir_.File("show"));
    // The text taken here also holds the 8-byte trailer, which does not change any of the searches
    // below.
    const std::string text = file.substr(static_cast<std::size_t>(TrailerOffset(file)));
    // A stored icon takes bytes 20 to 50, right after the 20-byte stub, and the first slide then
    // starts at 50; without an icon it starts at 20.
    const std::int64_t iconStart = static_cast<std::int64_t>(stub_.size());
    const std::int64_t iconEnd = iconStart + static_cast<std::int64_t>(ico.size());
    if (c.stored) {
      EXPECT_EQ(Slice(file, iconStart, iconEnd), ico);
      EXPECT_NE(text.find("<IconStartPos>" + std::to_string(iconStart) + "</IconStartPos>"),
                std::string::npos);
      EXPECT_NE(text.find("<IconEndPos>" + std::to_string(iconEnd) + "</IconEndPos>"), std::string::npos);
      EXPECT_EQ(show_.GetSlide(0)->StartPos, iconEnd);
    } else {
      EXPECT_NE(text.find("<IconStartPos>-1</IconStartPos>"), std::string::npos);
      EXPECT_EQ(show_.GetSlide(0)->StartPos, iconStart);
    }
    // The stored project has no path inside the temporary folder, and the password element is
    // written empty.
    EXPECT_EQ(text.find(dir_.Path()), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_NE(text.find("<Password></Password>"), std::string::npos);
  }
}

}  // namespace
}  // namespace lumetra
