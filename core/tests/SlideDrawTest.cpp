#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "OtherUser.h"
#include "TestUtil.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/lang/NamedTexts.h"
#include "core/xml/TextEncoding.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {
namespace {

struct RectCase {
  TFloatRect box;
  int picW, picH;
  TFloatRect fit, cover;
};

void ExpectRect(const TFloatRect& got, const TFloatRect& want) {
  EXPECT_NEAR(got.Left, want.Left, 1e-6);
  EXPECT_NEAR(got.Top, want.Top, 1e-6);
  EXPECT_NEAR(got.Right, want.Right, 1e-6);
  EXPECT_NEAR(got.Bottom, want.Bottom, 1e-6);
}

TEST(SlideDraw, FitAndCoverRectangles) {
  const RectCase cases[] = {
      // Exactly the box's aspect: fit spans the height (strict test fails), cover too.
      {{0, 0, 1600, 1200}, 4000, 3000, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
      // Narrower than the box: fit letterboxes left and right, cover crops top and bottom.
      {{100, 50, 1700, 950},
       3000,
       2000,
       {225, 50, 1575, 950},
       {100, 50 - 250.0 / 3, 1700, 50 - 250.0 / 3 + 1067}},
      // Wider: fit spans the width, cover the height.
      {{0, 0, 1600, 1200}, 1920, 1080, {0, 150, 1600, 1050}, {-800.0 / 3, 0, -800.0 / 3 + 2133, 1200}},
      // Offsets keep their fractions, extents are rounded: 1200 * 1.001 = 1201.2, 1600 / 1.001 = 1598.4.
      {{0, 0, 1600, 1200},
       1001,
       1000,
       {199.4, 0, 1400.4, 1200},
       {0, (1200 - 1600 / 1.001) / 2, 1600, (1200 - 1600 / 1.001) / 2 + 1598}},
      // No picture size: the box unchanged.
      {{1, 2, 3, 4}, 0, 100, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH);
    ExpectRect(CalcFitRect(c.box, c.picH, c.picW), c.fit);
    ExpectRect(CalcCoverRect(c.box, c.picH, c.picW), c.cover);
  }
  // Box extents are rounded half to even before use: 1600.5 -> 1600.
  ExpectRect(CalcFitRect({0, 0, 1600.5, 1200}, 3000, 4000), {0, 0, 1600, 1200});
  // A degenerate box comes back as it is; one beyond 32 bits is a range error.
  ExpectRect(CalcCoverRect({5, 5, 5, 100}, 10, 10), {5, 5, 5, 100});
  EXPECT_THROW(CalcFitRect({0, 0, 1e12, 100}, 10, 10), ERangeError);
}

TEST(SlideDraw, MessageBitmapIsGreyCentredText) {
  TBitmap32 b;
  DrawMessageBitmap(b, 480, 320, {"Не удалось открыть файл изображения.", " ", "/photos"});
  ASSERT_EQ(b.Width(), 480);
  ASSERT_EQ(b.Height(), 320);
  double sx = 0, n = 0;
  int firstRow = -1, lastRow = -1;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor32 p = b.Pixel(x, y);
      ASSERT_EQ(AlphaComponent(p), 255);
      ASSERT_EQ(RedComponent(p), GreenComponent(p));
      ASSERT_LE(RedComponent(p), 0x80);
      if (RedComponent(p) > 0x40) {
        sx += x;
        ++n;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
      }
    }
  ASSERT_GT(n, 100);
  EXPECT_NEAR(sx / n, 240, 25);
  // The first line's cell starts one line height (about 22 pixels) below the top.
  EXPECT_GT(firstRow, 22);
  EXPECT_LT(lastRow, 3 * 22 + 30);
}

// How a line too long for its room is broken, with a measure of 10 px a character: after the
// last space that keeps the line within its width, else inside the word; nothing is dropped.
TEST(SlideDraw, BreakTextLineKeepsEveryCharacter) {
  const auto tenEach = [](const std::string& s) {
    double w = 0;
    for (std::size_t i = 0; i < s.size(); i += Utf8PrefixSize(std::string_view(s).substr(i), 1)) w += 10;
    return w;
  };
  const struct {
    const char* What;
    std::string Text;
    double Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"fits as it is", "abc def", 70, {"abc def"}},
      {"after the last space that fits", "abc def ghi", 70, {"abc def ", "ghi"}},
      {"the spaces stay at the line's end", "abc   def", 30, {"abc   ", "def"}},
      {"a word too long is broken inside", "abcdefghij", 40, {"abcd", "efgh", "ij"}},
      {"a long word after a short one", "ab cdefghij", 40, {"ab ", "cdef", "ghij"}},
      {"a character of several bytes is not split", "абвгде", 40, {"абвг", "де"}},
      {"a character wider than the room: one a line", "abc", 5, {"a", "b", "c"}},
      {"bytes that are not UTF-8 count one each",
       std::string(6, '\xA9'),
       40,
       {std::string(4, '\xA9'), "\xA9\xA9"}},
      {"a lead byte without its continuation", "ab\xE2\x82xy", 30, {"ab\xE2", "\x82xy"}},
      {"nothing", "", 40, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(BreakTextLine(c.Text, c.Width, tenEach), c.Lines);
  }
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

std::string WithoutEndSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Folders and names of missing photos as the placeholder shows them: a short one, a name of 68
// characters with no place to break (the 88-character path of a project), one of 200, a
// Cyrillic one, a folder with spaces.
struct TNameCase {
  const char* What;
  std::string Text;
  std::size_t AtLeastLines;
};
const TNameCase kNames[] = {
    {"a short folder", "/photos", 1},
    {"68 characters without a break", "photo_00_" + std::string(55, 'z') + ".jpg", 2},
    {"200 characters", "IMG_1_" + std::string(186, 'y') + "_end.jpg", 4},
    {"Cyrillic", Repeat("Фотография_", 8) + "моря.jpg", 2},
    {"a folder with spaces", "/home/user/Bilder/Urlaub in den Bergen 2026/Tag 3 am Abend/Sonnenuntergang", 2},
    // A name from an old archive: its bytes are not UTF-8, and each shows as one character.
    {"300 bytes of a Latin-1 name", std::string(300, '\xA9'), 10},
    {"Latin-1 letters among words", "Caf\xE9 " + Repeat("\xE0\xE9\xE8\xFC", 30) + " \xE2\x82 end.jpg", 4},
};

TEST(SlideDraw, MessageBitmapLinesHoldTheWholeNameWithinTheWidth) {
  for (const TNameCase& c : kNames) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> lines = MessageBitmapLines(c.Text, 480);
    std::string joined;
    for (const std::string& line : lines) {
      joined += line;
      EXPECT_LE(BuildTextOutline(WithoutEndSpaces(line), "Arial", 19, 0).Logical.width(), 480) << line;
    }
    EXPECT_EQ(joined, c.Text);
    EXPECT_GE(lines.size(), c.AtLeastLines);
  }
}

// The placeholder of a missing photo, in German: every line lies within the bitmap, which grows
// as tall as its lines need. No text pixel touches its left or right edge or its last row, and
// the text is the same as on a bitmap much taller than needed (nothing cut at the bottom).
TEST(SlideDraw, MessageBitmapDrawsEveryLineWithinTheBitmap) {
  const auto ink = [](const TBitmap32& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += RedComponent(b.Pixel(x, y)) > 0x20;
    return n;
  };
  for (const TNameCase& folder : kNames)
    for (const TNameCase& name : kNames) {
      SCOPED_TRACE(std::string(folder.What) + " / " + name.What);
      const std::vector<std::string> lines = {"Die Bilddatei konnte nicht geöffnet werden.",
                                              " ",
                                              folder.Text,
                                              " ",
                                              name.Text,
                                              " ",
                                              "Sie wurde möglicherweise umbenannt,",
                                              "verschoben oder gelöscht."};
      TBitmap32 b, tall;
      DrawMessageBitmap(b, 480, 320, lines);
      DrawMessageBitmap(tall, 480, 2000, lines);
      ASSERT_EQ(b.Width(), 480);
      ASSERT_GE(b.Height(), 320);
      const int h = b.Height();
      EXPECT_EQ(ink(b, 0, 0, 1, h), 0) << "left edge";
      EXPECT_EQ(ink(b, 479, 0, 480, h), 0) << "right edge";
      EXPECT_EQ(ink(b, 0, h - 1, 480, h), 0) << "last row";
      EXPECT_EQ(ink(b, 0, 0, 480, h), ink(tall, 0, 0, 480, tall.Height()));
    }
}

// The placeholder a slide draws for the photo file.
TBitmap32 Placeholder(const std::string& file) {
  TSlide slide;
  auto image = std::make_unique<TImageObject>();
  image->FileName = file;
  slide.AddObject(std::move(image));
  TSlideView view;
  PrepareSlideView(view, 1200, nullptr, &slide);
  AddImageObjectLayer(view, nullptr, slide, nullptr, false, 0);
  const TBitmapLayer* layer = view.Layers.FindByTag(ltPicture);
  return layer ? layer->Bitmap : TBitmap32();
}

// The placeholder a slide draws for a missing photo names its folder and file as the forms name a
// file on one line: a character that would vanish (a byte-order mark, a zero-width space), turn
// the text around it (a direction override or isolate), break the line (a line feed) or pass for a
// hyphen (the soft hyphen) is drawn as its code or its symbol, exactly as that text is drawn; a
// byte that is not UTF-8 is drawn as one replacement character.
TEST(SlideDraw, AMissingPhotoIsNamedOnOneLine) {
  const struct {
    std::string File, ShownAs;
  } cases[] = {
      {"/nowhere/a\uFEFFb.jpg", "/nowhere/a\u27E8U+FEFF\u27E9b.jpg"},
      {"/nowhere/zero\u200Bwidth.jpg", "/nowhere/zero\u27E8U+200B\u27E9width.jpg"},
      {"/nowhere/photo\u202Egnp.jpg", "/nowhere/photo\u27E8U+202E\u27E9gnp.jpg"},
      {"/nowhere/a\nb.jpg", "/nowhere/a\u23CEb.jpg"},
      {"/nowhere/soft\u00ADhyphen.jpg", "/nowhere/soft\u27E8U+00AD\u27E9hyphen.jpg"},
      {"/Ur\nlaub \u2066\u05D0\u2069/plain.jpg",
       "/Ur\u23CElaub \u27E8U+2066\u27E9\u05D0\u27E8U+2069\u27E9/plain.jpg"},
      {"/nowhere/caf\xE9.jpg", "/nowhere/caf\uFFFD.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const TBitmap32 drawn = Placeholder(c.File);
    ASSERT_FALSE(drawn.Empty());
    EXPECT_TRUE(drawn == Placeholder(c.ShownAs));
  }
}

// The placeholder says what happened to the photo, in the interface's words: it is not there, it
// may not be read (the file or its folder denies it: not "renamed, moved or deleted"), or it is
// read but is no picture.
TEST(SlideDraw, ThePlaceholderSaysWhatHappenedToThePhoto) {
  test::TTempDir dir;
  const std::string locked = dir.File("locked"), closed = dir.File("closed.jpg"),
                    damaged = dir.File("damaged.jpg");
  std::filesystem::create_directories(locked);
  test::WriteFileBytes(locked + "/photo.jpg", "x");
  test::WriteFileBytes(closed, "x");
  test::WriteFileBytes(damaged, "no picture in here");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {dir.File("gone.jpg"), {MSG_NOT_FOUND_IMAGE_3, MSG_NOT_FOUND_IMAGE_4}},
      {damaged, {MSG_NOT_FOUND_IMAGE_2}},
      {closed, {MSG_NOT_FOUND_IMAGE_DENIED}},
      {locked + "/photo.jpg", {MSG_NOT_FOUND_IMAGE_DENIED}},
  };
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const auto wrong = test::AsUnprivilegedUser(dir.Path(), [&] {
    std::string out;
    for (const auto& [file, what] : cases) {
      const std::filesystem::path path(file);
      std::vector<std::string> lines = {MSG_NOT_FOUND_IMAGE_1,    " ", path.parent_path().string() + "/", " ",
                                        path.filename().string(), " "};
      lines.insert(lines.end(), what.begin(), what.end());
      TBitmap32 expected;
      DrawMessageBitmap(expected, 480, 320, lines);
      if (!(Placeholder(file) == expected)) out += file + " is drawn with other words\n";
    }
    return out;
  });
  ::chmod(locked.c_str(), 0755);
  if (!wrong) GTEST_SKIP() << "the test folder cannot be reached by another user";
  EXPECT_EQ(*wrong, "");
}

}  // namespace
}  // namespace lumetra
