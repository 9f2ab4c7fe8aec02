// The players' show reading: the container in the program file, its bounds, and the reduced
// project, on show files written by the show writer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstring>

#include "ShowFixture.h"
#include "core/xml/TextEncoding.h"
#include "platform/jpeg/JpegCodec.h"
#include "players/IconPiece.h"
#include "players/PlayerXml.h"
#include "players/vx_SlideShow.h"

namespace lumetra {
namespace {

using player::TByteRange;
using player::TShowContainer;
using test::TTempDir;

// The last 8 bytes of a show file give the project's offset, least significant byte first:
// Trailer(100) is the byte 0x64 and then seven zero bytes. Negative or huge offsets keep their bit
// pattern, so the reader has to reject them itself.
std::string Trailer(std::int64_t offset) {
  std::string t(8, '\0');
  for (int i = 0; i < 8; ++i) t[std::size_t(i)] = char(std::uint64_t(offset) >> (8 * i));
  return t;
}

// The reader accepts only this root. Any other root, or this root with nothing inside it, throws
// EBadShowFormat (see BadRootsRaiseTheBuiltInMessage).
std::string Wrap(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><LumetraProject>" + body + "</LumetraProject>";
}

// LoadFromText throws EBadShowFormat on a text it cannot read, and Parse passes that on to the
// caller. The random source decides the effects of slides whose effect is missing or out of range.
player::TSlideShow Parse(const std::string& text, IRandom* random = nullptr) {
  player::TSlideShow show(random);
  show.LoadFromText(text);
  return show;
}

// Three slides and one track, written around /bin/true (the fixture's default stub). Every
// setting, text, picture, mask and track must read back from the container.
TEST(ShowContainer, RealShowReadsBackWithEveryPiece) {
  TTempDir dir;
  test::WriteFileBytes(dir.File("track.mp3"), "ID3 the bytes of a track");
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF, 46, 3, 1500, 700}, {0x00FF00, 5, -1, 2000, 800}, {0xFF0000, 45, -1, 1000, 0}};
  testShow.Tracks = {dir.File("track.mp3")};
  testShow.Settings = [](TSlideShow& s) {
    s.EventEndShow = 2;
    s.FaderIn = 1200;
    s.Localization.MSG_REPLAY_SHOW = "Again?";
  };
  const std::string path = test::WriteTestShow(dir, testShow);

  TShowContainer c;
  ASSERT_TRUE(c.Open(path));
  ASSERT_TRUE(c.HasShow()) << c.Error();
  // /bin/true is a real program: its image ends inside it, and every piece lies behind it.
  const auto stubSize = std::int64_t(std::filesystem::file_size("/bin/true"));
  EXPECT_GT(c.ImageEnd(), 64);
  EXPECT_LE(c.ImageEnd(), stubSize);

  player::TSlideShow show;
  std::string error;
  ASSERT_TRUE(player::ReadShowContainer(show, c, error)) << error;
  ASSERT_EQ(show.GetSlideCount(), 3);
  ASSERT_EQ(show.GetMusicCount(), 1);
  EXPECT_EQ(show.WindowTitle, "Test show");
  EXPECT_EQ(show.EventEndShow, 2);
  EXPECT_EQ(show.FaderIn, 1200);
  EXPECT_EQ(show.Localization.Texts.MSG_REPLAY_SHOW, "Again?");
  // LoadPlayerTexts copies the show's texts into the process-wide PlayerTexts. They are reset at
  // the end so that later tests start from the built-in texts.
  player::LoadPlayerTexts(show);
  EXPECT_EQ(player::PlayerTexts().MSG_REPLAY_SHOW, "Again?");
  player::PlayerTexts() = {};

  // Slide colours are 0x00BBGGRR, so 0x0000FF is red and reads back as 0xFFFF0000. JPEG is lossy,
  // so each colour channel may differ by up to 3 and alpha is not compared.
  const TColor32 expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) {
    const player::TSlide& s = show.Slides[std::size_t(i)];
    ASSERT_TRUE(c.IsValidRange(s.Picture)) << i;
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(c.ReadRange(s.Picture, jpeg));
    const TBitmap32 pic = LoadJpeg(jpeg.data(), jpeg.size());
    // Whatever the window settings, each slide picture is stored at 1600 x 1200, and the middle
    // pixel (800, 600) is checked.
    EXPECT_EQ(pic.Width(), 1600);
    EXPECT_EQ(pic.Height(), 1200);
    const TColor32 p = pic.Pixel(800, 600);
    for (int sh : {0, 8, 16}) EXPECT_NEAR(int((p >> sh) & 0xFF), int((expected[i] >> sh) & 0xFF), 3) << i;
  }
  EXPECT_EQ(show.Slides[0].Effect, 46);
  EXPECT_EQ(show.Slides[0].EffectMask, 3);
  EXPECT_EQ(show.Slides[0].TimeInterval, 1500);
  EXPECT_EQ(show.Slides[1].EffectInterval, 800);
  // Only slide 0 has an EffectMask (3), so only it stores a JPEG mask. Slide 1 has -1, and its
  // Mask range fails IsValidRange.
  std::vector<std::uint8_t> mask;
  ASSERT_TRUE(c.ReadRange(show.Slides[0].Mask, mask));
  EXPECT_TRUE(IsJpegData(mask.data(), mask.size()));
  EXPECT_FALSE(c.IsValidRange(show.Slides[1].Mask));
  std::vector<std::uint8_t> track;
  ASSERT_TRUE(c.ReadRange(show.Music[0].Range, track));
  EXPECT_EQ(std::string(track.begin(), track.end()), "ID3 the bytes of a track");
  // Only the base name of the track's path is kept.
  EXPECT_EQ(show.Music[0].FileName, "track.mp3");
}

// A show made after opening a project whose photo and track have names that are not UTF-8: the
// show writer finds both, the show's project text stays UTF-8, and the player reads the track's
// name back byte for byte beside the show's Cyrillic and German texts.
TEST(ShowContainer, NamesThatAreNotUtf8ReachTheShow) {
  TTempDir dir;
  // The name holds a single high byte that is not valid UTF-8, so the writer must find the file by
  // its raw bytes.
  const std::string track = dir.File("Lied f\xFCr dich.mp3");
  test::WriteFileBytes(track, "ID3 the bytes of a track");
  const std::string photo = dir.File("caf\xE9 \xFC.jpg");
  TBitmap32 red(64, 48);
  red.Clear(0xFFFF0000u);
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(red, 95);
  test::WriteFileBytes(photo, std::string(jpeg.begin(), jpeg.end()));
  test::TTestShow testShow;
  testShow.Slides = {{0x00FF00, 45, -1, 1000, 0}};
  testShow.Tracks = {track};
  // The project goes through a save and a load of the editor's own file before the show is
  // written. This way the odd names take the same path as in a project that was opened.
  testShow.Settings = [&](TSlideShow& s) {
    s.WindowTitle = "Grüße aus Köln – Привет";
    auto image = std::make_unique<TImageObject>();
    image->FileName = photo;
    image->Stretch = true;
    s.GetSlide(0)->AddObject(std::move(image));
    ASSERT_TRUE(s.SaveToFile(dir.File("Лето é.qpz")));
    ASSERT_EQ(s.LoadFromFile(dir.File("Лето é.qpz")), "");
  };
  const std::string path = test::WriteTestShow(dir, testShow);

  TShowContainer c;
  ASSERT_TRUE(c.Open(path));
  ASSERT_TRUE(c.HasShow()) << c.Error();
  // The names are not UTF-8, yet the project text inside the container must still be UTF-8.
  EXPECT_TRUE(IsValidUtf8(c.ReadXml()));
  player::TSlideShow show;
  std::string error;
  ASSERT_TRUE(player::ReadShowContainer(show, c, error)) << error;
  EXPECT_EQ(show.WindowTitle, "Grüße aus Köln – Привет");
  ASSERT_EQ(show.GetMusicCount(), 1);
  EXPECT_EQ(show.Music[0].FileName, "Lied f\xFCr dich.mp3");
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(c.ReadRange(show.Music[0].Range, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ID3 the bytes of a track");
  ASSERT_EQ(show.GetSlideCount(), 1);
  // The photo is stretched over the green background, so the middle of the slide is red, allowing
  // 4 per channel for JPEG.
  ASSERT_TRUE(c.ReadRange(show.Slides[0].Picture, bytes));
  const TBitmap32 slide = LoadJpeg(bytes.data(), bytes.size());
  const TColor32 p = slide.Pixel(800, 600);
  for (int sh : {0, 8, 16}) EXPECT_NEAR(int((p >> sh) & 0xFF), int((0xFFFF0000u >> sh) & 0xFF), 4) << sh;
}

// Trailers that do not point at a project inside the file leave the show empty.
TEST(ShowContainer, TrailerMustPointBetweenTheImageAndItself) {
  TTempDir dir;
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF}};
  // Every case below is derived from one well-formed show.
  const std::string good = test::ReadFileBytes(test::WriteTestShow(dir, testShow));
  const std::int64_t size = std::int64_t(good.size());
  // Everything but the 8-byte trailer. Each case appends its own trailer to it.
  const std::string body = good.substr(0, good.size() - 8);
  TShowContainer probe;
  ASSERT_TRUE(probe.Open(dir.File("show")));
  const std::int64_t imageEnd = probe.ImageEnd();
  struct Case {
    const char* what;
    std::string bytes;
    bool hasShow;
  };
  // A trailer is accepted only when its offset lies at or after the program's image end and before
  // the trailer itself. The "inside the program" case (imageEnd - 1) falls one byte short. Cutting
  // 3 bytes off leaves a trailer made of other bytes.
  const Case cases[] = {
      {"as written", good, true},
      {"offset 0", body + Trailer(0), false},
      {"negative", body + Trailer(-5), false},
      {"file size", body + Trailer(size), false},
      {"at the trailer", body + Trailer(size - 8), false},
      {"far beyond", body + Trailer(INT64_MAX), false},
      {"inside the program", body + Trailer(imageEnd - 1), false},
      {"cut short", good.substr(0, good.size() - 3), false},
      {"shorter than a trailer", "abc", false},
      {"empty", "", false},
  };
  for (const Case& k : cases) {
    test::WriteFileBytes(dir.File("case"), k.bytes);
    TShowContainer c;
    // Open succeeds on any existing file, even an empty one. Only the show checks fail.
    ASSERT_TRUE(c.Open(dir.File("case"))) << k.what;
    EXPECT_EQ(c.HasShow(), k.hasShow) << k.what;
    player::TSlideShow show;
    std::string error;
    // HasShow and ReadShowContainer must agree. A refusal has to leave an error text and no
    // slides.
    EXPECT_EQ(player::ReadShowContainer(show, c, error), k.hasShow) << k.what;
    if (!k.hasShow) {
      EXPECT_FALSE(error.empty()) << k.what;
      EXPECT_EQ(show.GetSlideCount(), 0) << k.what;
    }
  }
  TShowContainer missing;
  // Only a file that does not exist makes Open fail.
  EXPECT_FALSE(missing.Open(dir.File("no such file")));
}

TEST(ShowContainer, RangesOutsideTheShowAreRefused) {
  TTempDir dir;
  // A stub that is not a program: the image ends at 0 and the project starts at 100.
  const std::string xml = Wrap("<Slide></Slide>");
  const std::string file = std::string(100, 'p') + xml + Trailer(100);
  test::WriteFileBytes(dir.File("f"), file);
  TShowContainer c;
  ASSERT_TRUE(c.Open(dir.File("f")));
  ASSERT_TRUE(c.HasShow());
  EXPECT_EQ(c.ReadXml(), xml);
  const struct {
    TByteRange r;
    bool ok;
  } cases[] = {
      {{0, 100}, true},        {{10, 20}, true},   {{-1, 10}, false},   {{10, 10}, false},
      {{20, 10}, false},       {{90, 101}, false}, {{100, 120}, false}, {{0, INT64_MAX}, false},
      {{INT64_MIN, 5}, false}, {{-1, -1}, false},
  };
  std::vector<std::uint8_t> out;
  for (const auto& k : cases) {
    EXPECT_EQ(c.IsValidRange(k.r), k.ok) << k.r.Start << ".." << k.r.End;
    // A refused ReadRange must leave out empty, even after the earlier {10,20} case filled it.
    EXPECT_EQ(c.ReadRange(k.r, out), k.ok);
    if (!k.ok) {
      EXPECT_TRUE(out.empty());
    }
  }
  // Inside a real program the pieces cannot start before its image ends.
  const std::string prog = test::ReadFileBytes("/bin/true");
  // The project starts right after the program's bytes, so the program's image bounds the pieces
  // from below.
  test::WriteFileBytes(dir.File("g"), prog + xml + Trailer(std::int64_t(prog.size())));
  TShowContainer g;
  ASSERT_TRUE(g.Open(dir.File("g")));
  ASSERT_TRUE(g.HasShow());
  EXPECT_FALSE(g.IsValidRange({0, 10}));
  // This range starts one byte inside the image and ends one byte after it.
  EXPECT_FALSE(g.IsValidRange({g.ImageEnd() - 1, g.ImageEnd() + 1}));
  // A damaged program header (section table beyond the file) makes the file unreadable.
  std::string bad = prog;
  // 2^40 lies far past the end of the file.
  const std::uint64_t far = 1ull << 40;
  std::memcpy(bad.data() + 0x28, &far, 8);  // e_shoff
  test::WriteFileBytes(dir.File("h"), bad + xml + Trailer(std::int64_t(bad.size())));
  TShowContainer h;
  ASSERT_TRUE(h.Open(dir.File("h")));
  // Open still succeeds. Only HasShow refuses the file.
  EXPECT_FALSE(h.HasShow());
}

TEST(PlayerXml, TokenizerVariantAndTreeRules) {
  // Line breaks and tabs vanish outside CDATA and stay inside; CDATA is found in any case.
  auto show =
      Parse(Wrap("<Settings><WindowTitle>A\r\nB\tC</WindowTitle></Settings>"
                 "<Localization><CAPTION_TITLE><![cdata[x\r\ny]]></CAPTION_TITLE></Localization>"));
  // CR, LF and tab are dropped outside CDATA, so "A\r\nB\tC" reads as "ABC". The lowercase "cdata"
  // marker is still recognised, and its content keeps its line break.
  EXPECT_EQ(show.WindowTitle, "ABC");
  EXPECT_EQ(show.Localization.Texts.CAPTION_TITLE, "x\r\ny");
  // Eight arbitrary bytes after the root do not disturb the reading.
  show = Parse(Wrap("<Settings><DefaultInterval>1234</DefaultInterval></Settings>") + "\r\n\x01\xff<a>\0x" +
               "zzz");
  EXPECT_EQ(show.DefaultInterval, 1234);
  // The same rule applied directly: the \n and \t outside the CDATA go, and the \n inside it
  // stays.
  EXPECT_EQ(player::StripControlCharacters("a\nb<![CDATA[\n]]>\t"), "ab<![CDATA[\n]]>");
}

TEST(PlayerXml, BadRootsRaiseTheBuiltInMessage) {
  // A text from an earlier show is put in the process-wide texts. The exception must not pick it
  // up.
  player::PlayerTexts().MSG_BAD_PROJECT_FORMAT = "shown text of an earlier show";
  for (const std::string& text :
       {std::string("<Other><Slide></Slide></Other>"), Wrap(""), std::string("no xml at all"),
        std::string("<LumetraProject><Slide>"), std::string()}) {
    try {
      Parse(text);
      // Reached only when Parse did not throw.
      ADD_FAILURE() << text;
    } catch (const player::EBadShowFormat& e) {
      // Whatever the earlier show's language: this show's is not known.
      EXPECT_STREQ(e.what(), "The project file has a wrong format.");
    }
  }
  player::PlayerTexts() = {};
}

TEST(PlayerXml, SlidesTracksAndDefaults) {
  // A fixed seed makes the random effects the same on every run.
  TRandom random(7);
  auto show = Parse(Wrap("<Slide><Name>a</Name></Slide><Slide><Effect>-1</Effect></Slide>"
                         "<Slide><Effect>99</Effect><TimeInterval>99999999999</TimeInterval></Slide>"
                         "<MusicTrack><Type>3</Type><FileName>C:\\music\\x.mp3</FileName>"
                         "<StartPos>5</StartPos><EndPos>9</EndPos></MusicTrack>"
                         "<MusicTrack><Type>5</Type></MusicTrack><Unknown></Unknown>"),
                    &random);
  ASSERT_EQ(show.GetSlideCount(), 3);
  const player::TSlide& a = show.Slides[0];
  // A slide without an Effect gets a random effect from 0 to 44, and so does the out-of-range 99.
  // An explicit -1 is kept as it is.
  EXPECT_GE(a.Effect, 0);
  EXPECT_LE(a.Effect, 44);
  // Without a Settings element the slide intervals default to 4000 ms, and both ranges read as -1
  // (no piece).
  EXPECT_EQ(a.TimeInterval, 4000);
  EXPECT_EQ(a.EffectInterval, 4000);
  EXPECT_EQ(a.EffectMask, -1);
  EXPECT_TRUE(a.Enabled);
  EXPECT_EQ(a.Picture.Start, -1);
  EXPECT_EQ(a.Mask.End, -1);
  EXPECT_EQ(show.Slides[1].Effect, -1);
  EXPECT_GE(show.Slides[2].Effect, 0);
  EXPECT_LE(show.Slides[2].Effect, 44);
  // 99999999999 does not fit in 32 bits and is clamped to MaxShowTimeMs.
  EXPECT_EQ(show.Slides[2].TimeInterval, MaxShowTimeMs);
  ASSERT_EQ(show.GetMusicCount(), 1);  // the track of another type is dropped
  // A Windows path with backslashes is cut down to its last part, and StartPos becomes
  // Range.Start.
  EXPECT_EQ(show.Music[0].FileName, "x.mp3");
  EXPECT_EQ(show.Music[0].Range.Start, 5);
  // Settings without their element: the defaults of a missing element, not the constructor's.
  EXPECT_FALSE(show.FaderEnabled);
  show = Parse(Wrap("<Settings></Settings>"));
  EXPECT_TRUE(show.FaderEnabled);
  EXPECT_EQ(show.FaderIn, 3000);
  EXPECT_EQ(show.CursorMode, 3000);
  EXPECT_EQ(show.DefaultEffectInterval, 1000);
  EXPECT_TRUE(show.FullScreen);
}

TEST(ShowContainer, TextsOfAShowItCannotReadAreEnglish) {
  TTempDir dir;
  test::TTestShow testShow;
  testShow.Slides = {{0x0000FF}};
  testShow.Settings = [](TSlideShow& s) { s.Localization.CAPTION_ABOUT = "A propos..."; };
  const std::string good = test::WriteTestShow(dir, testShow);
  const std::string bytes = test::ReadFileBytes(good);
  // The project has a Settings element but no Localization.
  const std::string noTexts = "<?xml?><LumetraProject><Settings></Settings><Slide></Slide></LumetraProject>";
  struct Case {
    const char* what;
    std::string file;
    bool read;
    const char* about;
  };
  // The return value says whether the show's project could be read. In every case but the first,
  // the texts are English. "no texts" reads the project (true) yet still leaves the English
  // captions.
  const Case cases[] = {
      {"the show's texts", bytes, true, "A propos..."},
      {"cut short", bytes.substr(0, bytes.size() / 2), false, "About..."},
      {"not a show", std::string(10, 'x') + "<Other><a></a></Other>" + Trailer(10), false, "About..."},
      {"no texts", std::string(10, 'x') + noTexts + Trailer(10), true, "About..."},
  };
  for (const Case& k : cases) {
    test::WriteFileBytes(dir.File("f"), k.file);
    TShowContainer c;
    ASSERT_TRUE(c.Open(dir.File("f"))) << k.what;
    // The process-wide texts are reset before each case, so one case cannot leak into the next.
    player::PlayerTexts() = {};
    EXPECT_EQ(player::LoadShowTextsOrEnglish(c), k.read) << k.what;
    EXPECT_EQ(player::PlayerTexts().CAPTION_ABOUT, k.about) << k.what;
    if (std::string(k.about) == "About...") {
      EXPECT_EQ(player::PlayerTexts().MSG_BAD_PROJECT_FORMAT, "The project file has a wrong format.")
          << k.what;
      EXPECT_EQ(player::PlayerTexts().CAPTION_CLOSE, "Close") << k.what;
    }
  }
  player::PlayerTexts() = {};
}

TEST(PlayerXml, FrameOpeningOutsideAnyPictureReadsAsNone) {
  struct Case {
    const char* l;
    const char* t;
    const char* r;
    const char* b;
    std::array<int, 4> read;
  };
  // All four edges must lie within 0..16384 and fit in an int. If any one does not, all four read
  // as 0.
  const Case cases[] = {
      {"200", "150", "1400", "1050", {200, 150, 1400, 1050}},
      {"0", "0", "16384", "16384", {0, 0, 16384, 16384}},
      {"-2147483648", "0", "2147483647", "1200", {0, 0, 0, 0}},  // R - L would overflow
      {"-1", "0", "100", "100", {0, 0, 0, 0}},
      {"0", "0", "16385", "100", {0, 0, 0, 0}},
      {"0", "-99999999999", "100", "100", {0, 0, 0, 0}},
      {"10", "10", "100", "99999999999", {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    const auto show = Parse(Wrap(std::string("<Settings><EffectL>") + k.l + "</EffectL><EffectT>" + k.t +
                                 "</EffectT><EffectR>" + k.r + "</EffectR><EffectB>" + k.b +
                                 "</EffectB></Settings><Slide></Slide>"));
    EXPECT_EQ((std::array<int, 4>{show.EffectL, show.EffectT, show.EffectR, show.EffectB}), k.read) << k.l;
  }
}

TEST(PlayerXml, TooManyTagsFailInsteadOfTakingTheMachine) {
  std::string text = "<LumetraProject>";
  // Each "<a>" is 3 bytes, so 4 per tag plus 64 leaves room for the whole text without
  // reallocating.
  text.reserve(4 * player::kMaxPlayerXmlTags + 64);
  // The loop writes kMaxPlayerXmlTags + 1 tags, one over the limit, plus the root.
  for (std::size_t i = 0; i <= player::kMaxPlayerXmlTags; ++i) text += "<a>";
  EXPECT_THROW(Parse(text), player::EBadShowFormat);
}

// Times stored beyond the longest a show holds (65000 s), in the 32-bit field or past it, read as
// that longest time, as the editor's reader reads them: a transition of 2147483647 ms does not hold
// the show for 24 days, and the total counts without wrapping.
TEST(PlayerShow, TimesAreKeptWithinTheLongestAShowHolds) {
  const std::string slide =
      "<Slide><TimeInterval>2147483647</TimeInterval><EffectInterval>2147483647</EffectInterval>"
      "<Effect>24</Effect></Slide>";
  auto show =
      Parse(Wrap("<Settings><DefaultInterval>99999999999</DefaultInterval><DefaultEffectInterval>-2147483648"
                 "</DefaultEffectInterval><CursorMode>2147483647</CursorMode><FaderIn>2147483647</FaderIn>"
                 "<FaderOut>-1</FaderOut></Settings>" +
                 slide + slide + slide +
                 "<Slide><TimeInterval>-1</TimeInterval><EffectInterval>1500</EffectInterval></Slide>"
                 "<MusicTrack><Type>3</Type><Duration>9223372036854775807</Duration></MusicTrack>"
                 "<MusicTrack><Type>3</Type><Duration>-5</Duration></MusicTrack>"));
  ASSERT_EQ(show.GetSlideCount(), 4);
  for (int i = 0; i < 3; ++i) {
    // 2147483647 fits in 32 bits but is still over the longest show time, so it is clamped to
    // MaxShowTimeMs. The effect, which is in range, is kept.
    EXPECT_EQ(show.Slides[std::size_t(i)].TimeInterval, MaxShowTimeMs) << i;
    EXPECT_EQ(show.Slides[std::size_t(i)].EffectInterval, MaxShowTimeMs) << i;
    EXPECT_EQ(show.Slides[std::size_t(i)].Effect, 24) << i;
  }
  EXPECT_EQ(show.DefaultInterval, MaxShowTimeMs);
  // The clamp works on both sides: -2147483648 becomes -MaxShowTimeMs. FaderOut's -1 is inside the
  // range and stays.
  EXPECT_EQ(show.DefaultEffectInterval, -MaxShowTimeMs);
  EXPECT_EQ(show.CursorMode, MaxShowTimeMs);
  EXPECT_EQ(show.FaderIn, MaxShowTimeMs);
  EXPECT_EQ(show.FaderOut, -1);
  ASSERT_EQ(show.GetMusicCount(), 2);
  EXPECT_EQ(show.Music[0].Duration, MaxTrackLengthMs);
  // The INT64_MAX duration clamps to MaxTrackLengthMs, and a negative duration reads as -1.
  EXPECT_EQ(show.Music[1].Duration, -1);
  // Total: three slides of Max + Max make 6 x Max. The fourth slide's -1 takes the clamped
  // DefaultInterval (Max) and adds 1500, giving 7 x Max + 1500, summed in 64 bits.
  EXPECT_EQ(show.GetSlideStartTime(-1), 7 * std::int64_t(MaxShowTimeMs) + 1500);
}

TEST(PlayerShow, StartTimesAndFadeModes) {
  auto show =
      Parse(Wrap("<Settings><DefaultInterval>3000</DefaultInterval>"
                 "<DefaultEffectInterval>500</DefaultEffectInterval></Settings>"
                 "<Slide><TimeInterval>-1</TimeInterval><EffectInterval>-1</EffectInterval></Slide>"
                 "<Slide><TimeInterval>1000</TimeInterval><EffectInterval>200</EffectInterval></Slide>"));
  EXPECT_EQ(show.GetSlideStartTime(0), 0);
  // Slide 0's -1 intervals take the defaults 3000 + 500, so slide 1 starts at 3500. 3500 + 1000 +
  // 200 gives 4700. An index of -1, or one past the last slide, gives that total.
  EXPECT_EQ(show.GetSlideStartTime(1), 3500);
  EXPECT_EQ(show.GetSlideStartTime(-1), 4700);
  EXPECT_EQ(show.GetSlideStartTime(9), 4700);
  struct {
    bool fader, autoMode;
    int endShow;
    bool beginMusic;
    int mode;
  } cases[] = {{false, true, 0, false, 0}, {true, false, 0, false, 1}, {true, true, 0, false, 2},
               {true, true, 1, false, 1},  {true, true, 2, false, 1},  {true, true, 1, true, 2},
               {true, true, 7, false, 2}};
  for (const auto& k : cases) {
    show.FaderEnabled = k.fader;
    show.AutoMode = k.autoMode;
    show.EventEndShow = k.endShow;
    show.BeginPlayMusic = k.beginMusic;
    EXPECT_EQ(show.GetFadeMode(), k.mode) << k.fader << k.autoMode << k.endShow << k.beginMusic;
  }
}

}  // namespace
}  // namespace lumetra

namespace lumetra {
namespace {

// The low bytes bytes of v, least significant first, for the little-endian fields of an icon file.
std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

TEST(IconPiece, LargestPictureOfAnIconFileAndDamagedOnesGiveNothing) {
  // One 2 x 2 entry, a 32-bit bitmap stored bottom-up with its AND mask.
  std::string dib = Le(40, 4) + Le(2, 4) + Le(4, 4) + Le(1, 2) + Le(32, 2) + std::string(24, '\0');
  dib += Le(0xFF0000FFu, 4) + Le(0xFF00FF00u, 4) + Le(0xFFFF0000u, 4) + Le(0x80FFFFFFu, 4) +
         std::string(8, '\0');
  // The directory's one entry ends at byte 22, where the bitmap begins. That offset 22 is stored
  // at bytes 18 to 21.
  const std::string ico = Le(0, 2) + Le(1, 2) + Le(1, 2) + std::string("\x02\x02\x00\x00", 4) + Le(1, 2) +
                          Le(32, 2) + Le(std::uint32_t(dib.size()), 4) + Le(22, 4) + dib;
  auto decode = [](const std::string& s) {
    return player::DecodeIconFile(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const TBitmap32 b = decode(ico);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);  // the last row stored is the top one
  EXPECT_EQ(b.Pixel(1, 0), 0x80FFFFFFu);
  EXPECT_EQ(b.Pixel(0, 1), 0xFF0000FFu);
  // Each cut falls inside a header, the directory or the pixels, and each must give an empty
  // bitmap.
  for (std::size_t cut : {std::size_t(0), std::size_t(5), std::size_t(21), std::size_t(40), ico.size() - 9})
    EXPECT_TRUE(decode(ico.substr(0, cut)).Empty()) << cut;
  std::string farOffset = ico;
  // The image offset in the directory is set far past the end of the file.
  farOffset.replace(18, 4, Le(0x7FFFFFF0u, 4));
  EXPECT_TRUE(decode(farOffset).Empty());
  EXPECT_TRUE(decode("MZ not an icon at all").Empty());
}

// Four bytes, most significant first, as PNG writes its lengths and CRCs.
std::string Be(std::uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
  return s;
}

// A chunk whose length field says claimed.
std::string PngChunk(const std::string& type, const std::string& data, std::uint32_t claimed) {
  // The CRC covers the type and the data, as in PNG. claimed may differ from the data's size so
  // that a chunk can lie about its length.
  const std::string body = type + data;
  return Be(claimed) + body +
         Be(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An icon file of one 2 x 2 PNG, opaque red, with extra chunks before its pixels.
std::string IconOfPng(const std::string& extra) {
  const std::string rows =
      std::string("\0\xFF\0\0\xFF\xFF\0\0\xFF", 9) + std::string("\0\xFF\0\0\xFF\xFF\0\0\xFF", 9);
  // compressBound gives room for any result, and the buffer is then trimmed to the size compress2
  // reports.
  std::string zipped(compressBound(uLong(rows.size())), '\0');
  uLongf n = uLongf(zipped.size());
  compress2(reinterpret_cast<Bytef*>(zipped.data()), &n, reinterpret_cast<const Bytef*>(rows.data()),
            uLong(rows.size()), 9);
  zipped.resize(n);
  const std::string ihdr = Be(2) + Be(2) + std::string("\x08\x06\0\0\0", 5);
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr, 13) + extra +
                          PngChunk("IDAT", zipped, std::uint32_t(zipped.size())) + PngChunk("IEND", "", 0);
  return Le(0, 2) + Le(1, 2) + Le(1, 2) + std::string("\x02\x02\x00\x00", 4) + Le(1, 2) + Le(32, 2) +
         Le(std::uint32_t(png.size()), 4) + Le(22, 4) + png;
}

// A chunk that claims gigabytes had libpng make a buffer of that length before it found the file
// ends, and compressed text chunks were inflated and kept; the show's icon gives its picture, or
// nothing, at once and with memory in proportion to the file. Measured in a process of its own.
TEST(IconPiece, PngClaimingGigabytesOrHoldingTextThatInflatesIsReadWithoutThem) {
  const std::string xmp = std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + std::string(400, 'x');
  // 7,900,000 bytes of 'a' compress to little. Twenty such zTXt chunks would inflate to 20 x 7.9
  // MB = 158 MB.
  std::string zipped(compressBound(7900000), '\0');
  uLongf n = uLongf(zipped.size());
  compress2(reinterpret_cast<Bytef*>(zipped.data()), &n,
            reinterpret_cast<const Bytef*>(std::string(7900000, 'a').data()), 7900000, 9);
  zipped.resize(n);
  const std::string zTXt = std::string("Comment\0\0", 9) + zipped;
  std::string texts;
  for (int i = 0; i < 20; ++i) texts += PngChunk("zTXt", zTXt, std::uint32_t(zTXt.size()));
  const struct {
    const char* name;
    std::string file;
    bool picture;
  } cases[] = {
      {"plain", IconOfPng(""), true},
      {"texts that inflate to 158 MB", IconOfPng(texts), true},
      {"an iTXt claiming 1426063742 bytes", IconOfPng(PngChunk("iTXt", xmp, 1426063742u)).substr(0, 560),
       false},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The decoding runs in a child process so that the growth of ru_maxrss counts only this
    // decode. The child sends back whether it got the red 2 x 2 picture and the growth in MiB
    // (ru_maxrss in KiB, divided by 1024).
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      rusage u{};
      ::getrusage(RUSAGE_SELF, &u);
      const long before = u.ru_maxrss;
      const TBitmap32 b =
          player::DecodeIconFile(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size());
      ::getrusage(RUSAGE_SELF, &u);
      const long said[2] = {b.Width() == 2 && b.Height() == 2 && b.Pixel(1, 1) == 0xFFFF0000u ? 1 : 0,
                            (u.ru_maxrss - before) / 1024};
      if (::write(fds[1], said, sizeof said) != sizeof said) _exit(1);
      // _exit ends the child without running the test program's exit handlers.
      _exit(0);
    }
    ::close(fds[1]);
    // If the child writes nothing, these -1 values stay, and the checks below fail.
    long said[2] = {-1, -1};
    EXPECT_EQ(::read(fds[0], said, sizeof said), ssize_t(sizeof said)) << c.name;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(said[0], c.picture ? 1 : 0) << c.name;
    EXPECT_GE(said[1], 0) << c.name;
    // Each case must grow the peak memory by less than 16 MiB, far below the 158 MB or the
    // gigabyte the file asks for.
    EXPECT_LT(said[1], 16) << c.name << " (MiB more)";
  }
}

}  // namespace
}  // namespace lumetra
