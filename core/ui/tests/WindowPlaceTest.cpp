// Windows inside the screen: the rule that sizes and places a window within the screen's available
// area, frame included, as a table without a display.
#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>
#include <optional>
#include <string>

#include "core/ui/WindowPlace.h"

using namespace lumetra;

namespace {

// The frame openbox draws: a title bar of 22 px and borders of 1 px.
const QMargins kOpenbox(1, 22, 1, 1);
const QRect kSmall(0, 0, 1024, 768);
const QRect kLarge(0, 0, 1600, 1000);
// A laptop's screen less a desktop panel of 30 px at its top.
const QRect kLaptop(0, 30, 1366, 738);
// The second of two screens, right of the first.
const QRect kSecond(1600, 0, 1024, 768);

// One table row: the window's ask, the screen's available area, and the client rectangle expected
// back.
struct TCase {
  std::string Name;
  TWindowAsk Ask;
  QRect Area;
  QRect Client;
  // False when the rule leaves the position to the window manager; the row's top left is then not
  // checked.
  bool Placed;
  // False only where even the least size with its frame cannot fit inside the area.
  bool FrameInside;
};

}  // namespace

TEST(WindowPlace, AWindowOpensWithinTheAvailableAreaAtTheSizeItAsksWhereThatFits) {
  const QSize slideEditor(1100, 720);
  const QSize slideEditorLeast(848, 632);
  // First row traced: the frame adds 2 px of width and 23 px of height, so a 1024x768 area holds a
  // client of at most 1022x745. The width asked, 1100, becomes 1022, which is still above the
  // least of 848. A height of 720 fits and is centred at y = 22 + (745 - 720) / 2 = 34.
  const TCase cases[] = {
      {"slide editor on a 1024x768 screen: as wide as fits, as high as asked, centred",
       {slideEditor, slideEditorLeast, kOpenbox, std::nullopt},
       kSmall,
       QRect(1, 22 + (768 - 23 - 720) / 2, 1022, 720),
       true,
       true},
      {"slide editor on a large screen: its size, the window manager places it",
       {slideEditor, slideEditorLeast, kOpenbox, std::nullopt},
       kLarge,
       QRect(1 + (1600 - 1102) / 2, 22 + (1000 - 743) / 2, 1100, 720),
       false,
       true},
      {"slide editor on a laptop with a panel: as high as fits below the panel",
       {slideEditor, slideEditorLeast, kOpenbox, std::nullopt},
       kLaptop,
       QRect(1 + (1366 - 1102) / 2, 30 + 22, 1100, 738 - 23),
       true,
       true},
      {"a dialog centred over its parent and shrunk keeps its centre",
       {QSize(800, 900), QSize(300, 200), kOpenbox, QPoint(112, 0)},
       kSmall,
       QRect(112, 22, 800, 768 - 23),
       true,
       true},
      {"a dialog shrunk in width keeps its centre, then comes inside",
       {slideEditor, slideEditorLeast, kOpenbox, QPoint(100, 40)},
       kSmall,
       QRect(1, 40, 1022, 720),
       true,
       true},
      {"a window reaching past the right and bottom edges is moved in, size kept",
       {QSize(400, 300), QSize(100, 100), kOpenbox, QPoint(900, 600)},
       kSmall,
       QRect(1024 - 1 - 400, 768 - 1 - 300, 400, 300),
       true,
       true},
      {"a title bar above the screen's top edge comes down",
       {QSize(400, 300), QSize(100, 100), kOpenbox, QPoint(100, 5)},
       kSmall,
       QRect(100, 22, 400, 300),
       true,
       true},
      {"a window placed inside stays where it is",
       {QSize(400, 300), QSize(100, 100), kOpenbox, QPoint(200, 150)},
       kSmall,
       QRect(200, 150, 400, 300),
       true,
       true},
      {"a window on the second screen stays on it",
       {QSize(400, 300), QSize(100, 100), kOpenbox, QPoint(2400, 100)},
       kSecond,
       QRect(1600 + 1024 - 1 - 400, 100, 400, 300),
       true,
       true},
      {"a window whose least size cannot fit keeps its least size and its title bar on the screen",
       {QSize(1200, 900), QSize(1100, 800), kOpenbox, QPoint(50, 50)},
       kSmall,
       QRect(1, 22, 1100, 800),
       true,
       false},
      {"the least width cannot fit, the height can",
       {QSize(1200, 600), QSize(1100, 400), kOpenbox, std::nullopt},
       kSmall,
       QRect(1, 22 + (768 - 23 - 600) / 2, 1100, 600),
       true,
       false},
      {"a frameless window as large as the screen fits",
       {QSize(1024, 768), QSize(100, 100), QMargins(), std::nullopt},
       kSmall,
       QRect(0, 0, 1024, 768),
       false,
       true},
      {"the frame alone makes a window as large as the screen too large",
       {QSize(1024, 768), QSize(100, 100), kOpenbox, std::nullopt},
       kSmall,
       QRect(1, 22, 1022, 745),
       true,
       true},
      {"a size asked below the least is the least",
       {QSize(50, 40), QSize(100, 80), kOpenbox, QPoint(10, 30)},
       kSmall,
       QRect(1, 22, 100, 80),
       true,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The rule needs no display: it works only from the ask and the area.
    const TWindowPlace place = PlaceWindow(c.Ask, c.Area);
    // The size is checked in every row, including those where the window manager picks the
    // position.
    EXPECT_EQ(place.Client.size(), c.Client.size());
    if (c.Placed) {
      EXPECT_EQ(place.Client.topLeft(), c.Client.topLeft());
    }
    EXPECT_EQ(place.Placed, c.Placed);
    EXPECT_EQ(place.FrameInside, c.FrameInside);
    // Wherever the whole frame can be inside the area, it is; else its top left corner is.
    const QRect frame = place.Client.marginsAdded(c.Ask.Frame);
    if (c.FrameInside) {
      EXPECT_TRUE(c.Area.contains(frame))
          << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    } else {
      // In the row with a least size of 1100x800, for example, the frame is 1102x823. It overflows
      // a 1024x768 area, but its corner at (0,0) lies inside it.
      EXPECT_TRUE(c.Area.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    }
  }
}
